// Pen input of the OFD page view: routing to the pen worker, the live preview, committing the
// strokes as handwriting annotations and the desktop's stylus mode.
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "FVFixedDocViewScene.h"
#include "FVMainWindow.h"
#include "HWWacom.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QWheelEvent>

namespace {

const int kAnnotTool = 5;
const int kHandWritingType = 11;

int annotType(FVDocument* doc)
{
    FVDocAnnotManager* am = doc ? doc->getAnnotManager() : nullptr;
    const stAnnotation* arg = am ? am->getAnnotationArg() : nullptr;
    return arg ? arg->type : -1;
}

} // namespace

bool FVFixedDocViewScene::isHandWritingMode() const
{
    return tool() == kAnnotTool && getDoc() && annotType(getDoc()) == kHandWritingType;
}

FVFixedDocViewScene::PenRoute FVFixedDocViewScene::penRoute() const
{
    if (tool() != kAnnotTool)
        return PenRoute::Base;
    if (!getDoc())
        return PenRoute::Nothing;
    return annotType(getDoc()) == kHandWritingType ? PenRoute::Pen : PenRoute::Base;
}

void FVFixedDocViewScene::setStylusEnabled(bool on)
{
    // The daemon's answer changes nothing here, and a hung daemon must not freeze the window.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("com.deepin.daemon.TouchEvent"), QStringLiteral("/com/deepin/daemon/TouchEvent"),
        QStringLiteral("com.deepin.daemon.TouchEvent"), QStringLiteral("SetStylusEnable"));
    call << on;
    call.setAutoStartService(false);
    QDBusConnection::systemBus().send(call);
}

void FVFixedDocViewScene::penToolChanged()
{
    m_stylusArmed = isHandWritingMode();
    if (tool() == kAnnotTool) {
        if (!getDoc())
            return;
        if (annotType(getDoc()) == kHandWritingType) {
            setAttribute(Qt::WA_MouseTracking, false);
            viewport()->setMouseTracking(false);
            setStylusEnabled(true);
        } else {
            // The drawing tools follow the pointer between clicks (vertices, rubber lines).
            setAttribute(Qt::WA_MouseTracking, true);
            viewport()->setMouseTracking(true);
            setStylusEnabled(false);
        }
        return;
    }
    setAttribute(Qt::WA_MouseTracking, true);
    viewport()->setMouseTracking(true);
    setStylusEnabled(false);
}

bool FVFixedDocViewScene::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        showCoordinate(viewport()->mapFrom(this, static_cast<QHelpEvent*>(e)->pos()));
        return true;
    }
    // Without a document the annotation tool only ignores drawing input; resizing and showing
    // still need the standard handling.
    if (isHandWritingMode()) {
        if (e->type() == QEvent::WindowActivate)
            setStylusEnabled(true);
        else if (e->type() == QEvent::WindowDeactivate)
            setStylusEnabled(false);
    }
    return FVDocViewScene::event(e);
}

void FVFixedDocViewScene::mousePressEvent(QMouseEvent* e)
{
    switch (penRoute()) {
    case PenRoute::Base:
        FVDocViewScene::mousePressEvent(e);
        break;
    case PenRoute::Nothing:
        break;
    case PenRoute::Pen:
        if (e->button() == Qt::LeftButton) {
            m_wacom->mousePressEvent(e);
        } else {
            // Another button ends the stroke and, with the next commit, the handwriting tool.
            m_annotEndRequested = true;
            m_wacom->mouseReleaseEvent(e);
        }
        break;
    }
}

void FVFixedDocViewScene::mouseMoveEvent(QMouseEvent* e)
{
    const PenRoute r = penRoute();
    if (r == PenRoute::Base)
        FVDocViewScene::mouseMoveEvent(e);
    else if (r == PenRoute::Pen)
        m_wacom->mouseMoveEvent(e);
}

void FVFixedDocViewScene::mouseReleaseEvent(QMouseEvent* e)
{
    const PenRoute r = penRoute();
    if (r == PenRoute::Base)
        FVDocViewScene::mouseReleaseEvent(e);
    else if (r == PenRoute::Pen)
        m_wacom->mouseReleaseEvent(e);
}

void FVFixedDocViewScene::tabletEvent(QTabletEvent* e)
{
    const PenRoute r = penRoute();
    if (r == PenRoute::Base) {
        QWidget::tabletEvent(e); // ignored: Qt then delivers the matching mouse event
    } else if (r == PenRoute::Pen) {
        m_wacom->tabletEvent(e);
        viewport()->update();
    }
}

void FVFixedDocViewScene::wheelEvent(QWheelEvent* e)
{
    // Held strokes are in viewport pixels: the pages must not move under them.
    if (m_wacom && m_wacom->isHandWriting())
        return;
    FVDocViewScene::wheelEvent(e);
}

QColor FVFixedDocViewScene::backgroundColor() const
{
    QColor bg;
    if (m_mainWindow)
        bg.setNamedColor(m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("PageBG")})
                             .toString());
    return bg.isValid() ? bg : FVDocViewScene::backgroundColor();
}

void FVFixedDocViewScene::paintEvent(QPaintEvent* e)
{
    FVDocViewScene::paintEvent(e);
    if (isHandWritingMode() && m_wacom) {
        QPainter p(viewport());
        m_wacom->paintPreview(p, e->rect(), viewport()->size());
    }
}

void FVFixedDocViewScene::wacomFinished()
{
    FVDocument* doc = getDoc();
    const int page = m_wacom->pageNo();
    const QString path = m_wacom->pathToString();
    int ok = 0;
    // An empty batch (a right press before any stroke) adds nothing.
    if (doc && !path.isEmpty() && page > 0) {
        // The box comes in page units with the path text: the held strokes' viewport pixels no
        // longer meet the page once the pages moved (a scroll, a new layout) before this commit.
        QRectF rect = m_wacom->inkRect();
        const QRect b = doc->getPageBox(page, enBoxType(0));
        rect = rect.intersected(QRectF(b.left(), b.top(), b.right() - b.left() + 1, b.bottom() - b.top() + 1));
        if (FVDocAnnotManager* am = doc->getAnnotManager())
            ok = am->addHandWritingAnnot(path, rect, page);
    }
    m_wacom->clear();
    if (!ok)
        viewport()->update();
    if (m_annotEndRequested) {
        m_annotEndRequested = false;
        emit annotFinished();
    }
    if (doc && page > 0)
        updateView(page);
}

void FVFixedDocViewScene::clearPrintArea()
{
    FVDocAnnotManager* am = getDoc() ? getDoc()->getAnnotManager() : nullptr;
    if (!am)
        return;
    am->clearPrintArea();
    updateView(-1);
}
