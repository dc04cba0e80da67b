/*
 * Shows one page at a time in a label inside a scroll area, with the picture rendered by a queue.
 * Changes of scale, rotation, page or window size lead to resizeImgWidget, which sizes the label
 * and requests either the whole page or, above kWholePagePixels, just the area around the view.
 * onRendered takes the result and drops it if its generation is no longer the newest. In area mode
 * scrolling asks for further parts. The first page of a GIF is replaced by a running movie as soon
 * as its still picture has arrived.
 */
#include "ImageViewScene.h"

#include "FVDocViewTools.h"
#include "FVDocument.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QScrollBar>
#include <QTransform>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {
constexpr float kMinScale = 0.1f;
constexpr float kMaxScale = 64.0f;

// Page units to the pixels of the whole page shown at `scale` turned `rotation` degrees, with
// the page's top-left corner of that picture at (0, 0): the engine's own mapping.
QTransform pageToShown(const QSizeF& page, double scale, int rotation)
{
    // Scaling comes first, then turning, then a shift back to the origin. A 100 x 50 page at scale
    // 2 turned by 90 degrees covers x from -100 to 0 and y from 0 to 200; the shift by 100 in x
    // makes it a 100 x 200 picture at (0, 0).
    QTransform t = QTransform::fromScale(scale, scale);
    QTransform rot;
    rot.rotate(rotation);
    t = t * rot;
    const QRectF bounds = t.mapRect(QRectF(QPointF(), page));
    return t * QTransform::fromTranslate(-bounds.x(), -bounds.y());
}
} // namespace

ImagePageLabel::ImagePageLabel(QWidget* parent) : QLabel(parent) {}

void ImagePageLabel::setArea(const QImage& area, const QPoint& at)
{
    m_area = area;
    // The position is in label coordinates, so the area scrolls along with the label.
    m_areaAt = at;
    update();
}

void ImagePageLabel::clearArea()
{
    if (m_area.isNull())
        return;
    m_area = QImage();
    update();
}

