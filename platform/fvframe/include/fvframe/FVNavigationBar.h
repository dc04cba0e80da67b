#pragma once
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QToolButton;
class FVTitleBarTabItem;

// The tab strip of the title bar: one FVTitleBarTabItem per document window. Tabs never
// shrink below a readable width; those that do not fit are hidden, the current one always
// shown, and the overflow button's menu lists every document.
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
    // The button whose menu lists all documents; shown only while some tabs are hidden.
    QToolButton* overflowButton() const { return m_more; }

    // Used by the main window.
    FVTitleBarTabItem* addTab(QWidget* window);
    void dropTab(QWidget* window);
    void setCurrentWindow(QWidget* window);

signals:
    void tabActivated(QWidget* window);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Shows the run of tabs that fits, around the current one, and the overflow button when
    // some are left out.
    void placeTabs();
    // The first tab of the run from which as many as fit in `room` pixels show `current`.
    int firstShown(const QVector<int>& widths, int room, int current) const;
    void fillOverflowMenu();

    QHBoxLayout* m_layout = nullptr;
    QToolButton* m_more = nullptr;
    QMenu* m_moreMenu = nullptr;
    QList<FVTitleBarTabItem*> m_items;
    int m_first = 0; // the first tab shown while they do not all fit
};
