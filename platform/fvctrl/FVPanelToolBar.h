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

    // Appends a tab; the bar takes the button.
    void addTab(FVButton* button);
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
};
