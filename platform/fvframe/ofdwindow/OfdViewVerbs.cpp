// The verbs host programs call to move the view and read its text, bookmarks, sizes and
// coordinates.
#include "FVBookMarkView.h"
#include "FVDocAnnotManager.h"
#include "FVDocBookmark.h"
#include "FVDocBookmarkManager.h"
#include "FVDocTextManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVDocument_Ofd.h"
#include "FVFixedDocViewScene.h"
#include "FVNaviPanel.h"
#include "FixedFrameUILoad.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "OfdChildFrame.h"
#include "OfdViewVerbs.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>

namespace {
// Double format of the verbs' texts: Qt's general format, six significant digits.
QString num(double v) { return QString::number(v, 'g', 6); }
} // namespace

// ---------------------------------------------------------------- tools

namespace {
// Cursor state codes: the annotation command of each, and the tool mode it arms.
struct CursorTool {
    // The table index is the state code, so the order of the entries matters: code 5 is {7, 9},
    // annotation command 7 arming tool mode 9. Inserting or moving an entry would change the codes
    // host programs see. Entries 0 and 1 have no annotation command, hence -1.
    int annot;
    int toolMode;
};
const CursorTool kCursorTools[] = {
    {-1, 0}, {-1, 1}, {5, 2},  {1, 3},  {0, 4},   {7, 9},   {13, 8}, {14, 10}, {15, 11}, {16, 12},
    {4, 13}, {8, 14}, {6, 15}, {9, 16}, {10, 17}, {11, 18}, {2, 19}, {3, 20},  {12, 21}, {17, 22},
};
} // namespace

// Derives the code from two states: the view's tool first, then, for tool 5, the window's tool
// mode looked up in kCursorTools. Without a view the tool counts as 0 and the answer is 0.
int OfdViewVerbs::CursorState()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::CursorState"));
    const int tool = m_w.m_viewScene ? m_w.m_viewScene->tool() : 0;
    if (tool == 3)
        return 1;
    // These four tools map straight to codes 6 to 9, so tool 8 answers 7 without a look at the
    // tool mode.
    if (tool >= 7 && tool <= 10)
        return tool - 1;
    if (tool != 5)
        return 0;
    // Codes 6 to 9 are left out of the search because the view's tool has already decided them.
    // Tool mode 9 is found at entry 5 and answers 5; tool mode 8 stands at the skipped entry 6 and
    // so reaches the fallback.
    for (int code = 2; code < 20; ++code)
        if (kCursorTools[code].toolMode == m_w.m_toolMode && code != 6 && (code < 7 || code > 9))
            return code;
    return 6;
}

// Codes 2 to 19 index kCursorTools, and the range test keeps the lookup inside the table and away
// from the two -1 entries. Any other code than these and 1, such as 0, -4 or 20, selects the move
// tool, and the answer is true all the same.
bool OfdViewVerbs::SetSelectState(int code)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::SetSelectState: %1").arg(code));
    if (code == 1)
        m_w.onSelectaction();
    else if (code >= 2 && code <= 19)
        m_w.triggeredAnnotPanel(kCursorTools[code].annot);
    else
        m_w.onMoveaction();
    return true;
}

// ---------------------------------------------------------------- pages and the view

bool OfdViewVerbs::EnablePages(const QString& pages, bool visible, const QString& prohitText)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::EnablePages: pages(%1) visible(%2) prohitText(%3)")
                                  .arg(pages)
                                  .arg(visible ? 1 : 0)
                                  .arg(prohitText));
    FVNaviPanel* panel = m_w.naviPanel();
    if (!m_w.m_document || !m_w.m_viewScene || !panel)
        return false;
    // The result is held back until both displays are refreshed, so the main view and the
    // thumbnails are redrawn even when the document refuses the request.
    const bool ok = m_w.m_document->visiblePages(pages, visible, prohitText);
    m_w.m_viewScene->updateView(-1);
    panel->updateThumbnailView();
    return ok;
}

bool OfdViewVerbs::GotoPreviousScreen()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoPreviousScreen"));
    if (m_w.m_viewScene) {
        // A screen is the height of the view widget, not of a page: at value 1000 with a height of
        // 800 the bar goes to 200. QScrollBar clamps the value to its range, so a step past the
        // top stops there.
        QScrollBar* bar = m_w.m_viewScene->verticalScrollBar();
        bar->setValue(bar->value() - m_w.m_viewScene->height());
    }
    return true;
}

