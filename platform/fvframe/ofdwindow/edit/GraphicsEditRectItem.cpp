/*
 * Shows the handles of one group's frame, finds the handle under the pointer and turns left-button
 * drags into document edits. Hovering picks m_hitHandle, and a press relies on that result and
 * freezes it together with the start point and start rectangle. Moves then change only the frame
 * on screen, or the band in clip mode. The release converts the outcome to page coordinates and
 * hands it to the object manager. A completed edit ends in loadGroup(), which deletes the frame,
 * so no member may be touched after it.
 */
#include "GraphicsEditRectItem.h"
#include "FVDocObjectManager_Ofd.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFixedDocEditScene.h"
#include "FVFixedDocEditScene_p.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QToolTip>
#include <cmath>

namespace {

int s(int n) { return FVUtil_scalePixel(n); }

// Gives a null pixmap when there is no theme manager or no theme; rotateCursor() then falls back
// to a cross.
QPixmap rotateImage()
{
    FVTheme* theme = FVThemeManager::instance() ? FVThemeManager::instance()->theme() : nullptr;
    return theme ? QPixmap(theme->resource(QStringLiteral("rotate.png"))) : QPixmap();
}

QCursor rotateCursor()
{
    const QPixmap pm = rotateImage();
    if (pm.isNull())
        return QCursor(Qt::CrossCursor);
    // A hot spot of -1, -1 makes Qt use the centre of the pixmap.
    return QCursor(pm.scaled(s(15), s(15), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), -1, -1);
}

// Hit-test anchor of a handle in rectangle r (frame coordinates).
QPointF anchorOf(int code, const QRectF& r)
{
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Half extents are cut to whole pixels: a frame 101 wide and 51 high has RotateHandle 50 right
    // of its left edge and LeftMiddle 25 below its top. BottomMiddle has no case of its own and is
    // served by the default.
    switch (code) {
    case GraphicsEditRectItem::TopRight: return QPointF(x + w, y);
    case GraphicsEditRectItem::BottomRight: return QPointF(x + w, y + h);
    case GraphicsEditRectItem::BottomLeft: return QPointF(x, y + h);
    case GraphicsEditRectItem::TopLeft: return QPointF(x, y);
    case GraphicsEditRectItem::LeftMiddle: return QPointF(x, y + std::trunc(h / 2));
    case GraphicsEditRectItem::RightMiddle: return QPointF(x + std::trunc(w), y + std::trunc(h / 2));
    case GraphicsEditRectItem::RotateHandle: return QPointF(x + std::trunc(w / 2), y);
    default: return QPointF(x + std::trunc(w / 2), y + std::trunc(h));
    }
}

QCursor cursorOf(int code)
{
    switch (code) {
    case GraphicsEditRectItem::TopRight:
    case GraphicsEditRectItem::BottomLeft: return QCursor(Qt::SizeBDiagCursor);
    case GraphicsEditRectItem::BottomRight:
    case GraphicsEditRectItem::TopLeft: return QCursor(Qt::SizeFDiagCursor);
    case GraphicsEditRectItem::LeftMiddle:
    case GraphicsEditRectItem::RightMiddle: return QCursor(Qt::SizeHorCursor);
    case GraphicsEditRectItem::RotateHandle: return rotateCursor();
    default: return QCursor(Qt::SizeVerCursor);
    }
}

// The box begins s(4) before the anchor on both axes, so part of each handle lies outside the
// frame. shape(), hoverTest() and boundingRect() have to grow the frame by at least that much.
QRectF square(const QPointF& a) { return QRectF(a.x() - s(4), a.y() - s(4), s(8), s(8)); }

// The frame rectangle cut to whole pixels, each field rounded on its own.
QRect roundedRect(const QRectF& r) { return QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height())); }

} // namespace

