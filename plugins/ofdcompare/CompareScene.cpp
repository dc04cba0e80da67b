#include "CompareScene.h"
#include "CompareScenePrivate.h"

#include "FVDocViewPageCached.h"
#include "FVDocViewTools.h"
#include "FVDocument.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "Log.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

namespace {

const QSize kDefaultPageSize(793, 1122);
const float kMinScale = 0.1f;
const float kMaxScale = 64.0f;

int gap() { return FVUtil_scalePixel(10); }

QString tr(const char* text) { return QCoreApplication::translate("CompareScene", text); }

} // namespace

// Writes "[CompareScene:function:line]text" at debug level 10.
void compareViewLog(const char* function, int line, const QString& text)
{
    const QString where =
        QStringLiteral("%1:%2:%3").arg(QStringLiteral("CompareScene"), QString::fromLatin1(function)).arg(line);
    Log::instance()->debug(10, QStringLiteral("[%1]%2").arg(where, text));
}

#define COMPARE_VIEW_DEBUG(text) compareViewLog(__func__, __LINE__, (text))

CompareScenePrivate::CompareScenePrivate(CompareScene* view, FVDocument* document)
    : q(view), doc(document), pageCache(new FVDocViewPageCached(view))
{
    // Marks are sized with the document's scale: keep it the view's from the start.
    doc->setScale(scale);
}

CompareScenePrivate::~CompareScenePrivate() { delete pageCache; }

QSize CompareScenePrivate::getPageSize(int page) const
{
    if (!doc || page < 1 || page > doc->getPageCount())
        return QSize(-1, -1);
    const auto it = pageSizes.constFind(page);
    if (it != pageSizes.constEnd() && it->width() >= 0 && it->height() >= 0)
        return *it;
    return kDefaultPageSize;
}

void CompareScenePrivate::updatePageSize(int from, int to)
{
    if (!doc || !pageCache)
        return;
    const int last = qMin(to, doc->getPageCount());
    for (int page = qMax(from, 1); page <= last; ++page)
        pageSizes.insert(page, doc->getPageSize(page));
    loadPageSize(from);
    updateView(from, from);
}

void CompareScenePrivate::loadPageSize(int from)
{
    COMPARE_VIEW_DEBUG(tr("OPGScenePrivate loadPageSize(%1)").arg(from));
    if (!doc)
        return;
    m_column.layout(
        q, from, doc->getPageCount(), scale, [this](int page) { return getPageSize(page); }, &pageRects);
}

void CompareScenePrivate::setScale(float s)
{
    COMPARE_VIEW_DEBUG(tr("OPGScenePrivate setScale(%1)").arg(double(s)));
    if (s == scale)
        return;
    const float oldScale = scale;
    const int oldV = q->verticalScrollBar()->value();
    const int oldH = q->horizontalScrollBar()->value();
    scale = s;
    emit q->scaleChanged(s);
    loadPageSize(1);
    q->verticalScrollBar()->setValue(int(oldV / oldScale * s));
    q->horizontalScrollBar()->setValue(int(oldH / oldScale * s));
    if (doc)
        doc->setScale(s);
    postRenderTask(true);
}

void CompareScenePrivate::changeZoomMode(int mode)
{
    if (!doc)
        return;
    zoomMode = mode;
    const int G = gap();
    const QSize page = getPageSize(curPage);
    const float fitWidth = float(q->viewport()->width() - 2 * G) / float(page.width());
    const float fitHeight = float(q->viewport()->height() - 2 * G) / float(page.height());
    auto floor = [](float s) { return s <= kMinScale ? kMinScale : s; };
    switch (mode) {
    case CompareScene::ZoomActual: setScale(1.0f); break;
    case CompareScene::ZoomFitWidth: setScale(floor(fitWidth)); break;
    case CompareScene::ZoomFitHeight: setScale(floor(fitHeight)); break;
    case CompareScene::ZoomFitPage: setScale(floor(qMin(fitWidth, fitHeight))); break;
    default: break;
    }
    emit q->zoomModeChanged();
}