bool OfdViewVerbs::GotoNextScreen()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoNextScreen"));
    // With no view nothing moves, and the caller still gets true.
    if (m_w.m_viewScene) {
        QScrollBar* bar = m_w.m_viewScene->verticalScrollBar();
        bar->setValue(bar->value() + m_w.m_viewScene->height());
    }
    return true;
}

// Each axis is placed on its own, so a host can move one bar and leave the other by passing 0 for
// it. A missing view still answers true.
bool OfdViewVerbs::WebSetScrollBarPos(int x, int y)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::WebSetScrollBarPos: xy(%1 %2)").arg(x).arg(y));
    if (!m_w.m_viewScene)
        return true;
    // The negative codes are tested before the plain values. With a range of 0 to 1000, -3 gives
    // 500, -2 gives 1000 and -1 gives 0; a value of 1500 is clamped to 1000 by the scroll bar.
    // Since 0 means "leave alone", the start has to be asked for with -1.
    auto place = [](QScrollBar* bar, int v) {
        if (v == -3)
            bar->setValue(int((bar->maximum() - bar->minimum()) * 0.5));
        else if (v == -2)
            bar->setValue(bar->maximum());
        else if (v == -1)
            bar->setValue(bar->minimum());
        else if (v > 0)
            bar->setValue(v);
    };
    place(m_w.m_viewScene->horizontalScrollBar(), x);
    place(m_w.m_viewScene->verticalScrollBar(), y);
    return true;
}

// An answer of 0 is ambiguous: it stands for a missing document but can also be a rotation of 0.
// The rotation belongs to the document, so pageNo has no bearing on it.
int OfdViewVerbs::GetPageSize(int pageNo, int index)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GetPageSize pageNo %1 index %2").arg(pageNo).arg(index));
    if (!m_w.m_document)
        return 0;
    const QSize size = m_w.m_document->getPageSize(pageNo);
    if (index == 0)
        return size.width();
    if (index == 1)
        return size.height();
    return m_w.m_document->getRotate();
}

// Reads the size from the file on disk, so changes not yet saved are not counted. A file of 1536
// bytes gives 1.5; QFileInfo reports 0 for a file that does not exist.
float OfdViewVerbs::FileSize()
{
    if (!m_w.m_document)
        return 0.0f;
    return float(QFileInfo(m_w.m_document->fileName()).size()) * (1.0f / 1024.0f);
}

// The page position at the top left of the window, with the view's rotation, scale and mode.
QString OfdViewVerbs::GetCoordinate()
{
    if (!m_w.m_document || !m_w.m_viewScene)
        return QString();
    const int p = m_w.m_viewScene->firstPageNo();
    const QRect area = m_w.m_viewScene->getPageArea(p);
    // The distance scrolled into the page: a bar value of 1200 over a page area starting at 1000
    // gives 200. If the page starts below or to the right of the scroll position the difference is
    // negative, and qMax takes the page's own edge instead.
    const QPointF offset(qMax(0, m_w.m_viewScene->horizontalScrollBar()->value() - area.left()),
                         qMax(0, m_w.m_viewScene->verticalScrollBar()->value() - area.top()));
    // The offset is in view pixels; the conversion turns it into a position on the page itself,
    // which SetCoordinate can convert back at the restored scale and rotation.
    const QPointF pos = m_w.m_viewScene->viewPagePosTophysicalPagePos(p, offset);
    // The order of the lines is a contract with SetCoordinate, which reads them by position. The
    // numbers pass through num, so 1234.567 is written as 1234.57 and a round trip can lose the
    // digits after the sixth.
    const QString text = QStringLiteral("Rotation=%1\nZoomValue=%2\nCurrPageNo=%3\nShowMode=%4\nX=%5\nY=%6")
                             .arg(m_w.m_document->getRotate())
                             .arg(num(m_w.m_document->getScale()))
                             .arg(p)
                             .arg(m_w.m_viewScene->readMode())
                             .arg(num(pos.x()))
                             .arg(num(pos.y()));
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GetCoordinate: %1").arg(text));
    return text;
}

