#pragma once
#include <QList>
#include <QWidget>

class FVButton;
class QVBoxLayout;

// Vertical bar of icon tabs; a tab's index is its position among the added buttons.
class FVPanelToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit FVPanelToolBar(QWidget* parent = nullptr);
    ~FVPanelToolBar() override;

    // Appends a tab; the bar takes the button. Tabs stack at the top of the bar.
    void addTab(FVButton* button);
    // Room between the tabs before and after it (the first one may end the bar).
    void addStretch(int factor);
    // Checks that tab and unchecks the others, without toolBarClicked.
    void setChecked(int index);
    int checkedIndex() const;
    int count() const { return m_buttons.size(); }
    FVButton* button(int index) const { return m_buttons.value(index); }

signals:
    void toolBarClicked(int index);

private:
    QVBoxLayout* m_layout = nullptr;
    QList<FVButton*> m_buttons;
    bool m_ownStretch = false; // the owner placed a stretch: later tabs go below it
};
