/*
 * Drives a scrollable column of document pages: zoom, scrolling, hand dragging and the mapping
 * between page units and view pixels. The widget forwards to the private part that columnPrivate()
 * yields and copes with having none. The private part records page sizes, lays them out into
 * pageRects in content coordinates, and gets viewport rectangles by subtracting the scroll values.
 * A change of size, scale or scroll position has to end in postRenderTask(), which asks for the
 * blocks now in view; painting only shows what is cached.
 */
#include "FVDocColumnView.h"
#include "FVDocColumnViewPrivate.h"

#include "FVDocPageSource.h"
#include "FVDocViewPageCached.h"
#include "FVDocViewTools.h"
#include "FVUtil.h"
#include "Log.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

namespace {

const QSize kDefaultPageSize(793, 1122);
// The lower limit holds for the fit modes and the wheel, the upper one for the wheel alone;
// setScale() itself checks neither.
const float kMinScale = 0.1f;
const float kMaxScale = 64.0f;

int gap() { return FVUtil_scalePixel(10); }

} // namespace

FVDocColumnViewPrivate::FVDocColumnViewPrivate(FVDocColumnView* view, FVDocPageSource* source)
    : view(view), source(source), pageCache(new FVDocViewPageCached(view))
{}

FVDocColumnViewPrivate::~FVDocColumnViewPrivate()
{
    // Renders still running end on their own; their results go nowhere.
    delete m_queue;
    // Deleted after the queue, whose tileReady handler reads and fills this cache.
    delete pageCache;
}

// Gives (-1, -1) without a source or for a page out of range, and the default size for a page
// whose own is unrecorded or negative, so that it can be laid out.
QSize FVDocColumnViewPrivate::getPageSize(int page) const
{
    if (!source || page < 1 || page > source->pageCount())
        return QSize(-1, -1);
    const auto it = pageSizes.constFind(page);
    if (it != pageSizes.constEnd() && it->width() >= 0 && it->height() >= 0)
        return *it;
    return kDefaultPageSize;
}

// Takes fresh sizes from the source first, because the layout reads them back through
// getPageSize(). A changed height moves the pages below, so the layout runs from `from` onwards
// before updateView() asks for blocks.
void FVDocColumnViewPrivate::updatePageSize(int from, int to)
{
    if (!source || !pageCache)
        return;
    const int last = qMin(to, source->pageCount());
    for (int page = qMax(from, 1); page <= last; ++page)
        pageSizes.insert(page, source->pageSize(page));
    loadPageSize(from);
    trackCurrentPage();
    updateView(from, from);
}

// Reads no size from the source: it lays out the column from the sizes already recorded, so call
// it after pageSizes or the scale has changed.
void FVDocColumnViewPrivate::loadPageSize(int from)
{
    view->logDebug(__func__, __LINE__, "OPGScenePrivate loadPageSize(%1)", QString::number(from));
    if (!source)
        return;
    m_column.layout(
        view, from, source->pageCount(), scale, [this](int page) { return getPageSize(page); }, &pageRects);
}

// Keeps the content at the viewport's top-left corner roughly in place by scaling both scroll
// values: 600 at scale 1.0 becomes int(600 / 1.0 * 1.5) = 900 at 1.5.
void FVDocColumnViewPrivate::setScale(float s)
{
    view->logDebug(__func__, __LINE__, "OPGScenePrivate setScale(%1)", QString::number(double(s)));
    // An equal scale ends here without signal or rendering, so resizeEvent() can reapply a zoom
    // mode cheaply.
    if (s == scale)
        return;
    const float oldScale = scale;
    const int oldV = view->verticalScrollBar()->value();
    const int oldH = view->horizontalScrollBar()->value();
    scale = s;
    emit view->scaleChanged(s);
    // Laid out before the bars are moved: setValue() cuts a value to the range in force at that
    // moment.
    loadPageSize(1);
    view->verticalScrollBar()->setValue(int(oldV / oldScale * s));
    view->horizontalScrollBar()->setValue(int(oldH / oldScale * s));
    scaleApplied(s);
    postRenderTask(true);
}