GraphicsEditRectItem::GraphicsEditRectItem(int page, int groupType, FVFixedDocEditScenePrivate* scenePrivate,
                                           QGraphicsItem* parent, int group)
    : QGraphicsRectItem(parent), m_scenePrivate(scenePrivate), m_page(page), m_groupType(groupType), m_group(group)
{
    // Hover events are off by default in Qt. Without them m_hitHandle would stay None and no press
    // could start a move, resize or rotation.
    setAcceptHoverEvents(true);
}

GraphicsEditRectItem::~GraphicsEditRectItem() = default;

QRectF GraphicsEditRectItem::boundingRect() const
{
    // The rotation hit box reaches 3 * s(4) above the top edge, further than the handle squares.
    // With s(4) = 4 the margin is 13 pixels.
    const double m = 3 * s(4) + 1;
    const QRectF own = QGraphicsRectItem::boundingRect().adjusted(-m, -m, m, m);
    // While cropping, the whole overlay is this frame's: a band begun beside the picture, over
    // a caption, cuts the picture and moves nothing else.
    return m_clipMode && scene() ? own.united(scene()->sceneRect()) : own;
}

QPainterPath GraphicsEditRectItem::shape() const
{
    if (m_clipMode) {
        QPainterPath all;
        all.addRect(boundingRect());
        return all;
    }
    // The handle squares reach s4 beyond the frame; the rotation handle's hit box three times as far.
    QPainterPath p;
    p.addRect(rect().adjusted(-s(4), -s(4), s(4), s(4)));
    // Type 0 gets no rotation area, in step with hoverMoveEvent(), which looks for handles on the
    // other types only. With s(4) = 4 the area is a 24 pixel square around the middle of the top
    // edge.
    if (m_groupType != 0) {
        const QRectF r = rect();
        QPainterPath rotate;
        rotate.addRect(QRectF(r.x() + std::trunc(r.width() / 2) - 3 * s(4), r.y() - 3 * s(4), 6 * s(4), 6 * s(4)));
        p = p.united(rotate);
    }
    return p;
}

void GraphicsEditRectItem::setClip(bool on)
{
    // Must come before m_clipMode changes: boundingRect() depends on the flag, and the scene still
    // knows the item by its old extent.
    prepareGeometryChange();
    m_clipMode = on;
    // The band may start over a frame drawn above this one (a caption on the picture): while
    // cropping, this frame takes the presses.
    setZValue(on ? 1 : 0);
    update();
}

double GraphicsEditRectItem::getDegreeAngle(const QVector2D& v)
{
    // atan2 gives -180 to 180; adding 360 and taking the remainder makes that non-negative.
    // Straight up on screen, (0, -1), gives -90 + 360 = 270, since y grows downwards.
    return std::fmod(std::atan2(v.y(), v.x()) * 180 / 3.141592653 + 360, 360);
}

void GraphicsEditRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QGraphicsRectItem::paint(painter, option, widget);
    const QRect fr = roundedRect(rect());
    if (m_clipMode) {
        // The band appears once the pointer has left the press point and is cut to the frame for
        // drawing; the release works with the uncut points.
        if (std::abs(m_pressPos.x() - m_lastPos.x()) > 1e-12 || std::abs(m_pressPos.y() - m_lastPos.y()) > 1e-12) {
            painter->setPen(QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRect(m_pressPos.toPoint(), m_lastPos.toPoint()).normalized() & fr);
        }
        return;
    }
    if (!m_hovered)
        return;
    const int L = fr.left(), T = fr.top(), W = fr.width(), H = fr.height();
    // The last pixel row and column belong to the rectangle: with L = 10 and W = 100 the right
    // handles sit at 109 and the middle ones at 60.
    const int R = L + W - 1, B = T + H - 1;
    const int M = L + int(W * 0.5), V = T + int(H * 0.5);
    const QColor hit(250, 50, 250), normal(150, 101, 6);
    auto handle = [&](int code, int ax, int ay) {
        painter->fillRect(square(QPointF(ax, ay)), m_hitHandle == code ? hit : normal);
    };
    handle(TopLeft, L, T);
    handle(BottomLeft, L, B);
    handle(TopRight, R, T);
    handle(BottomRight, R, B);
    handle(LeftMiddle, L, V);
    handle(RightMiddle, R, V);
    // Type 0 shows a plain square at the top middle. For other types the empty source rectangle
    // tells Qt to scale the whole rotation image into 12 by 12 pixels.
    if (m_groupType == 0)
        handle(RotateHandle, M, T);
    else
        painter->drawPixmap(QRectF(M - 6, T - 6, 12, 12), rotateImage(), QRectF());
    handle(BottomMiddle, M, B + 1);
    if (m_groupType != 0) {
        painter->fillRect(QRectF(M - 2, V - 2, 4, 4), normal);
        QPen dots;
        dots.setStyle(Qt::DotLine);
        painter->setPen(dots);
        painter->drawLine(QPointF(M, V), QPointF(M, T));
    }
}

