/*
 * Shows one tab per window in a row and, when they do not all fit, a run of neighbouring tabs that
 * includes the current one, plus a button whose menu lists all of them. m_items holds the tabs in
 * order, and m_first remembers where the shown run began. Adding, dropping, resizing, layout
 * requests and a change of current window all end in placeTabs(), which decides afresh what is
 * visible. Clicks only emit tabActivated; the current mark changes through setCurrentWindow().
 */
#include "FVNavigationBar.h"
#include "FVUtil.h"
#include "FVChildFrame.h"
#include "FVTitleBarTabItem.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

FVNavigationBar::FVNavigationBar(QWidget* parent) : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("tabOverflowButton"));
    m_more->setAutoRaise(true);
    m_more->setText(QStringLiteral("»"));
    m_more->setToolTip(tr("全部文档"));
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_moreMenu = new QMenu(m_more);
    m_moreMenu->setObjectName(QStringLiteral("tabOverflowMenu"));
    m_moreMenu->setToolTipsVisible(true);
    m_more->setMenu(m_moreMenu);
    m_more->hide();
    // The menu is filled each time it opens, so names, change marks and the current tab need no
    // upkeep in between.
    connect(m_moreMenu, &QMenu::aboutToShow, this, &FVNavigationBar::fillOverflowMenu);
    m_layout->addWidget(m_more);
    m_layout->addStretch(1);
    // The tabs share what room there is; their count never widens the window.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

bool FVNavigationBar::event(QEvent* e)
{
    // A tab's name changed its width, or tabs came and went.
    if (e->type() == QEvent::LayoutRequest)
        placeTabs();
    return QWidget::event(e);
}

void FVNavigationBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeTabs();
}

// Picks the index of the first tab to show, moving the run as little as needed to include the
// current tab. Needs at least one tab, since n - 1 is the upper bound given to qBound; placeTabs()
// calls it only when the tabs overflow. A current of -1 means no tab is current.
int FVNavigationBar::firstShown(const QVector<int>& widths, int room, int current) const
{
    const int n = widths.size();
    // m_first may be out of range after tabs were dropped.
    int first = qBound(0, m_first, n - 1);
    if (current >= 0 && current < first)
        first = current;
    int used = 0;
    int last = first - 1;
    while (last + 1 < n && used + widths[last + 1] <= room)
        used += widths[++last];
    if (current > last) {
        // The current tab becomes the last one shown.
        used = 0;
        // Counts back from the current tab. With five tabs of 100, room 250, m_first 0 and current
        // 3, tabs 0 and 1 fit at first; going back from 4, tabs 3 and 2 fit and tab 1 would make
        // 300, so the result is 2.
        first = current + 1;
        while (first > 0 && used + widths[first - 1] <= room)
            used += widths[--first];
        // If the current tab alone is wider than the room, the loop never runs and first is still
        // current + 1; qMin brings it back to the current tab.
        return qMin(first, current);
    }
    // Room left after the last tab goes to the tabs before the first.
    while (last == n - 1 && first > 0 && used + widths[first - 1] <= room)
        used += widths[--first];
    return first;
}

void FVNavigationBar::placeTabs()
{
    const int n = m_items.size();
    const int spacing = qMax(0, m_layout->spacing());
    QVector<int> widths(n);
    int total = 0;
    int current = -1;
    for (int i = 0; i < n; ++i) {
        // Each width includes one gap, so the sums here and in firstShown() need no separate count
        // of gaps.
        widths[i] = m_items.at(i)->minimumSizeHint().width() + spacing;
        total += widths[i];
        if (m_items.at(i)->isCurrent())
            current = i;
    }
    const int room = contentsRect().width();
    const bool all = total <= room;
    int first = 0;
    int last = n - 1;
    if (!all) {
        // The overflow button takes its share before the tabs are measured against the room.
        const int left = room - m_more->sizeHint().width() - spacing;
        first = m_first = firstShown(widths, left, current);
        // The first tab counts as shown even if it is wider than the room, so at least one tab
        // stays visible.
        int used = widths.value(first);
        last = first;
        while (last + 1 < n && used + widths[last + 1] <= left)
            used += widths[++last];
    }
    for (int i = 0; i < n; ++i) {
        const bool shown = i >= first && i <= last;
        // isHidden() tells the tab's own state even while the bar itself is not on screen.
        // Visibility is touched only when it differs: a change brings a new LayoutRequest and so
        // another placeTabs(), which must then find nothing to do.
        if (m_items.at(i)->isHidden() == shown)
            m_items.at(i)->setVisible(shown);
    }
    if (m_more->isHidden() == !all)
        m_more->setVisible(!all);
}