// The inverse of GetCoordinate: X and Y become the view position on the page.
bool OfdViewVerbs::SetCoordinate(const QString& text)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::SetCoordinate: %1").arg(text));
    if (!m_w.m_document || !m_w.m_viewScene)
        return false;
    // Empty parts are kept, so a trailing line break makes a seventh part and the text is refused.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    if (lines.size() != 6)
        return false;
    static const char* const keys[] = {"Rotation=", "ZoomValue=", "CurrPageNo=", "ShowMode=", "X=", "Y="};
    QStringList v;
    // Every value is collected before the view is touched, so a text with an empty value changes
    // nothing. The key is skipped by its length and not compared: from "X=72.5" two characters are
    // dropped, leaving "72.5". A value that is no number is not refused; Qt's conversions turn it
    // into 0.
    for (int i = 0; i < 6; ++i) {
        const QString value = lines[i].mid(int(qstrlen(keys[i])));
        if (value.isEmpty())
            return false;
        v << value;
    }
    // Rotation, scale and read mode are set first, so that the page position below is converted
    // with the view already in its restored state. Converting earlier would use the state being
    // replaced.
    m_w.m_document->setRotate(v[0].toInt(nullptr, 10));
    m_w.m_document->setScale(v[1].toFloat());
    m_w.m_viewScene->changeReadMode(v[3].toInt(nullptr, 10));
    const int page = v[2].toInt(nullptr, 10);
    const QPointF viewPos =
        m_w.m_viewScene->physicalPagePosToviewPagePos(page, QPointF(v[4].toDouble(), v[5].toDouble()));
    m_w.m_viewScene->gotoPage(page, viewPos.toPoint());
    return true;
}

// ---------------------------------------------------------------- bookmarks

QString OfdViewVerbs::SelectedBookMarkName()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::SelectedBookMarkName"));
    FVNaviPanel* panel = m_w.naviPanel();
    // A window without a panel, a panel without a bookmark view and a view with nothing to report
    // are not told apart by an error: the first two give an empty name.
    FVBookMarkView* view = panel ? panel->getBookMarkView() : nullptr;
    return view ? view->selectBookmark() : QString();
}

// Looks the bookmark up by name, converts its stored page position to view coordinates and moves
// there. The answer is 0, with nothing moved, if the document, its bookmark manager, the bookmark
// or the view is missing.
int OfdViewVerbs::GotoBookMark(const QString& name)
{
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::GotoBookMark %1").arg(name));
    FVDocBookmarkManager* bm = m_w.m_document ? m_w.m_document->getBookMarkManager() : nullptr;
    FVDocBookmark* mark = bm ? bm->getBookmarkByName(name) : nullptr;
    if (!mark || !m_w.m_viewScene)
        return 0;
    const QPointF at = m_w.m_viewScene->physicalPagePosToviewPagePos(mark->pageNo(), QPointF(mark->pagePos()));
    m_w.m_viewScene->gotoPage(mark->pageNo(), at.toPoint());
    return 1;
}

// Without a document the text is empty and nothing is logged. A document with no bookmark manager
// or no bookmarks still gives an object, {"BookMarks":[]}, so a host must be ready for both forms.
QString OfdViewVerbs::GetBookMarks()
{
    if (!m_w.m_document)
        return QString();
    QJsonArray list;
    if (FVDocBookmarkManager* bm = m_w.m_document->getBookMarkManager()) {
        for (int i = 0; i < bm->getBookmarkCount(); ++i) {
            // A null entry is skipped, so the array can be shorter than the bookmark count and its
            // index is not the manager's index.
            if (FVDocBookmark* mark = bm->getBookmark(i))
                list.append(QJsonObject{{"Parent", QString()}, {"BookMark", mark->getName()}});
        }
    }
    // Keys in the order "Parent", "BookMark": QJsonObject sorts them, which is that order.
    const QString text =
        QString::fromUtf8(QJsonDocument(QJsonObject{{"BookMarks", list}}).toJson(QJsonDocument::Compact));
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::GetBookMarks: %1").arg(text));
    return text;
}

// ---------------------------------------------------------------- text