bool GraphicsEditRectItem::hoverTest(const QPointF& p)
{
    // The margin keeps the frame hovered while the pointer is on the outer half of a handle
    // square; paint() would otherwise hide the handles there.
    m_hovered = rect().adjusted(-s(4), -s(4), s(4), s(4)).contains(p);
    return m_hovered;
}

void GraphicsEditRectItem::hoverMoveEvent(QGraphicsSceneHoverEvent* e)
{
    hoverTest(e->pos());
    update();
    if (m_clipMode) {
        setCursor(Qt::CrossCursor);
        return;
    }
    // The handle chosen at the press must stay for the whole drag, or crossing another handle
    // would switch the operation midway.
    if (m_pressed) {
        QGraphicsRectItem::hoverMoveEvent(e);
        return;
    }
    if (m_groupType != 0) {
        const QRectF r = rect();
        // The first match wins. Where boxes overlap on a small frame, corners go before the left
        // and right sides, then comes the rotation area, then the bottom.
        for (int code : {TopLeft, BottomLeft, TopRight, BottomRight, LeftMiddle, RightMiddle, RotateHandle,
                         BottomMiddle}) {
            QRectF hitBox = square(anchorOf(code, r));
            if (code == RotateHandle)
                hitBox = QRectF(r.x() + std::trunc(r.width() / 2) - 3 * s(4), r.y() - 3 * s(4), qRound(3.0 * s(8)),
                                qRound(3.0 * s(8)));
            if (hitBox.contains(e->pos())) {
                m_hitHandle = code;
                setCursor(cursorOf(code));
                return;
            }
        }
    }
    m_hitHandle = None;
    if (m_hovered) {
        setCursor(Qt::ArrowCursor);
        m_hitHandle = Inside;
        e->accept();
    }
    QGraphicsRectItem::hoverMoveEvent(e);
}

void GraphicsEditRectItem::hoverEnterEvent(QGraphicsSceneHoverEvent* e)
{
    // The pointer may enter right over a handle: the same as a move there.
    hoverMoveEvent(e);
}

void GraphicsEditRectItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* e)
{
    m_hovered = false;
    update();
    QGraphicsRectItem::hoverLeaveEvent(e);
}

void GraphicsEditRectItem::mousePressEvent(QGraphicsSceneMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore(); // no drag; the overlay's own press handling decides
        return;
    }
    // The bound is a little wider than the handle squares, s(5) against s(4), so a press on a
    // square's rim still counts. Clip mode skips the test because a band may begin beside the
    // frame.
    if (!m_clipMode && !rect().adjusted(-s(5), -s(5), s(5), s(5)).contains(e->pos())) {
        QGraphicsRectItem::mousePressEvent(e);
        return;
    }
    m_pressed = true;
    m_pressPos = m_lastPos = e->pos();
    m_pressRect = rect();
    // Changing RotateHandle to Rotating keeps rotation out of the resize range tested at the
    // release and makes resized() return the rectangle unchanged, while rotateStep() does the
    // work.
    if (m_hitHandle == RotateHandle) {
        m_hitHandle = Rotating;
        m_rotating = true;
    } else if (m_hitHandle == None && !m_clipMode) {
        // In clip mode the press starts the clip band wherever it lands on the frame.
        setCursor(Qt::ArrowCursor);
        QGraphicsRectItem::mousePressEvent(e);
    }
}

