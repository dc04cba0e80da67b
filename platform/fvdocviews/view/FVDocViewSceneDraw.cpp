// The annotation tool's gestures: freehand strokes, segments, vertex paths closed by a
// double-click, notes placed by a click, and the editor in which a text box or note is typed.
#include "FVDocViewScene.h"
#include "FVUtil.h"

#include "FVDocAnnotManager.h"
#include "FVDocument.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWindow>

#include <cmath>

namespace {
const int kDrawTool = 5;
// Points closer than this (viewport pixels) are one point.
const int kSamePoint = 3;
// The note's icon, page units.
const QSizeF kNoteIcon(20, 22);

bool samePoint(const QPoint& a, const QPoint& b) { return (a - b).manhattanLength() < kSamePoint; }

// The stroke without the points that lie within `tolerance` of the straight run through
// their neighbours: they add nothing to the ink. Ends and corners are kept.
QVector<QPointF> thinned(const QVector<QPointF>& pts, double tolerance)
{
    if (pts.size() < 3)
        return pts;
    QVector<QPointF> out{pts.first()};
    int anchor = 0;
    for (int i = 2; i < pts.size(); ++i) {
        bool straight = true;
        for (int k = anchor + 1; k < i && straight; ++k)
            straight = FVUtil_distanceToSegment(pts[k], pts[anchor], pts[i]) <= tolerance;
        if (!straight) {
            anchor = i - 1;
            out << pts[anchor];
        }
    }
    out << pts.last();
    return out;
}
} // namespace

int FVDocViewScene::drawingType() const
{
    if (m_tool != kDrawTool || !m_doc || !m_doc->getAnnotManager())
        return -1;
    const stAnnotation* arg = m_doc->getAnnotManager()->getAnnotationArg();
    return arg ? arg->type : ANNOT_PEN;
}

FVDocViewScene::Gesture FVDocViewScene::drawingGesture() const
{
    switch (drawingType()) {
    case ANNOT_PEN:
    case ANNOT_HANDWRITING: return Gesture::Freehand;
    case ANNOT_LINE:
    case ANNOT_ARROW: return Gesture::Segment;
    case ANNOT_POLYGON:
    case ANNOT_POLYLINE:
    case ANNOT_CLOUD: return Gesture::Vertices;
    case ANNOT_NOTEBOX: return Gesture::Point;
    default: return Gesture::Rect;
    }
}

QPoint FVDocViewScene::clampToPage(int page, const QPoint& pt) const
{
    const QRect pr = pageRectInViewport(page);
    return QPoint(qBound(pr.left(), pt.x(), pr.right()), qBound(pr.top(), pt.y(), pr.bottom()));
}

bool FVDocViewScene::drawPress(QMouseEvent* e)
{
    if (drawingType() < 0)
        return false;
    const Gesture g = drawingGesture();
    if (g == Gesture::Rect)
        return false;
    if (g == Gesture::Vertices && !m_stroke.isEmpty()) {
        // The pointer's point becomes a vertex, and a new one follows the pointer.
        const QPoint p = clampToPage(m_strokePage, e->pos());
        m_stroke.last() = p;
        m_stroke << p;
        viewport()->update();
        return true;
    }
    if (m_pressPage <= 0)
        return true;
    m_strokePage = m_pressPage;
    m_stroke = {e->pos(), e->pos()};
    if (g == Gesture::Freehand || g == Gesture::Point)
        m_stroke.removeLast();
    viewport()->update();
    return true;
}

bool FVDocViewScene::drawMove(QMouseEvent* e)
{
    if (m_stroke.isEmpty() || drawingType() < 0)
        return false;
    const Gesture g = drawingGesture();
    const QPoint p = clampToPage(m_strokePage, e->pos());
    if (g == Gesture::Vertices) {
        m_stroke.last() = p;
    } else if (!(e->buttons() & Qt::LeftButton)) {
        return true;
    } else if (g == Gesture::Freehand) {
        if (samePoint(p, m_stroke.last()))
            return true;
        m_stroke << p;
    } else if (g == Gesture::Segment) {
        m_stroke.last() = p;
    }
    viewport()->update();
    return true;
}

