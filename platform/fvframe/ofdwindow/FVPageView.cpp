/*
 * Shows one page picture centred on a rounded grey panel. setSinglePixmap() fits the picture to
 * the current size and keeps only the scaled copy, which paintEvent() draws. A resize does not
 * refit that copy; pixResize() announces it, and a new fit takes another setSinglePixmap() call.
 */
#include "FVPageView.h"

#include "FVUtil.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

FVPageView::FVPageView(QWidget* parent) : QWidget(parent, Qt::WindowFlags())
{
    setAttribute(Qt::WA_StyledBackground);
    setContentsMargins(2, 2, 2, 2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    initCtrl();
}

void FVPageView::initCtrl()
{
    m_sizeHint = QSize(FVUtil_scalePixel(192), FVUtil_scalePixel(270));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QSize FVPageView::sizeHint() const
{
    return m_sizeHint;
}

void FVPageView::setSinglePixmap(QPixmap& page)
{
    const float availW = float(width() - FVUtil_scalePixel(16));
    const float availH = float(height() - FVUtil_scalePixel(16));
    QPixmap fitted;
    // A null page or a pane smaller than its margins gives nothing to show.
    if (!page.isNull() && availW > 0 && availH > 0) {
        const float sx = availW / float(page.width());
        const float sy = availH / float(page.height());
        // The smaller ratio keeps the whole page visible in proportion: 200 x 300 available for a
        // 400 x 500 page gives 0.5 and 0.6, so the result is 200 x 250.
        const float s = sx < sy ? sx : sy;
        const int w = int(float(page.width()) * s);
        const int h = int(float(page.height()) * s);
        if (w > 0 && h > 0)
            fitted = page.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // A null result is stored as well, so the previous page disappears instead of staying.
    m_page = fitted;
    update();
}

void FVPageView::paintEvent(QPaintEvent* e)
{
    const int w = width(), h = height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath panel;
    const qreal radius = FVUtil_scalePixel(10);
    panel.addRoundedRect(QRectF(0, 0, w, h), radius, radius, Qt::AbsoluteSize);
    p.fillPath(panel, QBrush(QColor(240, 240, 240, 255)));
    const int inset = FVUtil_scalePixel(6);
    // Inclusive edges: the right and bottom edges sit at w - 1 - inset and h - 1 - inset.
    p.fillRect(QRect(QPoint(inset, inset), QPoint(w - 1 - inset, h - 1 - inset)), QColor(217, 217, 217, 255));
    if (!m_page.isNull())
        p.drawPixmap((w - m_page.width()) / 2, (h - m_page.height()) / 2, m_page);
    p.end();
    QWidget::paintEvent(e);
}

void FVPageView::resizeEvent(QResizeEvent* e)
{
    // The widget already has its new size here, so a directly connected slot can fit the page at
    // once.
    emit pixResize();
    QWidget::resizeEvent(e);
}
