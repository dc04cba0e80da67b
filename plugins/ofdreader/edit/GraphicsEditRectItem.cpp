/*
 * A rectangle that stands for one object group on the editing overlay and carries the group's
 * page, type and number. Painting and mouse handling go to QGraphicsRectItem.
 */
#include "GraphicsEditRectItem.h"
#include "FVFixedDocEditScene_p.h"

#include <QPainter>
#include <cmath>

GraphicsEditRectItem::GraphicsEditRectItem(int page, int groupType, FVFixedDocEditScenePrivate* scenePrivate,
                                           QGraphicsItem* parent, int group)
    : QGraphicsRectItem(parent), m_scenePrivate(scenePrivate), m_page(page), m_groupType(groupType), m_group(group)
{
    // Without this Qt delivers no hover events, and the two hover handlers would not run.
    setAcceptHoverEvents(true);
}

GraphicsEditRectItem::~GraphicsEditRectItem() = default;

void GraphicsEditRectItem::setClip(bool on) { m_clipMode = on; }

double GraphicsEditRectItem::getDegreeAngle(const QVector2D& v)
{
    // atan2 gives -180 to 180 degrees; adding 360 and taking the remainder moves that to 0 up to
    // 360. The vector (0, -1) gives -90 and so about 270, and a zero vector gives 0.
    return std::fmod(std::atan2(v.y(), v.x()) * 180 / 3.141592653 + 360, 360);
}

void GraphicsEditRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    QGraphicsRectItem::paint(painter, option, widget);
}

void GraphicsEditRectItem::hoverMoveEvent(QGraphicsSceneHoverEvent* e) { QGraphicsRectItem::hoverMoveEvent(e); }

void GraphicsEditRectItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* e)
{
    m_hovered = false;
    QGraphicsRectItem::hoverLeaveEvent(e);
}

void GraphicsEditRectItem::mousePressEvent(QGraphicsSceneMouseEvent* e) { QGraphicsRectItem::mousePressEvent(e); }

void GraphicsEditRectItem::mouseMoveEvent(QGraphicsSceneMouseEvent* e) { QGraphicsRectItem::mouseMoveEvent(e); }

void GraphicsEditRectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* e)
{
    QGraphicsRectItem::mouseReleaseEvent(e);
}