bool FVDocViewScene::drawRelease(QMouseEvent* e)
{
    if (m_stroke.isEmpty() || drawingType() < 0)
        return false;
    const Gesture g = drawingGesture();
    if (g == Gesture::Vertices)
        return true; // vertices are set by presses and closed by a double-click
    const QPoint p = clampToPage(m_strokePage, e->pos());
    if (g == Gesture::Freehand && !samePoint(p, m_stroke.last()))
        m_stroke << p;
    else if (g == Gesture::Segment)
        m_stroke.last() = p;
    finishDrawing();
    return true;
}

bool FVDocViewScene::drawDoubleClick(QMouseEvent* e)
{
    if (drawingType() < 0 || drawingGesture() != Gesture::Vertices)
        return false;
    if (e->button() == Qt::LeftButton && !m_stroke.isEmpty())
        finishDrawing();
    return true;
}

bool FVDocViewScene::cancelDrawing()
{
    if (m_stroke.isEmpty())
        return false;
    m_stroke.clear();
    viewport()->update();
    return true;
}

void FVDocViewScene::finishDrawing()
{
    const Gesture g = drawingGesture();
    const int type = drawingType();
    QVector<QPoint> pts = m_stroke;
    const int page = m_strokePage;
    m_stroke.clear();
    viewport()->update();
    if (g == Gesture::Vertices && !pts.isEmpty())
        pts.removeLast(); // the point that followed the pointer
    // A double-click sets its vertex twice.
    QVector<QPoint> kept;
    for (const QPoint& p : pts)
        if (kept.isEmpty() || !samePoint(p, kept.last()))
            kept << p;
    FVDocAnnotManager* am = m_doc ? m_doc->getAnnotManager() : nullptr;
    if (!am || page <= 0)
        return;
    QVector<QPointF> unit;
    for (const QPoint& p : kept)
        unit << clientViewPosTophysicalPagePos(page, QPointF(p));
    if (type == ANNOT_HANDWRITING) // as the pen worker thins its ink: 0.05 mm
        unit = thinned(unit, m_doc->mmConvertToPx(0.05f));
    if (g == Gesture::Point) {
        if (unit.isEmpty())
            return;
        void* note = am->addAnnot(page, ANNOT_NOTEBOX, QRectF(unit.first(), kNoteIcon));
        updateView(page);
        if (note)
            openTextEditor(page, QRectF(unit.first(), kNoteIcon), note, QString(), true);
        else
            emit annotFinished();
        return;
    }
    const int needed = g == Gesture::Vertices && type != ANNOT_POLYLINE ? 3 : 2;
    if (unit.size() < needed)
        return; // a click is no stroke; the tool stays armed
    am->addAnnot(page, type, QRectF(), unit);
    updateView(page);
    // The pen goes on drawing; the other tools are done with one shape.
    if (g != Gesture::Freehand)
        emit annotFinished();
}

void FVDocViewScene::paintDrawing(QPainter& p) const
{
    if (m_stroke.isEmpty() || !m_doc)
        return;
    const stAnnotation* arg = m_doc->getAnnotManager() ? m_doc->getAnnotManager()->getAnnotationArg() : nullptr;
    const QColor colour = arg && arg->penColor.isValid() ? arg->penColor : QColor(Qt::red);
    const double width = qMax(1.0, (arg ? arg->lineWidth : 2) * double(viewScale()));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygon(m_stroke));
    if (drawingGesture() == Gesture::Vertices && m_stroke.size() > 2 && drawingType() != ANNOT_POLYLINE) {
        // The closing edge, as the double-click will draw it.
        p.setPen(QPen(colour, width, Qt::DashLine));
        p.drawLine(m_stroke.last(), m_stroke.first());
    }
    p.restore();
}

// ---- typing into text boxes and notes -------------------------------------------------