// The mode is kept as well as applied, so that resizeEvent() can fit again to the new viewport. A
// mode without a case here, such as ZoomCustom, leaves the scale alone.
void FVDocColumnViewPrivate::changeZoomMode(int mode)
{
    if (!source)
        return;
    zoomMode = mode;
    const int G = gap();
    const QSize page = getPageSize(curPageNo);
    // One gap stays free on either side: a viewport 1000 wide with a gap of 10 gives 980, and a
    // page 490 units wide is then fitted by width at 2.0.
    const QSizeF room(view->viewport()->width() - 2 * G, view->viewport()->height() - 2 * G);
    auto fit = [&](FVDocFit how) {
        const float s = FVDoc_fitScale(how, page, room, kMinScale);
        if (s > 0)
            setScale(s);
    };
    switch (mode) {
    case FVDocColumnView::ZoomActual: setScale(1.0f); break;
    case FVDocColumnView::ZoomFitWidth: fit(FVDocFit::Width); break;
    case FVDocColumnView::ZoomFitHeight:
        fit(FVDocFit::Height);
        showCurrentPageWhole();
        break;
    case FVDocColumnView::ZoomFitPage:
        fit(FVDocFit::Page);
        showCurrentPageWhole();
        break;
    default: break;
    }
    emit view->zoomModeChanged();
}

void FVDocColumnViewPrivate::showCurrentPageWhole()
{
    // The scale alone keeps the old scroll position, which can leave the fitted page's top or
    // bottom outside the view: the page is brought up to its gap below the top edge.
    const auto it = pageRects.constFind(curPageNo);
    if (it == pageRects.constEnd() || !it->isValid())
        return;
    view->verticalScrollBar()->setValue(it->top() - gap());
    QScrollBar* hbar = view->horizontalScrollBar();
    // Centres only a page that fits between the gaps; a wider one keeps its horizontal position.
    // With a range of -100 to 300 the middle comes out as (300 - 100) * 0.5 = 100.
    if (it->width() <= view->viewport()->width() - 2 * gap())
        hbar->setValue(int((hbar->maximum() - qAbs(hbar->minimum())) * 0.5));
}

// Scrolls to a page's top, or to a point on it in page units; (-1, -1) stands for no point. Moving
// the vertical bar runs trackCurrentPage() before the signals go out, and they report curPageNo as
// it then stands.
void FVDocColumnViewPrivate::gotoPage(int page, QPoint pos)
{
    Log::instance()->info(
        10,
        QCoreApplication::translate(view->logTag(), "gotoPage(%1,point(%2,%3)").arg(page).arg(pos.x()).arg(pos.y()));
    curPageNo = page;
    const QRect rect = pageRects.value(page);
    QScrollBar* vbar = view->verticalScrollBar();
    QScrollBar* hbar = view->horizontalScrollBar();
    if (pos == QPoint(-1, -1)) {
        const int G = gap();
        vbar->setValue(rect.top() - G);
        if (rect.width() < view->viewport()->width() - 2 * G)
            hbar->setValue(int((hbar->maximum() - qAbs(hbar->minimum())) * 0.5));
        else
            hbar->setValue(rect.left());
    } else {
        // The point lands at the viewport's top-left corner as far as the range allows: with the
        // page top at 500 and scale 1.5, y = 200 scrolls to 500 + 300 = 800.
        const QPointF at = pageToView(page, QPointF(pos));
        hbar->setValue(rect.left() + qRound(at.x()));
        vbar->setValue(rect.top() + qRound(at.y()));
    }
    emit view->currentPageChanged(curPageNo);
    emit view->currentPageChanged(QString::number(curPageNo));
}

QPointF FVDocColumnViewPrivate::viewToPage(int page, QPointF pos) const
{
    const QSize size = getPageSize(page);
    if (size.width() <= 0 || size.height() <= 0)
        return QPointF(0, 0);
    return QPointF(float(pos.x()) / scale, float(pos.y()) / scale);
}

QPointF FVDocColumnViewPrivate::pageToView(int page, QPointF pos) const
{
    const QSize size = getPageSize(page);
    if (size.width() <= 0 || size.height() <= 0)
        return QPointF(0, 0);
    return QPointF(pos.x() * scale, pos.y() * scale);
}

int FVDocColumnViewPrivate::pageNoByPos(QPoint pos) const
{
    if (!source)
        return 0;
    // pageRects are in content coordinates, so the scroll offset is added here and subtracted in
    // viewRect().
    const QPoint content = pos + QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    return FVDocPageColumn::pageAt(pageRects, source->pageCount(), content);
}

