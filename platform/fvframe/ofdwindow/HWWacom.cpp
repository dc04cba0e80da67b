#include "HWWacom.h"

#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVUtil.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabletEvent>
#include <cmath>
#include <cstring>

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
        btSetLineListener(m_handle, &m_listener, this);
    }
    m_path.setFillRule(Qt::WindingFill);
    // Owned as a member; the parent only lets tests find it by name.
    m_finishTimer.setParent(this);
    m_finishTimer.setObjectName(QStringLiteral("finishTimer"));
    m_finishTimer.setInterval(1000);
    m_finishTimer.setSingleShot(true);
    connect(&m_finishTimer, &QTimer::timeout, this, &HWWacom::wacomFinished);
    m_preview = blankPreview();
    connect(this, &QThread::finished, this, &HWWacom::drawFinished, Qt::QueuedConnection);
}

HWWacom::~HWWacom()
{
    keepEveryMove(false);
    m_stop = true;
    wait();
    if (m_handle)
        btFreeHandwriting(m_handle);
}

QImage HWWacom::blankPreview() const
{
    const qreal ratio = m_view ? m_view->devicePixelRatioF() : 1.0;
    const QSize size = m_view ? m_view->viewport()->size() : QSize(1, 1);
    QImage img(size.expandedTo(QSize(1, 1)) * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    return img;
}

void HWWacom::mousePressEvent(QMouseEvent* e)
{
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
    keepEveryMove(true);
    m_pageNo = page;
    m_points.append({pos, double(pressure)});
    m_paths.append(m_path);
    const stAnnotation* pen = penOf(m_view);
    const float width = pen ? float(pen->lineWidth) : 1.0f;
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
    if (!m_penDown) {
        m_points.clear();
        m_finishTimer.start();
        return;
    }
    m_recordOutline = true;
    m_penDown = false;
    keepEveryMove(false);
    feed(true, pos, pressure);
    m_finishTimer.start();
}

// Qt merges pointer moves that queue up into the last one: a stroke drawn while the program is
// busy would lose its turns (a signature's loops become corners). Each move counts while the pen
// is down; the merging the program had comes back when it is lifted.
void HWWacom::keepEveryMove(bool on)
{
    if (on == m_keepingMoves)
        return;
    m_keepingMoves = on;
    if (on)
        m_mergedMoves = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, on ? false : m_mergedMoves);
}

// Feeds the whole stroke so far; the engine reports its outline before btInvalidate returns.
void HWWacom::feed(bool withUp, const QPoint& upPos, float upPressure)
{
    if (!m_handle)
        return;
    const QPair<QPoint, double> first = m_points.isEmpty() ? qMakePair(QPoint(), 0.0) : m_points.first();
    engineDown(float(first.first.x()), float(first.first.y()), float(first.second));
    for (int i = 1; i < m_points.size(); ++i)
        engineMove(float(m_points[i].first.x()), float(m_points[i].first.y()), float(m_points[i].second), 0);
    if (withUp)
        engineUp(float(upPos.x()), float(upPos.y()), upPressure, 0);
    engineInvalidate();
}

void HWWacom::engineDown(float x, float y, float pressure)
{
    btLineDown(m_handle, x, y, pressure);
}

void HWWacom::engineMove(float x, float y, float pressure, int reserved)
{
    btLineMove(m_handle, x, y, pressure, reserved);
}

void HWWacom::engineUp(float x, float y, float pressure, int reserved)
{
    btLineUp(m_handle, x, y, pressure, reserved);
}

