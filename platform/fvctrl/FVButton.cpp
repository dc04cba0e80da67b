/*
 * A checkable picture button that keeps one pixmap per state number and repaints when a picture,
 * the background, the alignment or the hover flag changes. Painting fills the background if it is
 * not fully transparent, then asks pixmapForState for the picture and falls back to the button's
 * text when there is none. State 0 is the normal picture and also decides the size hint.
 */
#include "FVButton.h"
#include "FVCtrlLog.h"

#include "FVUtil.h"

#include <QPainter>
#include <QStyle>

FVButton::FVButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

void FVButton::setButtonSize(int w, int h)
{
    setFixedSize(FVUtil_scalePixel(w), FVUtil_scalePixel(h));
}

void FVButton::SetBkColor(const QColor& color)
{
    m_background = color;
    update();
}

void FVButton::setImage(const QString& path, int state)
{
    // Read by its own format: QPixmap's loader would load every image plug-in of Qt first.
    const QPixmap pm = QPixmap::fromImage(FVUtil_readImage(path));
    if (pm.isNull())
        qCWarning(lcFvctrl, "FVButton: cannot load image %s", qPrintable(path));
    // A failed load still stores its null pixmap, which replaces an earlier picture of that state;
    // pixmapForState then treats the state as missing.
    m_images.insert(state, pm);
    update();
}

void FVButton::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize FVButton::sizeHint() const
{
    const QPixmap pm = m_images.value(0);
    // Pixmap sizes count device pixels, so a 64x64 picture with ratio 2 asks for 32x32 in the
    // layout.
    return pm.isNull() ? QSize(FVUtil_scalePixel(32), FVUtil_scalePixel(32)) : pm.size() / pm.devicePixelRatio();
}

QPixmap FVButton::pixmapForState() const
{
    int state = 0;
    // The order sets the priority: disabled beats pressed or checked, which beats hover. A checked
    // button under the mouse gets picture 3, not 1.
    if (!isEnabled())
        state = 2;
    else if (isDown() || isChecked())
        state = 3;
    else if (m_hover)
        state = 1;
    // A missing state picture falls back to the normal one.
    QPixmap pm = m_images.value(state);
    return pm.isNull() ? m_images.value(0) : pm;
}

void FVButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_background.alpha() > 0)
        p.fillRect(rect(), m_background);
    const QPixmap pm = pixmapForState();
    if (!pm.isNull()) {
        const QSize size = pm.size() / pm.devicePixelRatio();
        // Width and height are limited separately, so a 40x20 picture in a 30x30 button is
        // squeezed to 30x20; a smaller one keeps its size and is only aligned.
        const QRect target = QStyle::alignedRect(layoutDirection(), m_alignment, size.boundedTo(this->size()), rect());
        p.drawPixmap(target, pm);
    } else if (!text().isEmpty()) {
        p.drawText(rect(), int(m_alignment), text());
    }
}

void FVButton::enterEvent(QEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FVButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}
