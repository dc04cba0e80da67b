// The page view: its document, geometry, navigation, zoom and rotation.
#include "FVDocViewScene.h"
#include "FVDocViewSceneParts.h"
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
using FVDocViewSceneParts::kMaxScale;
using FVDocViewSceneParts::kMinScale;
const int kMargin = FVDocPageLayout::kMargin;
const int kGap = FVDocPageLayout::kGap;
// A document's first layout asks this many page sizes; a worker reads the rest once the
// screen has rendered, waiting kSizesWaitMs at a time while it still renders.
const int kSizesAskedFirst = 64;
const int kSizesWaitMs = 20;

int normalisedRotation(int degrees)
{
    int r = ((degrees % 360) + 360) % 360;
    return ((r + 45) / 90 % 4) * 90;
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