void HWWacom::engineInvalidate()
{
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
    const float fx = scaleXNum != 0 ? float(scaleXNum) / float(scaleXDen) : 1.0f;
    const float fy = scaleYNum != 0 ? float(scaleYNum) / float(scaleYDen) : 1.0f;
    const QRect area = m_view->getPageArea(page);
    const int ox = area.left() - m_view->horizontalScrollBar()->value() + offsetX;
    const int oy = area.top() - m_view->verticalScrollBar()->value() + offsetY;
    QList<QPair<QPoint, double>> points;
    for (const QString& item : pointText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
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
    m_points = points;
    m_outlinePoints.clear();
    m_paths.append(m_path);
    m_pageNo = page;
    m_recordOutline = true;
    if (m_handle) {
        btSetPenWidth(m_handle, float(penWidth) * m_view->getDoc()->getScale());
        const auto& first = m_points.first();
        engineDown(float(first.first.x()), float(first.first.y()), float(first.second));
        for (int i = 1; i + 1 < m_points.size(); ++i)
            engineMove(float(m_points[i].first.x()), float(m_points[i].first.y()), float(m_points[i].second), 0);
        const auto& last = m_points.last();
        engineUp(float(last.first.x()), float(last.first.y()), float(last.second), 0);
        engineInvalidate();
    }
    emit wacomFinished();
    return true;
}

QPointF HWWacom::inkPoint(float x, float y)
{
    const QPointF p = m_view->clientViewPosTophysicalPagePos(m_pageNo, QPointF(x, y));
    // QRectF::united() skips a box of no size, which the first points make.
    if (!m_inkRectSet)
        m_inkRect = QRectF(p, QSizeF(0, 0));
    m_inkRectSet = true;
    m_inkRect.setCoords(qMin(m_inkRect.left(), p.x()), qMin(m_inkRect.top(), p.y()), qMax(m_inkRect.right(), p.x()),
                        qMax(m_inkRect.bottom(), p.y()));
    return p;
}

namespace {

QString pointText(const QPointF& p)
{
    return QStringLiteral("%1 %2 ").arg(p.x()).arg(p.y());
}

struct Curve {
    QPointF c1, c2, end;
};

} // namespace

QString HWWacom::inkText(const std::vector<QPainterPath::Element>& outline, double tolerance)
{
    QString text;
    QPointF anchor;        // where the run of straight curves starts
    QList<Curve> run;      // curves since `anchor` that one line may stand for
    auto straight = [&](const QList<Curve>& curves, const QPointF& end) {
        for (const Curve& c : curves)
            for (const QPointF& p : {c.c1, c.c2, c.end})
                if (FVUtil_distanceToSegment(p, anchor, end) > tolerance)
                    return false;
        return true;
    };
    auto flush = [&]() {
        if (run.size() == 1) {
            text += QStringLiteral("B ") + pointText(run[0].c1) + pointText(run[0].c2) + pointText(run[0].end);
        } else if (!run.isEmpty()) {
            const QPointF end = run.last().end;
            text += QStringLiteral("B ") + pointText(anchor + (end - anchor) / 3)
                    + pointText(anchor + (end - anchor) * 2 / 3) + pointText(end);
        }
        if (!run.isEmpty())
            anchor = run.last().end;
        run.clear();
    };
    const int count = int(outline.size());
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = outline[size_t(i)];
        if (e.isMoveTo()) {
            flush();
            anchor = QPointF(e.x, e.y);
            text += QStringLiteral("M ") + pointText(anchor);
            continue;
        }
        if (!e.isCurveTo() || i + 2 >= count)
            continue;
        const Curve c{QPointF(e.x, e.y), QPointF(outline[size_t(i) + 1].x, outline[size_t(i) + 1].y),
                      QPointF(outline[size_t(i) + 2].x, outline[size_t(i) + 2].y)};
        i += 2;
        QList<Curve> longer = run;
        longer.append(c);
        if (straight(longer, c.end)) {
            run = longer;
            continue;
        }
        flush();
        run.append(c);
        if (!straight(run, c.end))
            flush();
    }
    flush();
    return text;
}

QString HWWacom::pathToString() const
{
    if (m_ink.empty())
        return m_pathText;
    return m_pathText + inkText(m_ink, inkTolerance());
}