void CompareScenePrivate::gotoPage(int page, QPoint pos)
{
    Log::instance()->info(10, tr("gotoPage(%1,point(%2,%3)").arg(page).arg(pos.x()).arg(pos.y()));
    curPage = page;
    const QRect rect = pageRects.value(page);
    QScrollBar* vbar = q->verticalScrollBar();
    QScrollBar* hbar = q->horizontalScrollBar();
    if (pos == QPoint(-1, -1)) {
        const int G = gap();
        vbar->setValue(rect.top() - G);
        if (rect.width() < q->viewport()->width() - 2 * G)
            hbar->setValue(int((hbar->maximum() - qAbs(hbar->minimum())) * 0.5));
        else
            hbar->setValue(rect.left());
    } else {
        const QPointF view = pageToView(page, QPointF(pos));
        hbar->setValue(rect.left() + qRound(view.x()));
        vbar->setValue(rect.top() + qRound(view.y()));
    }
    emit q->currentPageChanged(curPage);
    emit q->currentPageChanged(QString::number(curPage));
}

QPointF CompareScenePrivate::viewToPage(int page, QPointF pos) const
{
    const QSize size = getPageSize(page);
    if (size.width() <= 0 || size.height() <= 0)
        return QPointF(0, 0);
    return QPointF(float(pos.x()) / scale, float(pos.y()) / scale);
}

QPointF CompareScenePrivate::pageToView(int page, QPointF pos) const
{
    const QSize size = getPageSize(page);
    if (size.width() <= 0 || size.height() <= 0)
        return QPointF(0, 0);
    return QPointF(pos.x() * scale, pos.y() * scale);
}

int CompareScenePrivate::pageNoByPos(QPoint pos) const
{
    if (!doc)
        return 0;
    const QPoint content = pos + QPoint(q->horizontalScrollBar()->value(), q->verticalScrollBar()->value());
    return FVDocPageColumn::pageAt(pageRects, doc->getPageCount(), content);
}

QRect CompareScenePrivate::viewRect(int page) const
{
    const auto it = pageRects.constFind(page);
    if (it == pageRects.constEnd())
        return QRect();
    return it->translated(-q->horizontalScrollBar()->value(), -q->verticalScrollBar()->value());
}

void CompareScenePrivate::setMouseStatus(int t)
{
    mouseStatus = t;
    switch (t) {
    case CompareScene::ToolMove:
        q->setCursor(pressPos != QPoint(0, 0) ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        break;
    case CompareScene::ToolHover: q->setCursor(FVDoc_hoverCursor()); break;
    case CompareScene::ToolSealPlace: {
        const QPixmap seal = FVDoc_sealPlacePixmap(sealIndex, scale);
        if (seal.isNull())
            return;
        sealPixmap = seal;
        q->viewport()->update();
        break;
    }
    default: break;
    }
}

void CompareScenePrivate::handleMousePressEvent(QMouseEvent* event)
{
    if (mouseStatus != CompareScene::ToolMove)
        return;
    pressPos = event->pos();
    q->setTool(CompareScene::ToolMove);
}

void CompareScenePrivate::handleMouseMoveEvent(QMouseEvent* event)
{
    if (mouseStatus == CompareScene::ToolMove && pressPos != QPoint(0, 0)) {
        const QPoint delta = pressPos - event->pos();
        q->horizontalScrollBar()->setValue(q->horizontalScrollBar()->value() + delta.x());
        q->verticalScrollBar()->setValue(q->verticalScrollBar()->value() + delta.y());
        pressPos = event->pos();
        return;
    }
    q->setTool(CompareScene::ToolMove);
}

void CompareScenePrivate::handleMouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    pressPos = QPoint(0, 0);
}

CompareScene::CompareScene(compareChildFrame* frame, QWidget* parent) : QScrollArea(parent)
{
    Q_UNUSED(frame);
    setViewportMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    setLineWidth(0);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setCursor(Qt::ArrowCursor);
    horizontalScrollBar()->setCursor(Qt::ArrowCursor);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CompareScene::onVscrollBarChange);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &CompareScene::onHscrollBarChange);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &CompareScene::exitFullScreenRead, Qt::DirectConnection);
}

CompareScene::~CompareScene() { delete d; }

void CompareScene::loadDoc(FVDocument* doc)
{
    if (d && d->doc && d->doc != doc)
        disconnect(d->doc, nullptr, this, nullptr);
    delete d;
    d = nullptr;
    if (!doc)
        return;
    connect(doc, &FVDocument::pageLoaded, this, &CompareScene::onPageLoaded, Qt::UniqueConnection);
    // Stored before the first pass: pages it renders report their size to this part.
    d = new CompareScenePrivate(this, doc);
    d->updatePageSize(1, 10);
    d->loadPageSize(1);
    const FVTheme* theme = FVThemeManager::instance()->theme();
    FVTool::setModelSkin(this, theme ? theme->resource(QStringLiteral("qss/qscrollbar_common.qss")) : QString());
}