void FVNavigationBar::fillOverflowMenu()
{
    m_moreMenu->clear();
    for (FVTitleBarTabItem* item : m_items) {
        // "&" in a file name is no shortcut mark.
        QString name = item->text();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = m_moreMenu->addAction(item->isChanged() ? name + QStringLiteral(" *") : name);
        a->setToolTip(item->tips());
        a->setCheckable(true);
        a->setChecked(item->isCurrent());
        // The actions outlive the menu's closing, until the next fill, and the window may be
        // destroyed meanwhile; the QPointer then reads null.
        QPointer<QWidget> window = item->window();
        connect(a, &QAction::triggered, this, [this, window] {
            if (window)
                emit tabActivated(window);
        });
    }
}

// The width is fixed and does not depend on the tabs, so the bar can become narrower than they are
// together.
QSize FVNavigationBar::minimumSizeHint() const
{
    return QSize(FVUtil_scalePixel(120), QWidget::minimumSizeHint().height());
}

FVTitleBarTabItem* FVNavigationBar::findItem(QWidget* window) const
{
    for (FVTitleBarTabItem* item : m_items) {
        if (item->window() == window)
            return item;
    }
    return nullptr;
}

// Returns whether the tab is gone. For a child frame only closeFile() is called, and a window that
// stays open keeps its tab, giving false. For other windows the tab is dropped directly.
bool FVNavigationBar::removeTab(FVTitleBarTabItem* item)
{
    if (!item || !m_items.contains(item))
        return false;
    QWidget* window = item->window();
    if (auto* frame = qobject_cast<FVChildFrame*>(window)) {
        frame->closeFile();
        // The main window drops the tab when the window really closed.
        return !m_items.contains(item);
    }
    dropTab(window);
    return true;
}

FVTitleBarTabItem* FVNavigationBar::currentItem() const
{
    for (FVTitleBarTabItem* item : m_items) {
        if (item->isCurrent())
            return item;
    }
    return nullptr;
}

// Does not look for an existing tab of the same window; with two, findItem() and dropTab() would
// reach only the first.
FVTitleBarTabItem* FVNavigationBar::addTab(QWidget* window)
{
    auto* item = new FVTitleBarTabItem(window, this);
    m_layout->insertWidget(m_items.size(), item);
    m_items.append(item);
    connect(item, &FVTitleBarTabItem::clicked, this,
            [this](FVTitleBarTabItem* it) { emit tabActivated(it->window()); });
    connect(item, &FVTitleBarTabItem::closeRequested, this,
            [this](FVTitleBarTabItem* it) { removeTab(it); });
    item->show();
    placeTabs();
    return item;
}

void FVNavigationBar::dropTab(QWidget* window)
{
    for (int i = 0; i < m_items.size(); ++i) {
        FVTitleBarTabItem* item = m_items.at(i);
        if (item->window() == window) {
            // The item leaves the list first, so placeTabs() no longer counts it although the
            // widget still exists.
            m_items.removeAt(i);
            item->hide();
            // Later: the drop may come from the item's own close button.
            item->deleteLater();
            placeTabs();
            return;
        }
    }
}

// A window without a tab leaves no tab marked. The placing afterwards brings the new current tab
// into view if it was hidden.
void FVNavigationBar::setCurrentWindow(QWidget* window)
{
    for (FVTitleBarTabItem* item : m_items)
        item->setCurrent(item->window() == window);
    placeTabs();
}
