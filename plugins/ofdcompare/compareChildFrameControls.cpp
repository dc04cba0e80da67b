// The comparison window's view controls: paging, zoom, mouse tool, differences, and the state of
// their ribbon controls.
#include "compareChildFrame.h"

#include "CentralWidget.h"
#include "CompareScene.h"
#include "FVNaviPanel_Compare.h"
#include "FVRibbonState.h"
#include "LayoutCompare.h"
#include "TwinsDoc.h"

void compareChildFrame::comparePageOnDemand(int page)
{
    // A run that could not compare leaves every page uncompared, and so does a missing module.
    if (central->lastRun.outcome == CompareRunInfo::Unavailable || !layoutDiffUnavailable().isEmpty())
        return;
    // A run under way reaches the page itself; a page asked for already is not asked again.
    if (runInProgress || !central->needsLayoutCompare(page) || pagesAsked.contains(page))
        return;
    pagesAsked.insert(page);
    // The renders start here, where the documents live: the worker only waits for them.
    emit comparePageWanted(startLayoutPage(central->leftDoc, central->rightDoc, page));
}

void compareChildFrame::onPageCompared(const LayoutPageResult& result)
{
    pagesAsked.remove(result.page);
    // A run started meanwhile owns the lists until it ends, and compares the page itself.
    if (runInProgress || !central->applyLayoutPage(result))
        return;
    central->updateView(result.page);
    updatePageBtn();
    if (resultPanel && resultPanel->isVisible())
        resultPanel->OnUpdateContent();
}

void compareChildFrame::turnToPage(int page)
{
    // A page that a stopped layout run did not reach is compared as the user reaches it.
    comparePageOnDemand(page);
    central->gotoPage(page, QPoint(-1, -1));
}

void compareChildFrame::triggeredHeadPage() { turnToPage(1); }

void compareChildFrame::triggeredTailPage()
{
    if (twinsDoc)
        turnToPage(twinsDoc->getPageCount());
}

void compareChildFrame::triggeredFrontPage()
{
    comparePageOnDemand(central->curPageNo() - 1);
    central->gotoPage(central->curPageNo() - 1, QPoint(-1, -1));
}

void compareChildFrame::triggeredNextPage()
{
    comparePageOnDemand(central->curPageNo() + 1);
    central->gotoPage(central->curPageNo() + 1, QPoint(-1, -1));
}

void compareChildFrame::onGotoAction()
{
    bool ok = false;
    const int page = getControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text")).toString().toInt(&ok);
    turnToPage(ok && page > 0 ? page : 1);
}

// The worker's run owns the lists until it ends.
void compareChildFrame::on_button_diff_up_clicked()
{
    if (!runInProgress)
        central->up_diff();
}

void compareChildFrame::on_button_diff_next_clicked()
{
    if (!runInProgress)
        central->next_diff();
}

void compareChildFrame::setZoomPercent(float percent)
{
    central->changeZoomMode(CompareScene::ZoomCustom);
    central->setScale(percent / 100.0f);
    updateZoom();
}

void compareChildFrame::onScaleUp() { setZoomPercent(FVRibbon_steppedZoomPercent(central->getScale(), 10.0f)); }

void compareChildFrame::onScaleDown() { setZoomPercent(FVRibbon_steppedZoomPercent(central->getScale(), -10.0f)); }

void compareChildFrame::onScaleChange(QString id)
{
    float percent = 0;
    if (!FVRibbon_readZoomBox(this, id, &percent))
        return;
    if (twinsDoc && qAbs(double(percent) / 100.0 - double(central->getScale())) > 0.001)
        setZoomPercent(percent);
    FVRibbon_writeZoomBox(this, id, percent);
}

void compareChildFrame::triggeredShowRate(int mode)
{
    central->changeZoomMode(mode);
    updateZoom();
}

void compareChildFrame::onMouseBtnaction(int tool)
{
    central->setTool(tool);
    updateMouseBtn();
}

void compareChildFrame::updateZoom()
{
    if (!central)
        return;
    showZoomInRibbon(central->getScale());
    FVRibbon_showZoomLimits(this, central->getScale(), central->zoomMode());
}

void compareChildFrame::updatePageBtn()
{
    const int count = twinsDoc ? twinsDoc->getPageCount() : 0;
    FVRibbon_showPage(this, central->curPageNo(), count);
    // The worker fills the lists until the run ends: stepping waits for it.
    const int records =
        runInProgress ? 0 : (central->compareMode == 1 ? central->rightDiffArea : central->leftDiffArea).size();
    const QString enabled = QStringLiteral("enabled");
    updateControlProp(QStringLiteral("ribbon_button_diff_up"), QStringLiteral("enabled_orgin"),
                      !runInProgress && central->curDiffIndex >= 2, enabled);
    updateControlProp(QStringLiteral("ribbon_button_diff_next"), QStringLiteral("enabled_orgin"),
                      central->curDiffIndex < records, enabled);
}

void compareChildFrame::updateMouseBtn() { FVRibbon_showTool(this, central->tool()); }

void compareChildFrame::updateCompareModeBtn()
{
    const QList<QPair<const char*, bool>> buttons = {
        {"ribbon_button_diff_image", compareType == 1},
        {"ribbon_button_diff_text", compareType == 2},
        {"ribbon_button_diff_result", resultPanel && !resultPanel->isHidden()}};
    for (const auto& b : buttons) {
        updateControlProp(QLatin1String(b.first), QStringLiteral("checkable"), true, QString());
        updateControlProp(QLatin1String(b.first), QStringLiteral("checked"), b.second, QString());
    }
}
