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

namespace {
const int kMargin = FVDocPageLayout::kMargin;
const int kGap = FVDocPageLayout::kGap;
const float kMinScale = 0.05f;
const float kMaxScale = 64.0f;
// A document's first layout asks this many page sizes; a worker reads the rest once the
// screen has rendered, waiting kSizesWaitMs at a time while it still renders.
const int kSizesAskedFirst = 64;
const int kSizesWaitMs = 20;

int normalisedRotation(int degrees)
{
    int r = ((degrees % 360) + 360) % 360;
    return ((r + 45) / 90 % 4) * 90;
}

bool isRectTool(int tool)
{
    return tool == 5 || (tool >= 24 && tool <= 32);
}
// Highlight, underline, squiggly underline and strike-out mark the text a drag runs over.
bool isTextMarkTool(int tool) { return tool >= 7 && tool <= 10; }
// The revision mark each revision tool draws (comment, deletion, replacement, insertion,
// increase and reduce spacing, move forward, move back, move).
int revisionTypeOfTool(int tool)
{
    static const int types[] = {22, 23, 25, 24, 18, 19, 21, 20, 26};
    return types[tool - 24];
}
} // namespace

FVDocViewScene::FVDocViewScene(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_cache(new FVDocViewPageCached(this))
    , m_queue(new FVDocRenderQueue(this))
    , m_sizeFill(new QTimer(this))
    , m_renderMemoryRelease(new QTimer(this))
{
    m_sizeFill->setSingleShot(true);
    // Page turns and zoom steps in quick succession keep drawing on memory already mapped; a
    // reader who stops on a page gets it back.
    m_renderMemoryRelease->setSingleShot(true);
    connect(m_renderMemoryRelease, &QTimer::timeout, this, &FVDocViewScene::releaseRenderMemory);
    m_moveClock.start();
    connect(m_sizeFill, &QTimer::timeout, this, &FVDocViewScene::fillPageSizes);
    connect(m_queue, &FVDocRenderQueue::tileReady, this,
            [this](const FVDocRenderQueue::Tile& t, const QImage& img, const QString& reason) {
        // Tiles of another zoom or content are no longer of use.
        if (t.generation == m_generation && t.scale == m_layout.scale() && t.rotation == m_layout.rotation()
            && t.pixelRatio == devicePixelRatioF()) {
            if (!reason.isEmpty()) {
                if (!img.isNull())
                    m_drawnInPart.insert(t.page);
                notePageRefused(t.page, reason);
            }
            QPixmap* pm = new QPixmap(img.isNull() ? QPixmap(1, 1) : QPixmap::fromImage(img));
            if (img.isNull()) {
                pm->fill(Qt::white);   // a page that cannot render is not asked again and again
                pm->setDevicePixelRatio(t.pixelRatio);
            }
            m_cache->insertPagePixmap(t.page, t.block, t.scale, t.rotation, t.unitRect, pm);
        }
        onTileRendered();
    });
    // A render given up ends without a tile: the view learns here that nothing runs any more.
    connect(m_queue, &FVDocRenderQueue::idle, this, [this] {
        if (m_doc && !m_aheadAsked)
            requestTiles();
    });
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    viewport()->setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Window);
    // Every paint covers its whole area (the background around pages, pages, tiles), so the
    // toolkit's own fill beforehand would only be painted over.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    setTool(0);
}

FVDocViewScene::~FVDocViewScene()
{
    if (m_text.editor)
        m_text.editor->removeEventFilter(this);
    m_queue->stop();
    dropPageSizeRead();
    freeRecords();
    freeHighlight();
}

FVDocument* FVDocViewScene::getDoc() const
{
    return m_doc.data();
}

// ---- document ---------------------------------------------------------------

void FVDocViewScene::loadDoc(FVDocument* doc)
{
    if (m_doc == doc)
        return;
    m_queue->setDocument(doc);
    if (m_doc)
        disconnect(m_doc, nullptr, this, nullptr);
    m_doc = doc;
    ++m_generation;
    m_cache->clearAllPageBlockPixmap();
    m_stale.clear();
    m_refused.clear();
    m_drawnInPart.clear();
    m_chars.clear();
    m_charsOrder.clear();
    m_selAnchorPage = m_selFocusPage = 0;
    m_selectedAnnot = nullptr;
    freeHighlight();
    m_curPage = 0;
    if (doc) {
        connect(doc, &FVDocument::aboutToBeDestroyed, this, &FVDocViewScene::onDocumentDestroying,
                Qt::DirectConnection);
        connect(doc, &FVDocument::scaleChanged, this, &FVDocViewScene::onScaleChanged);
        connect(doc, &FVDocument::rotateChanged, this, &FVDocViewScene::onRotateChanged);
        // Found text is marked only while the user searches: a save ends the search.
        connect(doc, &FVDocument::documentSave, this, [this] {
            if (m_highlightType == HIGHLIGHT_SEARCH)
                setHighLightText(nullptr, HIGHLIGHT_NONE);
        });
        connect(doc, &FVDocument::removePageFinished, this, &FVDocViewScene::onPageRemoved);
        connect(doc, &FVDocument::insertPageFinished, this, &FVDocViewScene::onPageInserted);
        connect(doc, &FVDocument::movePageFinished, this, &FVDocViewScene::onPageMoved);
        doc->setMasksVisible(m_printMaskVisible, m_displayMaskVisible);
        if (doc->getPageCount() > 0)
            m_curPage = 1;
    }
    m_layout.clearPageSizes();
    m_guessSizes = true;
    relayout(false);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    setCurrentPage(m_curPage);
    viewport()->update();
}

void FVDocViewScene::initFinished()
{
    m_inited = true;
    // Page keys work at once, before any click into the page.
    setFocus();
    setScaleFromZoomMode();
    relayout(true);
    emit currentPageChanged(m_curPage);
    if (m_doc)
        emit currentPageChanged(QStringLiteral("%1/%2").arg(m_curPage).arg(m_doc->getPageCount()));
}

void FVDocViewScene::startRendering()
{
    QWindow* shown = window()->windowHandle();
    if (isVisible() && shown && shown->isExposed()) {
        requestTiles();
        return;
    }
    // Not on screen yet (the program starting): asked again as the window is exposed, when
    // the window manager's answer gave the view its final size.
    if (shown && shown != m_exposeWatch) {
        if (m_exposeWatch)
            m_exposeWatch->removeEventFilter(this);
        m_exposeWatch = shown;
        shown->installEventFilter(this);
    }
    if (isVisible() && sizeKnownBeforeExposure())
        requestTiles();
}

void FVDocViewScene::askAgainBeforeExposure()
{
    // m_exposeWatch: the window is not exposed yet; a busy queue: the early tiles are under way.
    if (m_exposeWatch && m_doc && isVisible() && m_queue->isBusy())
        requestTiles();
}

