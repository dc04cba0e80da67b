#pragma once
#include <QGraphicsRectItem>
#include <QPointF>
#include <QVector2D>

class FVFixedDocEditScenePrivate;

// The frame of one object group in the editing overlay: handles to move, resize, rotate and
// clip it; a release writes the change into the document and rebuilds every frame.
// Coordinates are overlay pixels.
class GraphicsEditRectItem : public QGraphicsRectItem
{
public:
    // Handle codes of m_hitHandle.
    enum Handle {
        TopRight = 0, BottomRight = 1, BottomLeft = 2, TopLeft = 3, LeftMiddle = 4, RightMiddle = 5,
        RotateHandle = 6, BottomMiddle = 7, Inside = 8, Rotating = 9, None = 10
    };

    // `group` is the object manager's index of the group on `page`.
    GraphicsEditRectItem(int page, int groupType, FVFixedDocEditScenePrivate* scenePrivate,
                         QGraphicsItem* parent = nullptr, int group = -1);
    ~GraphicsEditRectItem() override;

    int page() const { return m_page; }
    int group() const { return m_group; }
    int groupType() const { return m_groupType; }
    int hitHandle() const { return m_hitHandle; }
    bool isClip() const { return m_clipMode; }
    // Clip mode: the next drag draws the clip rectangle; nothing is repainted now.
    void setClip(bool on);
    // Direction of v in degrees, 0 up to below 360, clockwise on screen.
    static double getDegreeAngle(const QVector2D& v);

    // The frame with room for its handles, which lie half outside it.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;

protected:
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* e) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* e) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;

private:
    // Sets m_hovered from the pointer `p` (frame coordinates) and returns it.
    bool hoverTest(const QPointF& p);
    // One page unit in overlay pixels on each axis.
    QSizeF minimumSize() const;
    // `r` moved so that at least s5 pixels stay over the page on each axis.
    QRectF pageClamped(QRectF r) const;
    // The rectangle after dragging handle `code` of `r` by `delta` pixels.
    QRectF resized(int code, const QRectF& r, const QPointF& delta) const;
    // Turns the frame about its centre to follow `p` and shows the angle.
    void rotateStep(const QPointF& p);

    FVFixedDocEditScenePrivate* m_scenePrivate;
    int m_page;
    int m_groupType;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_rotating = false;
    bool m_clipMode = false;
    int m_hitHandle = None;
    QPointF m_pressPos;
    QPointF m_lastPos;
    QRectF m_pressRect; // the frame when the drag began
    int m_group;
};