// While an area is set, the label's own pixmap, movie or text is not painted. Whoever wants to
// show one of those must call clearArea() first.
void ImagePageLabel::paintEvent(QPaintEvent* event)
{
    if (m_area.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.drawImage(m_areaAt, m_area);
}

ImageViewScene::ImageViewScene(QWidget* parent) : QScrollArea(parent)
{
    setViewportMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_imageLabel = new ImagePageLabel(this);
    m_imageLabel->setStyleSheet(QStringLiteral("QLabel{background:transparent;}"));
    m_imageLabel->setAlignment(Qt::AlignCenter);
    // The scroll area is left in its default mode, which does not resize its widget, so the
    // label's size is set in resizeImgWidget.
    setWidget(m_imageLabel);
    if (FVTheme* theme = FVThemeManager::instance()->theme())
        FVTool::setModelSkin(this, theme->resource(QStringLiteral("qss/qscrollbar_common.qss")));
    viewport()->setCursor(Qt::OpenHandCursor);
    // A page shown by the area in view renders the newly uncovered area as the user scrolls.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ImageViewScene::onScrolled);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ImageViewScene::onScrolled);
    m_queue = new FVDocRenderQueue(this);
    // requestRender asks for a single tile at a time, so there is no work for a second thread.
    m_queue->setMaxThreads(1);
    connect(m_queue, &FVDocRenderQueue::tileReady, this, &ImageViewScene::onRendered);
}

void ImageViewScene::loadDoc(FVDocument* doc)
{
    m_doc = doc;
    m_queue->setDocument(doc);
    if (!doc)
        return;
    if (doc->getDocType() == FVDOC_TYPE_GIF) {
        // Holds the file's bytes as the source for each movie that showAnimation creates.
        m_gifBuffer = new QBuffer(this);
        m_gifBuffer->setData(doc->getFileStream());
    }
    resizeImgWidget();
    connect(doc, &FVDocument::scaleChanged, this, &ImageViewScene::resizeImgWidget);
    connect(doc, &FVDocument::rotateChanged, this, &ImageViewScene::onRotated);
}

void ImageViewScene::onRotated()
{
    // A turned page has other sides: a fit mode fits it again, or it would stick out of the view.
    if (m_zoomMode >= ZoomFitWidth && m_zoomMode <= ZoomFitPage)
        changeZoomMode(m_zoomMode);
    // Free zoom and actual size skip the refit above, yet the turned page still needs a new label
    // size and a new picture.
    resizeImgWidget();
}

QSize ImageViewScene::shownPageSize() const
{
    if (!m_doc)
        return QSize();
    const QSize page = m_doc->getPageSize(m_curPage);
    if (page.isEmpty())
        return QSize();
    const QRectF shown = pageToShown(page, m_doc->getScale(), m_doc->getRotate()).mapRect(QRectF(QPointF(), page));
    // Rounded to whole pixels: a 333 x 100 page at scale 0.5 is shown as 167 x 50.
    return QSize(int(std::round(shown.width())), int(std::round(shown.height())));
}

// A GIF enlarged beyond the whole-page limit is shown as a still picture by area, and so are its
// pages after the first.
bool ImageViewScene::playsAnimation() const
{
    const QSize shown = shownPageSize();
    return m_doc && m_gifBuffer && m_doc->getDocType() == FVDOC_TYPE_GIF && m_curPage == 1
           && qint64(shown.width()) * shown.height() <= kWholePagePixels;
}

void ImageViewScene::resizeImgWidget()
{
    if (!m_doc)
        return;
    const QSize shown = shownPageSize();
    if (shown.isEmpty())
        return;
    // An area requested for the former scale, rotation or page must not count as being on its way.
    m_pendingArea = QRect();
    // Multiplied in 64 bits, since 50000 x 50000 is 2.5 billion and would overflow an int.
    if (qint64(shown.width()) * shown.height() > kWholePagePixels) {
        // A whole page this large could not be held: the area in view is rendered instead.
        stopAnimation();
        m_imageLabel->setPixmap(QPixmap());
        m_imageLabel->clearArea();
        // Must be set before renderVisibleArea, which otherwise returns at once.
        m_areaOnly = true;
        // At least as large as the viewport, so that a page narrower or lower than the view can be
        // centred. The new size also has to be in place before pageOrigin reads it.
        m_imageLabel->resize(shown.expandedTo(viewport()->size()));
        renderVisibleArea();
        return;
    }
    m_areaOnly = false;
    // A leftover area would cover the pixmap. An earlier pixmap, by contrast, stays visible until
    // the new one arrives.
    m_imageLabel->clearArea();
    m_imageLabel->resize(qMax(shown.width(), viewport()->width()), qMax(shown.height(), viewport()->height()));
    requestRender(QRectF(m_doc->getPageBox(m_curPage, BOX_PAGE)));
}

void ImageViewScene::requestRender(const QRectF& area, const QPoint& at, bool wholePage)
{
    FVDocRenderQueue::Tile t;
    t.page = m_curPage;
    t.scale = m_doc->getScale();
    t.rotation = m_doc->getRotate();
    t.unitRect = area;
    // The new number makes results of earlier requests stale. m_renderAt and m_renderWhole
    // describe this latest request alone, so onRendered may use them only after comparing
    // generations.
    t.generation = ++m_generation;
    m_renderAt = at;
    m_renderWhole = wholePage;
    m_queue->setWanted({t});
}

void ImageViewScene::onRendered(const FVDocRenderQueue::Tile& tile, const QImage& img, const QString& reason)
{
    if (tile.generation != m_generation || !m_doc)
        return;
    // Cleared after a failure too, so that a later scroll can ask again.
    m_pendingArea = QRect();
    if (img.isNull()) {
        // The page cannot be shown: say why in its place instead of a blank.
        stopAnimation();
        // Without this the old area would be painted over the message.
        m_imageLabel->clearArea();
        m_refusal = QCoreApplication::translate("ImageViewScene", "第 %1 页的内容无法显示：%2")
                        .arg(tile.page)
                        .arg(reason.isEmpty() ? QCoreApplication::translate("ImageViewScene", "图像无法读取") : reason);
        m_imageLabel->setPixmap(QPixmap());
        m_imageLabel->setText(m_refusal);
        return;
    }
    m_refusal.clear();
    if (!m_renderWhole) {
        m_imageLabel->setArea(img, m_renderAt);
    } else if (playsAnimation()) {
        // Each finished render starts a new movie, which therefore plays from its first frame at
        // the current scale.
        showAnimation();
    } else {
        stopAnimation();
        m_imageLabel->setPixmap(QPixmap::fromImage(img));
    }
}

void ImageViewScene::showAnimation()
{
    // Each movie reads the file's bytes through a buffer of its own, so that a movie still
    // on its way out never moves the new one's read position.
    auto* buffer = new QBuffer;
    buffer->setData(m_gifBuffer->data());
    buffer->open(QIODevice::ReadOnly);
    auto* movie = new QMovie(buffer, "gif", this);
    // The movie owns its buffer, so both go together when stopAnimation disposes of the movie.
    buffer->setParent(movie);
    const QSize page1 = m_doc->getPageSize(1);
    const float scale = m_doc->getScale();
    // Halves round up: a width of 101 at scale 0.5 gives 50.5 and becomes 51.
    movie->setScaledSize(
        QSize(int(std::floor(page1.width() * scale + 0.5f)), int(std::floor(page1.height() * scale + 0.5f))));
    // Has to come before setMovie, because it stops whichever movie the label holds at that
    // moment.
    stopAnimation();
    m_imageLabel->setMovie(movie);
    movie->start();
}

void ImageViewScene::stopAnimation()
{
    QMovie* old = m_imageLabel->movie();
    if (!old)
        return;
    old->stop();
    m_imageLabel->setMovie(nullptr);
    m_imageLabel->clear();
    // Already detached from the label, the movie is deleted from the event loop and not in the
    // middle of a call that may come from it.
    old->deleteLater();
}

QPoint ImageViewScene::pageOrigin() const
{
    const QSize shown = shownPageSize();
    // Centres the page in a larger label: 600 pixels in 800 start at 100. Where the page fills the
    // label the offset is 0.
    return QPoint(qMax(0, (m_imageLabel->width() - shown.width()) / 2),
                  qMax(0, (m_imageLabel->height() - shown.height()) / 2));
}

void ImageViewScene::renderVisibleArea()
{
    if (!m_areaOnly || !m_doc)
        return;
    const QSize page = m_doc->getPageSize(m_curPage);
    const QSize shown = shownPageSize();
    if (page.isEmpty() || shown.isEmpty())
        return;
    const QPoint origin = pageOrigin();
    const QRect onLabel(origin, shown);
    // The scroll bar values are the label coordinates of the viewport's top-left corner; cutting
    // with the page's rectangle drops the empty margin around it.
    const QRect inView = QRect(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size())
                             .intersected(onLabel);
    // An area that already covers the view is enough only while nothing is pending, since a
    // pending result will replace it and may show another part.
    if (inView.isEmpty() || (m_imageLabel->areaRect().contains(inView) && m_pendingArea.isNull()))
        return;
    // Half a viewport around the view, so that short scrolls show what is already there.
    const int mx = viewport()->width() / 2, my = viewport()->height() / 2;
    // An 800 x 600 viewport is widened by 400 pixels left and right and 300 above and below, so at
    // most 1600 x 1200 are rendered.
    const QRect wanted = inView.adjusted(-mx, -my, mx, my).intersected(onLabel);
    const QTransform toShown = pageToShown(page, m_doc->getScale(), m_doc->getRotate());
    // The renderer wants page units, so the rectangle is first moved to the page's corner, then
    // mapped back through scale and rotation and cut to the page.
    const QRectF area =
        toShown.inverted().mapRect(QRectF(wanted.translated(-origin))).intersected(QRectF(QPointF(), QSizeF(page)));
    if (area.isEmpty())
        return;
    if (m_pendingArea.contains(inView))
        return; // on its way
    m_pendingArea = wanted;
    // Mapped forward again, because cutting to the page may have moved the corner; the picture
    // must be placed where the rendered area really begins.
    const QPointF at = toShown.mapRect(area).topLeft();
    requestRender(area, origin + QPoint(int(std::round(at.x())), int(std::round(at.y()))), false);
}

void ImageViewScene::onScrolled()
{
    if (m_areaOnly)
        renderVisibleArea();
}

// The mode is remembered even without a document. Free zoom leaves the scale alone, and the other
// modes set it on the document, whose scaleChanged signal then brings about the new layout.
void ImageViewScene::changeZoomMode(int mode)
{
    m_zoomMode = mode;
    if (!m_doc)
        return;
    if (mode == ZoomActual) {
        m_doc->setScale(1.0f);
    } else if (mode >= ZoomFitWidth && mode <= ZoomFitPage) {
        // Fits are measured on the turned sides: a 1000 x 500 page turned by 90 degrees counts as
        // 500 x 1000.
        const QSize turned = FVDoc_turnedSize(m_doc->getPageSize(m_curPage), m_doc->getRotate());
        const FVDocFit fit = mode == ZoomFitWidth    ? FVDocFit::Width
                             : mode == ZoomFitHeight ? FVDocFit::Height
                                                     : FVDocFit::Page;
        // A page without extent has no fit: the scale stays.
        const float s = FVDoc_fitScale(fit, turned, viewport()->size(), kMinScale);
        if (s > 0)
            m_doc->setScale(s);
    }
    emit zoomModeChanged();
}

void ImageViewScene::gotoPage(int page)
{
    if (page == m_curPage)
        return;
    // Stored before the signals go out, because their receivers read the current page back from
    // the view.
    m_curPage = page;
    resizeImgWidget();
    emit currentPageChanged(page);
    emit currentPageChanged(QString::number(page));
}

void ImageViewScene::keyPressEvent(QKeyEvent* event)
{
    const int pages = m_doc ? m_doc->getPageCount() : 0;
    // The first and the last page, as the ribbon's buttons.
    if (pages > 0 && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        gotoPage(event->key() == Qt::Key_Home ? 1 : pages);
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void ImageViewScene::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_lastDragPos = event->pos();
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void ImageViewScene::mouseMoveEvent(QMouseEvent* event)
{
    if (m_lastDragPos.isNull())
        return;
    // The page follows the pointer: moving it 10 pixels to the left raises the scroll value by 10.
    // The scroll bar limits the value to its range, and its valueChanged signal requests missing
    // areas.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + m_lastDragPos.x() - event->pos().x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + m_lastDragPos.y() - event->pos().y());
    m_lastDragPos = event->pos();
}

void ImageViewScene::mouseReleaseEvent(QMouseEvent*) { viewport()->setCursor(Qt::OpenHandCursor); }

void ImageViewScene::wheelEvent(QWheelEvent* event)
{
    // Only Ctrl by itself zooms; Ctrl together with Shift still scrolls.
    if (event->modifiers() != Qt::ControlModifier) {
        QScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    if (!m_doc)
        return;
    // One event changes the scale by 0.1 whatever the size of the turn: 1.0 becomes 1.1, and 0.15
    // going down is held at 0.1.
    float s = m_doc->getScale() + (event->angleDelta().y() > 0 ? 0.1f : -0.1f);
    if (s <= kMinScale)
        s = kMinScale;
    else if (s > kMaxScale)
        s = kMaxScale;
    m_doc->setScale(s);
    // Leaves any fit mode, so that the next resize keeps the scale chosen with the wheel.
    changeZoomMode(ZoomFree);
}

void ImageViewScene::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // Computes a fit again for the new viewport size.
    changeZoomMode(m_zoomMode);
    // Needed even if the scale stays the same, because the label's minimum size and the area in
    // view depend on the viewport.
    resizeImgWidget();
}
