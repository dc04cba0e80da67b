/*
 * Turns pen or mouse strokes on a page into filled outlines and paints their preview on a worker
 * thread. Input handlers collect points and feed them to the handwriting engine, whose callbacks
 * build m_path, record the outline as page coordinates and ask for a redraw. draw starts a pass or
 * marks one as pending, run paints from a snapshot, and drawFinished publishes the image to the
 * view. The wacomFinished signal, sent by the idle timer, a page change or a replay, says that the
 * held strokes are ready to commit.
 */
#include "HWWacom.h"

#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabletEvent>

// The engine's listener: each callback hands its coordinates to the worker it was registered with.
struct HWWacomCallbacks {
    static HWWacom* w(void* u) { return static_cast<HWWacom*>(u); }
    static void onStrokeBeginning(void* u) { w(u)->onCustomStrokeBeginning(); }
    static void onPreparePath(void* u) { w(u)->onCustomPreparePath(); }
    static void onAddMoveTo(float x, float y, void* u) { w(u)->onCustomAddMoveTo(x, y); }
    static void onAddBezierPath(float x1, float y1, float x2, float y2, float x3, float y3, void* u)
    {
        w(u)->onCustomAddBezierPath(x1, y1, x2, y2, x3, y3);
    }
    static void onClosePath(void* u) { w(u)->onCustomClosePath(); }
    static void onFillPath(void* u) { w(u)->onCustomFillPath(); }
    static void onStrokeEnd(void* u) { w(u)->onCustomStrokeEnd(); }
};

namespace {

// Gives null when any link from the view to the annotation settings is missing; callers then fall
// back to width 1 and red.
stAnnotation* penOf(FVDocViewScene* view)
{
    FVDocument* doc = view ? view->getDoc() : nullptr;
    FVDocAnnotManager* am = doc ? doc->getAnnotManager() : nullptr;
    return am ? am->getAnnotationArg() : nullptr;
}

// A stored number part; anything else counts as 0.
int partValue(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

HWWacom::HWWacom(FVDocViewScene* view)
    : QThread(view)
    , m_view(view)
{
    m_handle = nullptr;
    btCreateHandwriting(&m_handle);
    if (m_handle) {
        btSetPenWidth(m_handle, 5.0f);
        m_listener = {&HWWacomCallbacks::onStrokeBeginning, &HWWacomCallbacks::onPreparePath,
                      &HWWacomCallbacks::onAddMoveTo,       &HWWacomCallbacks::onAddBezierPath,
                      &HWWacomCallbacks::onClosePath,       &HWWacomCallbacks::onFillPath,
                      &HWWacomCallbacks::onStrokeEnd};
        // m_listener is a member, so the address handed over stays valid as long as this object.
        btSetLineListener(m_handle, &m_listener, this);
    }
    // With the winding rule a stroke that crosses itself stays filled; the default odd-even rule
    // could leave holes there.
    m_path.setFillRule(Qt::WindingFill);
    // Commits one second after the last release. A press on a page stops the timer, so strokes
    // written in quick succession are committed together.
    m_finishTimer.setInterval(1000);
    m_finishTimer.setSingleShot(true);
    connect(&m_finishTimer, &QTimer::timeout, this, &HWWacom::wacomFinished);
    m_preview = blankPreview();
    // QThread emits finished from the worker; the queued connection moves drawFinished to the
    // thread that owns this object, where the widget may be touched.
    connect(this, &QThread::finished, this, &HWWacom::drawFinished, Qt::QueuedConnection);
}

HWWacom::~HWWacom()
{
    // The worker uses members of this object, so it must end before they go. m_stop makes it skip
    // strokes not yet begun, and wait() covers the one being filled.
    m_stop = true;
    wait();
    if (m_handle)
        btFreeHandwriting(m_handle);
}

QImage HWWacom::blankPreview() const
{
    const qreal ratio = m_view ? m_view->devicePixelRatioF() : 1.0;
    const QSize size = m_view ? m_view->viewport()->size() : QSize(1, 1);
    // The image is sized in device pixels: 800 x 600 at a ratio of 1.5 gives 1200 x 900, while
    // painting stays in logical units. The minimum of 1 x 1 avoids a null image.
    QImage img(size.expandedTo(QSize(1, 1)) * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    return img;
}

void HWWacom::mousePressEvent(QMouseEvent* e)
{
    // Qt can send mouse events for tablet input as well. Once a tablet event has been seen the
    // mouse handlers stay out, or each stroke would be fed twice. A mouse has no pressure, so
    // fixed values stand in for it.
    if (!m_tabletUsed)
        handlePressEvent(e->pos(), 0.5f);
}

void HWWacom::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_tabletUsed)
        handleReleaseEvent(e->pos(), 0.0f);
}

void HWWacom::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_tabletUsed)
        handleMoveEvent(e->pos(), 1.0f);
}

