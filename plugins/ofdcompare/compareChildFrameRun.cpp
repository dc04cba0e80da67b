// The comparison runs over all pages and the report: the comparison engine's part of the window.
#include "compareChildFrame.h"

#include "CentralWidget.h"
#include "CompareReport.h"
#include "CompareRun.h"
#include "CompareThread.h"
#include "FVBusyMark.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel_Compare.h"
#include "FVTestSeams.h"
#include "LayoutCompare.h"
#include "TwinsDoc.h"

#include <QApplication>

void CompareThread::onDoCompare()
{
    if (frame)
        frame->compareWholeFile();
    // An abandoned run reports nothing: the window is closing.
    if (frame && frame->abortCompare)
        return;
    emit compareDone();
}

void CompareThread::onComparePage(const LayoutPageRenders& renders)
{
    if (!frame || frame->abortCompare)
        return;
    compareChildFrame* window = frame;
    // Only the renders are read here: the GUI thread may close or replace the documents meanwhile.
    const LayoutPageResult result = finishLayoutPage(renders, [window] { return window->abortCompare.load(); });
    // Dropped with the window when it is gone before the result arrives.
    QMetaObject::invokeMethod(
        window, [window, result] { window->onPageCompared(result); }, Qt::QueuedConnection);
}

bool compareChildFrame::beginRun(int kind)
{
    CompareRunInfo& run = central->lastRun;
    run = CompareRunInfo();
    run.kind = kind;
    const QString unavailable = kind == 1 ? tr("版面对比不可用：%1") : tr("文本对比不可用：%1");
    FVDocument* left = twinsDoc ? twinsDoc->leftDoc : nullptr;
    FVDocument* right = twinsDoc ? twinsDoc->rightDoc : nullptr;
    QString why;
    if (!left || !right)
        why = !left ? tr("源文档未打开") : tr("对比文档未打开");
    else if (left->getPageCount() <= 0 || right->getPageCount() <= 0)
        why = left->getPageCount() <= 0 ? tr("源文档没有页面") : tr("对比文档没有页面");
    if (!why.isEmpty()) {
        run.outcome = CompareRunInfo::Unavailable;
        run.reason = unavailable.arg(why);
        return false;
    }
    if (twinsDoc->hashSame()) {
        run.outcome = CompareRunInfo::Identical;
        return false;
    }
    if (kind == 1 && !(why = layoutDiffUnavailable()).isEmpty()) {
        run.outcome = CompareRunInfo::Unavailable;
        run.reason = unavailable.arg(why);
        return false;
    }
    run.outcome = CompareRunInfo::Compared;
    return true;
}

void compareChildFrame::compareWholeFile()
{
    runStopped = false;
    if (!beginRun(1))
        return;
    runStopped = compareAllPagesByLayout(*central, twinsDoc->getPageCount(), abortCompare) == CompareRunEnd::Stopped;
}

void compareChildFrame::compareWholeFileText()
{
    runStopped = false;
    if (!beginRun(2))
        return;
    compareAllPagesByText(*central, twinsDoc->getPageCount());
}

// Every run that was not abandoned ends here, on the GUI thread; the dock is refreshed here too,
// as widgets are not touched from the worker.
void compareChildFrame::on_compare_done()
{
    runInProgress = false;
    if (busyMark)
        busyMark->hide();
    const bool stopped = runStopped;
    runStopped = false;
    finishCompareRun(*central, stopped ? CompareRunEnd::Stopped : CompareRunEnd::Complete, m_mainWindow);
    if (resultPanel && resultPanel->isVisible())
        resultPanel->OnUpdateContent();
}

void compareChildFrame::on_button_diff_export_clicked()
{
    if (!central || !twinsDoc || !twinsDoc->rightDoc)
        return;
    if (central->lastRun.outcome == CompareRunInfo::Unavailable) {
        FVMessageBox::information(this, tr("提示"), tr("%1\n没有可导出的对比结果。").arg(central->lastRun.reason), 1024,
                                  1);
        return;
    }
    // A report is an export: neither document may forbid it.
    if (!CompareReport::exportPermitted(*central)) {
        FVMessageBox::information(this, tr("提示"), tr("导出失败！"), 1024, 1);
        return;
    }
    const QString name = CompareReport::defaultName(twinsDoc->rightDoc->fileName(), FVTestSeams::now().date());
    const QString target = getSaveFileName(
        this, tr("导出"), FVGlobalManager::instance()->lastSaveFilePath() + "/" + name, tr("版式文档(*.ofd)"));
    if (target.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = central->exportCompare(target);
    QApplication::restoreOverrideCursor();
    if (written && m_mainWindow)
        m_mainWindow->openFileByPath(target);
}