double HWWacom::inkTolerance() const
{
    // A point within 0.05 mm of the line through its neighbours adds nothing to the ink.
    FVDocument* doc = m_view ? m_view->getDoc() : nullptr;
    return doc ? doc->mmConvertToPx(0.05f) : 0.0;
}

// Appends the elements [from, to) of `path` to `out`; `to` ends an element.
static void appendElements(QPainterPath* out, const QPainterPath& path, int from, int to)
{
    for (int k = from; k < to; ++k) {
        const QPainterPath::Element e = path.elementAt(k);
        if (e.isCurveTo() && k + 2 < to) {
            const QPainterPath::Element c2 = path.elementAt(k + 1), end = path.elementAt(k + 2);
            out->cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            k += 2;
        } else if (e.isMoveTo()) {
            out->moveTo(e.x, e.y);
        } else if (e.isLineTo()) {
            out->lineTo(e.x, e.y);
        }
    }
}

// The engine reports the whole outline on every move, and all of it but the end is what it
// reported before: the report is compared with the last one, and only changed or new elements
// are written into the kept path, which is neither copied nor rebuilt.
void HWWacom::onCustomPreparePath()
{
    if (!m_paths.isEmpty())
        m_paths.last() = QPainterPath(); // the stroke's slot shares m_path's data until the fill
    m_mergeAt = 0;
    m_pathInStep = m_reportAligned;
    m_reportAligned = true;
}

// Makes m_path end before element `n` (a copy of the elements before it).
void HWWacom::cutPath(int n)
{
    QPainterPath cut;
    cut.setFillRule(Qt::WindingFill);
    cut.reserve(n + 64);
    appendElements(&cut, m_path, 0, n);
    m_path = cut;
}

void HWWacom::reportElement(QPainterPath::ElementType type, const QPointF* pts, int count)
{
    const int at = m_mergeAt;
    m_mergeAt += count;
    // QPainterPath folds a move-to after a move-to and starts a curve with a move-to: its
    // elements then no longer stand at the report's indices.
    if (type == QPainterPath::MoveToElement ? at > 0 && m_report[size_t(at) - 1].type == QPainterPath::MoveToElement
                                            : at == 0)
        m_reportAligned = false;
    if (size_t(at + count) <= m_report.size() && m_report[size_t(at)].type == type) {
        for (int i = 0; i < count; ++i) {
            QPainterPath::Element& e = m_report[size_t(at + i)];
            if (e.x == pts[i].x() && e.y == pts[i].y())
                continue;
            e.x = pts[i].x();
            e.y = pts[i].y();
            if (m_pathInStep)
                m_path.setElementPositionAt(at + i, e.x, e.y);
        }
        return;
    }
    m_report.resize(size_t(at));
    for (int i = 0; i < count; ++i)
        m_report.push_back({pts[i].x(), pts[i].y(), i == 0 ? type : QPainterPath::CurveToDataElement});
    if (!m_pathInStep)
        return;
    if (m_path.elementCount() > at)
        cutPath(at);
    if (type == QPainterPath::MoveToElement)
        m_path.moveTo(pts[0]);
    else
        m_path.cubicTo(pts[0], pts[1], pts[2]);
}

// Ends a report: the path holds exactly the elements reported.
void HWWacom::endReport()
{
    if (m_report.size() > size_t(m_mergeAt))
        m_report.resize(size_t(m_mergeAt));
    if (m_pathInStep && m_reportAligned) {
        if (m_path.elementCount() > m_mergeAt)
            cutPath(m_mergeAt);
        return;
    }
    m_path = QPainterPath();
    m_path.setFillRule(Qt::WindingFill);
    for (size_t k = 0; k < m_report.size(); ++k) {
        const QPainterPath::Element& e = m_report[k];
        if (e.isMoveTo()) {
            m_path.moveTo(e.x, e.y);
        } else if (e.isCurveTo() && k + 2 < m_report.size()) {
            m_path.cubicTo(e.x, e.y, m_report[k + 1].x, m_report[k + 1].y, m_report[k + 2].x, m_report[k + 2].y);
            k += 2;
        }
    }
}

