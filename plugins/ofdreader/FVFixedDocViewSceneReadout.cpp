// The pointer readout of the OFD page view: a tool tip telling where the pointer rests (in the
// view, on the page in pixels, page units and millimetres), or with tool 1 who wrote the
// annotation under it; Ctrl+C copies the visible tip in the move tool.
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "FVFixedDocViewScene.h"
#include "FVMainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>

namespace {

const int kMoveTool = 0;
const int kAnnotTipTool = 1;

// Leaves out the remark line when the annotation has no note. The values are inserted in a single
// arg() call, so percent signs in a creator's name or note are not read as placeholders.
QString annotTip(const stAnnotMark& mark)
{
    if (mark.note.isEmpty())
        return QCoreApplication::translate("FVFixedDocViewScene", "创建者:%1 \r\n修改时间:%2")
            .arg(mark.creator, mark.modifyTime);
    return QCoreApplication::translate("FVFixedDocViewScene", "创建者:%1 \r\n备注:%2\r\n修改时间:%3")
        .arg(mark.creator, mark.note, mark.modifyTime);
}

} // namespace

QString FVFixedDocViewScene::readoutText(const QPoint& pos, int page, const QPoint& viewPagePos,
                                         const QPointF& pagePos, const QPointF& mmPos, const QRect& area)
{
    // Each chained arg() fills the lowest placeholder left, so the calls must stay in the order %1
    // to %13. This works because the inserted values are numbers and cannot bring in new
    // placeholders.
    return tr("屏幕坐标:%1 %2        (ctrl+c)\r\n页号:%3\r\n页面坐标:%4 %5\r\n页面单位坐标:%6 %7\r\n"
              "页面单位坐标:%8 %9(mm)\r\n页面区域:%10 %11 %12 %13")
        .arg(pos.x())
        .arg(pos.y())
        .arg(page)
        .arg(viewPagePos.x())
        .arg(viewPagePos.y())
        .arg(pagePos.x(), 0, 'g', -1)
        .arg(pagePos.y(), 0, 'g', -1)
        .arg(mmPos.x(), 0, 'g', -1)
        .arg(mmPos.y(), 0, 'g', -1)
        .arg(area.left())
        .arg(area.top())
        .arg(area.width())
        .arg(area.height());
}

// Takes a position in viewport coordinates and picks one of three outcomes: the annotation tip,
// the coordinate tip, or hiding the tip. Off any page it returns early and leaves the tip as it
// is.
void FVFixedDocViewScene::showCoordinate(QPoint pos)
{
    const int page = getPageNoByPos(pos);
    if (page == 0)
        return;
    const QRect area = getPageArea(page);
    // The page area is measured in the scrolled content, so the scroll offset is added before the
    // page's corner is subtracted: x 120 with scroll 300 and page left 20 gives 400 on the page.
    const QPoint onPage(pos.x() + horizontalScrollBar()->value() - area.left(),
                        pos.y() + verticalScrollBar()->value() - area.top());
    const QPointF unit = viewPagePosTophysicalPagePos(page, QPointF(onPage));
    FVDocument* doc = getDoc();
    // Stays blank without a document or annotation manager; the empty creator then rules out the
    // annotation tip below.
    stAnnotMark mark;
    if (FVDocAnnotManager* am = doc ? doc->getAnnotManager() : nullptr)
        am->getAnnotAtPos(unit, page, &mark);
    const QPointF mm = doc ? QPointF(double(doc->pxConvertToMM(float(unit.x()))),
                                     double(doc->pxConvertToMM(float(unit.y()))))
                           : QPointF();
    const QPoint global = viewport()->mapToGlobal(pos);
    // Comes before the setting is read, so annotation tips appear even when the coordinate readout
    // is switched off. With tool 1 but no creator found, the coordinate readout still applies.
    if (tool() == kAnnotTipTool && !mark.creator.isEmpty()) {
        QToolTip::showText(global, annotTip(mark), nullptr);
        return;
    }
    const bool show = m_mainWindow
                      && m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("ShowMousePos")})
                             .toBool();
    if (!show) {
        // Showing an empty text is how QToolTip hides a tip that is still visible.
        QToolTip::showText(QPoint(0, 0), QString(), nullptr);
        return;
    }
    QToolTip::showText(global, readoutText(pos, page, onPage, unit, mm, area), nullptr);
}

// Other tools keep the base view's copy. In the move tool the tip's text is copied as shown, and
// with no visible tip the clipboard is left untouched.
void FVFixedDocViewScene::copyShortCut()
{
    if (tool() != kMoveTool) {
        FVDocViewScene::copyShortCut();
        return;
    }
    if (QToolTip::isVisible())
        QApplication::clipboard()->setText(QToolTip::text(), QClipboard::Clipboard);
}

// Tool-tip requests land on the viewport, whose events the scroll area does not pass to event().
bool FVFixedDocViewScene::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        // The event's position is relative to the viewport, just what showCoordinate() expects.
        // Returning true ends the handling here, so the base class does not see the request.
        showCoordinate(static_cast<QHelpEvent*>(e)->pos());
        return true;
    }
    return FVDocViewScene::viewportEvent(e);
}