void CompareScene::close(FVDocument* doc)
{
    Q_UNUSED(doc);
    delete d;
    d = nullptr;
    viewport()->update();
}

void CompareScene::setDiffLoc(int page, int x, int y, int w, int h)
{
    if (d)
        d->curDiff = _diff_loc{page, x, y, w, h, 0};
}

void CompareScene::sharedDiffArea(void* list)
{
    if (d)
        d->sharedDiff = static_cast<QList<_diff_loc>*>(list);
}

void CompareScene::cacheDiffImage(int page, QImage* image)
{
    if (d && image)
        d->diffImages.insert(page, image->copy());
}

bool CompareScene::hasCacheDiffImage(int page) const { return d && d->diffImages.contains(page); }

int CompareScene::curPageNo() const { return d ? d->curPage : -1; }

int CompareScene::zoomMode() const { return d ? d->zoomMode : 0; }

float CompareScene::getScale() const { return d ? d->scale : 1.0f; }

void CompareScene::setScale(float scale)
{
    if (d)
        d->setScale(scale);
}

void CompareScene::changeZoomMode(int mode)
{
    if (d)
        d->changeZoomMode(mode);
}

QRect CompareScene::getPageArea(int page) const { return d ? d->pageRects.value(page) : QRect(); }

int CompareScene::getPageNoByPos(QPoint pos) const { return d ? d->pageNoByPos(pos) : 0; }

QPointF CompareScene::viewPagePosTophysicalPagePos(int page, QPointF pos) const
{
    return d ? d->viewToPage(page, pos) : QPointF(0, 0);
}

QPointF CompareScene::physicalPagePosToviewPagePos(int page, QPointF pos) const
{
    return d ? d->pageToView(page, pos) : QPointF(0, 0);
}

void CompareScene::gotoPage(int page, QPoint pos)
{
    if (d)
        d->gotoPage(page, pos);
}

void CompareScene::setSealIndex(int index)
{
    if (d)
        d->sealIndex = index;
}

int CompareScene::tool() const { return d ? d->mouseStatus : 0; }

void CompareScene::setTool(int tool)
{
    if (d)
        d->setMouseStatus(tool);
}

bool CompareScene::isFullScreenRead() const { return FVDoc_isFullScreenRead(this); }

void CompareScene::switchFullScreenRead(int mode)
{
    if (isFullScreenRead())
        exitFullScreenRead();
    else
        FVDoc_enterFullScreenRead(this, mode);
}

void CompareScene::exitFullScreenRead() { FVDoc_exitFullScreenRead(this); }

void CompareScene::onPageLoaded(int pageNo)
{
    COMPARE_VIEW_DEBUG(tr("OPGScene onPageLoaded(%1)").arg(pageNo));
    if (d)
        d->updatePageSize(pageNo, pageNo);
}

void CompareScene::onHscrollBarChange(int iVal)
{
    Q_UNUSED(iVal);
    if (d)
        d->postRenderTask(false);
}

void CompareScene::onVscrollBarChange(int iVal) { onHscrollBarChange(iVal); }

void CompareScene::onDelayScrollTimeOut()
{
    if (d)
        d->delayScrollTimer.stop();
}

void CompareScene::mousePressEvent(QMouseEvent* event)
{
    if (d)
        d->handleMousePressEvent(event);
}

void CompareScene::mouseMoveEvent(QMouseEvent* event)
{
    if (d)
        d->handleMouseMoveEvent(event);
}

void CompareScene::mouseReleaseEvent(QMouseEvent* event)
{
    if (d)
        d->handleMouseReleaseEvent(event);
}

void CompareScene::wheelEvent(QWheelEvent* event)
{
    if (!d)
        return;
    if (event->modifiers() != Qt::ControlModifier) {
        QScrollArea::wheelEvent(event);
        return;
    }
    float s = d->scale + (event->angleDelta().y() > 0 ? 0.1f : -0.1f);
    if (s <= kMinScale)
        s = kMinScale;
    else if (s > kMaxScale)
        s = kMaxScale;
    d->changeZoomMode(ZoomCustom);
    d->setScale(s);
    event->accept();
}

void CompareScene::resizeEvent(QResizeEvent* event)
{
    if (d) {
        d->changeZoomMode(d->zoomMode);
        d->loadPageSize(1);
        d->postRenderTask(false);
    }
    QScrollArea::resizeEvent(event);
}
