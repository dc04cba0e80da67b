// The comparison runs over all pages and the report: the comparison engine's part of the window.
#include "compareChildFrame.h"

#include "CentralWidget.h"
#include "CompareThread.h"
#include "FVBusyMark.h"

void CompareThread::onDoCompare()
{
    if (frame)
        frame->compareWholeFile();
    // An abandoned run reports nothing: the window is closing.
    if (frame && frame->abortCompare)
        return;
    emit compareDone();
}

void compareChildFrame::compareWholeFile() {}

void compareChildFrame::compareWholeFileText() {}

void compareChildFrame::on_compare_done()
{
    if (busyMark)
        busyMark->hide();
    central->shareDiffArea();
    central->gotoPage(1, QPoint(-1, -1));
}

void compareChildFrame::on_button_diff_export_clicked() {}
