/*
 * Drives a comparison over all page pairs and brings its outcome to the panes. Both run functions
 * work on the calling thread, and the layout one also reports how it ended. That end value goes to
 * finishCompareRun, which shows the results before any message box.
 */
#include "CompareRun.h"

#include "CentralWidget.h"
#include "CompareScene.h"
#include "FVMessageBox.h"

#include <QCoreApplication>

CompareRunEnd compareAllPagesByLayout(CentralWidget& central, int pageCount, const std::atomic_bool& abort)
{
    central.disconnectPageLoaded();
    CompareRunEnd end = CompareRunEnd::Complete;
    // With 101 records after page 3 of 5 the loop ends as Stopped, while exactly 100 goes on. The
    // same 101 after page 5 leaves Complete, as no page remains to be skipped.
    for (int page = 1; page <= pageCount && end == CompareRunEnd::Complete; ++page) {
        central.compareCurrentImage(page, [&abort] { return abort.load(); });
        if (abort)
            return CompareRunEnd::Abandoned;
        // The layout run's own list: the workspace's kind may still be a text run's.
        if (central.rightDiffArea.size() > kCompareDiffLimit && page < pageCount)
            end = CompareRunEnd::Stopped;
    }
    central.markPagesOfOneDocument();
    central.reconnectPageLoaded();
    return end;
}

void compareAllPagesByText(CentralWidget& central, int pageCount)
{
    central.disconnectPageLoaded();
    for (int page = 1; page <= pageCount; ++page)
        central.compareCurrentText(page);
    central.markPagesOfOneDocument();
    central.reconnectPageLoaded();
}

void withdrawDiffAreas(CentralWidget& central)
{
    // With a null list the panes paint no shared marks, so a repaint during the run never reads a
    // list that is being appended to.
    central.leftScene->sharedDiffArea(nullptr);
    central.rightScene->sharedDiffArea(nullptr);
}

void finishCompareRun(CentralWidget& central, CompareRunEnd end, QWidget* messageParent)
{
    central.shareDiffArea();
    central.gotoPage(1, QPoint(-1, -1));
    // Tested before the end value, so such a run shows its own reason and not the limit message.
    if (central.lastRun.outcome == CompareRunInfo::Unavailable) {
        FVMessageBox::information(messageParent, QCoreApplication::translate("compareChildFrame", "提示"),
                                  central.lastRun.reason, 1024, 1);
        return;
    }
    if (end != CompareRunEnd::Stopped)
        return;
    FVMessageBox::information(messageParent, QCoreApplication::translate("compareChildFrame", "消息"),
                              QCoreApplication::translate("compareChildFrame",
                                                          "比对的文档有超过100项不同，已中止全文比对。"
                                                          "您仍可以通过翻页实现逐页比对指定页面！"),
                              1024, 1);
}
