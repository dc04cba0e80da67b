// The page view's text selection and its menu.
#include "FVDocViewScene.h"
#include "FVLauncher.h"
#include "FVMenuStyle.h"
#include "FVMessageBox.h"

#include "FVDocAnnotManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocRenderQueue.h"
#include "FVDocViewsLog.h"
#include "FVDocViewPageCached.h"
#include "FVDocument.h"
#include "FVStatusBar.h"
#include "FVServerWindow.h"
#include "FVUtil.h"
#include "Log.h"
#include "fixdoc/fixdocument.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

// Loads a page's characters from the engine on first use and keeps them in m_chars for at most 16
// pages. The reference points into that cache, so it should not be kept across a call for another
// page, which may insert or drop entries.
const QList<FVDocViewScene::PageChar>& FVDocViewScene::pageChars(int page) const
{
    auto it = m_chars.constFind(page);
    if (it != m_chars.constEnd())
        return *it;
    // Without a document or engine the list stays empty, and it is cached like any other.
    QList<PageChar> chars;
    if (m_doc && m_doc->engine()) {
        for (const fixdoc::TextChar& c : m_doc->engine()->pageText(page))
            chars << PageChar{c.text, c.rect, c.line, c.direction};
    }
    // The page may still be listed although m_chars has no entry for it; listing it twice would
    // drop its new entry too early.
    m_charsOrder.removeAll(page);
    m_charsOrder << page;
    // Pages go in the order they were loaded, as a cache hit does not move a page back. With 16
    // pages held, loading another drops the oldest; the new page stands last and stays.
    while (m_charsOrder.size() > 16)
        m_chars.remove(m_charsOrder.takeFirst());
    return *m_chars.insert(page, chars);
}