QSizeF GraphicsEditRectItem::minimumSize() const
{
    // One page unit in overlay pixels: no boundary or clip below it reaches the document.
    FVDocViewScene* v = m_scenePrivate ? m_scenePrivate->view() : nullptr;
    if (!v)
        return QSizeF(1, 1);
    // Two page points one unit apart are mapped to the view, so the zoom is included: at 2 pixels
    // per unit the result is 2 by 2. The absolute value covers axes that run backwards, and the
    // floor keeps the limit above zero.
    const QPointF a = v->physicalPagePosToclientViewPos(m_page, QPointF(0, 0));
    const QPointF b = v->physicalPagePosToclientViewPos(m_page, QPointF(1, 1));
    return QSizeF(qMax(1e-3, std::abs(b.x() - a.x())), qMax(1e-3, std::abs(b.y() - a.y())));
}

QRectF GraphicsEditRectItem::pageClamped(QRectF r) const
{
    FVDocViewScene* v = m_scenePrivate ? m_scenePrivate->view() : nullptr;
    if (!v)
        return r;
    const QRect area = v->getPageArea(m_page).translated(-v->horizontalScrollBar()->value(),
                                                          -v->verticalScrollBar()->value());
    const double left = area.left(), top = area.top();
    const double right = area.left() + area.width() - 1, bottom = area.top() + area.height() - 1;
    double x = r.x(), y = r.y();
    const double w = r.width(), h = r.height();
    // Each limit leaves a strip of s(5) on the page. With s(5) = 5, a page from 0 to 599 and a
    // frame 100 wide, x stays between -95 and 594.
    if (x < left - w + s(5))
        x = left - w + s(5);
    if (y < top - h + s(5))
        y = top - h + s(5);
    if (x > right - s(5))
        x = right - s(5);
    if (y > bottom - s(5))
        y = bottom - s(5);
    r.moveTo(x, y);
    return r;
}

QRectF GraphicsEditRectItem::resized(int code, const QRectF& r, const QPointF& delta) const
{
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const double dx = delta.x(), dy = delta.y();
    // Corner drags keep the aspect ratio: the axis with the larger movement leads, the other
    // follows through a, and the opposite corner stays put. Dragging BottomRight of a 200 by 100
    // frame by (10, 4) gives a = 2, so the width grows by 10 and the height by 5. The side handles
    // change one axis by whole pixels and let the ratio go.
    const float a = float(w / h);
    const bool xDrives = std::abs(dy) < std::abs(dx);
    switch (code) {
    case TopLeft:
        if (xDrives) { x += dx; w -= dx; y += dx / a; h -= dx / a; }
        else { y += dy; h -= dy; x += dy * a; w -= dy * a; }
        break;
    case TopRight:
        if (xDrives) { w += dx; y -= dx / a; h += dx / a; }
        else { y += dy; h -= dy; w -= dy * a; }
        break;
    case BottomRight:
        if (xDrives) { w += dx; h += dx / a; }
        else { h += dy; w += dy * a; }
        break;
    case BottomLeft:
        if (xDrives) { x += dx; w -= dx; h -= dx / a; }
        else { h += dy; x -= dy * a; w += dy * a; }
        break;
    case LeftMiddle: x += std::trunc(dx); w -= std::trunc(dx); break;
    case RightMiddle: w += std::trunc(dx); break;
    case BottomMiddle: h += std::trunc(dy); break;
    case Inside: return pageClamped(QRectF(x + dx, y + dy, w, h));
    default: break;
    }
    return QRectF(x, y, w, h);
}

