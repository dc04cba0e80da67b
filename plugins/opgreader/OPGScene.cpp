#include "OPGScene.h"
#include "OPGScenePrivate.h"
#include "OPGViewLog.h"

#include "FVDocPageColumn.h"
#include "FVDocViewPageCached.h"
#include "FVUtil.h"
#include "Log.h"
#include "OPGDocument.h"

#include <QFileInfo>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>
#include <QtMath>

namespace {

const QSize kDefaultPageSize(793, 1122);
const float kMinScale = 0.1f;
const float kMaxScale = 64.0f;

int gap()
{
    return FVUtil_scalePixel(10);
}

// Qt's rounding, halves upward, in double precision.
int rounded(double v)
{
    return qRound(v);
}

}

void opgViewLog(const char* file, const char* function, int line, int level, const QString& text)
{
    const QString where = QStringLiteral("%1:%2:%3")
                              .arg(QFileInfo(QString::fromLocal8Bit(file)).fileName(), QString::fromLatin1(function))
                              .arg(line);
    Log::instance()->debug(level, QStringLiteral("[%1]%2").arg(where, text));
}

OPGScenePrivate::OPGScenePrivate(OPGScene* view, OPGDocument* document)
    : q(view), doc(document), pageCache(new FVDocViewPageCached(view))
{
}

OPGScenePrivate::~OPGScenePrivate()
{
    delete pageCache;
}

QSize OPGScenePrivate::getPageSize(int page) const
{
    if (!doc || page < 1 || page > doc->pageCount())
        return QSize(-1, -1);
    const auto it = pageSizes.constFind(page);
    if (it != pageSizes.constEnd() && it->width() >= 0 && it->height() >= 0)
        return *it;
    return kDefaultPageSize;
}

void OPGScenePrivate::updatePageSize(int from, int to)
{
    if (!doc || !pageCache)
        return;
    const int last = qMin(to, doc->pageCount());
    for (int page = qMax(from, 1); page <= last; ++page) {
        const QSizeF size = doc->getPageSize(page);
        pageSizes.insert(page, QSize(rounded(size.width()), rounded(size.height())));
    }
    loadPageSize(from);
    updateCurPageNo();
    updateView(from, from);
}

void OPGScenePrivate::loadPageSize(int start)
{
    OPG_VIEW_DEBUG(10, QStringLiteral("OPGScenePrivate loadPageSize(%1)").arg(start));
    if (!doc)
        return;
    m_column.layout(q, start, doc->pageCount(), scale, [this](int page) { return getPageSize(page); }, &pageRects);
}

void OPGScenePrivate::setScale(float s)
{
    OPG_VIEW_DEBUG(10, QStringLiteral("OPGScenePrivate setScale(%1)").arg(s));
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
    postRenderTask(true);
}

bool OPGScenePrivate::isCurPage(int page) const
{
    const int T = q->verticalScrollBar()->value();
    const int V = q->viewport()->height();
    const int B = T + V;
    const int M = int(V * 0.5 + T);
    const int G = gap();
    const QRect none(0, 0, 0, 0); // top 0, bottom -1
    const QRect R = pageRects.value(page, none);
    const QRect Q = pageRects.value(page - 1, none);
    if (Q.bottom() <= T)
        return !(R.bottom() < M - G && R.top() < T);
    if (Q.top() >= T)
        return false;
    if (R.bottom() <= B)
        return true;
    return !(M < R.top());
}

