/*
 * Shows a tooltip for the mouse position in the page view and copies its text to the clipboard.
 * showCoordinate finds the page under the mouse, converts the position to page units and
 * millimetres, then picks the annotation's tip, the coordinates or no tip. copyTip later reads the
 * text back from the tooltip itself, so nothing is stored between the two.
 */
#include "FVDocViewReadout.h"

#include "FVDocAnnotManager.h"
#include "FVDocRecords.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QToolTip>

namespace {

const int kMoveTool = 0;
const int kAnnotTipTool = 1;

// Free functions have no translation context of their own, so the texts are looked up under
// FVDocViewScene.
QString tr(const char* text) { return QCoreApplication::translate("FVDocViewScene", text); }

QString annotTip(const stAnnotMark& mark)
{
    if (mark.note.isEmpty())
        return tr("创建者:%1 \r\n修改时间:%2").arg(mark.creator, mark.modifyTime);
    // Passing the strings in one arg call replaces the markers in a single pass, so a "%3" typed
    // in a note stays as text.
    return tr("创建者:%1 \r\n备注:%2\r\n修改时间:%3").arg(mark.creator, mark.note, mark.modifyTime);
}

} // namespace

namespace FVDocViewReadout {

QString coordinateText(const QPoint& pos, int page, const QPoint& viewPagePos, const QPointF& pagePos,
                       const QPointF& mmPos, const QRect& area)
{
    // Each arg call fills the lowest marker left, so the calls below must keep the order of the
    // numbers.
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

void showCoordinate(FVDocViewScene* view, const QPoint& pos, const std::function<bool()>& showMousePos)
{
    const int page = view->getPageNoByPos(pos);
    // Outside the pages a tip already shown is left as it is.
    if (page == 0)
        return;
    const QRect area = view->getPageArea(page);
    // From viewport to content by adding the scroll value, then relative to the page: x = 100
    // scrolled by 300 on a page at 50 gives 350.
    const QPoint onPage(pos.x() + view->horizontalScrollBar()->value() - area.left(),
                        pos.y() + view->verticalScrollBar()->value() - area.top());
    const QPointF unit = view->viewPagePosTophysicalPagePos(page, QPointF(onPage));
    FVDocument* doc = view->getDoc();
    stAnnotMark mark;
    if (FVDocAnnotManager* am = doc ? doc->getAnnotManager() : nullptr)
        am->getAnnotInfoAt(unit, page, &mark);
    const QPointF mm =
        doc ? QPointF(double(doc->pxConvertToMM(float(unit.x()))), double(doc->pxConvertToMM(float(unit.y()))))
            : QPointF();
    const QPoint global = view->viewport()->mapToGlobal(pos);
    // The annotation's tip goes before the coordinates and does not depend on showMousePos.
    if (view->tool() == kAnnotTipTool && !mark.creator.isEmpty()) {
        QToolTip::showText(global, annotTip(mark), nullptr);
        return;
    }
    if (!showMousePos || !showMousePos()) {
        // An empty text hides the tooltip. A missing callback counts as switched off.
        QToolTip::showText(QPoint(0, 0), QString(), nullptr);
        return;
    }
    QToolTip::showText(global, coordinateText(pos, page, onPage, unit, mm, area), nullptr);
}

bool copyTip(const FVDocViewScene* view)
{
    if (view->tool() != kMoveTool)
        return false;
    // QToolTip is shared by the whole application, so this copies whichever tip is visible. The
    // result is true even when no tip was there to copy.
    if (QToolTip::isVisible())
        QApplication::clipboard()->setText(QToolTip::text(), QClipboard::Clipboard);
    return true;
}

} // namespace FVDocViewReadout
