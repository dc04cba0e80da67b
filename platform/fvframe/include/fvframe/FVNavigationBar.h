#pragma once
#include <QList>
#include <QWidget>

class QHBoxLayout;
class FVTitleBarTabItem;

// The tab strip of the title bar: one FVTitleBarTabItem per document window.
class FVNavigationBar : public QWidget
{
    Q_OBJECT
public:
    explicit FVNavigationBar(QWidget* parent = nullptr);

    // The window's tab, or null.
    FVTitleBarTabItem* findItem(QWidget* window) const;
    // Closes the tab's window as a user close does (FVChildFrame::closeFile); false when the
    // window refused or deferred its close, or the item is not one of this bar's.
    bool removeTab(FVTitleBarTabItem* item);

    QList<FVTitleBarTabItem*> items() const { return m_items; }
    FVTitleBarTabItem* currentItem() const;
    // As narrow as a tab or two, however many tabs there are (pixels).
    QSize minimumSizeHint() const override;

    // Used by the main window.
    FVTitleBarTabItem* addTab(QWidget* window);
    void dropTab(QWidget* window);
    void setCurrentWindow(QWidget* window);

signals:
    void tabActivated(QWidget* window);

private:
    QHBoxLayout* m_layout = nullptr;
    QList<FVTitleBarTabItem*> m_items;
};
