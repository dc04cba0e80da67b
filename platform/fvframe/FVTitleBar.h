#pragma once
#include <QWidget>

class QLabel;
class FVNavigationBar;

// The strip above the document windows: the program name and the document tabs.
class FVTitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit FVTitleBar(QWidget* parent = nullptr);

    FVNavigationBar* naviBar() const { return m_navi; }
    void setTitle(const QString& title);

private:
    QLabel* m_title = nullptr;
    FVNavigationBar* m_navi = nullptr;
};
