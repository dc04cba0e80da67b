#include "OPGScene.h"
#include "OPGScenePrivate.h"
#include "OPGViewLog.h"

#include "FVDocRenderBlocks.h"
#include "FVDocViewPageCached.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "OPGDocument.h"
#include "OPGSignManager.h"

#include <QPainter>
#include <QScrollBar>
#include <cstring>
#include <memory>

namespace {

int tileEdge()
{
    return FVUtil_scalePixel(1000);
}

QColor lineColor()
{
    return QColor(120, 120, 120, 255);
}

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

int OPGScenePrivate::getRenderBlockCount(const QSize& size)
{
    return FVDoc_renderBlockCount(size, tileEdge());
}

QRect OPGScenePrivate::getRenderBlockRect(const QSize& size, int index)
{
    return FVDoc_renderBlockRect(size, index, tileEdge());
}

QRect OPGScenePrivate::viewRect(int page) const
{
    const auto it = pageRects.constFind(page);
    if (it == pageRects.constEnd())
        return QRect();
    return it->translated(-q->horizontalScrollBar()->value(), -q->verticalScrollBar()->value());
}

void OPGScenePrivate::updateView(int from, int to)
{
    if (!doc || !pageCache)
        return;
    const int count = doc->pageCount();
    if (from < 1)
        from = 1;
    to = to == -1 ? count : qMax(to, 1);
    from = qMin(from, count);
    to = qMin(to, count);
    for (int page = from; page <= to; ++page)
        pageCache->removePagePixmap(page);
    postRenderTask(false);
}

void OPGScenePrivate::postRenderTask(bool clearAll)
{
    if (!pageCache)
        return;
    OPG_VIEW_DEBUG(10, QStringLiteral("OPGScenePrivate postRenderTask(%1)").arg(clearAll ? 1 : 0));
    if (clearAll)
        pageCache->clearAllPageBlockPixmap();
    const int count = doc ? doc->pageCount() : 0;
    const QRect view = q->viewport()->geometry();
    bool seen = false;
    for (int page = 1; page <= count; ++page) {
        const QRect rect = viewRect(page);
        if (rect.intersects(view)) {
            buildBlockPage(page, rect, view);
            seen = true;
        } else {
            pageCache->removePagePixmap(page);
            if (seen)
                break;
        }
    }
    q->viewport()->update();
}

void OPGScenePrivate::buildBlockPage(int page, const QRect& pageRect, const QRect& visible)
{
    const QSize size = pageRect.size();
    const int count = getRenderBlockCount(size);
    bool inserted = false;
    for (int i = 1; i <= count; ++i) {
        const QRect block = getRenderBlockRect(size, i);
        if (!block.isValid() || !block.translated(pageRect.topLeft()).intersects(visible))
            continue;
        const QPointF unitTopLeft = viewToPage(page, QPointF(block.left(), block.top()));
        const QPointF unitBottomRight = viewToPage(page, QPointF(block.right() + 1, block.bottom() + 1));
        const QRectF unitRect(unitTopLeft, unitBottomRight);
        if (pageCache->hasPageBlockPixmap(page, i))
            continue;
        ++pixelRequests;
        const QByteArray bytes = doc->getPixmap(page, unitRect, scale, 0.0f);
        QImage image(block.width(), block.height(), QImage::Format_RGB32);
        if (image.isNull())
            continue;
        // Whatever the core does not cover stays white rather than showing stale memory.
        image.fill(Qt::white);
        std::memcpy(image.bits(), bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), image.sizeInBytes())));
        // Asking for pixels can load the page, whose report lays out and renders again:
        // the tile made there wins, and a page that moved or changed size is done.
        if (viewRect(page) != pageRect)
            return;
        if (pageCache->hasPageBlockPixmap(page, i))
            continue;
        buildSignPixmap(&image, QRectF(block.left(), block.top(), block.width(), block.height()), page);
        pageCache->insertPagePixmap(page, i, scale, 0.0f, unitRect, new QPixmap(QPixmap::fromImage(image)));
        inserted = true;
    }
    if (inserted)
        q->viewport()->update();
}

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
            const int entryPage = j < info->pages.size() ? info->pages.at(j).toInt(&ok) : 0;
            if (!ok || entryPage != page)
                continue;
            const QRect& b = info->boundaries.at(j);
            QRectF mark(mmToView(*this, page, b.x(), b.y()), mmToView(*this, page, b.x() + b.width(), b.y() + b.height()));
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
                if (c.right() >= c.left() && c.bottom() >= c.top()) {
                    const QRectF clip(mmToView(*this, page, b.x() + c.x(), b.y() + c.y()),
                                      mmToView(*this, page, b.x() + c.x() + c.width(), b.y() + c.y() + c.height()));
                    mark = mark.intersected(clip);
                }
            }
            QPainter painter(tile);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            const int x = int(mark.left() - tileRect.left());
            const int y = int(mark.top() - tileRect.top());
            if (signs->getSignValid(i)) {
                painter.drawImage(x, y, image);
            } else {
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
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb p = line[x];
            const int g = (11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32;
            line[x] = qRgba(g, g, g, qAlpha(p));
        }
    }
    return grey;
}