void HWWacom::tabletEvent(QTabletEvent* e)
{
    m_tabletUsed = true;
    switch (e->type()) {
    case QEvent::TabletPress:
        handlePressEvent(e->pos(), float(e->pressure()));
        break;
    case QEvent::TabletMove:
        handleMoveEvent(e->pos(), float(e->pressure()));
        break;
    case QEvent::TabletRelease:
        handleReleaseEvent(e->pos(), float(e->pressure()));
        break;
    default:
        break;
    }
}

void HWWacom::handlePressEvent(const QPoint& pos, float pressure)
{
    m_points.clear();
    if (!m_view || !m_view->getDoc())
        return;
    const int page = m_view->getPageNoByPos(pos);
    if (page <= 0)
        return;
    if (m_pageNo > 0 && m_pageNo != page)
        emit wacomFinished(); // the other page's strokes are committed on their own page first
    m_penDown = true;
    m_pageNo = page;
    m_points.append({pos, double(pressure)});
    // Reserves the slot of the new stroke. onCustomFillPath overwrites it on each feed, so m_paths
    // grows by one per stroke and not per move.
    m_paths.append(m_path);
    const stAnnotation* pen = penOf(m_view);
    const float width = pen ? float(pen->lineWidth) : 1.0f;
    // The pen width follows the zoom: a width of 2 at a scale of 1.5 is fed as 3.
    if (m_handle)
        btSetPenWidth(m_handle, width * m_view->getDoc()->getScale());
    m_finishTimer.stop();
}

void HWWacom::handleMoveEvent(const QPoint& pos, float pressure)
{
    if (!m_penDown)
        return;
    m_points.append({pos, double(pressure)});
    feed(false, QPoint(), 0);
}

void HWWacom::handleReleaseEvent(const QPoint& pos, float pressure)
{
    // The press was not accepted, for instance off any page. The timer restarts all the same, so
    // strokes held from before still get committed.
    if (!m_penDown) {
        m_points.clear();
        m_finishTimer.start();
        return;
    }
    // Each feed replays the whole stroke, so only the last one may record the outline, or its text
    // would repeat for every move. The flag must be set before feed, because the callbacks run
    // inside it; onCustomFillPath clears it.
    m_recordOutline = true;
    m_penDown = false;
    feed(true, pos, pressure);
    m_finishTimer.start();
}

// Feeds the whole stroke so far; the engine reports its outline before btInvalidate returns.
void HWWacom::feed(bool withUp, const QPoint& upPos, float upPressure)
{
    if (!m_handle)
        return;
    const QPair<QPoint, double> first = m_points.isEmpty() ? qMakePair(QPoint(), 0.0) : m_points.first();
    btLineDown(m_handle, float(first.first.x()), float(first.first.y()), float(first.second));
    for (int i = 1; i < m_points.size(); ++i)
        btLineMove(m_handle, float(m_points[i].first.x()), float(m_points[i].first.y()), float(m_points[i].second),
                   0);
    if (withUp)
        btLineUp(m_handle, float(upPos.x()), float(upPos.y()), upPressure, 0);
    btInvalidate(m_handle);
}

