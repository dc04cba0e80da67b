/*
 * Lets the user draw freehand strokes with the left button and hands them out as a pixmap. The
 * mouse handlers feed points to strokeTo, which draws a segment from the last point onto a
 * transparent canvas, extends m_bounds and requests a repaint of that area. Painting lays the
 * canvas over the label's own content and the display picture on top. The canvas is made at the
 * first stroke and never shrinks until clear() drops it.
 */
#include "FVDrawPicCtrl.h"

#include "FVUtil.h"

#include <QMouseEvent>
#include <QPainter>

FVDrawPicCtrl::FVDrawPicCtrl(QWidget* parent)
    : QLabel(parent)
{
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_StaticContents);
}

void FVDrawPicCtrl::clear()
{
    m_canvas = QImage();
    m_bounds = QRect();
    m_display = QPixmap();
    QLabel::clear();
    update();
}

void FVDrawPicCtrl::setColor(const QColor& color)
{
    m_color = color;
}

QPixmap FVDrawPicCtrl::getHWComPixmap() const
{
    if (m_canvas.isNull()) {
        QPixmap empty(size());
        empty.fill(Qt::transparent);
        return empty;
    }
    // Cropped to the present widget size, as the canvas may be larger after the widget shrank. The
    // display picture is not included.
    return QPixmap::fromImage(m_canvas.copy(rect()));
}

void FVDrawPicCtrl::setDisplayPixmap(const QPixmap& pixmap)
{
    m_display = pixmap;
    update();
}

void FVDrawPicCtrl::ensureCanvas()
{
    // At least 1x1, because an image of zero size is null and cannot be painted on. Each dimension
    // keeps its larger value: a 200x100 canvas in a 150x120 widget grows to 200x120.
    const QSize need = size().expandedTo(QSize(1, 1));
    if (!m_canvas.isNull() && m_canvas.width() >= need.width() && m_canvas.height() >= need.height())
        return;
    // Grow without losing strokes already drawn.
    QImage grown(need.expandedTo(m_canvas.size()), QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::transparent);
    if (!m_canvas.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, m_canvas);
    }
    m_canvas = grown;
}

void FVDrawPicCtrl::strokeTo(const QPoint& pos)
{
    ensureCanvas();
    const int width = FVUtil_scalePixel(3);
    QPainter p(&m_canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A press sets m_last to its own position first, so a plain click arrives here and leaves a
    // dot.
    if (pos == m_last)
        p.drawPoint(pos);
    else
        p.drawLine(m_last, pos);
    // Half the pen, rounded up, plus a pixel to the right and below, so the repaint covers the
    // round caps. A pen of 3 gives 2: a dot at (10,10) updates columns 8 to 13.
    const int half = (width + 1) / 2;
    const QRect seg = QRect(m_last, pos).normalized().adjusted(-half, -half, half + 1, half + 1);
    // Clipped to the canvas, since a drag may run outside the widget.
    m_bounds = (m_bounds.isNull() ? seg : m_bounds.united(seg)).intersected(m_canvas.rect());
    m_last = pos;
    update(seg);
}

void FVDrawPicCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    m_drawing = true;
    m_last = event->pos();
    strokeTo(event->pos());
}

void FVDrawPicCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drawing && (event->buttons() & Qt::LeftButton))
        strokeTo(event->pos());
    else
        QLabel::mouseMoveEvent(event);
}

void FVDrawPicCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drawing && event->button() == Qt::LeftButton) {
        strokeTo(event->pos());
        m_drawing = false;
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void FVDrawPicCtrl::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Only an existing canvas is enlarged; a control nobody has drawn on allocates nothing.
    if (!m_canvas.isNull())
        ensureCanvas();
}

void FVDrawPicCtrl::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    QPainter p(this);
    if (!m_canvas.isNull())
        p.drawImage(0, 0, m_canvas);
    if (!m_display.isNull()) {
        // The largest size that fits with its proportions kept, then centred: a 100x50 picture in
        // a 200x200 control becomes 200x100 at (0,50).
        const QSize s = m_display.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
        p.drawPixmap(target, m_display);
    }
}