void OPGScenePrivate::updateCurPageNo()
{
    const int count = doc ? doc->pageCount() : 0;
    if (count <= 0) {
        curPageNo = 0;
        return;
    }
    const int T = q->verticalScrollBar()->value();
    const QRect none(0, 0, 0, 0);
    const int L = pageRects.value(count, none).bottom();
    const int average = L / count;
    int guess = average == 0 ? 1 : qBound(1, T / average, count);
    int result = -1;
    if (T < pageRects.value(guess, none).bottom()) {
        for (int p = qMin(guess + 1, count); p >= 1; --p) {
            if (isCurPage(p)) {
                result = p;
                break;
            }
        }
    } else {
        for (int p = guess; p <= count; ++p) {
            if (isCurPage(p)) {
                result = p;
                break;
            }
        }
    }
    if (result != curPageNo) {
        curPageNo = result;
        emit q->currentPageChanged(result);
        emit q->currentPageChanged(QString::number(result));
    }
}

void OPGScenePrivate::gotoPage(int page, QPoint pos)
{
    Log::instance()->info(10, QStringLiteral("gotoPage(%1,point(%2,%3)").arg(page).arg(pos.x()).arg(pos.y()));
    if (!doc || page < 1 || page > doc->pageCount())
        return;
    const QRect rect = pageRects.value(page);
    QScrollBar* vbar = q->verticalScrollBar();
    QScrollBar* hbar = q->horizontalScrollBar();
    if (pos == QPoint(-1, -1)) {
        vbar->setValue(rect.top());
        const int G = gap();
        if (rect.width() < q->viewport()->width() - 2 * G)
            hbar->setValue(int((hbar->maximum() - qAbs(hbar->minimum())) * 0.5));
        else
            hbar->setValue(rect.left());
        // Near the end the column cannot scroll the page to the top; the page asked for is
        // still the one the user went to.
        if (vbar->value() < rect.top() && curPageNo != page) {
            curPageNo = page;
            emit q->currentPageChanged(page);
            emit q->currentPageChanged(QString::number(page));
        }
        return;
    }
    const QPointF view = pageToView(page, QPointF(pos));
    hbar->setValue(rect.left() + rounded(view.x()));
    vbar->setValue(rect.top() + rounded(view.y()));
}

QPointF OPGScenePrivate::viewToPage(int page, QPointF pos) const
{
    const QSize size = getPageSize(page);
    if (size.width() <= 0 || size.height() <= 0)
        return QPointF(0, 0);
    return QPointF(float(pos.x()) / scale, float(pos.y()) / scale);
}

QPointF OPGScenePrivate::pageToView(int page, QPointF pos) const
{
    const QSize size = getPageSize(page);
    if (size.width() <= 0 || size.height() <= 0)
        return QPointF(0, 0);
    return QPointF(pos.x() * scale, pos.y() * scale);
}

int OPGScenePrivate::pageNoByPos(QPoint pos) const
{
    if (!doc)
        return 0;
    const QPoint content = pos + QPoint(q->horizontalScrollBar()->value(), q->verticalScrollBar()->value());
    return FVDocPageColumn::pageAt(pageRects, doc->pageCount(), content);
}

OPGScene::OPGScene(OPGChildFrame* frame, QWidget* parent) : QScrollArea(parent)
{
    Q_UNUSED(frame);
    setViewportMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(0);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setCursor(Qt::ArrowCursor);
    horizontalScrollBar()->setCursor(Qt::ArrowCursor);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &OPGScene::onVscrollBarChange);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &OPGScene::onHscrollBarChange);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &OPGScene::exitFullScreenRead, Qt::DirectConnection);
}

OPGScene::~OPGScene()
{
    delete d;
}

void OPGScene::loadDoc(OPGDocument* doc)
{
    if (d)
        disconnect(d->doc, nullptr, this, nullptr);
    delete d;
    d = nullptr;
    if (!doc)
        return;
    // Connected and stored first: pages the first pass loads report their size at once.
    connect(doc, &OPGDocument::pageLoaded, this, &OPGScene::onPageLoaded, Qt::UniqueConnection);
    d = new OPGScenePrivate(this, doc);
    d->updatePageSize(1, 10);
    d->loadPageSize(1);
    FVTool::setModelSkin(this, QStringLiteral("qss/qscrollbar_common.qss"));
}