bool HWWacom::insertHandWriting(int page, int offsetX, int offsetY, int scaleXNum, int scaleYNum, int scaleXDen,
                                int scaleYDen, int penWidth, const QString& pointText)
{
    if (page <= 0 || !m_view || !m_view->getDoc())
        return false;
    // A zero source size under a target size would scale by infinity.
    if ((scaleXNum != 0 && scaleXDen == 0) || (scaleYNum != 0 && scaleYDen == 0))
        return false;
    // A target size of 0 means no scaling on that axis; 200 over 100 gives 2.
    const float fx = scaleXNum != 0 ? float(scaleXNum) / float(scaleXDen) : 1.0f;
    const float fy = scaleYNum != 0 ? float(scaleYNum) / float(scaleYDen) : 1.0f;
    const QRect area = m_view->getPageArea(page);
    // Taking off the scroll positions brings the page corner into viewport coordinates, the space
    // live pen events use.
    const int ox = area.left() - m_view->horizontalScrollBar()->value() + offsetX;
    const int oy = area.top() - m_view->verticalScrollBar()->value() + offsetY;
    QList<QPair<QPoint, double>> points;
    for (const QString& item : pointText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Each item holds x, y and pressure in hundredths. With a factor of 2 and an origin of
        // 10,10, "30,40,50" becomes the point 70,90 with pressure 0.5. Items without exactly three
        // parts are skipped.
        const QStringList v = item.split(QLatin1Char(','));
        if (v.size() != 3)
            continue;
        points.append({QPoint(int(partValue(v[0]) * fx + ox), int(partValue(v[1]) * fy + oy)),
                       partValue(v[2]) * 0.01});
    }
    if (points.isEmpty())
        return false;
    // Strokes still held belong to their own page: commit them before the replay.
    if (isHandWriting() || !m_pathText.isEmpty())
        emit wacomFinished();
    // The new points wait in a local list until the signal above has returned, since handling it
    // may clear the members.
    m_points = points;
    m_outlinePoints.clear();
    m_paths.append(m_path);
    m_pageNo = page;
    m_recordOutline = true;
    if (m_handle) {
        btSetPenWidth(m_handle, float(penWidth) * m_view->getDoc()->getScale());
        const auto& first = m_points.first();
        btLineDown(m_handle, float(first.first.x()), float(first.first.y()), float(first.second));
        // The last point is left for btLineUp. A single point serves as both down and up.
        for (int i = 1; i + 1 < m_points.size(); ++i)
            btLineMove(m_handle, float(m_points[i].first.x()), float(m_points[i].first.y()),
                       float(m_points[i].second), 0);
        const auto& last = m_points.last();
        btLineUp(m_handle, float(last.first.x()), float(last.first.y()), float(last.second), 0);
        btInvalidate(m_handle);
    }
    emit wacomFinished();
    return true;
}

QString HWWacom::pageText(float x, float y) const
{
    // Page coordinates make the text independent of zoom and scrolling. m_pageNo must therefore be
    // set before the engine is fed.
    const QPointF p = m_view->clientViewPosTophysicalPagePos(m_pageNo, QPointF(x, y));
    return QStringLiteral("%1 %2 ").arg(p.x()).arg(p.y());
}

void HWWacom::onCustomPreparePath()
{
    m_path = QPainterPath();
    // A fresh path falls back to the odd-even rule, so the winding rule is set again.
    m_path.setFillRule(Qt::WindingFill);
}

void HWWacom::onCustomAddMoveTo(float x, float y)
{
    m_path.moveTo(x, y);
    if (!m_recordOutline)
        return;
    m_outlinePoints.append(QPoint(int(x), int(y)));
    m_pathText += QStringLiteral("M ") + pageText(x, y);
}

void HWWacom::onCustomAddBezierPath(float x1, float y1, float x2, float y2, float x3, float y3)
{
    m_path.cubicTo(x1, y1, x2, y2, x3, y3);
    if (!m_recordOutline)
        return;
    // Control points are kept too: a Bezier curve lies within their hull, so pathRect encloses it
    // to within rounding.
    m_outlinePoints << QPoint(int(x1), int(y1)) << QPoint(int(x2), int(y2)) << QPoint(int(x3), int(y3));
    m_pathText += QStringLiteral("B ") + pageText(x1, y1) + pageText(x2, y2) + pageText(x3, y3);
}

