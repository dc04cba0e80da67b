/*
 * Draws what lies over the page pixels: signature marks, footers and the preview of a seal about
 * to be placed. Marks are multiplied into the tile images through decorateBlock, footers are drawn
 * page by page, and the preview is painted last, straight onto the viewport. Mark positions are
 * stored in millimetres and pass through page units into view pixels relative to the page, the
 * same coordinates the tile rectangles use.
 */
#include "OPGScene.h"
#include "OPGScenePrivate.h"

#include "FVThemeManager.h"
#include "FVUtil.h"
#include "OPGDocument.h"
#include "OPGSignManager.h"

#include <QPainter>

namespace {

QString themeFont()
{
    const FVTheme* theme = FVThemeManager::instance()->theme();
    return theme ? theme->fontName() : QString();
}

// Millimetres to view pixels on `page`, through page units.
QPointF mmToView(const OPGScenePrivate& d, int page, float xMm, float yMm)
{
    return d.pageToView(page, QPointF(d.doc->mmConvertToPx(xMm), d.doc->mmConvertToPx(yMm)));
}

}

// One signature can have several boundaries, each on its own page; pages and clips are parallel
// lists read with the same index j. Each tile goes through all signatures and draws those that
// touch it.
void OPGScenePrivate::buildSignPixmap(QImage* tile, const QRectF& tileRect, int page)
{
    if (!tile || tile->isNull() || !doc)
        return;
    OPGSignManager* signs = doc->signManager();
    if (!signs || signs->signCount() <= 0)
        return;
    for (int i = 0; i < signs->signCount(); ++i) {
        const OPGCore::FVSignInfo* info = signs->getSignInfo(i);
        if (!info)
            continue;
        for (int j = 0; j < info->boundaries.size(); ++j) {
            bool ok = false;
            // A missing or non-numeric page entry leaves ok false, and that boundary is skipped.
            const int entryPage = j < info->pages.size() ? info->pages.at(j).toInt(&ok) : 0;
            if (!ok || entryPage != page)
                continue;
            const QRect& b = info->boundaries.at(j);
            QRectF mark(mmToView(*this, page, b.x(), b.y()), mmToView(*this, page, b.x() + b.width(), b.y() + b.height()));
            // Tested before the picture is decoded, so tiles without a mark cost little.
            if (!mark.intersects(tileRect))
                continue;
            QPixmap picture;
            if (!picture.loadFromData(signs->getSignPixmap(i)))
                continue;
            const QImage image = picture.scaled(int(mark.width()), int(mark.height()), Qt::IgnoreAspectRatio,
                                                Qt::FastTransformation)
                                     .toImage();
            if (j < info->clips.size()) {
                const QRect& c = info->clips.at(j);
                // An empty clip means no clipping: QRect's right is x + width - 1, so a width of 0
                // puts right below left and the mark keeps its full area.
                if (c.right() >= c.left() && c.bottom() >= c.top()) {
                    // The clip is given relative to the boundary's corner, hence the sums.
                    const QRectF clip(mmToView(*this, page, b.x() + c.x(), b.y() + c.y()),
                                      mmToView(*this, page, b.x() + c.x() + c.width(), b.y() + c.y() + c.height()));
                    mark = mark.intersected(clip);
                }
            }
            QPainter painter(tile);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Multiplying leaves the page unchanged under white parts of the picture, so text
            // beneath a seal stays readable.
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            // Turns page-relative positions into tile-relative ones. They may be negative: a mark
            // at 480 in a tile starting at 512 is drawn at -32, and the painter cuts off what the
            // neighbouring tile shows.
            const int x = int(mark.left() - tileRect.left());
            const int y = int(mark.top() - tileRect.top());
            if (signs->getSignValid(i)) {
                painter.drawImage(x, y, image);
            } else {
                // A signature that is not valid is drawn grey with two black bars across it. For a
                // height of 200 they are 20 high and start about 70 and 130 below the mark's top.
                painter.drawImage(x, y, toGray(image));
                const int h = image.height();
                const int barHeight = int(h * 0.1);
                painter.fillRect(x, int(h * 0.35 + mark.top() - tileRect.top()), image.width(), barHeight, Qt::black);
                painter.fillRect(x, int(h * 0.65 + mark.top() - tileRect.top()), image.width(), barHeight, Qt::black);
            }
        }
    }
}

QImage OPGScenePrivate::toGray(const QImage& image)
{
    // This format lets each scan line be read as QRgb values and keeps the alpha channel.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb p = line[x];
            // The weights add up to 32, so white stays 255 and no result can overflow; pure red
            // becomes 2805 / 32 = 87.
            const int g = (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32;
            line[x] = qRgba(g, g, g, qAlpha(p));
        }
    }
    return grey;
}

void OPGScenePrivate::decorateBlock(QImage* image, const QRect& block, int page)
{
    buildSignPixmap(image, QRectF(block), page);
}

void OPGScenePrivate::paintOverPage(QPainter& painter, int page, const QRect& R)
{
    const QString footer = doc->getPageFooter(page);
    if (footer.isEmpty())
        return;
    QFont font(themeFont());
    font.setPixelSize(FVUtil_scalePixel(12));
    painter.setFont(font);
    // The footer is centred in a strip of this height along the page's bottom edge.
    const int F = FVUtil_scalePixel(30);
    painter.drawText(QRect(R.left(), R.bottom() - F, R.width(), F), Qt::AlignCenter, footer);
}

void OPGScene::paintEvent(QPaintEvent* event)
{
    // The base paints the pages first; the preview has to come after them to lie on top.
    FVDocColumnView::paintEvent(event);
    if (!d || !d->doc || d->tool != ToolSealPlace || d->sealPixmap.isNull())
        return;
    QPainter painter(viewport());
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    // Centres the preview on the cursor, as placeSeal does with the real seal: a 120 by 80 picture
    // with the cursor at (300, 200) starts at (240, 160).
    const QPoint at(cursor.x() - qRound(d->sealPixmap.width() * 0.5), cursor.y() - qRound(d->sealPixmap.height() * 0.5));
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.drawPixmap(at, d->sealPixmap);
}
