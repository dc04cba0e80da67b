#pragma once
#include <QList>
#include <QWidget>

class QLabel;
class QToolButton;
class FVNavigationBar;

// The strip above the document windows: the program name and the document tabs.
class FVTitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit FVTitleBar(QWidget* parent = nullptr);

    FVNavigationBar* naviBar() const { return m_navi; }
    // The "打开" button before the tabs, there whatever window is shown and when none is.
    QToolButton* openButton() const { return m_open; }
    void setTitle(const QString& title);
    // Puts the plug-ins' function buttons after the tabs, replacing those put before; takes them.
    void setFuncButtons(const QList<QWidget*>& buttons);
    QList<QWidget*> funcButtons() const { return m_funcButtons; }

private:
    QLabel* m_title = nullptr;
    QToolButton* m_open = nullptr;
    FVNavigationBar* m_navi = nullptr;
    QList<QWidget*> m_funcButtons;
};