// A page not laid out gives a null rectangle, which intersects nothing, so rendering and painting
// pass over it.
QRect FVDocColumnViewPrivate::viewRect(int page) const
{
    const auto it = pageRects.constFind(page);
    if (it == pageRects.constEnd())
        return QRect();
    return it->translated(-view->horizontalScrollBar()->value(), -view->verticalScrollBar()->value());
}

// Also called with the tool unchanged, to refresh the cursor: for tool 0 a dragPos of (0, 0) means
// no drag is under way and shows the open hand.
void FVDocColumnViewPrivate::setMouseStatus(int t)
{
    tool = t;
    switch (t) {
    case 0: view->setCursor(dragPos != QPoint(0, 0) ? Qt::ClosedHandCursor : Qt::OpenHandCursor); break;
    case 1: view->setCursor(FVDoc_hoverCursor()); break;
    case 4: {
        const QPixmap seal = FVDoc_sealPlacePixmap(sealIndex, scale);
        if (seal.isNull())
            return;
        sealPixmap = seal;
        view->viewport()->update();
        break;
    }
    default: break;
    }
}

void FVDocColumnViewPrivate::handleMousePressEvent(QMouseEvent* event)
{
    if (tool != 0)
        return;
    // Set before setTool(), which picks the closed hand from it.
    dragPos = event->pos();
    view->setTool(0);
}

void FVDocColumnViewPrivate::handleMouseMoveEvent(QMouseEvent* event)
{
    if (tool == 0 && dragPos != QPoint(0, 0)) {
        // Old minus new position makes the page follow the hand: 30 pixels down lowers the scroll
        // value by 30. dragPos then moves along, so the next event counts only its own step.
        const QPoint delta = dragPos - event->pos();
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + delta.x());
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + delta.y());
        dragPos = event->pos();
        return;
    }
    view->setTool(0);
}

void FVDocColumnViewPrivate::handleMouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    dragPos = QPoint(0, 0);
}

FVDocColumnView::FVDocColumnView(QWidget* parent) : QScrollArea(parent)
{
    setViewportMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    setLineWidth(0);
    // Without tracking, moves arrive only while a button is held, and the cursor would not be
    // refreshed on hovering.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setCursor(Qt::ArrowCursor);
    horizontalScrollBar()->setCursor(Qt::ArrowCursor);
    // Bars that came and went would change the viewport's size and with it the scale of the fit
    // modes.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FVDocColumnView::onVscrollBarChange);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &FVDocColumnView::onHscrollBarChange);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &FVDocColumnView::exitFullScreenRead, Qt::DirectConnection);
}

FVDocColumnView::~FVDocColumnView() = default;

void FVDocColumnView::logDebug(const char* function, int line, const char* text, const QString& arg) const
{
    const QString where =
        QStringLiteral("%1:%2:%3").arg(QString::fromLatin1(logTag()), QString::fromLatin1(function)).arg(line);
    const QString said = QCoreApplication::translate(logTag(), text).arg(arg);
    Log::instance()->debug(10, QStringLiteral("[%1]%2").arg(where, said));
}

int FVDocColumnView::curPageNo() const { return columnPrivate() ? columnPrivate()->curPageNo : -1; }

int FVDocColumnView::zoomMode() const { return columnPrivate() ? columnPrivate()->zoomMode : 0; }

float FVDocColumnView::getScale() const { return columnPrivate() ? columnPrivate()->scale : 1.0f; }

void FVDocColumnView::setScale(float scale)
{
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->setScale(scale);
}

void FVDocColumnView::changeZoomMode(int mode)
{
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->changeZoomMode(mode);
}

QRect FVDocColumnView::getPageArea(int page) const
{
    return columnPrivate() ? columnPrivate()->pageRects.value(page) : QRect();
}

int FVDocColumnView::getPageNoByPos(QPoint pos) const
{
    return columnPrivate() ? columnPrivate()->pageNoByPos(pos) : 0;
}

QPointF FVDocColumnView::viewPagePosTophysicalPagePos(int page, QPointF pos) const
{
    return columnPrivate() ? columnPrivate()->viewToPage(page, pos) : QPointF(0, 0);
}