QString OfdViewVerbs::ContentText()
{
    FVDocTextManager* tm = m_w.m_document ? m_w.m_document->getTextManager() : nullptr;
    if (!tm)
        return QString();
    const QString text = tm->wholeString();
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::ContentText: %1").arg(text));
    return text;
}

QString OfdViewVerbs::SearchText(const QString& text)
{
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::SearchText: %1").arg(text));
    FVDocTextManager* tm = m_w.m_document ? m_w.m_document->getTextManager() : nullptr;
    if (!tm)
        return QString();
    QList<FVTextInfo*> hits = tm->searchDoc(text, 0, 0);
    QStringList items;
    for (FVTextInfo* chain : hits) {
        // A null chain adds an empty item instead of being dropped, so the items stay in step with
        // the hits.
        items
            << (chain
                    ? QStringLiteral("%1@%2@%3").arg(chain->pageNo).arg(num(chain->rect.x())).arg(num(chain->rect.y()))
                    : QString());
        // The search hands its chains over to the caller. The chain is freed once its item has
        // been built, since the item reads the head record.
        FVDocTextManager::freeChain(chain);
    }
    hits.clear();
    return items.join(QLatin1Char(','));
}

// Reports one match on the page, or an empty string if there is none. The flag goes to the search
// unchanged, while mode chooses which point of the match is reported.
QString OfdViewVerbs::GetTextPosition(int pageNo, const QString& text, bool flag, int mode)
{
    Log::instance()->info(13,
                          QStringLiteral("OfdChildFrame::GetTextPosition: text(%1) pageNo(%2)").arg(text).arg(pageNo));
    FVDocTextManager* tm = m_w.m_document ? m_w.m_document->getTextManager() : nullptr;
    FVTextInfo* r = tm ? tm->searchPage(text, pageNo, 0, flag, 0) : nullptr;
    if (!r)
        return QString();
    double x, y;
    // A nonzero mode reports the left edge and y plus the height: a record at (10, 20) with height
    // 12 gives X:10 and Y:32.
    if (mode != 0) {
        x = r->rect.x();
        y = r->rect.y() + r->rect.height();
    } else {
        // Without a second record the match's own first record stands for it.
        const FVTextInfo* e = r->matchLink ? r->matchLink : r;
        // The midpoint between the top left corners of the two records, not the centre of their
        // rectangles: corners at x 10 and x 50 give 30. With one record the result is its own
        // corner.
        x = (r->rect.x() + e->rect.x()) * 0.5;
        y = (r->rect.y() + e->rect.y()) * 0.5;
    }
    const QString answer = QStringLiteral("Page:%1;X:%2;Y:%3").arg(r->pageNo).arg(num(x)).arg(num(y));
    // Freed after the answer is built, because the text still reads the page number from the
    // record.
    FVDocTextManager::freeChain(r);
    return answer;
}

// Hands over to the window's own find command; no search text is passed and no result comes back.
void OfdViewVerbs::FindFirst()
{
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::FindFirst"));
    m_w.triggeredTextFind();
}

// Lays masks over the words; the text itself stays in the file (no redaction).
bool OfdViewVerbs::maskKeyWord(const QString& keyWord, int mode)
{
    FVDocTextManager* tm = m_w.m_document ? m_w.m_document->getTextManager() : nullptr;
    FVDocAnnotManager* am = m_w.m_document ? m_w.m_document->getAnnotManager() : nullptr;
    // Masks are annotations: the annotation command's permissions hold here too.
    if (!tm || !am || !m_w.permitted("PermsEdit") || !m_w.permitted("PermsAnnot"))
        return false;
    QList<QPair<int, QRectF>> found;
    QList<FVTextInfo*> hits = tm->searchDoc(keyWord, 0, 0);
    for (FVTextInfo* chain : hits) {
        if (!chain)
            continue;
        // A match can consist of several records, for instance when it runs over two lines.
        // Uniting them gives one box per match, which then also covers what lies between the
        // records. The null rectangle it starts from adds nothing to the union.
        QRectF box;
        for (const FVTextInfo* r = chain; r; r = r->next)
            box = box.united(r->rect);
        found.append({int(chain->pageNo), box});
        FVDocTextManager::freeChain(chain);
    }
    hits.clear();
    // The mode is checked after the loop, when the chains have been freed, so a refused mode leaks
    // nothing. Mode 1 and values outside 0 to 3 are refused.
    if (found.isEmpty() || mode < 0 || mode == 1 || mode > 3)
        return false;
    QList<int> pagesDone;
    for (const auto& f : found) {
        const QSizeF page = m_w.m_document->getPageSize(f.first);
        if (mode == 0) {
            am->addRectMask(f.first, f.second, 32);
        } else if (mode == 2) {
            // The band keeps the match's y and height and takes the page's full width: a match at
            // y 100, 12 high, on a page 595 wide gives (0, 100, 595, 12). Two matches on one line
            // add two bands.
            am->addRectMask(f.first, QRectF(0, f.second.y(), page.width(), f.second.height()), 32);
        } else if (!pagesDone.contains(f.first)) {
            // A page with several matches is covered once; without this list each match would add
            // another full-page mask.
            pagesDone << f.first;
            am->addRectMask(f.first, QRectF(0, 0, page.width(), page.height()), 32);
        }
    }
    if (m_w.m_viewScene)
        m_w.m_viewScene->updateView(-1);
    // True means that matches were found and the mode was accepted; the outcome of the single
    // masks is not looked at.
    return true;
}