void HWWacom::onCustomAddMoveTo(float x, float y)
{
    const QPointF p(x, y);
    reportElement(QPainterPath::MoveToElement, &p, 1);
    if (!m_recordOutline)
        return;
    m_outlinePoints.append(QPoint(int(x), int(y)));
    const QPointF onPage = inkPoint(x, y);
    m_ink.push_back({onPage.x(), onPage.y(), QPainterPath::MoveToElement});
}

void HWWacom::onCustomAddBezierPath(float x1, float y1, float x2, float y2, float x3, float y3)
{
    const QPointF pts[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    reportElement(QPainterPath::CurveToElement, pts, 3);
    if (!m_recordOutline)
        return;
    m_outlinePoints << QPoint(int(x1), int(y1)) << QPoint(int(x2), int(y2)) << QPoint(int(x3), int(y3));
    const QPointF c1 = inkPoint(x1, y1), c2 = inkPoint(x2, y2), end = inkPoint(x3, y3);
    m_ink.push_back({c1.x(), c1.y(), QPainterPath::CurveToElement});
    m_ink.push_back({c2.x(), c2.y(), QPainterPath::CurveToDataElement});
    m_ink.push_back({end.x(), end.y(), QPainterPath::CurveToDataElement});
}

void HWWacom::onCustomFillPath()
{
    if (m_recordOutline && !m_ink.empty()) {
        m_pathText += inkText(m_ink, inkTolerance());
        m_ink.clear();
    }
    endReport();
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
    QImage copy;
    {
        QMutexLocker lock(&m_previewLock);
        copy = m_preview;
    }
    return QPixmap::fromImage(copy);
}

void HWWacom::clear()
{
    m_points.clear();
    m_outlinePoints.clear();
    m_paths.clear();
    m_pathText.clear();
    m_ink.clear();
    m_inkRect = QRectF();
    m_inkRectSet = false;
    m_path = QPainterPath();
    m_path.setFillRule(Qt::WindingFill);
    m_report.clear();
    m_reportAligned = true;
    m_stop = true;
    wait();
    m_stop = false;
    m_redrawPending = false;
    const QImage blank = blankPreview();
    {
        QMutexLocker lock(&m_previewLock);
        m_preview = blank;
        m_previewInk = QRect();
        m_unshown = QRect();
    }
    m_base = QImage();
    m_scratch = QImage();
    m_openDirty = QRect();
}

void HWWacom::draw()
{
    if (isRunning()) {
        m_redrawPending = true; // served from drawFinished() over the paths as they are then
        return;
    }
    m_redrawPending = false;
    // The images follow the viewport at the screen's resolution; a new size settles anew.
    const QImage blank = blankPreview();
    if (m_base.isNull() || m_base.size() != blank.size() || m_base.devicePixelRatio() != blank.devicePixelRatio()) {
        m_base = blank;
        m_scratch = QImage();
        m_bakedElement = -1;
        m_bakedPath = 0;
    }
    snapshotPaths();
    const stAnnotation* pen = penOf(m_view);
    QColor colour = pen ? pen->penColor : QColor(Qt::red);
    if (pen && pen->opacity > 0 && pen->opacity < 100)
        colour.setAlpha(qRound(pen->opacity * 2.55));
    m_drawColor = colour;
    m_drawClip = QRectF();
    if (m_view && m_view->getDoc() && m_pageNo > 0)
        m_drawClip = QRectF(m_view->getPageArea(m_pageNo).translated(-m_view->horizontalScrollBar()->value(),
                                                                     -m_view->verticalScrollBar()->value()));
    m_stop = false;
    start(QThread::InheritPriority);
}

// The pass gets the finished strokes as shared copies and of the current one only the elements
// it has not settled: the current outline is then changed in place while the pass runs.
void HWWacom::snapshotPaths()
{
    m_drawPaths = m_paths;
    m_drawOffset = 0;
    if (m_drawPaths.isEmpty() || m_bakedPath != m_drawPaths.size() - 1 || m_bakedElement < 0)
        return;
    const QPainterPath& last = m_paths.last();
    const int from = m_bakedElement + 1;
    if (from >= last.elementCount())
        return;
    // The tail starts with its own first move-to, or with a move-to to where the element
    // before it ended, standing at that element's index.
    m_drawOffset = from < last.elementCount() && last.elementAt(from).isMoveTo() ? from : from - 1;
    QPainterPath tail;
    tail.setFillRule(Qt::WindingFill);
    tail.reserve(last.elementCount() - m_drawOffset);
    tail.moveTo(last.elementAt(m_drawOffset).x, last.elementAt(m_drawOffset).y);
    appendElements(&tail, last, m_drawOffset + 1, last.elementCount());
    m_drawPaths.last() = tail;
}

// A replay that starts inside a figure goes on from the point where the element before ended;
// a curve alone would start at the origin.
static void continueAt(const QPainterPath& path, int from, QPainterPath* out)
{
    if (from > 0 && from < path.elementCount() && path.elementAt(from).isCurveTo()) {
        const QPainterPath::Element prev = path.elementAt(from - 1);
        out->moveTo(prev.x, prev.y);
    }
}

QPainterPath HWWacom::replay(const QPainterPath& path, int from)
{
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    const int count = path.elementCount();
    continueAt(path, from, &out);
    for (int k = qMax(0, from); k < count - 3;) {
        const QPainterPath::Element e = path.elementAt(k);
        if (e.isMoveTo()) {
            out.moveTo(e.x, e.y);
            ++k;
        } else if (e.isCurveTo()) {
            const QPainterPath::Element c2 = path.elementAt(k + 1), end = path.elementAt(k + 2);
            out.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            k += 3;
        } else {
            ++k;
        }
    }
    return out;
}

void HWWacom::fillInto(QImage& img, const QPainterPath& path) const
{
    if (path.isEmpty())
        return;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(m_drawClip);
    p.fillPath(path, m_drawColor);
}

QRect HWWacom::dirtyOf(const QImage& img, const QPainterPath& path) const
{
    if (path.isEmpty())
        return QRect();
    const qreal r = img.devicePixelRatio();
    const QRectF logical = path.controlPointRect().intersected(m_drawClip);
    const QRectF device(logical.topLeft() * r, logical.size() * r);
    return device.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(img.rect()); // antialiased edges
}

QRect HWWacom::settleLast(const QPainterPath& path, int offset)
{
    const int c = offset + path.elementCount();
    if (c - m_bakedElement <= 200)
        return QRect();
    const int limit = (c / 13 - 5) * 13;
    QPainterPath settled;
    settled.setFillRule(Qt::WindingFill);
    continueAt(path, m_bakedElement + 1 - offset, &settled);
    for (int k = m_bakedElement + 1; k <= limit && k < c;) {
        const QPainterPath::Element e = path.elementAt(k - offset);
        if (e.isCurveTo() && k + 2 < c) {
            const QPainterPath::Element c2 = path.elementAt(k + 1 - offset), end = path.elementAt(k + 2 - offset);
            settled.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            k += 3;
            m_bakedElement += 3;
            continue;
        }
        if (e.isMoveTo())
            settled.moveTo(e.x, e.y);
        ++k;
        ++m_bakedElement;
    }
    fillInto(m_base, settled);
    return dirtyOf(m_base, settled);
}

namespace {

// Copies `rect` (device pixels, inside both) from `src` to `dst` of the same format.
void copyPixels(QImage& dst, const QImage& src, const QRect& rect)
{
    if (rect.isEmpty())
        return;
    const int bytes = rect.width() * 4;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        memcpy(dst.scanLine(y) + rect.left() * 4, src.constScanLine(y) + rect.left() * 4, size_t(bytes));
}

} // namespace

// The pass, on the worker's thread, over what draw() captured: finished strokes and the settled
// part of the current one go into the base once; the scratch image keeps the base with the open
// rest drawn over it, and only the pixels that changed are restored, redrawn and published.
void HWWacom::run()
{
    if (!m_view || m_drawPaths.isEmpty())
        return;
    const int n = m_drawPaths.size();
    QRect dirty;
    for (int i = m_bakedPath; i <= n - 2 && !m_stop; ++i) {
        const QPainterPath done = replay(m_drawPaths[i], i == m_bakedPath ? m_bakedElement + 1 : 0);
        fillInto(m_base, done);
        dirty |= dirtyOf(m_base, done);
        m_bakedElement = -1;
    }
    m_bakedPath = n - 1;
    if (m_stop)
        return;
    dirty |= settleLast(m_drawPaths.last(), m_drawOffset);
    if (m_scratch.size() != m_base.size()) {
        m_scratch = m_base.copy();
        m_scratch.setDevicePixelRatio(m_base.devicePixelRatio());
        dirty = m_scratch.rect();
    }
    const QPainterPath open = replay(m_drawPaths.last(), m_bakedElement + 1 - m_drawOffset);
    const QRect openDirty = dirtyOf(m_scratch, open);
    dirty |= m_openDirty | openDirty;
    m_openDirty = openDirty;
    copyPixels(m_scratch, m_base, dirty);
    if (!open.isEmpty()) {
        QPainter p(&m_scratch);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal r = m_scratch.devicePixelRatio();
        p.setClipRect(QRectF(QPointF(dirty.topLeft()) / r, QSizeF(dirty.size()) / r).intersected(m_drawClip));
        p.fillPath(open, m_drawColor);
    }
    if (m_stop)
        return;
    publish(dirty);
}

void HWWacom::publish(const QRect& dirty)
{
    QMutexLocker lock(&m_previewLock);
    if (m_preview.size() != m_scratch.size()) {
        m_preview = m_scratch.copy();
        m_preview.setDevicePixelRatio(m_scratch.devicePixelRatio());
        m_previewInk = m_preview.rect();
        m_unshown = m_preview.rect();
    } else {
        copyPixels(m_preview, m_scratch, dirty);
        m_previewInk |= dirty;
        m_unshown |= dirty;
    }
    ++m_passes;
}

void HWWacom::paintPreview(QPainter& p, const QRect& exposed, const QSize& viewportSize) const
{
    QMutexLocker lock(&m_previewLock);
    if (m_previewInk.isEmpty() || viewportSize.isEmpty())
        return;
    const qreal sx = qreal(m_preview.width()) / viewportSize.width();
    const qreal sy = qreal(m_preview.height()) / viewportSize.height();
    const QRectF source = QRectF(exposed.x() * sx, exposed.y() * sy, exposed.width() * sx, exposed.height() * sy)
                              .intersected(QRectF(m_previewInk));
    if (source.isEmpty())
        return;
    const QRectF target(source.x() / sx, source.y() / sy, source.width() / sx, source.height() / sy);
    p.drawImage(target, m_preview, source);
}

void HWWacom::drawFinished()
{
    QRect unshown;
    qreal ratio = 1;
    {
        QMutexLocker lock(&m_previewLock);
        std::swap(unshown, m_unshown);
        ratio = m_preview.devicePixelRatio();
    }
    // Only what the passes changed is repainted, however long the strokes are.
    if (m_view && !unshown.isEmpty()) {
        const int m = FVUtil_scalePixel(10);
        const QRectF logical(QPointF(unshown.topLeft()) / ratio, QSizeF(unshown.size()) / ratio);
        m_view->viewport()->update(logical.toAlignedRect().adjusted(-m, -m, m, m));
    }
    if (m_redrawPending)
        draw();
}
