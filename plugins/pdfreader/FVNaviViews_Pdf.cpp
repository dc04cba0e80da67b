/*
 * Fills in what the outline, signature and thumbnail views do differently in the PDF window.
 * Clicks on outline entries and signature rows both end in turnTo(), which converts a page
 * position to a view point before the scene moves there. The signature view also builds its own
 * rows, and a click relies on their order to find the signature again.
 */
#include "FVNaviViews_Pdf.h"

#include "FVDocOutlineManager.h"
#include "FVDocRecords.h"
#include "FVDocSignatureManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVSignTime.h"
#include "FVTreeWidget.h"

namespace {
// The point of the page view that shows a page position, rounded as QPointF::toPoint does.
void turnTo(FVDocViewScene* scene, int page, const QPointF& pos)
{
    scene->gotoPage(page, scene->physicalPagePosToviewPagePos(page, pos).toPoint());
}
} // namespace

FVOutLineView_Pdf::FVOutLineView_Pdf(FVDocViewScene* scene, QWidget* parent) : FVOutLineView(scene, parent) {}

void FVOutLineView_Pdf::on_outlineItemClicked(QTreeWidgetItem* item, int column)
{
    if (!item || column != 0 || !scene() || !scene()->getDoc())
        return;
    // The row keeps the address of its outline node as a number and does not own the node, so the
    // nodes must outlive the rows.
    const quint64 address = item->data(0, Qt::UserRole).toULongLong();
    const auto* node = reinterpret_cast<const FVDocOutline*>(static_cast<quintptr>(address));
    if (!node)
        return;
    const int page = node->linkPageNo();
    if (page == 0)
        return;
    // A destination without a position (the whole page fitted) shows the page from its top.
    if (node->linkPos() == QPointF(0, 0))
        scene()->gotoPage(page);
    else
        turnTo(scene(), page, node->linkPos());
}

FVSignatureView_Pdf::FVSignatureView_Pdf(FVDocViewScene* scene, QWidget* parent) : FVSignatureView(scene, parent) {}

QString FVSignatureView_Pdf::verdictText(int state)
{
    if (state == FVSignValid)
        return tr("验证成功，签名有效");
    if (state == FVSignUnknown)
        return tr("文档有效性未知");
    return tr("验证失败，签名失效");
}

// Must return a row for each signature: onItemClicked() uses the row's position as the signature
// index, so a skipped one would shift those after it.
QTreeWidgetItem* FVSignatureView_Pdf::signatureRow(int, const FVSignatureInfo& s)
{
    const QString where = s.kind ? tr("签名域：位于第%1页") : tr("签章：位于第%1页");
    return newSignRow(
        tr("验章结果：%1").arg(verdictText(s.verifyState)),
        {tr("签章人：%1").arg(s.signer), tr("签章时间：%1").arg(formatSignTime(s.signTime)), where.arg(s.pages)});
}

void FVSignatureView_Pdf::onItemClicked(QTreeWidgetItem* item, int)
{
    // A detail line below a signature is not a top-level item, so it gives -1 and the click does
    // nothing.
    const int row = item ? tree()->indexOfTopLevelItem(item) : -1;
    FVDocument* doc = scene() ? scene()->getDoc() : nullptr;
    if (row < 0 || !doc || !doc->getSignatureManager())
        return;
    const FVSignatureInfo s = doc->getSignatureManager()->getSignInfo(row);
    // The pages come as a comma-separated list; "3,5,7" turns to page 3.
    const int page = s.pages.split(QLatin1Char(',')).value(0).toInt();
    turnTo(scene(), page, QPointF(s.posX, s.posY));
}

FVThumbNailView_Pdf::FVThumbNailView_Pdf(FVDocViewScene* scene, QWidget* parent) : FVThumbNailView(scene, parent) {}

// Left empty on purpose of the override: the base view's handler does not run, so no menu opens.
void FVThumbNailView_Pdf::onCustomContextMenuRequested(QPoint) {}