// ---------------------------------------------------------------- document changes

bool OfdViewVerbs::appendFileInOfd(const QString& file, const QString& pages)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::appendFileInOfd: %1").arg(file));
    // The cast gives null for a missing document as well as for one of another type, so one test
    // covers both. The append stands last in the condition and runs only once the permission is
    // granted.
    auto* ofd = qobject_cast<FVDocument_Ofd*>(m_w.m_document);
    if (!ofd || !m_w.permitted("PermsEdit") || !ofd->appendFileInOfd(file, pages))
        return false;
    // After the append the view and the navigation panel are rebuilt, since the page list they
    // were made from has changed; then the document is marked as changed and the ribbons follow.
    if (m_w.m_viewScene)
        m_w.m_viewScene->reset();
    if (FVNaviPanel* panel = m_w.naviPanel())
        panel->OnUpdateContent();
    ofd->changeDocStatus(true);
    m_w.updateRibbons(8);
    return true;
}

bool OfdViewVerbs::SetDisplaySignName(const QString& name)
{
    Log::instance()->info(4, QStringLiteral("OfdChildFrame::SetDisplaySignName: %1").arg(name));
    OES::OESPluginManager::instance()->setDisplaySignName(name);
    // No seal component of the suite shows a display name: the caller is not told it took effect.
    return false;
}

// The pen settings come from the annotation pen panel; a call in the window's first second
// makes the panel now rather than failing.
bool OfdViewVerbs::insertHandWriting(int pageNo, int x, int y, int width, int height, int sourceWidth, int sourceHeight,
                                     int penWidth, const QString& points)
{
    if (!m_w.m_document)
        return false;
    if (!m_w.m_annotMenu)
        m_w.createAnnotMenu();
    stAnnotation* pen = m_w.annotPenSettings();
    if (!pen)
        return false;
    // The width is written through the pointer into the settings object itself, and this happens
    // before the view is checked. A call that then fails for want of a fixed-layout view has still
    // changed the pen width.
    pen->lineWidth = penWidth;
    if (FVDocAnnotManager* am = m_w.m_document->getAnnotManager())
        am->setAnnotationArg(pen);
    // The cast gives null without a view or with one of another type, and the answer is then
    // false.
    auto* view = qobject_cast<FVFixedDocViewScene*>(m_w.m_viewScene);
    return view && view->insertHandWriting(pageNo, x, y, width, height, sourceWidth, sourceHeight, penWidth, points);
}

// ---------------------------------------------------------------- navigation

bool OfdViewVerbs::GotoFirstPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoFirstPage"));
    // The four page verbs pass on to the window's own page commands and report nothing about the
    // page reached, so a host cannot tell from the answer that it was already at the end.
    m_w.triggeredHeadPage();
    return true;
}

bool OfdViewVerbs::GotoLastPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoLastPage"));
    m_w.triggeredTailPage();
    return true;
}

bool OfdViewVerbs::GotoPreviousPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoPreviousPage"));
    m_w.triggeredFrontPage();
    return true;
}

bool OfdViewVerbs::GotoNextPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoNextPage"));
    m_w.triggeredNextPage();
    return true;
}
