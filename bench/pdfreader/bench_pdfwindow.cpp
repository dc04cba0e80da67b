// The PDF window on a large document: a PDF of many pages (written here) is opened in the PDF
// window until its first screen is drawn, timed against `pdftoppm -r 96 -f 1 -l 1` on the same
// file in the same run; then "最后一页" and one zoom step are timed, and the process's peak
// memory is read after paging through every page. Targets: open under 300 ms and under twice
// pdftoppm; last page and zoom step under 200 ms each; peak under 300 MB.
//   bench_pdfwindow [pages] [runs] [kept.pdf]   (BENCH_NO_PAGING=1: leave out the paging)
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPDFRead.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "Log.h"
#include "PdfChildFrame.h"

#include "../support/benchpdfwrite.h"
#include "../support/benchutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

// Runs events until the view has drawn what it shows. The thread sleeps between events, as
// the program's own event loop does: a spinning wait would take a core from the renders.
static void settle(FVDocViewScene* view)
{
    QTimer tick; // wakes the wait should a render end without an event for this thread
    tick.start(10);
    QApplication::processEvents();
    while (view->isRendering())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

// CPU time used so far by this process (RUSAGE_SELF) or its ended children (RUSAGE_CHILDREN), in ms:
// on a busy machine it varies far less than the wall clock.
static double cpuMs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

static void click(PdfChildFrame* w, const char* id)
{
    auto* c = w->ribbonBar()->findChild<FVRibbonControl*>(QString::fromLatin1(id));
    if (auto* b = c ? qobject_cast<QAbstractButton*>(c->contentWidget()) : nullptr)
        b->click();
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    // A PDF named on the command line is written once and kept, so that profiling runs skip the writing.
    const QString path = argc > 3 ? QString::fromLocal8Bit(argv[3]) : dir.filePath(QStringLiteral("big.pdf"));
    if (!QFileInfo::exists(path) && !benchWritePdf(path, pages)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    FVMessageBox::setServiceMode(true);
    Log::instance()->setEchoToStderr(false);
    FVMainWindow::setTestSettings({{"ZoomPercent", 100}, {"ZoomMode", 1}, {"PageLayout", 0}, {"DefaultNaviIndex", 0},
                                   {"NavigatorVisible", true}, {"PrintEnable", true}, {"MenuBarVisible", true}});

    std::vector<double> open, openDoc, openWindow, popplerRef, last, zoom, openCpu, popplerCpu;
    for (int r = 0; r < runs; ++r) {
        const QString ppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (!ppm.isEmpty()) {
            QElapsedTimer t;
            t.start();
            const double cpu = cpuMs(RUSAGE_CHILDREN);
            QProcess::execute(ppm, {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"), QStringLiteral("1"),
                                    QStringLiteral("-l"), QStringLiteral("1"), path, dir.filePath(QStringLiteral("ref"))});
            popplerRef.push_back(t.nsecsElapsed() / 1e6);
            popplerCpu.push_back(cpuMs(RUSAGE_CHILDREN) - cpu);
        }
        FVMainWindow mw;
        mw.resize(1400, 1000);
        mw.show();
        FVPDFRead plugin(&mw);
        QElapsedTimer t;
        t.start();
        const double cpu = cpuMs(RUSAGE_SELF);
        int status = 0;
        FVDocument* doc = FVDocManager::instance()->open(path, status);
        const double parsed = t.nsecsElapsed() / 1e6;
        if (!doc || !plugin.openFile(doc, false))
            return 1;
        const double windowed = t.nsecsElapsed() / 1e6;
        auto* w = qobject_cast<PdfChildFrame*>(mw.activeMdiChild());
        settle(w->getView());
        open.push_back(t.nsecsElapsed() / 1e6);
        openCpu.push_back(cpuMs(RUSAGE_SELF) - cpu);
        openDoc.push_back(parsed);
        openWindow.push_back(windowed - parsed);

        t.restart();
        click(w, "ribbon_button_zuihouyiye");
        settle(w->getView());
        last.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        click(w, "ribbon_button_bilijia");
        settle(w->getView());
        zoom.push_back(t.nsecsElapsed() / 1e6);

        if (r == runs - 1 && qEnvironmentVariableIsEmpty("BENCH_NO_PAGING")) {
            click(w, "ribbon_button_diyiye");
            for (int p = 1; p <= pages; ++p) {
                w->getView()->gotoPage(p);
                settle(w->getView());
            }
        }
        w->closeFile();
    }
    std::printf("pages %d, runs %d\n", pages, runs);
    std::printf("open to first screen: %.1f ms (target < 300, and < 2 x pdftoppm %.1f ms)\n", median(open),
                median(popplerRef));
    std::printf("  of which: document %.1f ms, window and layout %.1f ms, first draw the rest\n", median(openDoc),
                median(openWindow));
    std::printf("  CPU time, all threads: %.1f ms (pdftoppm %.1f ms)\n", median(openCpu), median(popplerCpu));
    std::printf("last page: %.1f ms (target < 200)\n", median(last));
    std::printf("zoom step: %.1f ms (target < 200)\n", median(zoom));
    std::printf("peak memory after paging through: %ld MB (target < 300)\n", peakMb());
    return 0;
}