void OPGScenePrivate::paintPage(QPainter& painter)
{
    const QRect view = q->viewport()->geometry();
    const int count = doc ? doc->pageCount() : 0;
    for (int page = 1; page <= count; ++page) {
        if (viewRect(page).intersects(view))
            paintBlockPage(painter, page);
    }
}

void OPGScenePrivate::paintBlockPage(QPainter& painter, int page)
{
    if (!doc || !pageCache)
        return;
    const QRect R = viewRect(page);
    QFont font(themeFont());
    font.setPixelSize(FVUtil_scalePixel(12));
    painter.setFont(font);
    painter.fillRect(R, QColor(255, 255, 255, 255));
    painter.setPen(QPen(lineColor(), 1));
    const QRect border(QPoint(R.left() - 1, R.top() - 1), R.bottomRight());
    painter.drawRect(border);
    painter.setClipRect(border);
    const QRect view = q->viewport()->geometry();
    const int count = getRenderBlockCount(R.size());
    for (int i = 1; i <= count; ++i) {
        const QRect block = getRenderBlockRect(R.size(), i).translated(R.topLeft());
        if (!block.intersects(view))
            continue;
        std::unique_ptr<QPixmap> pixmap(pageCache->pageBlockPixmap(page, i));
        if (pixmap)
            painter.drawPixmap(block, *pixmap);
    }
    const QString footer = doc->getPageFooter(page);
    if (!footer.isEmpty()) {
        const int F = FVUtil_scalePixel(30);
        painter.drawText(QRect(R.left(), R.bottom() - F, R.width(), F), Qt::AlignCenter, footer);
    }
    painter.setClipping(false);
}

void OPGScene::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(viewport());
    painter.fillRect(viewport()->geometry(), QColor(QStringLiteral("#a0a0a0")));
    if (!d || !d->doc)
        return;
    d->paintPage(painter);
    if (d->tool == ToolSealPlace && !d->sealPixmap.isNull()) {
        const QPoint cursor = mapFromGlobal(QCursor::pos());
        const QPoint at(cursor.x() - qRound(d->sealPixmap.width() * 0.5),
                        cursor.y() - qRound(d->sealPixmap.height() * 0.5));
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.drawPixmap(at, d->sealPixmap);
    }
}

void OPGScene::updateView(int page)
{
    if (!d || !d->doc || !d->pageCache)
        return;
    if (page == -1) {
        d->pageCache->clearAllPageBlockPixmap();
        d->postRenderTask(false);
    } else {
        d->updateView(page, page);
    }
}

void OPGScene::onPageLoaded(int page)
{
    OPG_VIEW_DEBUG(10, QStringLiteral("OPGScene onPageLoaded(%1)").arg(page));
    if (d)
        d->updatePageSize(page, page);
}