bool FVDocViewScene::sizeKnownBeforeExposure() const
{
    // A window shown in its normal state gets the size it asked for from the window managers
    // users run, so the first screen renders while the rest of the window is built; a
    // maximised or full-screen one learns its size only from the window manager's answer.
    const QWindow* shown = window()->windowHandle();
    return shown && shown->isVisible() && !(window()->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
           && !sizeChangeWaiting();
}

bool FVDocViewScene::sizeChangeWaiting() const
{
    // A window manager that sizes every window its own way has answered the window's showing
    // before the program read it: tiles for the size shown with would be thrown away.
    const QSize server = FVUtil_serverWindowSize(window()->internalWinId());
    if (!server.isValid())
        return false;
    const QSizeF ours = QSizeF(window()->size()) * window()->devicePixelRatioF();
    const bool waiting = qAbs(server.width() - ours.width()) > 1 || qAbs(server.height() - ours.height()) > 1;
    if (waiting)
        FVUtil_launchMark("size from the window manager awaited");
    return waiting;
}

void FVDocViewScene::initAction()
{
    setFocus();
    viewport()->update();
}

void FVDocViewScene::reset() { resetAt(m_curPage); }

void FVDocViewScene::resetAt(int page)
{
    m_layout.clearPageSizes();
    m_chars.clear();
    m_charsOrder.clear();
    m_selAnchorPage = m_selFocusPage = 0;
    ++m_generation;
    m_cache->clearAllPageBlockPixmap();
    m_stale.clear();
    m_refused.clear();
    m_drawnInPart.clear();
    const int n = m_doc ? m_doc->getPageCount() : 0;
    relayout(true);
    gotoPage(qBound(n > 0 ? 1 : 0, page, n), QPoint(-1, -1));
    viewport()->update();
}

void FVDocViewScene::onPagesChanged()
{
    reset();
}

void FVDocViewScene::onPageRemoved(int page)
{
    // Where the page shown went, the one that took its number is shown.
    resetAt(m_curPage > page ? m_curPage - 1 : m_curPage);
}

void FVDocViewScene::onPageMoved(int from, int to)
{
    int page = m_curPage;
    if (page == from)
        page = to;
    else if (from < page && page <= to)
        --page;
    else if (to <= page && page < from)
        ++page;
    resetAt(page);
}

void FVDocViewScene::onPageInserted(int at)
{
    // The signal names only where the new pages start; the laid-out count still holds the old total.
    const int before = int(m_layout.pageCount());
    const int added = before > 0 && m_doc ? m_doc->getPageCount() - before : 0;
    resetAt(m_curPage >= at && added > 0 ? m_curPage + added : m_curPage);
}

void FVDocViewScene::updateView(int page)
{
    ++m_generation;
    if (page < 0) {
        stashStale();
        m_cache->clearAllPageBlockPixmap();
        m_chars.clear();
        m_charsOrder.clear();
        m_refused.clear();
        m_drawnInPart.clear();
    } else {
        const QList<int> blocks = m_cache->pageBlocks(page);
        QList<StaleTile>& st = m_stale[page];
        for (int b : blocks)
            if (const auto* blk = m_cache->block(page, b))
                st << StaleTile{blk->pixmap, blk->unitRect};
        m_cache->removePagePixmap(page);
        m_chars.remove(page);
        m_refused.remove(page);
        m_drawnInPart.remove(page);
    }
    viewport()->update();
}

// ---- geometry -----------------------------------------------------------------

QSize FVDocViewScene::tileSize() const
{
    // Tiles drawn on another screen carry its pixel ratio and are rendered again, so a size
    // that follows the ratio never meets blocks numbered for another size.
    if (m_tileEdge.isEmpty())
        return QSize(512, 512);
    const qreal dpr = devicePixelRatioF();
    return QSize(qMax(256, int(m_tileEdge.width() / dpr)), qMax(256, int(m_tileEdge.height() / dpr)));
}

void FVDocViewScene::setTileSize(const QSize& size)
{
    if (size.width() < 256 || size.height() < 256 || size == m_tileEdge)
        return;
    m_tileEdge = size;
    m_cache->setMaxBytes(tileCacheBytes(viewport()->size(), devicePixelRatioF(), tileSize() * devicePixelRatioF()));
    // Block numbers count tiles of the old size.
    ++m_generation;
    m_cache->clearAllPageBlockPixmap();
    m_stale.clear();
    viewport()->update();
}

qint64 FVDocViewScene::tileCacheBytes(const QSize& viewport, qreal pixelRatio, const QSize& tileSize)
{
    // The screen shown, the one a page down shows and the one paged from, each with its partly
    // covered tiles around it: paging either way is instant, and what lies further is freed.
    const qint64 screen = qint64(viewport.width() * pixelRatio) * qint64(viewport.height() * pixelRatio) * 4;
    // Large tiles (an engine that runs the whole page per tile) need room for a few whole ones.
    const qint64 tile = qint64(tileSize.width()) * tileSize.height() * 4;
    return qMax(3 * tile, qBound(qint64(8) << 20, 6 * screen, qint64(96) << 20));
}

float FVDocViewScene::viewScale() const
{
    const float s = m_doc ? m_doc->getScale() : 1.0f;
    return s > 0 && std::isfinite(s) ? s : 1.0f;
}

int FVDocViewScene::viewRotation() const
{
    return normalisedRotation(m_doc ? m_doc->getRotate() : 0);
}

void FVDocViewScene::relayout(bool keepPosition)
{
    const int n = m_doc ? m_doc->getPageCount() : 0;
    // Remember the page point at the viewport's top-left to come back to it.
    int anchorPage = 0;
    QPointF anchorUnit;
    if (keepPosition && m_layout.pageCount() > 0) {
        anchorPage = qBound(0, firstPageNo(), int(m_layout.pageCount()));
        if (anchorPage > 0)
            anchorUnit = viewToUnit(anchorPage, QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value())
                                                    - QPointF(m_layout.pageRect(anchorPage).topLeft()));
    }
    if (m_layout.knownPageSizes() != n) {
        dropPageSizeRead();
        // Each size costs the engine a page object: a long document shows its first screen
        // with the rest guessed from the last one asked, and asks them afterwards.
        const int asked = m_guessSizes ? qMin(n, kSizesAskedFirst) : n;
        QVector<QSizeF> sizes(n);
        for (int i = 0; i < n; ++i)
            sizes[i] = i < asked ? askPageSize(i + 1) : sizes[asked - 1];
        m_layout.setPageSizes(sizes);
        m_sizesAsked = asked;
        m_guessesWrong = false;
        if (asked < n)
            m_sizeFill->start(0);
        else
            m_sizeFill->stop();
    }
    m_guessSizes = false;
    m_layout.layout(viewScale(), viewRotation(), m_readMode, m_dispCover, viewport()->size(), m_curPage);
    updateScrollBars();
    if (anchorPage > 0 && anchorPage <= n) {
        const QPointF v = unitToView(anchorPage, anchorUnit) + QPointF(m_layout.pageRect(anchorPage).topLeft());
        QSignalBlocker bh(horizontalScrollBar()), bv(verticalScrollBar());
        horizontalScrollBar()->setValue(qRound(v.x()));
        verticalScrollBar()->setValue(qRound(v.y()));
    }
    updateCurrentPage();
    viewport()->update();
}

QSizeF FVDocViewScene::askPageSize(int page) const { return pageSizeOr(m_doc->getPageSizeF(page)); }

QSizeF FVDocViewScene::pageSizeOr(const QSizeF& engineSize) const
{
    QSizeF sz = engineSize;
    if (!sz.isValid() || sz.width() < 1 || sz.height() < 1)
        sz = m_doc ? QSizeF(m_doc->getDocPhysicalSize()) : QSizeF();
    if (!sz.isValid() || sz.width() < 1 || sz.height() < 1)
        sz = QSizeF(794, 1123);
    return sz;
}

bool FVDocViewScene::askGuessedSizes(int first, int last)
{
    QVector<QSizeF> asked;
    asked.reserve(qMax(0, last - first + 1));
    for (int p = first; p <= last; ++p)
        asked << m_doc->getPageSizeF(p);
    return takeReadSizes(first, asked);
}

bool FVDocViewScene::takeReadSizes(int first, const QVector<QSizeF>& read)
{
    bool wrong = false;
    const int last = qMin(m_layout.knownPageSizes(), first + int(read.size()) - 1);
    for (int p = first; p <= last; ++p) {
        const QSizeF sz = pageSizeOr(read.at(p - first));
        if (sz == m_layout.unitSize(p))
            continue;
        m_layout.setPageSize(p, sz);
        m_cache->removePagePixmap(p); // drawn at the guessed size
        wrong = true;
    }
    m_sizesAsked = qMax(m_sizesAsked, last);
    return wrong;
}

