/*
 * Turns size, colour, padding, border and rounding settings into a style sheet for a push button.
 * Each setter stores its value and calls updateSkin(), which writes the whole sheet anew from the
 * stored fields, so the setters can be called in any order. A negative number or an invalid colour
 * or size leaves its rule out, and the surrounding style then decides.
 */
#include "FVPushButton.h"

#include "FVUtil.h"

namespace {
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
} // namespace

FVPushButton::FVPushButton(QWidget* parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void FVPushButton::setSize(int w, int h)
{
    // The content box, as in a style sheet: padding and border come around it, and the dialog
    // style's general button sizes do not stretch it.
    m_size = QSize(FVUtil_scalePixel(w), FVUtil_scalePixel(h));
    // m_size is already scaled here, unlike padding, border and rounding, which updateSkin()
    // scales as it writes them.
    setIconSize(m_size);
    updateSkin();
}

void FVPushButton::setColor(const QColor& color)
{
    m_color = color;
    updateSkin();
}

void FVPushButton::setHoverColor(const QColor& color)
{
    m_hover = color;
    updateSkin();
}

void FVPushButton::setPadding(int l, int t, int r, int b)
{
    m_padding[0] = l;
    m_padding[1] = t;
    m_padding[2] = r;
    m_padding[3] = b;
    updateSkin();
}

void FVPushButton::setBorder(int px)
{
    m_border = px;
    updateSkin();
}

void FVPushButton::setRound(int px)
{
    m_round = px;
    updateSkin();
}

void FVPushButton::setDisabledColor(const QColor& color)
{
    m_disabled = color;
    updateSkin();
}

// setStyleSheet() replaces the previous sheet, so each call has to write all rules, not just the
// changed one.
void FVPushButton::updateSkin()
{
    QString base;
    if (m_color.isValid())
        base += QStringLiteral("background-color: %1;").arg(rgba(m_color));
    if (m_padding[0] >= 0) {
        // Style sheets list padding as top, right, bottom, left, while the array holds left, top,
        // right, bottom; the numbered placeholders reorder it. Unscaled, setPadding(1, 2, 3, 4)
        // gives 2px 3px 4px 1px. The left value alone decides whether the rule is written.
        base += QStringLiteral("padding: %2px %3px %4px %1px;")
                    .arg(FVUtil_scalePixel(m_padding[0]))
                    .arg(FVUtil_scalePixel(m_padding[1]))
                    .arg(FVUtil_scalePixel(m_padding[2]))
                    .arg(FVUtil_scalePixel(m_padding[3]));
    }
    // Zero removes the border explicitly, while a negative value leaves it to the surrounding
    // style.
    if (m_border >= 0)
        base += m_border == 0 ? QStringLiteral("border: none;")
                              : QStringLiteral("border: %1px solid #c8c8c8;").arg(FVUtil_scalePixel(m_border));
    if (m_round >= 0)
        base += QStringLiteral("border-radius: %1px;").arg(FVUtil_scalePixel(m_round));
    if (m_size.isValid())
        base += QStringLiteral("min-width: %1px; max-width: %1px; min-height: %2px; max-height: %2px;")
                    .arg(m_size.width())
                    .arg(m_size.height());
    QString sheet = QStringLiteral("QPushButton { %1 }").arg(base);
    if (m_hover.isValid())
        sheet += QStringLiteral(" QPushButton:hover { background-color: %1; }").arg(rgba(m_hover));
    // Written after the hover rule, so it wins when a disabled button lies under the cursor.
    if (m_disabled.isValid())
        sheet += QStringLiteral(" QPushButton:disabled { background-color: %1; }").arg(rgba(m_disabled));
    setStyleSheet(sheet);
}