QPointF FVDocColumnView::physicalPagePosToviewPagePos(int page, QPointF pos) const
{
    return columnPrivate() ? columnPrivate()->pageToView(page, pos) : QPointF(0, 0);
}

void FVDocColumnView::gotoPage(int page, QPoint pos)
{
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->gotoPage(page, pos);
}

void FVDocColumnView::setSealIndex(int index)
{
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->sealIndex = index;
}

int FVDocColumnView::tool() const { return columnPrivate() ? columnPrivate()->tool : 0; }

void FVDocColumnView::setTool(int tool)
{
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->setMouseStatus(tool);
}

bool FVDocColumnView::isFullScreenRead() const { return FVDoc_isFullScreenRead(this); }

void FVDocColumnView::switchFullScreenRead(int mode)
{
    if (isFullScreenRead())
        exitFullScreenRead();
    else
        FVDoc_enterFullScreenRead(this, mode);
}

void FVDocColumnView::exitFullScreenRead() { FVDoc_exitFullScreenRead(this); }

// The size known after loading may differ from the one laid out so far, so the page is measured
// again and those below it move.
void FVDocColumnView::onPageLoaded(int page)
{
    logDebug(__func__, __LINE__, "OPGScene onPageLoaded(%1)", QString::number(page));
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->updatePageSize(page, page);
}

void FVDocColumnView::onVscrollBarChange(int value)
{
    Q_UNUSED(value);
    if (FVDocColumnViewPrivate* p = columnPrivate()) {
        // Pages are stacked vertically, so scrolling sideways needs no such tracking.
        p->trackCurrentPage();
        p->postRenderTask(false);
    }
}

void FVDocColumnView::onHscrollBarChange(int value)
{
    Q_UNUSED(value);
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->postRenderTask(false);
}

void FVDocColumnView::onDelayScrollTimeOut()
{
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->delayScrollTimer.stop();
}

void FVDocColumnView::mousePressEvent(QMouseEvent* event)
{
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->handleMousePressEvent(event);
}

void FVDocColumnView::mouseMoveEvent(QMouseEvent* event)
{
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->handleMouseMoveEvent(event);
}

void FVDocColumnView::mouseReleaseEvent(QMouseEvent* event)
{
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->handleMouseReleaseEvent(event);
}

void FVDocColumnView::keyPressEvent(QKeyEvent* event)
{
    FVDocColumnViewPrivate* p = columnPrivate();
    const int pages = p && p->source ? p->source->pageCount() : 0;
    // The first and the last page, as the ribbon's buttons.
    if (pages > 0 && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        gotoPage(event->key() == Qt::Key_Home ? 1 : pages);
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void FVDocColumnView::wheelEvent(QWheelEvent* event)
{
    FVDocColumnViewPrivate* p = columnPrivate();
    if (!p)
        return;
    if (event->modifiers() != Qt::ControlModifier) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // Steps are fixed: 1.0 goes to 1.1, while 0.15 would fall to 0.05 and stops at 0.1.
    float s = p->scale + (event->angleDelta().y() > 0 ? 0.1f : -0.1f);
    if (s <= kMinScale)
        s = kMinScale;
    else if (s > kMaxScale)
        s = kMaxScale;
    // Leaving a fit mode first keeps the next resize from undoing the scale set by hand.
    p->changeZoomMode(ZoomCustom);
    p->setScale(s);
    event->accept();
}

void FVDocColumnView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(QStringLiteral("#a0a0a0")));
    if (FVDocColumnViewPrivate* p = columnPrivate())
        p->paintPage(painter);
}

// Fits again by the stored mode, then lays out explicitly, since setScale() skips that when the
// scale comes out the same.
void FVDocColumnView::resizeEvent(QResizeEvent* event)
{
    if (FVDocColumnViewPrivate* p = columnPrivate()) {
        p->changeZoomMode(p->zoomMode);
        p->loadPageSize(1);
        p->trackCurrentPage();
        p->postRenderTask(false);
    }
    QScrollArea::resizeEvent(event);
}

void FVDocColumnView::updateView(int page)
{
    FVDocColumnViewPrivate* p = columnPrivate();
    if (!p || !p->source || !p->pageCache)
        return;
    if (page == -1)
        p->postRenderTask(true);
    else
        p->updateView(page, page);
}