void HWWacom::onCustomFillPath()
{
    if (m_paths.isEmpty())
        m_paths.append(m_path);
    else
        m_paths.last() = m_path;
    m_recordOutline = false;
    draw();
}

QRect HWWacom::pathRect() const
{
    if (m_outlinePoints.isEmpty())
        return QRect();
    return QPolygon(m_outlinePoints.toVector()).boundingRect();
}

QPixmap HWWacom::getHWComPixmap() const
{
    return QPixmap::fromImage(m_preview);
}

void HWWacom::clear()
{
    m_points.clear();
    m_outlinePoints.clear();
    m_paths.clear();
    m_pathText.clear();
    m_path = QPainterPath();
    m_path.setFillRule(Qt::WindingFill);
    // The worker must have ended before the images it writes are reset below.
    m_stop = true;
    wait();
    m_stop = false;
    m_redrawPending = false;
    m_preview = blankPreview();
    m_base = QImage();
    // The null image also makes drawFinished ignore a finished signal still queued from the
    // stopped pass.
    m_scratch = QImage();
    m_baseCount = 0;
}

void HWWacom::draw()
{
    // Requests during a pass collapse into one flag: ten moves lead to one further pass with the
    // newest paths.
    if (isRunning()) {
        m_redrawPending = true;
        return;
    }
    startPass();
}

void HWWacom::startPass()
{
    const stAnnotation* pen = penOf(m_view);
    QColor colour = pen ? pen->penColor : QColor(Qt::red);
    // Opacity is a percentage: 40 becomes alpha 102. Values of 0 or below, or 100 and above, leave
    // the colour's own alpha.
    if (pen && pen->opacity > 0 && pen->opacity < 100)
        colour.setAlpha(qRound(pen->opacity * 2.55));
    m_drawColor = colour;
    m_drawPaths = m_paths;
    m_drawRatio = m_view ? m_view->devicePixelRatioF() : 1.0;
    m_drawSize = (m_view ? m_view->viewport()->size() : QSize(1, 1)).expandedTo(QSize(1, 1));
    m_stop = false;
    start();
}

// The pass: strokes before the last are finished and drawn once into the base; the last is drawn
// over a copy of it. Runs on the worker's thread with the snapshot taken by startPass().
void HWWacom::run()
{
    const QSize px = m_drawSize * m_drawRatio;
    // A new viewport size or pixel ratio voids the base, and the count of 0 makes the pass draw
    // every settled stroke again.
    if (m_base.isNull() || m_base.size() != px) {
        m_base = QImage(px, QImage::Format_ARGB32_Premultiplied);
        m_base.setDevicePixelRatio(m_drawRatio);
        m_base.fill(Qt::transparent);
        m_baseCount = 0;
    }
    // With three strokes, two are settled. m_baseCount carries over between passes, so each
    // settled stroke is filled once, which matters for translucent colours.
    const int settled = qMax(0, m_drawPaths.size() - 1);
    {
        QPainter p(&m_base);
        p.setRenderHint(QPainter::Antialiasing);
        for (; m_baseCount < settled && !m_stop; ++m_baseCount)
            p.fillPath(m_drawPaths[m_baseCount], m_drawColor);
    }
    m_scratch = m_base.copy();
    m_scratch.setDevicePixelRatio(m_drawRatio);
    if (!m_drawPaths.isEmpty() && !m_stop) {
        QPainter p(&m_scratch);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(m_drawPaths.last(), m_drawColor);
    }
}

void HWWacom::drawFinished()
{
    if (m_stop || isRunning() || m_scratch.isNull())
        return; // a pass stopped by clear() or the destructor
    ++m_passes;
    if (!m_scratch.isNull())
        m_preview = m_scratch;
    if (m_view)
        m_view->viewport()->update();
    // Comes last because a new pass overwrites m_scratch, which must already be taken as the
    // preview.
    if (m_redrawPending) {
        m_redrawPending = false;
        startPass();
    }
}