// Picks the character whose box is nearest to the point, so a point in a margin or between lines
// still gets one. The result is -1 only when the page has no characters.
int FVDocViewScene::charIndexAt(int page, const QPointF& u) const
{
    const QList<PageChar>& chars = pageChars(page);
    int best = -1;
    double bestScore = 0;
    for (int i = 0; i < chars.size(); ++i) {
        const QRectF& r = chars[i].rect;
        // Both distances are 0 while the point lies within the box's extent on that axis, so a
        // character under the point scores 0.
        const double dx = u.x() < r.left() ? r.left() - u.x() : (u.x() > r.right() ? u.x() - r.right() : 0);
        const double dy = u.y() < r.top() ? r.top() - u.y() : (u.y() > r.bottom() ? u.y() - r.bottom() : 0);
        // Across the lines counts more than along them: a point beside a line picks that line.
        const bool column = chars[i].direction == 90 || chars[i].direction == 270;
        // A point 2 units below one line and 10 past its end scores 2 * 8 + 10 = 26 there, and 4 *
        // 8 = 32 for a character straight below it at 4 units, so the first line wins. Text turned
        // by 90 or 270 degrees runs down the page, so the weights change places.
        const double score = column ? dx * 8 + dy : dy * 8 + dx;
        // On equal scores the earlier character stays.
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

// Gives the selected characters of one page as an inclusive range. The empty range is 0 to -1, so
// a loop up to and including "to" makes no round.
void FVDocViewScene::selectionRange(int page, int* from, int* to) const
{
    *from = 0;
    *to = -1;
    if (m_selAnchorPage <= 0 || m_selFocusPage <= 0)
        return;
    int pa = m_selAnchorPage, pf = m_selFocusPage;
    if (page < qMin(pa, pf) || page > qMax(pa, pf))
        return;
    // Only the two points are stored, so the end characters are looked up again on each call. This
    // may load both end pages into the cache.
    int ia = charIndexAt(pa, m_selAnchor), iF = charIndexAt(pf, m_selFocus);
    // A selection dragged backwards is turned round here. With the anchor on page 5 and the focus
    // on page 3, page 3 is taken from the focus character to its end, page 4 whole, and page 5
    // from its start to the anchor character.
    if (pa > pf || (pa == pf && ia > iF)) {
        std::swap(pa, pf);
        std::swap(ia, iF);
    }
    const int count = pageChars(page).size();
    // Leaving here also keeps the -1 that charIndexAt gives for a page without text from being
    // used as an end.
    if (count == 0)
        return;
    *from = page == pa ? qMax(0, ia) : 0;
    *to = page == pf ? iF : count - 1;
}

// Pages count from 1, and the points are in the units of the character boxes. A page outside the
// document drops the old selection instead of keeping it.
void FVDocViewScene::selectText(int fromPage, const QPointF& fromPt, int toPage, const QPointF& toPt)
{
    const int n = m_layout.pageCount();
    if (fromPage < 1 || fromPage > n || toPage < 1 || toPage > n) {
        clearSelection();
        return;
    }
    m_selAnchorPage = fromPage;
    m_selAnchor = fromPt;
    m_selFocusPage = toPage;
    m_selFocus = toPt;
    viewport()->update();
}

void FVDocViewScene::clearSelection()
{
    // Page 0 stands for no selection, and then no repaint is asked for.
    if (m_selAnchorPage == 0 && m_selFocusPage == 0)
        return;
    m_selAnchorPage = m_selFocusPage = 0;
    viewport()->update();
}

// Joins the selected characters page by page, with a line break wherever the line number changes.
QString FVDocViewScene::selectedText() const
{
    if (m_selAnchorPage <= 0 || m_selFocusPage <= 0)
        return QString();
    QString out;
    bool first = true;
    for (int page = qMin(m_selAnchorPage, m_selFocusPage); page <= qMax(m_selAnchorPage, m_selFocusPage); ++page) {
        int from = 0, to = -1;
        selectionRange(page, &from, &to);
        // Taken after selectionRange, which may load other pages and so change the cache this
        // reference points into.
        const QList<PageChar>& chars = pageChars(page);
        // Starting again at -1 makes the first character of a following page begin a new line,
        // even if both pages use the same line numbers.
        int line = -1;
        for (int i = from; i <= to && i < chars.size(); ++i) {
            if (!first && (chars[i].line != line)) {
                // A space the source leaves at a line's end (between table cells) is not copied.
                while (out.endsWith(QLatin1Char(' ')))
                    out.chop(1);
                out += QLatin1Char('\n');
            }
            first = false;
            line = chars[i].line;
            out += chars[i].text;
        }
    }
    return out;
}

void FVDocViewScene::copyShortCut()
{
    const QString text = selectedText();
    // With nothing selected the clipboard keeps what it holds.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void FVDocViewScene::createContextMenu()
{
}

namespace {

// One shared entry: its text, the ribbon control that governs it (empty: none) and its number.
const struct {
    const char* text;
    const char* ribbonId;
    int number;
} kPageMenuEntries[] = {
    {"放大", "ribbon_button_bilijia", 1},
    {"缩小", "ribbon_button_bilijian", 2},
    {"单页", "page_button_single", 3},
    {"单页连续", "page_button_continuity", 4},
    {"实际大小", "ribbon_button_sjdx", 5},
    {"适合宽度", "ribbon_button_shiying", 6},
    {"顺时针旋转90°", "page_button_ssz", 7},
    {"逆时针旋转90°", "page_button_ni", 8},
    {"全屏显示", "ribbon_button_fullscreen", 9},
    {"退出全屏", "", 10},
    {"添加至收藏夹", "", 12},
    {"复制超链接", "", 13},
};

// The submenus and the numbers of their two entries.
const struct {
    const char* text;
    // Both numbers must occur in kPageMenuEntries, as buildPageMenu looks the actions up by them.
    int first, second;
} kPageSubmenus[] = {{"缩放", 1, 2}, {"页面显示", 3, 4}, {"页面大小", 5, 6}, {"页面旋转", 7, 8}};

} // namespace

QString FVDocViewScene::pageMenuStyle() { return FVMenu_styleSheet(10, true); }

// Makes an action for each table entry first, then adds those that suit the view's state. The
// actions left out still belong to the menu and go with it; the menu itself belongs to the owner.
QMenu* FVDocViewScene::buildPageMenu(QWidget* owner, const QVariantMap& toolEnabled, bool offerLink,
                                     const QList<QAction*>& extra)
{
    auto* menu = new QMenu(owner);
    QHash<int, QAction*> byNumber;
    for (const auto& e : kPageMenuEntries) {
        auto* a = new QAction(tr(e.text), menu);
        const QString id = QString::fromLatin1(e.ribbonId);
        // A control missing from toolEnabled leaves its entry enabled; a listed one enables it
        // only with the value 1.
        if (!id.isEmpty() && toolEnabled.contains(id))
            a->setEnabled(toolEnabled.value(id).toInt() == 1);
        const int number = e.number;
        // The choice leaves the view only as a number in the signal.
        connect(a, &QAction::triggered, this, [this, number] { emit rightContextMenu(number); });
        byNumber.insert(number, a);
    }
    // The menu takes over the extra actions, even in full screen where they are not shown, so a
    // caller cannot use them again once the menu is gone.
    for (QAction* a : extra)
        a->setParent(menu);
    menu->setStyleSheet(pageMenuStyle());
    // In full screen the way out is the whole menu.
    if (isFullScreenRead()) {
        menu->addAction(byNumber.value(10));
        return menu;
    }
    menu->addAction(byNumber.value(9));
    menu->addSeparator();
    if (offerLink)
        menu->addAction(byNumber.value(13));
    FVDocument* doc = getDoc();
    if (doc && !doc->isUrl()) {
        menu->addAction(byNumber.value(12));
        menu->addSeparator();
    }
    if (!extra.isEmpty()) {
        menu->addActions(extra);
        menu->addSeparator();
    }
    for (const auto& s : kPageSubmenus) {
        auto* sub = new QMenu(tr(s.text), menu);
        sub->setStyleSheet(menu->styleSheet());
        sub->addAction(byNumber.value(s.first));
        sub->addAction(byNumber.value(s.second));
        menu->addMenu(sub);
    }
    return menu;
}