bool FVDocViewScene::openAnnotAt(int page, const QPointF& unit)
{
    FVDocAnnotManager* am = m_doc ? m_doc->getAnnotManager() : nullptr;
    FVDocActionManager::ActionInfo link;
    if (am && am->linkActionAt(unit, page, &link)) {
        doAction(link);
        return true;
    }
    stAnnotMark mark;
    if (!am || !am->getAnnotAtPos(unit, page, &mark) || !mark.handle) {
        if (m_selectedAnnot)
            unSelectedAnnot();
        return false;
    }
    // A click selects what it falls on, so that Delete can remove it; the view stays put.
    m_selectedAnnot = mark.handle;
    viewport()->update();
    if (mark.type != ANNOT_NOTEBOX)
        return false;
    const QRectF icon = am->getAnnotProperty(mark.handle, ANNOT_PROP_RECT).toRectF();
    openTextEditor(page, icon, mark.handle, am->getAnnotProperty(mark.handle, ANNOT_PROP_NOTE).toString(), false);
    return true;
}

void FVDocViewScene::openTextEditor(int page, const QRectF& unitRect, void* handle, const QString& text,
                                    bool emitFinished)
{
    commitTextEditor();
    QRect at = QRectF(physicalPagePosToclientViewPos(page, unitRect.topLeft()),
                      physicalPagePosToclientViewPos(page, unitRect.bottomRight()))
                   .normalized()
                   .toRect();
    if (handle) // a note's text opens beside its icon
        at = QRect(at.topRight() + QPoint(4, 0), QSize(220, 120));
    auto* editor = new QPlainTextEdit(viewport());
    editor->setObjectName(QStringLiteral("annotTextEditor"));
    // The text shows at the size it will be drawn in.
    const stAnnotation* pen =
        m_doc && m_doc->getAnnotManager() ? m_doc->getAnnotManager()->getAnnotationArg() : nullptr;
    QFont font = editor->font();
    font.setPixelSize(qMax(6, qRound((pen && pen->fontSize > 0 ? pen->fontSize : 10) * 96.0 / 72.0 * viewScale())));
    editor->setFont(font);
    editor->setPlainText(text);
    editor->setGeometry(at.united(QRect(at.topLeft(), QSize(80, 28))));
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;border:1px solid #568FFF;}")
                              .arg(handle ? QStringLiteral("#FFF7C6") : QStringLiteral("white")));
    editor->installEventFilter(this);
    m_text.editor = editor;
    m_text.page = page;
    m_text.unitRect = unitRect;
    m_text.handle = handle;
    m_text.before = text;
    m_text.emitFinished = emitFinished;
    editor->show();
    editor->setFocus();
}

void FVDocViewScene::commitTextEditor() { closeTextEditor(true); }

void FVDocViewScene::closeTextEditor(bool keep)
{
    if (!m_text.editor)
        return;
    QPlainTextEdit* editor = m_text.editor;
    const TextEdit t = m_text;
    m_text = TextEdit();
    editor->removeEventFilter(this);
    const QString text = editor->toPlainText();
    editor->hide();
    editor->deleteLater();
    FVDocAnnotManager* am = m_doc ? m_doc->getAnnotManager() : nullptr;
    if (keep && am) {
        if (t.handle && text != t.before)
            am->setAnnotProperty(t.handle, ANNOT_PROP_NOTE, text);
        else if (!t.handle && !text.trimmed().isEmpty())
            am->addAnnot(t.page, ANNOT_FREETEXT, t.unitRect, {}, text);
        updateView(t.page);
    }
    setFocus();
    if (t.emitFinished)
        emit annotFinished();
}

bool FVDocViewScene::eventFilter(QObject* watched, QEvent* e)
{
    // Seen before the window paints for its exposure.
    if (watched == m_exposeWatch && e->type() == QEvent::Expose && m_exposeWatch->isExposed()) {
        m_exposeWatch->removeEventFilter(this);
        m_exposeWatch = nullptr;
        FVUtil_launchMark("view exposed");
        if (m_doc && isVisible())
            requestTiles();
    }
    if (watched == m_text.editor) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape) {
                // Escape drops what was typed; a note keeps its icon.
                closeTextEditor(false);
                return true;
            }
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & Qt::ControlModifier)) {
                commitTextEditor();
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            auto* f = static_cast<QFocusEvent*>(e);
            // A menu or another window taking the focus for a moment does not end the typing.
            if (f->reason() != Qt::PopupFocusReason && f->reason() != Qt::ActiveWindowFocusReason)
                commitTextEditor();
        }
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}