void OPGScene::reset()
{
    if (!d || !d->doc)
        return;
    QMap<int, QSize> sizes;
    for (auto it = d->pageSizes.cbegin(); it != d->pageSizes.cend(); ++it) {
        const QSizeF size = d->doc->getPageSize(it.key());
        sizes.insert(it.key(), QSize(rounded(size.width()), rounded(size.height())));
    }
    d->pageSizes = sizes;
    const int count = d->doc->pageCount();
    const int page = qMin(d->curPageNo > 0 ? d->curPageNo : 1, count);
    d->loadPageSize(1);
    d->updatePageSize(page, page);
}

int OPGScene::curPageNo() const
{
    return d ? d->curPageNo : -1;
}

int OPGScene::zoomMode() const
{
    return d ? d->zoomMode : 0;
}

float OPGScene::getScale() const
{
    return d ? d->scale : 1.0f;
}

void OPGScene::setScale(float scale)
{
    if (d)
        d->setScale(scale);
}

void OPGScene::changeZoomMode(int mode)
{
    if (!d || !d->doc)
        return;
    d->zoomMode = mode;
    const int G = gap();
    const QSize page = d->getPageSize(d->curPageNo);
    const float fitWidth = float(viewport()->width() - 2 * G) / float(page.width());
    const float fitHeight = float(viewport()->height() - 2 * G) / float(page.height());
    auto floor = [](float s) { return s <= kMinScale ? kMinScale : s; };
    switch (mode) {
    case ZoomActual:
        d->setScale(1.0f);
        break;
    case ZoomFitWidth:
        d->setScale(floor(fitWidth));
        break;
    case ZoomFitHeight:
        d->setScale(floor(fitHeight));
        break;
    case ZoomFitPage:
        d->setScale(floor(qMin(fitWidth, fitHeight)));
        break;
    default:
        break;
    }
    emit zoomModeChanged();
}

QRect OPGScene::getPageArea(int page) const
{
    return d ? d->pageRects.value(page) : QRect();
}

int OPGScene::getPageNoByPos(QPoint pos) const
{
    return d ? d->pageNoByPos(pos) : 0;
}

QPointF OPGScene::viewPagePosTophysicalPagePos(int page, QPointF pos) const
{
    return d ? d->viewToPage(page, pos) : QPointF(0, 0);
}

QPointF OPGScene::physicalPagePosToviewPagePos(int page, QPointF pos) const
{
    return d ? d->pageToView(page, pos) : QPointF(0, 0);
}

void OPGScene::gotoPage(int page, QPoint pos)
{
    if (d)
        d->gotoPage(page, pos);
}

void OPGScene::onVscrollBarChange(int value)
{
    Q_UNUSED(value);
    if (!d)
        return;
    d->updateCurPageNo();
    d->postRenderTask(false);
}

void OPGScene::onHscrollBarChange(int value)
{
    Q_UNUSED(value);
    if (d)
        d->postRenderTask(false);
}

void OPGScene::onDelayScrollTimeOut()
{
    if (d)
        d->delayScrollTimer.stop();
}

void OPGScene::wheelEvent(QWheelEvent* event)
{
    if (!d || event->modifiers() != Qt::ControlModifier) {
        QScrollArea::wheelEvent(event);
        return;
    }
    float s = d->scale + (event->angleDelta().y() > 0 ? 0.1f : -0.1f);
    if (s <= kMinScale)
        s = kMinScale;
    else if (s > kMaxScale)
        s = kMaxScale;
    changeZoomMode(ZoomCustom);
    d->setScale(s);
    event->accept();
}

void OPGScene::resizeEvent(QResizeEvent* event)
{
    if (d && d->doc) {
        changeZoomMode(d->zoomMode);
        d->loadPageSize(1);
        d->updateCurPageNo();
        d->postRenderTask(false);
    }
    QScrollArea::resizeEvent(event);
}
