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

void compareChildFrame::compareWholeFile()
{
    runStopped = false;
    if (!twinsDoc || !twinsDoc->leftDoc || !twinsDoc->rightDoc || twinsDoc->hashSame())
        return;
    runStopped = compareAllPagesByLayout(*central, twinsDoc->getPageCount(), abortCompare) == CompareRunEnd::Stopped;
}

void compareChildFrame::compareWholeFileText()
{
    runStopped = false;
    if (!twinsDoc || !twinsDoc->leftDoc || !twinsDoc->rightDoc || twinsDoc->hashSame())
        return;
    compareAllPagesByText(*central, twinsDoc->getPageCount());
}

// Every run that was not abandoned ends here, on the GUI thread; the dock is refreshed here too,
// as widgets are not touched from the worker.
void compareChildFrame::on_compare_done()
{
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