void GraphicsEditRectItem::mouseMoveEvent(QGraphicsSceneMouseEvent* e)
{
    const QPointF p = e->pos();
    hoverTest(p);
    if (m_clipMode) {
        m_lastPos = p;
        update();
        return;
    }
    if (m_pressed) {
        // A move starts only after 10 pixels on one axis, so a click does not shift the group.
        // m_lastPos waits at the press point: pressed at x = 100, the pointer at 106 does nothing,
        // and at 112 the frame moves by the full 12.
        if (m_hitHandle == Inside && std::abs(p.x() - m_pressPos.x()) < 10.0 && std::abs(p.y() - m_pressPos.y()) < 10.0)
            return;
        const QPointF delta = p - m_lastPos;
        m_lastPos = p;
        const QRectF next = resized(m_hitHandle, rect(), delta);
        // A step that would take a side below one page unit (or make it non-finite) is not taken.
        const QSizeF least = minimumSize();
        if (std::isfinite(next.width()) && std::isfinite(next.height()) && std::isfinite(next.x())
            && std::isfinite(next.y()) && next.width() >= least.width() && next.height() >= least.height())
            setRect(next);
        e->accept();
    }
    if (m_rotating)
        rotateStep(p);
    QGraphicsRectItem::mouseMoveEvent(e);
}

void GraphicsEditRectItem::rotateStep(const QPointF& p)
{
    const QRectF r = rect();
    const QPointF c(r.x() + r.width() * 0.5, r.y() + r.height() * 0.5);
    // The origin has to be the centre before setRotation(), or the frame would swing about another
    // point.
    setTransformOriginPoint(c);
    // Both directions are in the item's own coordinates, which turn with it, so their difference
    // is the turn still needed to bring the pressed point under the pointer. At 30 degrees, a
    // press direction of 270 and a pointer direction of 280 give 40.
    double angle = getDegreeAngle(QVector2D(p - c)) - getDegreeAngle(QVector2D(m_pressPos - c)) + rotation();
    // Brings the sum back into one turn: 370 becomes 10, and -20 becomes 340.
    if (angle > 360)
        while (angle >= 360)
            angle -= 360;
    if (angle < 0)
        while (angle <= 0)
            angle += 360;
    const int degrees = int(std::trunc(angle));
    setRotation(degrees);
    FVDocViewScene* v = m_scenePrivate ? m_scenePrivate->view() : nullptr;
    if (v)
        QToolTip::showText(v->mapToGlobal(QPoint(qRound(m_pressPos.x()), qRound(m_pressPos.y()))),
                           QString::number(degrees) + QStringLiteral("°"));
}

void GraphicsEditRectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* e)
{
    if (!m_pressed || !m_scenePrivate)
        return;
    // The press went to the base class in this case, so the release follows it and nothing is
    // written.
    if (m_hitHandle == None && !m_clipMode) {
        m_pressed = false;
        m_lastPos = e->pos();
        m_rotating = false;
        setCursor(Qt::ArrowCursor);
        QGraphicsRectItem::mouseReleaseEvent(e);
        return;
    }
    FVFixedDocEditScenePrivate* sp = m_scenePrivate;
    FVDocObjectManager_Ofd* om = sp->manager();
    FVDocViewScene* v = sp->view();
    FVDocument* doc = sp->doc();
    const int page = m_page, index = m_group;
    // Only a frame still listed for its page may write, since m_group is a mere index and could by
    // then name another group.
    if (!om || !v || !doc || !sp->m_groupRects.value(page).contains(this))
        return;
    const QRectF r = rect();
    auto toPage = [&](const QPointF& q) { return v->clientViewPosTophysicalPagePos(page, q); };
    auto finish = [&] {
        doc->changeDocStatus(true);
        v->updateView(page);
        sp->q->loadGroup(); // deletes this frame: nothing of it may be used afterwards
    };
    // Text groups and the like only move; the other drags just repaint.
    auto textOnly = [&] {
        m_pressed = false;
        m_rotating = false;
        v->updateView(page);
    };
    if (m_clipMode) {
        const int type = om->getGroupType(page, index);
        if (type == 0)
            return textOnly();
        void* object = om->getObject(page, index);
        if (!object)
            return;
        const bool band = std::abs(m_pressPos.x() - m_lastPos.x()) > 1e-12 || std::abs(m_pressPos.y() - m_lastPos.y()) > 1e-12;
        // A click without a band clips nothing: the picture is not cut down to a single unit.
        if (type == 1 && band) {
            // toPoint() rounds to whole page units, so a short drag can collapse: 50.2 and 50.4
            // both become 50, and a drag to the right then ends at 51.
            QPoint a = toPage(m_pressPos).toPoint(), b = toPage(m_lastPos).toPoint();
            // No clip under one page unit a side: the far corner steps away in the drag's direction.
            if (a.x() == b.x())
                b.rx() += m_lastPos.x() >= m_pressPos.x() ? 1 : -1;
            if (a.y() == b.y())
                b.ry() += m_lastPos.y() >= m_pressPos.y() ? 1 : -1;
            om->setObjectRectClip(object, a, b);
        }
        doc->changeDocStatus(true);
        v->updateView(page);
        // Clip mode lasts for one drag. The flag and the ribbon button are reset before
        // loadGroup() deletes the frame.
        setClip(false);
        if (sp->m_frame)
            sp->m_frame->dynamicCall(QStringLiteral("updateControlProp"),
                                     {QStringLiteral("ribbon_imageedit_clip"), QStringLiteral("checked"), false,
                                      QString()});
        sp->q->loadGroup();
        return;
    }
    if (m_hitHandle == Inside) {
        // The displacement is the frame's own movement in page units, so a turned view moves the
        // group the way the pointer went; the group keeps its size.
        const QPointF d = toPage(r.topLeft()) - toPage(m_pressRect.topLeft());
        // A press without a real move leaves the document unmarked and the frames as they are.
        if (r == m_pressRect || (std::abs(d.x()) <= 1e-12 && std::abs(d.y()) <= 1e-12)) {
            m_pressed = false;
            return;
        }
        // The position of this rectangle is the displacement, not the new corner. The size is read
        // back from the document, so no pixel conversion can alter it.
        om->setGroupRect(page, index, QRectF(d, om->getGroupRect(page, index).size()));
        return finish();
    }
    // Relies on the order of the Handle values: 0 to 7 also include RotateHandle, but the press
    // has already turned that into Rotating.
    if (m_hitHandle >= TopRight && m_hitHandle <= BottomMiddle) {
        const int type = om->getGroupType(page, index);
        if (type == 0)
            return textOnly();
        if (type == 1)
            if (void* object = om->getObject(page, index)) {
                // The frame's corners in page units (right on a turned view too), no side under one unit.
                QRectF b = QRectF(toPage(r.topLeft()), toPage(r.bottomRight())).normalized();
                // normalized() has to come first, as corners mapped from a turned view can swap
                // and give negative sides. A boundary of 0.4 by 20 becomes 1 by 20 with its
                // top-left kept.
                b.setSize(QSizeF(qMax(1.0, b.width()), qMax(1.0, b.height())));
                om->setObjectProperty(object, FVDocObjectManager_Ofd::Boundary, QVariant(b));
            }
        return finish();
    }
    if (m_hitHandle == Rotating) {
        const int type = om->getGroupType(page, index);
        if (type == 0)
            return textOnly();
        void* object = om->getObject(page, index);
        if (!object)
            return;
        // rotateStep() has left whole degrees in the item; they are stored for type 1 only.
        if (type == 1)
            om->setObjectProperty(object, FVDocObjectManager_Ofd::Rotation, QVariant(double(rotation())));
        return finish();
    }
}