void FVDocViewScene::fillPageSizes()
{
    const int n = m_layout.knownPageSizes();
    if (!m_doc || m_sizesAsked >= n || m_sizeRead)
        return;
    // The screen's renders come first; the sizes use the same engine.
    if (isRendering()) {
        m_sizeFill->start(kSizesWaitMs);
        return;
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const FVDocument::PageSizesJob job = m_doc->pageSizesJob();
    const int first = m_sizesAsked + 1;
    m_sizeReadStop = stop;
    m_sizeReadFirst = first;
    m_sizeRead = new QFutureWatcher<QVector<QSizeF>>(this);
    connect(m_sizeRead, &QFutureWatcherBase::finished, this, &FVDocViewScene::onPageSizesRead);
    m_sizeRead->setFuture(
        QtConcurrent::run([job, first, n, stop] { return job(first, n, [stop] { return stop->load(); }); }));
}

void FVDocViewScene::onPageSizesRead()
{
    if (!m_sizeRead || sender() != m_sizeRead)
        return;
    const QVector<QSizeF> read = m_sizeRead->result();
    m_sizeRead->deleteLater();
    m_sizeRead = nullptr;
    m_sizeReadStop.reset();
    const bool wrong = takeReadSizes(m_sizeReadFirst, read) || m_guessesWrong;
    m_guessesWrong = false;
    // A read cut short by the document's going leaves the rest guessed, as they were.
    if (wrong)
        relayout(true);
}

void FVDocViewScene::dropPageSizeRead()
{
    if (!m_sizeRead)
        return;
    m_sizeReadStop->store(true);
    m_sizeRead->disconnect(this);
    // The job holds the engine, not the view: it ends on its own, and its watcher with the view.
    m_sizeRead->deleteLater();
    m_sizeRead = nullptr;
    m_sizeReadStop.reset();
}

void FVDocViewScene::completePageSizes()
{
    const int n = m_layout.knownPageSizes();
    if (!m_doc || m_sizesAsked >= n)
        return;
    m_sizeFill->stop();
    bool wrong = m_guessesWrong;
    if (m_sizeRead) {
        // The worker is on its way: its sizes, not a second read of the same pages.
        m_sizeRead->waitForFinished();
        const QVector<QSizeF> read = m_sizeRead->result();
        const int first = m_sizeReadFirst;
        m_sizeRead->disconnect(this);
        m_sizeRead->deleteLater();
        m_sizeRead = nullptr;
        m_sizeReadStop.reset();
        wrong = takeReadSizes(first, read) || wrong;
    }
    if (m_sizesAsked < n)
        wrong = askGuessedSizes(m_sizesAsked + 1, n) || wrong;
    m_guessesWrong = false;
    if (wrong)
        relayout(true);
}

void FVDocViewScene::updateScrollBars()
{
    const QSize vp = viewport()->size();
    horizontalScrollBar()->setRange(0, qMax(0, m_layout.contentSize().width() - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, qMax(0, m_layout.contentSize().height() - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
}

int FVDocViewScene::rowOfPage(int page) const
{
    return m_layout.rowOfPage(page);
}

int FVDocViewScene::displayRow() const
{
    return rowOfPage(m_curPage > 0 ? m_curPage : 1);
}

bool FVDocViewScene::rowShown(int row) const
{
    return row >= 0 && (m_readMode % 2 == 0 || row == displayRow());
}

QPointF FVDocViewScene::unitToView(int page, const QPointF& u) const
{
    return m_layout.unitToView(page, u);
}

QPointF FVDocViewScene::viewToUnit(int page, const QPointF& v) const
{
    return m_layout.viewToUnit(page, v);
}

QRectF FVDocViewScene::viewRectToUnit(int page, const QRectF& r) const
{
    const QPointF a = viewToUnit(page, r.topLeft()), b = viewToUnit(page, r.bottomRight());
    return QRectF(a, b).normalized();
}

QRect FVDocViewScene::getPageArea(int page) const
{
    return m_layout.pageRect(page);
}

QRect FVDocViewScene::pageRectInViewport(int page) const
{
    const QRect r = getPageArea(page);
    return r.isNull() ? r : r.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QRect FVDocViewScene::displayArea(int page) const
{
    const QRect r = getPageArea(page);
    if (r.isNull() || !rowShown(rowOfPage(page)))
        return QRect();
    const QRect vis(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
    const QRect in = r.intersected(vis);
    return in.isEmpty() ? QRect() : in.translated(-r.topLeft());
}

QList<int> FVDocViewScene::visiblePages() const
{
    const QRect vis(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
    return m_layout.visiblePages(vis, m_readMode % 2, displayRow());
}

int FVDocViewScene::firstPageNo() const
{
    const QList<int> v = visiblePages();
    return v.isEmpty() ? m_curPage : v.first();
}

int FVDocViewScene::getPageNoByPos(const QPoint& viewportPt) const
{
    const QPoint c = viewportPt + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (int p : visiblePages())
        if (m_layout.pageRect(p).contains(c))
            return p;
    return 0;
}

QPointF FVDocViewScene::viewPagePosTophysicalPagePos(int page, const QPointF& viewPagePt) const
{
    if (page < 1 || page > m_layout.pageCount())
        return QPointF();
    return viewToUnit(page, viewPagePt);
}

QPointF FVDocViewScene::physicalPagePosToviewPagePos(int page, const QPointF& pagePt) const
{
    if (page < 1 || page > m_layout.pageCount())
        return QPointF();
    return unitToView(page, pagePt);
}

QPointF FVDocViewScene::clientViewPosTophysicalPagePos(int page, const QPointF& viewportPt) const
{
    const QRect r = getPageArea(page);
    if (r.isNull())
        return QPointF();
    const QPointF v = viewportPt + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()) - QPointF(r.topLeft());
    return viewToUnit(page, v);
}

QPointF FVDocViewScene::physicalPagePosToclientViewPos(int page, const QPointF& pagePt) const
{
    const QRect r = getPageArea(page);
    if (r.isNull())
        return QPointF();
    return unitToView(page, pagePt) + QPointF(r.topLeft())
           - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// ---- navigation -------------------------------------------------------------

void FVDocViewScene::doAction(FVDocActionManager::ActionInfo action)
{
    switch (action.type) {
    case FVDocActionManager::GotoPage: {
        if (!m_doc || action.page < 1)
            return;
        if (action.zoom > 0 && std::isfinite(action.zoom))
            m_doc->setScale(action.zoom);
        if (action.pos.isNull()) {
            gotoPage(action.page);
            return;
        }
        const int page = qBound(1, action.page, qMax(1, m_doc->getPageCount()));
        const QPointF v = physicalPagePosToviewPagePos(page, action.pos);
        gotoPage(page, QPoint(qMax(0, qRound(v.x())), qMax(0, qRound(v.y()))));
        return;
    }
    case FVDocActionManager::Uri: {
        // The address comes from the document: the reader sees it and decides before it leaves.
        if (!FVLauncher::isOpenableLink(action.uri)) {
            tellLinkNotOpened(action.uri);
            return;
        }
        const int answer = FVMessageBox::information(this, tr("提示"), tr("是否打开以下地址？\n%1").arg(action.uri),
                                                     FVMessageBox::Yes | FVMessageBox::No, FVMessageBox::Information);
        if (answer != FVMessageBox::Yes)
            return;
        const QString uri = action.uri;
        FVLauncher::openLink(uri, this, [this, uri](bool ok) {
            if (!ok)
                tellLinkNotOpened(uri);
        });
        return;
    }
    default:
        return;
    }
}

void FVDocViewScene::tellLinkNotOpened(const QString& uri)
{
    FVMessageBox::information(this, tr("提示"), tr("无法打开链接：%1").arg(uri), FVMessageBox::Ok,
                              FVMessageBox::Information);
}

void FVDocViewScene::gotoPage(int page, const QPoint& viewPos)
{
    const int n = m_layout.pageCount();
    if (n == 0)
        return;
    page = qBound(1, page, n);
    if (page > m_sizesAsked)
        completePageSizes();
    if (m_readMode % 2 && rowOfPage(page) != displayRow()) {
        // Lay out the page's row; the change itself is announced below.
        const int old = m_curPage;
        m_curPage = page;
        relayout(false);
        m_curPage = old;
    }
    const QRect r = m_layout.pageRect(page);
    {
        QSignalBlocker bh(horizontalScrollBar()), bv(verticalScrollBar());
        if (viewPos == QPoint(-1, -1)) {
            verticalScrollBar()->setValue(r.top() - kMargin);
            // Keep the horizontal position unless the page is off to the side; where the width
            // is fitted, a page cut at a side (a landscape page among portrait ones) shows from
            // its left edge.
            const int h = horizontalScrollBar()->value(), right = h + viewport()->width();
            const bool fitted = m_zoomMode == 1 || m_zoomMode == 3;
            if (r.right() < h || r.left() > right || (fitted && (r.left() < h || r.right() >= right)))
                horizontalScrollBar()->setValue(r.left() - kMargin);
        } else {
            horizontalScrollBar()->setValue(r.left() + viewPos.x());
            verticalScrollBar()->setValue(r.top() + viewPos.y());
        }
    }
    setCurrentPage(page);
    viewport()->update();
}

void FVDocViewScene::setCurrentPage(int page)
{
    if (page == m_curPage)
        return;
    m_curPage = page;
    emit currentPageChanged(page);
    emit currentPageChanged(QStringLiteral("%1/%2").arg(page).arg(m_doc ? m_doc->getPageCount() : 0));
}

void FVDocViewScene::updateCurrentPage()
{
    if (m_readMode % 2)
        return;   // page by page: the page changes only by navigation
    const QList<int> vis = visiblePages();
    if (vis.isEmpty())
        return;
    const QRect vr(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
    int best = vis.first(), bestArea = -1;
    for (int p : vis) {
        const QRect in = m_layout.pageRect(p).intersected(vr);
        const int a = in.height();
        if (a > bestArea) {
            bestArea = a;
            best = p;
        }
    }
    setCurrentPage(best);
}

void FVDocViewScene::scrollContentsBy(int, int)
{
    updateCurrentPage();
    viewport()->update();
}

void FVDocViewScene::changeReadMode(int mode)
{
    if (mode < 0 || mode > 5)
        return;
    const int page = m_curPage;
    m_readMode = mode;
    relayout(false);
    setScaleFromZoomMode();
    if (page > 0)
        gotoPage(page, QPoint(-1, -1));
}

void FVDocViewScene::setdispCover(bool on)
{
    if (m_dispCover == on)
        return;
    m_dispCover = on;
    const int page = m_curPage;
    relayout(false);
    if (page > 0)
        gotoPage(page, QPoint(-1, -1));
}

// ---- zoom and rotation --------------------------------------------------------

void FVDocViewScene::changeZoomMode(int mode)
{
    if (mode < 0 || mode > 4)
        return;
    m_zoomMode = mode;
    setScaleFromZoomMode();
}

void FVDocViewScene::setScaleFromZoomMode()
{
    if (!m_doc || m_zoomMode == 4)
        return;
    const int row = displayRow();
    if (row < 0)
        return;
    // The row of the current page in page units at the current rotation.
    double uw = 0, uh = 0;
    for (int p : m_layout.row(row).pages) {
        QSizeF u = m_layout.unitSize(p);
        if (viewRotation() % 180)
            u.transpose();
        uw += u.width();
        uh = qMax(uh, u.height());
    }
    int places = m_layout.row(row).pages.size();
    if (m_layout.row(row).cover) { // the empty place beside the cover counts as a page
        uw *= 2;
        ++places;
    }
    // Each page of a row is rounded to whole pixels on its own: a pixel for each one after the
    // first keeps the fitted row from growing a sideways scroll bar.
    const int gaps = (kGap + 1) * (places - 1);
    const double vw = viewport()->width() - 2 * kMargin - gaps, vh = viewport()->height() - 2 * kMargin;
    double s = 1.0;
    if (m_zoomMode == 1)
        s = vw / uw;
    else if (m_zoomMode == 2)
        s = vh / uh;
    else if (m_zoomMode == 3)
        s = qMin(vw / uw, vh / uh);
    if (!(s > 0) || !std::isfinite(s))
        return;
    const int mode = m_zoomMode;
    m_doc->setScale(float(qBound<double>(kMinScale, s, kMaxScale)));
    m_zoomMode = mode;
    // A wider page elsewhere widens the content; rows are centred in it, so centring the view
    // shows the fitted row whole instead of cut at the right.
    if (mode == 1 || mode == 3)
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum() / 2);
}

void FVDocViewScene::onScaleChanged(float)
{
    if (m_layout.scale() == viewScale())
        return;
    ++m_generation;
    stashStale();
    // A zoom of pages drawn on screen (not the first scale of a document just opened) draws the
    // new screen first and the rest of its tiles after.
    m_zoomFresh = !m_stale.isEmpty();
    m_zoomScreen = QRect();
    m_cache->clearAllPageBlockPixmap();
    relayout(true);
    askAgainBeforeExposure();
}

void FVDocViewScene::onRotateChanged(int)
{
    // Turned pages of the content change their sizes too.
    m_layout.clearPageSizes();
    ++m_generation;
    m_stale.clear();
    m_cache->clearAllPageBlockPixmap();
    relayout(true);
    setScaleFromZoomMode();
}

void FVDocViewScene::adaptPageRegion(int page, const QPointF& from, const QPointF& to)
{
    if (!m_doc || page < 1 || page > m_layout.pageCount())
        return;
    const QRectF region = QRectF(from, to).normalized();
    if (region.width() < 1 || region.height() < 1) {
        gotoPage(page, physicalPagePosToviewPagePos(page, region.topLeft()).toPoint());
        return;
    }
    const bool turned = viewRotation() % 180;
    const double rw = turned ? region.height() : region.width();
    const double rh = turned ? region.width() : region.height();
    const double s = qMin((viewport()->width() - 2 * kMargin) / rw, (viewport()->height() - 2 * kMargin) / rh);
    if (s > 0 && std::isfinite(s)) {
        m_zoomMode = 4;
        m_doc->setScale(float(qBound<double>(kMinScale, s, kMaxScale)));
    }
    const QRectF v = QRectF(physicalPagePosToviewPagePos(page, region.topLeft()),
                            physicalPagePosToviewPagePos(page, region.bottomRight())).normalized();
    const QPointF corner = v.center() - QPointF(viewport()->width(), viewport()->height()) / 2;
    gotoPage(page, corner.toPoint());
}

// ---- painting -------------------------------------------------------------------

QList<FVDocViewScene::TileKey> FVDocViewScene::missingTiles() const
{
    QList<int> pages = visiblePages();
    // The current page first, then the others in reading order.
    if (pages.removeOne(m_curPage))
        pages.prepend(m_curPage);
    return missingTilesIn(viewport()->rect(), pages, firstScreenAtZoom() ? TileNeed::ShownPart : TileNeed::Shown);
}

QRect FVDocViewScene::screenInContent() const
{
    return QRect(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
}

bool FVDocViewScene::firstScreenAtZoom() const
{
    return m_zoomFresh || (!m_zoomScreen.isNull() && m_zoomScreen == screenInContent());
}

QList<FVDocViewScene::TileKey> FVDocViewScene::tilesAhead() const
{
    // First the rest of the tiles the screen shows a part of (after a zoom only that part was
    // rendered), then the screen a page down shows.
    const QList<TileKey> rest = missingTilesIn(viewport()->rect(), visiblePages(), TileNeed::Whole);
    // Reading one row at a time turns whole rows; scrolled to the end there is nothing below.
    QScrollBar* bar = verticalScrollBar();
    if (!m_doc || m_readMode % 2 || bar->value() >= bar->maximum())
        return rest;
    const int step = qMin(bar->pageStep(), bar->maximum() - bar->value());
    const QRect area = viewport()->rect().translated(0, step);
    const QRect content = area.translated(horizontalScrollBar()->value(), bar->value());
    const QList<int> pages = m_layout.visiblePages(content, false, 0);
    // Only what fits beside the screen shown: the cache would else drop tiles in view for them.
    const qreal dpr = devicePixelRatioF();
    qint64 bytes = 0;
    for (const TileKey& k : missingTilesIn(viewport()->rect(), visiblePages(), TileNeed::Every)
                                + missingTilesIn(area, pages, TileNeed::Every))
        bytes += qint64(k.viewRect.width() * dpr) * qint64(k.viewRect.height() * dpr) * 4;
    if (bytes > m_cache->maxBytes())
        return rest;
    QList<TileKey> out = rest;
    for (const TileKey& k : missingTilesIn(area, pages)) {
        bool asked = false; // a tile on the screen's edge is in both
        for (const TileKey& r : rest)
            asked = asked || (r.page == k.page && r.block == k.block);
        if (!asked)
            out << k;
    }
    return out;
}

const QPixmap* FVDocViewScene::renderedTile(int page, int block, QRect* part) const
{
    const auto* b = m_cache->block(page, block);
    if (!b || b->scale != m_layout.scale() || b->rotation != m_layout.rotation()
        || b->pixmap.devicePixelRatio() != devicePixelRatioF())
        return nullptr;
    *part = QRectF(unitToView(page, b->unitRect.topLeft()), unitToView(page, b->unitRect.bottomRight()))
                .normalized()
                .toRect();
    return &b->pixmap;
}

QList<FVDocViewScene::TileKey> FVDocViewScene::missingTilesIn(const QRect& area, const QList<int>& pages,
                                                              TileNeed need) const
{
    QList<TileKey> out;
    if (!m_doc)
        return out;
    const QSize T = tileSize();
    for (int page : pages) {
        // A page the engine refused (or that passed its budget) would fail the same way tile by tile.
        if (m_refused.contains(page) && !m_drawnInPart.contains(page))
            continue;
        const QRect pr = pageRectInViewport(page);
        const QRect vis = pr.intersected(area).translated(-pr.topLeft());
        if (vis.isEmpty())
            continue;
        // A part of a page drawn from one large picture costs the whole picture's decoding: the
        // rest of the tile asked for after it would decode it again.
        const bool partOnly = need == TileNeed::ShownPart && !m_doc->pageCostIsWhole(page);
        const int cols = (pr.width() + T.width() - 1) / T.width();
        for (int ty = vis.top() / T.height(); ty <= vis.bottom() / T.height(); ++ty)
            for (int tx = vis.left() / T.width(); tx <= vis.right() / T.width(); ++tx) {
                const int block = ty * cols + tx;
                const QRect tile =
                    QRect(QPoint(tx * T.width(), ty * T.height()), T).intersected(QRect(QPoint(), pr.size()));
                const QRect shown = tile.intersected(vis);
                QRect part;
                if (need != TileNeed::Every && renderedTile(page, block, &part)
                    && part.contains(need == TileNeed::Whole ? tile : shown))
                    continue;
                out << TileKey{page, block, partOnly ? shown : tile};
            }
    }
    return out;
}

bool FVDocViewScene::isRendering() const
{
    return m_queue->isBusy() || m_aheadAsked || !missingTiles().isEmpty();
}

void FVDocViewScene::stashStale()
{
    for (int page : visiblePages()) {
        QList<StaleTile>& st = m_stale[page];
        for (int b : m_cache->pageBlocks(page))
            if (const auto* blk = m_cache->block(page, b))
                st << StaleTile{blk->pixmap, blk->unitRect};
        // A few generations of stale tiles are plenty.
        while (st.size() > 64)
            st.removeFirst();
    }
    for (auto it = m_stale.begin(); it != m_stale.end();) {
        if (it->isEmpty())
            it = m_stale.erase(it);
        else
            ++it;
    }
}

void FVDocViewScene::dropStale(int page)
{
    m_stale.remove(page);
}

QColor FVDocViewScene::backgroundColor() const { return viewport()->palette().color(QPalette::Window); }

void FVDocViewScene::paintEvent(QPaintEvent* e)
{
    if (m_relayoutPending) {
        m_relayoutPending = false;
        relayout(true);
    }
    QPainter p(viewport());
    const QColor background = backgroundColor();
    if (!m_doc) {
        p.fillRect(e->rect(), background);
        return;
    }
    const QList<int> pages = visiblePages();
    // The background only where no page lies: each page paints the whole of its rectangle.
    QRegion around(e->rect());
    for (int page : pages)
        around -= pageRectInViewport(page);
    for (const QRect& part : around)
        p.fillRect(part, background);
    for (int page : pages) {
        const QRect r = pageRectInViewport(page);
        if (!r.intersects(e->rect().adjusted(-6, -6, 6, 6)))
            continue;
        // Soft shadow to the right and below: four shifted copies of the page, each only
        // where the page does not cover it (blending the whole page four times cost more
        // than the rest of the paint).
        for (int i = 1; i <= 4; ++i) {
            p.fillRect(QRect(r.right() + 1, r.top() + i, i, r.height()), QColor(0, 0, 0, 18));
            p.fillRect(QRect(r.left() + i, r.bottom() + 1, r.width() - i, i), QColor(0, 0, 0, 18));
        }
        paintPage(p, page, r, e->rect());
    }
    // Stale tiles of pages out of view are no longer of use.
    for (auto it = m_stale.begin(); it != m_stale.end();) {
        if (pages.contains(it.key()))
            ++it;
        else
            it = m_stale.erase(it);
    }

    if (!m_rubber.isNull()) {
        p.setPen(QPen(QColor(0, 120, 215), 1, Qt::DashLine));
        p.setBrush(QColor(0, 120, 215, 30));
        p.drawRect(m_rubber.normalized());
    }
    paintDrawing(p);
    requestTiles();
}

void FVDocViewScene::paintPage(QPainter& p, int page, const QRect& r, const QRect& clip)
{
    p.save();
    const QRect shown = r.intersected(clip);
    const QSize T = tileSize();
    const QRect vis = r.intersected(viewport()->rect()).translated(-r.topLeft());
    bool complete = true;
    // Tiles rendered for this view; white and older renders go only where none is yet: a page
    // down repaints the whole screen, and painting it twice over cost a frame's worth.
    QVector<QPair<QRect, const QPixmap*>> tiles;
    QRegion bare(shown);
    if (!vis.isEmpty()) {
        const int cols = (r.width() + T.width() - 1) / T.width();
        for (int ty = vis.top() / T.height(); ty <= vis.bottom() / T.height(); ++ty)
            for (int tx = vis.left() / T.width(); tx <= vis.right() / T.width(); ++tx) {
                const QRect tile =
                    QRect(QPoint(tx * T.width(), ty * T.height()), T).intersected(QRect(QPoint(), r.size()));
                // A tile rendered after a zoom may show only the part that was on screen.
                QRect part;
                const QPixmap* pixmap = renderedTile(page, ty * cols + tx, &part);
                if (!pixmap || !part.contains(tile.intersected(vis)))
                    complete = false;
                if (!pixmap)
                    continue;
                tiles.append({part.translated(r.topLeft()), pixmap});
                bare -= part.translated(r.topLeft());
            }
    }
    if (!bare.isEmpty()) {
        p.setClipRegion(bare);
        p.fillRect(r, Qt::white);
        // Earlier renders (another zoom, or before a change) fill in until the new tiles come.
        auto staleIt = m_stale.constFind(page);
        if (staleIt != m_stale.constEnd()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            for (const StaleTile& st : *staleIt) {
                const QRectF target =
                    QRectF(unitToView(page, st.unitRect.topLeft()), unitToView(page, st.unitRect.bottomRight()))
                        .normalized();
                p.drawPixmap(target.translated(r.topLeft()), st.pixmap, QRectF(st.pixmap.rect()));
            }
        }
    }
    p.setClipRect(shown);
    for (const auto& t : tiles)
        p.drawPixmap(t.first, *t.second);
    if (complete) {
        dropStale(page);
        if (!vis.isEmpty())
            FVUtil_launchMark("first page painted");
    }
    // In the part of the page in view: a page taller than the view would hide words at its middle.
    paintRefusal(p, page, r.intersected(viewport()->rect()));

    // Highlighted characters, then the text selection.
    for (FVTextInfo* t = m_highlight; t; t = t->next) {
        if (t->pageNo != page)
            continue;
        const QRectF v = QRectF(unitToView(page, t->rect.topLeft()), unitToView(page, t->rect.bottomRight())).normalized();
        p.fillRect(v.translated(r.topLeft()), m_highlightType == HIGHLIGHT_CUSTOMTAG ? QColor(0, 160, 255, 80)
                                                                                     : QColor(255, 220, 0, 110));
    }
    int from = 0, to = -1;
    selectionRange(page, &from, &to);
    if (to >= from) {
        const QList<PageChar>& chars = pageChars(page);
        for (int i = from; i <= to && i < chars.size(); ++i) {
            const QRectF& u = chars[i].rect;
            const QRectF v = QRectF(unitToView(page, u.topLeft()), unitToView(page, u.bottomRight())).normalized();
            p.fillRect(v.translated(r.topLeft()), QColor(0, 120, 215, 90));
        }
    }
    if (m_selectedAnnot && m_doc && m_doc->getAnnotManager()) {
        FVDocAnnotManager* am = m_doc->getAnnotManager();
        if (am->getAnnotProperty(m_selectedAnnot, ANNOT_PROP_PAGE).toInt() == page) {
            const QRectF u = am->getAnnotProperty(m_selectedAnnot, ANNOT_PROP_RECT).toRectF();
            const QRectF v = QRectF(unitToView(page, u.topLeft()), unitToView(page, u.bottomRight())).normalized();
            // The current annotation stands out from the page around it.
            p.setPen(QPen(QColor(0, 120, 215), 2));
            p.setBrush(QColor(0, 120, 215, 40));
            p.drawRect(v.translated(r.topLeft()).adjusted(-3, -3, 3, 3));
        }
    }
    p.restore();
}

// The queue stops renders of tiles no longer in the list (another zoom, scrolled away).
void FVDocViewScene::requestTiles()
{
    // The first screen asked for after a zoom is where the view settled (a wheel zoom scrolls
    // to keep its point in place after the scale changed).
    if (m_zoomFresh) {
        m_zoomFresh = false;
        m_zoomScreen = screenInContent();
    }
    noteMove();
    QList<TileKey> keys = missingTiles();
    if (keys.isEmpty()) {
        // With the screen drawn, the rest of its tiles and the screen a page down shows render
        // while the user reads. Those renders start once this paint is out: started inside it,
        // they held up the frame a page down shows, on a machine with few cores.
        if (!m_queue->isBusy()) {
            // Tests of the running program wait on this line (the window's size, the file's
            // name) before they look at the screen.
            qCDebug(lcFvdocViews).noquote() << QStringLiteral("screen drawn %1x%2 %3")
                                              .arg(window()->width())
                                              .arg(window()->height())
                                              .arg(m_doc ? QFileInfo(m_doc->fileName()).fileName() : QString());
            if (m_doc && !m_aheadAsked) {
                m_aheadAsked = true;
                QMetaObject::invokeMethod(this, &FVDocViewScene::requestTilesAhead, Qt::QueuedConnection);
            }
            return;
        }
        keys = tilesAhead();
    }
    wantTiles(keys);
}

void FVDocViewScene::requestTilesAhead()
{
    m_aheadAsked = false;
    QList<TileKey> keys = missingTiles();
    if (keys.isEmpty())
        keys = tilesAhead();
    wantTiles(keys);
    // Reading, with every screen at hand drawn: what renders keep for the next ones waits idle.
    if (m_rendersKept && !m_queue->isBusy())
        m_renderMemoryRelease->start(renderMemoryKeepMs());
}

void FVDocViewScene::noteMove()
{
    const QRect screen = screenInContent();
    if (screen == m_movedScreen && m_layout.scale() == m_movedScale)
        return;
    m_movedScreen = screen;
    m_movedScale = m_layout.scale();
    const qint64 now = m_moveClock.elapsed();
    m_movePaceMs = m_lastMoveMs < 0 ? -1 : now - m_lastMoveMs;
    m_lastMoveMs = now;
}

int FVDocViewScene::renderMemoryKeepMs() const
{
    // Twice the time between the user's last two moves: the next move at that pace still finds
    // the memory mapped, and a reader who stopped gets it back soon after. The engine keeps its
    // idle page buffers no longer than two seconds whatever the view asks.
    const qint64 fewest = 500, most = 2000;
    return int(m_movePaceMs < 0 ? fewest : qBound(fewest, 2 * m_movePaceMs, most));
}

void FVDocViewScene::releaseRenderMemory()
{
    if (m_doc && m_rendersKept && !m_queue->isBusy()) {
        m_rendersKept = false;
        dropTilesAway();
        m_doc->releaseRenderMemory();
    }
}

void FVDocViewScene::dropTilesAway()
{
    // A reader who stopped needs the screen shown and the next one; screens paged past (a
    // scanned page's tiles are megabytes each) render again should the reader come back.
    QScrollBar* bar = verticalScrollBar();
    const int below = m_readMode % 2 ? 0 : qMin(bar->pageStep(), bar->maximum() - bar->value());
    const QRect keep = viewport()->rect().adjusted(0, 0, 0, below);
    const QSize T = tileSize();
    QList<QPair<int, int>> away;
    for (int page : m_cache->pages()) {
        const QRect pr = pageRectInViewport(page);
        const bool shown = !pr.isNull() && rowShown(rowOfPage(page));
        const int cols = qMax(1, (pr.width() + T.width() - 1) / T.width());
        for (int b : m_cache->pageBlocks(page)) {
            const QRect tile(pr.topLeft() + QPoint(b % cols * T.width(), b / cols * T.height()), T);
            if (!shown || !tile.intersects(keep))
                away << qMakePair(page, b);
        }
    }
    for (const auto& pb : away)
        m_cache->removeBlock(pb.first, pb.second);
}

void FVDocViewScene::wantTiles(const QList<TileKey>& keys)
{
    QList<FVDocRenderQueue::Tile> tiles;
    if (m_doc)
        for (const TileKey& k : keys) {
            FVDocRenderQueue::Tile t;
            t.page = k.page;
            t.block = k.block;
            t.scale = m_layout.scale();
            t.rotation = m_layout.rotation();
            t.unitRect = viewRectToUnit(k.page, QRectF(k.viewRect));
            t.generation = m_generation;
            t.pixelRatio = devicePixelRatioF();
            tiles << t;
        }
    if (!tiles.isEmpty()) {
        FVUtil_launchMark("first tiles asked");
        // The reader moved on: what renders keep serves the tiles asked for now (a zoom step's
        // other tiles scale the page's picture again when it was let go in between).
        m_renderMemoryRelease->stop();
    }
    m_queue->setWanted(tiles);
}

// A render holds the raw document: it must end before the document is torn down.
void FVDocViewScene::onDocumentDestroying()
{
    m_queue->setDocument(nullptr);
    dropPageSizeRead();
    ++m_generation;
    m_doc = nullptr;
}

void FVDocViewScene::notePageRefused(int page, const QString& reason)
{
    if (m_refused.value(page) == reason)
        return;
    m_refused.insert(page, reason);
    const QString text = refusalText(page);
    Log::instance()->info(1, QStringLiteral("FVDocViewScene: %1").arg(text));
    FVStatusBar::showMessage(text, this);
}

QString FVDocViewScene::refusalText(int page) const
{
    const QString reason = m_refused.value(page);
    if (reason.isEmpty())
        return QString();
    return QCoreApplication::translate("FVDocViewScene", "第 %1 页的内容无法显示：%2").arg(page).arg(reason);
}

void FVDocViewScene::paintRefusal(QPainter& p, int page, const QRect& r)
{
    const QString text = refusalText(page);
    if (text.isEmpty())
        return;
    p.setPen(QColor(160, 0, 0));
    const int pad = qMin(r.width(), r.height()) / 10;
    p.drawText(r.adjusted(pad, pad, -pad, -pad), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void FVDocViewScene::onTileRendered()
{
    FVUtil_launchMark("first tile rendered");
    m_rendersKept = true;
    // Ask again for what is still missing in view: the view may have moved meanwhile.
    requestTiles();
    viewport()->update();
}

void FVDocViewScene::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    m_cache->setMaxBytes(tileCacheBytes(viewport()->size(), devicePixelRatioF(), tileSize() * devicePixelRatioF()));
    const int page = m_curPage;
    const QPointF keep(horizontalScrollBar()->value(), verticalScrollBar()->value());
    Q_UNUSED(keep);
    if (m_zoomMode != 4)
        setScaleFromZoomMode();
    relayout(true);
    if (m_readMode % 2 && page > 0)
        setCurrentPage(page);
    askAgainBeforeExposure();
}

// ---- input ------------------------------------------------------------------------

void FVDocViewScene::setTool(int tool)
{
    // What is typed is kept; a stroke half drawn is not.
    commitTextEditor();
    m_stroke.clear();
    m_tool = tool;
    m_rubber = QRect();
    m_pressed = false;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (tool == 0)
        shape = Qt::OpenHandCursor;
    else if (tool == 3 || isTextMarkTool(tool))
        shape = Qt::IBeamCursor;
    else if (tool == 4 || tool == 6 || isRectTool(tool) || (tool >= 20 && tool <= 23) || tool == 37)
        shape = Qt::CrossCursor;
    viewport()->setCursor(shape);
    if (tool != 3)
        clearSelection();
}

void FVDocViewScene::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    m_pressPos = m_lastPos = e->pos();
    m_pressPage = getPageNoByPos(e->pos());
    m_pressUnit = m_pressPage > 0 ? clientViewPosTophysicalPagePos(m_pressPage, e->pos()) : QPointF();
    if (e->button() == Qt::RightButton) {
        if (cancelDrawing())
            return;
        if (drawingType() == ANNOT_PEN || drawingType() == ANNOT_HANDWRITING) {
            emit annotFinished(); // the pen draws stroke after stroke until another button ends it
            return;
        }
        if (m_tool == 4 || m_tool == 6 || (m_tool >= 20 && m_tool <= 23)) {
            emit SignFinished();   // given up
            return;
        }
        if (m_rubber.isValid() || m_pressed) {
            m_rubber = QRect();
            m_pressed = false;
            if (isTextMarkTool(m_tool))
                clearSelection();
            viewport()->update();
            return;
        }
        if (m_doc && m_pressPage > 0) {
            if (FVDocSignatureManager* sm = m_doc->getSignatureManager()) {
                const int idx = sm->signAt(m_pressPage, m_pressUnit);
                if (idx >= 0) {
                    emit rightSignMenu(e->globalPos(), sm->getSignInfo(idx).text2, idx == sm->signCount() - 1);
                    return;
                }
            }
            if (FVDocAnnotManager* am = m_doc->getAnnotManager()) {
                stAnnotMark mark;
                am->getAnnotAtPos(m_pressUnit, m_pressPage, &mark);
                if (!mark.creator.isEmpty() || mark.handle) {
                    emit rightAnnotMenu(e->globalPos(), enAnnotType(mark.type));
                    return;
                }
            }
        }
        emit contextMenu();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    if (m_text.editor) {
        commitTextEditor(); // a click beside the editor ends the typing
        return;
    }
    if (drawPress(e))
        return;
    m_pressed = true;
    if (m_tool == 0) {
        viewport()->setCursor(Qt::ClosedHandCursor);
    } else if (m_tool == 3 || isTextMarkTool(m_tool)) {
        clearSelection();
        if (m_pressPage > 0) {
            m_selAnchorPage = m_pressPage;
            m_selAnchor = m_pressUnit;
        }
    } else if (isRectTool(m_tool) && m_pressPage > 0) {
        m_rubber = QRect(e->pos(), e->pos());
    }
}

void FVDocViewScene::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint delta = e->pos() - m_lastPos;
    m_lastPos = e->pos();
    if (drawMove(e))
        return;
    if (!m_pressed || !(e->buttons() & Qt::LeftButton))
        return;
    if (m_tool == 0) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
    } else if (m_tool == 3 && m_selAnchorPage > 0) {
        int page = getPageNoByPos(e->pos());
        if (page <= 0)
            page = m_selFocusPage > 0 ? m_selFocusPage : m_selAnchorPage;
        m_selFocusPage = page;
        m_selFocus = clientViewPosTophysicalPagePos(page, e->pos());
        viewport()->update();
    } else if (isTextMarkTool(m_tool) && m_selAnchorPage > 0) {
        // A mark stays on the page it started on; what it will cover shows as a selection.
        m_selFocusPage = m_selAnchorPage;
        m_selFocus = clientViewPosTophysicalPagePos(m_selAnchorPage, clampToPage(m_selAnchorPage, e->pos()));
        viewport()->update();
    } else if (!m_rubber.isNull()) {
        // The rectangle stays on the page it started on.
        const QRect pr = pageRectInViewport(m_pressPage);
        QPoint p = e->pos();
        p.setX(qBound(pr.left(), p.x(), pr.right()));
        p.setY(qBound(pr.top(), p.y(), pr.bottom()));
        m_rubber.setBottomRight(p);
        viewport()->update();
    }
}

void FVDocViewScene::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (drawRelease(e) || !m_pressed)
        return;
    m_pressed = false;
    const bool click = (e->pos() - m_pressPos).manhattanLength() < 3;
    if (m_tool == 0) {
        viewport()->setCursor(Qt::OpenHandCursor);
        if (click && m_pressPage > 0)
            openAnnotAt(m_pressPage, m_pressUnit);
        return;
    }
    if (m_tool == 3) {
        if (click) {
            clearSelection();
            if (m_pressPage > 0)
                openAnnotAt(m_pressPage, m_pressUnit);
        }
        return;
    }
    if (isTextMarkTool(m_tool)) {
        const int page = m_selAnchorPage;
        clearSelection();
        if (!click && page > 0)
            finishTextMark(page, m_pressUnit, clientViewPosTophysicalPagePos(page, clampToPage(page, e->pos())));
        return;
    }
    if (!m_rubber.isNull()) {
        const QRect r = m_rubber.normalized();
        m_rubber = QRect();
        viewport()->update();
        const QRectF u = QRectF(clientViewPosTophysicalPagePos(m_pressPage, r.topLeft()),
                                clientViewPosTophysicalPagePos(m_pressPage, r.bottomRight())).normalized();
        finishRectTool(m_pressPage, u);
        return;
    }
    const int page = getPageNoByPos(e->pos());
    if (page <= 0)
        return;
    const QPointF unit = clientViewPosTophysicalPagePos(page, e->pos());
    if (m_tool == 4 || m_tool == 6) {
        // The seal is centred under the pointer, as the placing tools' pictures are.
        if (m_doc && m_sign)
            if (FVDocSignatureManager* sm = m_doc->getSignatureManager())
                sm->addSignature(page,
                                 unit - QPointF(m_doc->mmConvertToPx(m_sign->widthMM),
                                                m_doc->mmConvertToPx(m_sign->heightMM)) / 2,
                                 m_sign, m_tool == 6);
        updateView(-1);
        emit SignFinished();
    } else if ((m_tool >= 20 && m_tool <= 23) || m_tool == 37) {
        placeAt(page, unit);
    }
}

void FVDocViewScene::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (drawDoubleClick(e))
        return;
    mousePressEvent(e);
}

QRectF FVDocViewScene::insertionPlace(int page, const QPointF& at) const
{
    // The line of text under the click, else a line of 12 pt text (16 page units) around it.
    for (const PageChar& c : pageChars(page))
        if (c.rect.contains(at))
            return QRectF(at.x(), c.rect.top(), 0, c.rect.height());
    return QRectF(at.x(), at.y() - 8, 0, 16);
}

void FVDocViewScene::finishRectTool(int page, const QRectF& dragged)
{
    if (!m_doc || page <= 0)
        return;
    QRectF u = dragged;
    FVDocAnnotManager* am = m_doc->getAnnotManager();
    int type = -1;
    if (m_tool == 5)
        type = am && am->getAnnotationArg() ? am->getAnnotationArg()->type : 0;
    else if (m_tool >= 24 && m_tool <= 32)
        type = revisionTypeOfTool(m_tool);
    if (type == ANNOT_LINK) {
        const QVector<QPointF> corners{u.topLeft(), u.topRight(), u.bottomRight(), u.bottomLeft()};
        QVector<QPoint> pts;
        for (const QPointF& c : corners)
            pts << c.toPoint();
        emit addLinkAnnot(pts, page);
        return;
    }
    if (type == ANNOT_FREETEXT) {
        // A click without a drag makes a box of a usual size; the text is typed into it.
        const QRectF box = u.width() < 8 || u.height() < 8 ? QRectF(u.topLeft(), QSizeF(160, 40)) : u;
        openTextEditor(page, box, nullptr, QString(), true);
        return;
    }
    // An insertion marks a place, not a stretch of text: a click is enough.
    if (type == ANNOT_REVISE_INSERTION && u.width() < 1 && u.height() < 1)
        u = insertionPlace(page, u.center());
    if (u.width() < 1 && u.height() < 1)
        return;
    if (am) {
        const QVector<QPointF> corners{u.topLeft(), u.topRight(), u.bottomRight(), u.bottomLeft()};
        void* mark = am->addAnnot(page, type, u, corners);
        if (mark && type == ANNOT_REVISE_COMMENT) {
            // The comment is asked for beside its mark.
            updateView(page);
            openTextEditor(page, u, mark, QString(), true);
            return;
        }
    }
    updateView(page);
    emit annotFinished();
}

void FVDocViewScene::finishTextMark(int page, const QPointF& from, const QPointF& to)
{
    FVDocAnnotManager* am = m_doc ? m_doc->getAnnotManager() : nullptr;
    if (!am)
        return;
    const QList<PageChar>& chars = pageChars(page);
    int first = charIndexAt(page, from), last = charIndexAt(page, to);
    if (first > last)
        std::swap(first, last);
    // The nearest characters of a drag beside the text are not under it: the drag has to
    // touch one of them (a few units of slack for a drag just above or below a line).
    const QRectF dragged = QRectF(from, to).normalized().adjusted(-2, -2, 2, 2);
    bool touched = false;
    for (int i = qMax(0, first); i <= last && !touched; ++i)
        touched = dragged.intersects(chars[i].rect);
    if (first < 0 || !touched) {
        FVStatusBar::showMessage(QCoreApplication::translate("FVDocViewScene", "拖动经过的地方没有文字，未添加标记"),
                                 this);
        viewport()->update();
        return;
    }
    // One quadrilateral per line of the range, corners clockwise from the top left of the
    // text as read: a line running down the page starts at its box's top right.
    QVector<QPointF> quads;
    QRectF bound, line;
    int lineNo = chars[first].line, direction = chars[first].direction;
    const auto flush = [&] {
        if (line.isEmpty())
            return;
        const QPointF corners[] = {line.topLeft(), line.topRight(), line.bottomRight(), line.bottomLeft()};
        const int start = ((direction / 90) % 4 + 4) % 4;
        for (int k = 0; k < 4; ++k)
            quads << corners[(start + k) % 4];
        bound |= line;
        line = QRectF();
    };
    for (int i = first; i <= last; ++i) {
        const PageChar& c = chars[i];
        if (c.line != lineNo) {
            flush();
            lineNo = c.line;
            direction = c.direction;
        }
        if (!c.rect.isEmpty())
            line |= c.rect;
    }
    flush();
    if (quads.isEmpty())
        return;
    am->addAnnot(page, ANNOT_HIGHLIGHT + (m_tool - 7), bound, quads);
    updateView(page);
    emit annotFinished();
}

void FVDocViewScene::placeAt(int page, const QPointF& unit)
{
    if (!m_doc)
        return;
    if (m_tool == 37) {
        // Image objects belong to the OFD object manager of the derived view's document.
        // Called by name: only the OFD object manager places images, and only once it offers it.
        QObject* om = m_doc->getObjectManager();
        if (om && om->metaObject()->indexOfMethod("addImageObject(int,QPointF,QString)") >= 0)
            QMetaObject::invokeMethod(om, "addImageObject", Q_ARG(int, page), Q_ARG(QPointF, unit),
                                      Q_ARG(QString, m_imagePath));
        updateView(page);
        emit objectFinished();
        return;
    }
    QPixmap* image = nullptr;
    QSizeF sizeUnits;
    QString sealId;
    bool applySign = false;
    if (m_tool == 20 && m_chapter) {
        image = m_chapter->image;
        applySign = m_chapter->applySign;
    } else if (m_tool == 21 && m_perSeal) {
        image = m_perSeal->image;
        sealId = m_perSeal->id;
        sizeUnits = QSizeF(m_doc->mmConvertToPx(m_perSeal->widthMM), m_doc->mmConvertToPx(m_perSeal->heightMM));
    } else if ((m_tool == 22 || m_tool == 23) && m_stamp) {
        image = m_stamp->image;
        applySign = m_stamp->applySign;
        if (m_stamp->keepRatio)
            sizeUnits = QSizeF(m_doc->mmConvertToPx(m_stamp->width), m_doc->mmConvertToPx(m_stamp->height));
        else
            sizeUnits = QSizeF(m_stamp->width, m_stamp->height);
    }
    if (!image || image->isNull())
        return;
    if (!sizeUnits.isValid() || sizeUnits.isEmpty())
        sizeUnits = image->size();
    if (m_stamp && m_tool >= 22 && m_stamp->keepRatio && !image->isNull())
        sizeUnits.setHeight(sizeUnits.width() * image->height() / qMax(1, image->width()));
    const QRectF rect(unit - QPointF(sizeUnits.width(), sizeUnits.height()) / 2, sizeUnits);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image->save(&buf, "PNG");
    void* handle = nullptr;
    if (FVDocAnnotManager* am = m_doc->getAnnotManager())
        handle = am->addStampAnnot(page, rect, png, sealId);
    updateView(page);
    if (applySign && handle) {
        stMakeSealData data;
        data.image = *image;
        data.fromImage = true;
        emit startUseSign(page, unit.toPoint(), handle, data);
    }
    emit annotFinished();
}

void FVDocViewScene::wheelEvent(QWheelEvent* e)
{
    const int dy = e->angleDelta().y();
    if (e->modifiers() & Qt::ControlModifier) {
        if (!m_doc || dy == 0)
            return;
        // Zoom about the point under the pointer.
        const QPoint pos = e->position().toPoint();
        const int page = getPageNoByPos(pos);
        const QPointF unit = page > 0 ? clientViewPosTophysicalPagePos(page, pos) : QPointF();
        const float s = qBound(kMinScale, float(viewScale() * std::pow(1.1, dy / 120.0)), kMaxScale);
        m_zoomMode = 4;
        m_doc->setScale(s);
        if (page > 0) {
            const QPointF now = physicalPagePosToclientViewPos(page, unit);
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(now.x() - pos.x()));
            verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(now.y() - pos.y()));
        }
        e->accept();
        return;
    }
    if (m_readMode % 2 && dy != 0 && !(e->modifiers() & Qt::ShiftModifier)) {
        // Page by page: past either end of the page the next or previous one comes.
        QScrollBar* v = verticalScrollBar();
        const int row = displayRow();
        if (dy < 0 && v->value() >= v->maximum() && row + 1 < m_layout.rowCount()) {
            gotoPage(m_layout.row(row + 1).pages.first(), QPoint(-1, -1));
            return;
        }
        if (dy > 0 && v->value() <= v->minimum() && row > 0) {
            gotoPage(m_layout.row(row - 1).pages.first(), QPoint(-1, -1));
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            return;
        }
    }
    QAbstractScrollArea::wheelEvent(e);
}

void FVDocViewScene::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy)) {
        copyShortCut();
        return;
    }
    const int n = m_layout.pageCount();
    switch (e->key()) {
    // The first and the last page, as the ribbon's buttons, in every read mode.
    case Qt::Key_Home:
        if (n > 0)
            gotoPage(1, QPoint(-1, -1));
        return;
    case Qt::Key_End:
        if (n > 0)
            gotoPage(n, QPoint(-1, -1));
        return;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (m_readMode % 2) {
            const int row = displayRow() + (e->key() == Qt::Key_PageDown ? 1 : -1);
            if (row >= 0 && row < m_layout.rowCount())
                gotoPage(m_layout.row(row).pages.first(), QPoint(-1, -1));
            return;
        }
        break;
    case Qt::Key_Delete:
        if (deleteSelectedAnnot())
            return;
        break;
    case Qt::Key_F11:
        emit fullScreenRead();
        return;
    case Qt::Key_Escape:
        if (m_tool == 4 || m_tool == 6 || (m_tool >= 20 && m_tool <= 23)) {
            emit SignFinished();
            return;
        }
        // Escape leaves full-screen reading, as F11 does.
        if (m_fullScreen) {
            emit fullScreenRead();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

// ---- text selection ------------------------------------------------------------

const QList<FVDocViewScene::PageChar>& FVDocViewScene::pageChars(int page) const
{
    auto it = m_chars.constFind(page);
    if (it != m_chars.constEnd())
        return *it;
    QList<PageChar> chars;
    if (m_doc && m_doc->engine()) {
        for (const fixdoc::TextChar& c : m_doc->engine()->pageText(page))
            chars << PageChar{c.text, c.rect, c.line, c.direction};
    }
    m_charsOrder.removeAll(page);
    m_charsOrder << page;
    while (m_charsOrder.size() > 16)
        m_chars.remove(m_charsOrder.takeFirst());
    return *m_chars.insert(page, chars);
}

int FVDocViewScene::charIndexAt(int page, const QPointF& u) const
{
    const QList<PageChar>& chars = pageChars(page);
    int best = -1;
    double bestScore = 0;
    for (int i = 0; i < chars.size(); ++i) {
        const QRectF& r = chars[i].rect;
        const double dx = u.x() < r.left() ? r.left() - u.x() : (u.x() > r.right() ? u.x() - r.right() : 0);
        const double dy = u.y() < r.top() ? r.top() - u.y() : (u.y() > r.bottom() ? u.y() - r.bottom() : 0);
        // Across the lines counts more than along them: a point beside a line picks that line.
        const bool column = chars[i].direction == 90 || chars[i].direction == 270;
        const double score = column ? dx * 8 + dy : dy * 8 + dx;
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void FVDocViewScene::selectionRange(int page, int* from, int* to) const
{
    *from = 0;
    *to = -1;
    if (m_selAnchorPage <= 0 || m_selFocusPage <= 0)
        return;
    int pa = m_selAnchorPage, pf = m_selFocusPage;
    if (page < qMin(pa, pf) || page > qMax(pa, pf))
        return;
    int ia = charIndexAt(pa, m_selAnchor), iF = charIndexAt(pf, m_selFocus);
    if (pa > pf || (pa == pf && ia > iF)) {
        std::swap(pa, pf);
        std::swap(ia, iF);
    }
    const int count = pageChars(page).size();
    if (count == 0)
        return;
    *from = page == pa ? qMax(0, ia) : 0;
    *to = page == pf ? iF : count - 1;
}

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
    if (m_selAnchorPage == 0 && m_selFocusPage == 0)
        return;
    m_selAnchorPage = m_selFocusPage = 0;
    viewport()->update();
}

QString FVDocViewScene::selectedText() const
{
    if (m_selAnchorPage <= 0 || m_selFocusPage <= 0)
        return QString();
    QString out;
    bool first = true;
    for (int page = qMin(m_selAnchorPage, m_selFocusPage); page <= qMax(m_selAnchorPage, m_selFocusPage); ++page) {
        int from = 0, to = -1;
        selectionRange(page, &from, &to);
        const QList<PageChar>& chars = pageChars(page);
        int line = -1;
        for (int i = from; i <= to && i < chars.size(); ++i) {
            if (!first && (chars[i].line != line))
                out += QLatin1Char('\n');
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
    int first, second;
} kPageSubmenus[] = {{"缩放", 1, 2}, {"页面显示", 3, 4}, {"页面大小", 5, 6}, {"页面旋转", 7, 8}};

} // namespace

QString FVDocViewScene::pageMenuStyle() { return FVMenu_styleSheet(10, true); }

QMenu* FVDocViewScene::buildPageMenu(QWidget* owner, const QVariantMap& toolEnabled, bool offerLink,
                                     const QList<QAction*>& extra)
{
    auto* menu = new QMenu(owner);
    QHash<int, QAction*> byNumber;
    for (const auto& e : kPageMenuEntries) {
        auto* a = new QAction(tr(e.text), menu);
        const QString id = QString::fromLatin1(e.ribbonId);
        if (!id.isEmpty() && toolEnabled.contains(id))
            a->setEnabled(toolEnabled.value(id).toInt() == 1);
        const int number = e.number;
        connect(a, &QAction::triggered, this, [this, number] { emit rightContextMenu(number); });
        byNumber.insert(number, a);
    }
    for (QAction* a : extra)
        a->setParent(menu);
    menu->setStyleSheet(pageMenuStyle());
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

// ---- marks, masks, annotations -----------------------------------------------------

void FVDocViewScene::setMaskAnnotVisible(enAnnotType type, bool visible)
{
    if (type == ANNOT_PRINT_MASK)
        m_printMaskVisible = visible;
    else if (type == ANNOT_DISPLAY_MASK)
        m_displayMaskVisible = visible;
    else if (type == ANNOT_NONE && !visible)
        m_printMaskVisible = false; // display masks cover the page on screen: that is what they are for
    else
        return;
    if (m_doc)
        m_doc->setMasksVisible(m_printMaskVisible, m_displayMaskVisible);
    updateView(-1);
}

bool FVDocViewScene::maskAnnotVisible(enAnnotType type) const
{
    if (type == ANNOT_PRINT_MASK)
        return m_printMaskVisible;
    if (type == ANNOT_DISPLAY_MASK)
        return m_displayMaskVisible;
    return false;
}

void FVDocViewScene::setReviseVisible(bool visible)
{
    if (m_reviseVisible == visible)
        return;
    m_reviseVisible = visible;
    if (m_doc)
        if (FVDocAnnotManager* am = m_doc->getAnnotManager()) {
            am->refreshAnnotList();
            for (int i = 0; i < am->annotCount(); ++i) {
                const stAnnotMark m = am->getAnnotInfo(i);
                if (m.type >= ANNOT_REVISE_INCREASE_SPACING && m.type <= ANNOT_REVISE_GROUP_MEMBER)
                    am->setAnnotVisible(m.handle, visible);
            }
        }
    updateView(-1);
}

// The revision mark `step` (1 or -1) away from `current` in the manager's order, wrapping round;
// from none of them a step forward finds the first, a step back the last. False without marks.
static bool stepRevise(FVDocAnnotManager* am, void* current, int step, void** to)
{
    am->refreshAnnotList();
    QList<stAnnotMark> marks;
    for (int i = 0; i < am->annotCount(); ++i) {
        const stAnnotMark m = am->getAnnotInfo(i);
        if (m.type >= ANNOT_REVISE_INCREASE_SPACING && m.type <= ANNOT_REVISE_GROUP_MEMBER)
            marks << m;
    }
    if (marks.isEmpty())
        return false;
    int cur = -1;
    for (int i = 0; i < marks.size(); ++i)
        if (marks[i].handle == current)
            cur = i;
    const int n = marks.size();
    *to = marks[cur < 0 ? (step > 0 ? 0 : n - 1) : (cur + step + n) % n].handle;
    return true;
}

void FVDocViewScene::preRevise()
{
    void* to = nullptr;
    if (m_doc && m_doc->getAnnotManager() && stepRevise(m_doc->getAnnotManager(), m_selectedAnnot, -1, &to))
        selectedAnnot(to);
}

void FVDocViewScene::nextRevise()
{
    void* to = nullptr;
    if (m_doc && m_doc->getAnnotManager() && stepRevise(m_doc->getAnnotManager(), m_selectedAnnot, 1, &to))
        selectedAnnot(to);
}

void FVDocViewScene::selectedAnnot(void* handle)
{
    m_selectedAnnot = handle;
    if (handle && m_doc && m_doc->getAnnotManager()) {
        FVDocAnnotManager* am = m_doc->getAnnotManager();
        const int page = am->getAnnotProperty(handle, ANNOT_PROP_PAGE).toInt();
        const QRectF u = am->getAnnotProperty(handle, ANNOT_PROP_RECT).toRectF();
        if (page >= 1 && page <= m_layout.pageCount()) {
            const QRect shown = displayArea(page);
            const QRect v = QRectF(physicalPagePosToviewPagePos(page, u.topLeft()),
                                   physicalPagePosToviewPagePos(page, u.bottomRight())).normalized().toRect();
            if (!shown.contains(v))
                gotoPage(page, v.topLeft() - QPoint(kMargin * 4, kMargin * 4));
        }
    }
    viewport()->update();
}

bool FVDocViewScene::deleteSelectedAnnot()
{
    FVDocAnnotManager* am = m_doc ? m_doc->getAnnotManager() : nullptr;
    if (!m_selectedAnnot || !am)
        return false;
    // Removing needs the rights that drawing needs.
    if (!m_doc->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool()
        || !m_doc->getDocProperty(QStringLiteral("PermsAnnot"), -1, true).toBool())
        return false;
    const int page = am->getAnnotProperty(m_selectedAnnot, ANNOT_PROP_PAGE).toInt();
    if (!am->deleteAnnot(m_selectedAnnot))
        return false;
    unSelectedAnnot();
    updateView(page);
    return true;
}

void FVDocViewScene::unSelectedAnnot()
{
    m_selectedAnnot = nullptr;
    viewport()->update();
}

void FVDocViewScene::setHighLightText(FVTextInfo* chain, HighlightType type)
{
    freeHighlight();
    m_highlightType = chain ? type : HIGHLIGHT_NONE;
    FVTextInfo** tail = &m_highlight;
    for (FVTextInfo* t = chain; t; t = t->next) {
        auto* c = new FVTextInfo(*t);
        c->next = nullptr;
        c->matchLink = nullptr;
        *tail = c;
        tail = &c->next;
    }
    viewport()->update();
}

void FVDocViewScene::freeHighlight()
{
    while (m_highlight) {
        FVTextInfo* n = m_highlight->next;
        delete m_highlight;
        m_highlight = n;
    }
    m_highlightType = HIGHLIGHT_NONE;
}

// ---- records of the placing tools ------------------------------------------------------

void FVDocViewScene::setSimpleSign(stSignature* record)
{
    if (record == m_sign)
        return;
    delete m_sign;
    m_sign = record;
}

// The view owns the placing records handed to it, and each record its image.
template <typename Record>
static void takeRecord(Record*& slot, Record* info)
{
    if (info == slot)
        return;
    if (slot)
        delete slot->image;
    delete slot;
    slot = info;
}

void FVDocViewScene::setChapterPixmap(stChapterInfo* info) { takeRecord(m_chapter, info); }

void FVDocViewScene::setPerSeal(stPerSealInfo* info) { takeRecord(m_perSeal, info); }

void FVDocViewScene::setStamp(stStampInfo* info) { takeRecord(m_stamp, info); }

void FVDocViewScene::setImageObjectPath(const QString& path)
{
    m_imagePath = path;
}

void FVDocViewScene::doKeywordSign()
{
    if (!m_doc || !m_sign || !m_doc->engine())
        return;
    FVDocSignatureManager* sm = m_doc->getSignatureManager();
    auto* normal = dynamic_cast<stNormalSignature*>(m_sign);
    const QString keyword = normal ? normal->text : QString();
    if (sm && !keyword.isEmpty()) {
        // The seal goes on the first place the keyword is found.
        for (int page = 1; page <= m_doc->getPageCount(); ++page) {
            const QList<QList<QRectF>> hits = m_doc->engine()->search(page, keyword, Qt::CaseSensitive);
            if (!hits.isEmpty() && !hits.first().isEmpty()) {
                sm->addSignature(page, hits.first().first().center(), m_sign, false);
                updateView(page);
                break;
            }
        }
    }
    emit SignFinished();
}

void FVDocViewScene::freeRecords()
{
    setSimpleSign(nullptr);
    setChapterPixmap(nullptr);
    setPerSeal(nullptr);
    setStamp(nullptr);
}
