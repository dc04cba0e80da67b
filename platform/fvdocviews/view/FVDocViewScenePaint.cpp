// The page view's painting: the tiles it asks for and draws, and what it draws over them.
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
