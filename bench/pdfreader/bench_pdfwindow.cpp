// The PDF window on a large document: a PDF of many pages (written here) is opened in the PDF
// window until its first screen is drawn, timed against `pdftoppm -r 96 -f 1 -l 1` on the same
// file in the same run; then "最后一页" and one zoom step are timed, and the process's peak
// memory is read after paging through every page. Targets: open under 300 ms and under twice
// pdftoppm; last page and zoom step under 200 ms each; peak under 300 MB.
//   bench_pdfwindow [pages] [runs]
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

#include "../support/benchutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

static bool writePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    if (!p.isActive())
        return false;
    p.setFont(QFont(QStringLiteral("Sans"), 11));
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        for (int line = 0; line < 40; ++line)
            p.drawText(QPointF(600, 600 + line * 240), QStringLiteral("第%1页 第%2行 The quick brown fox jumps over the lazy dog.").arg(i).arg(line + 1));
    }
    return p.end();
}

// Runs events until the view has drawn what it shows.
static void settle(FVDocViewScene* view)
{
    QApplication::processEvents();
    while (view->isRendering())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QApplication::processEvents();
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
    const QString path = dir.filePath(QStringLiteral("big.pdf"));
    if (!writePdf(path, pages)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    FVMessageBox::setServiceMode(true);
    Log::instance()->setEchoToStderr(false);
    FVMainWindow::setTestSettings({{"ZoomPercent", 100}, {"ZoomMode", 1}, {"PageLayout", 0}, {"DefaultNaviIndex", 0},
                                   {"NavigatorVisible", true}, {"PrintEnable", true}, {"MenuBarVisible", true}});

    std::vector<double> open, popplerRef, last, zoom;
    for (int r = 0; r < runs; ++r) {
        const QString ppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (!ppm.isEmpty()) {
            QElapsedTimer t;
            t.start();
            QProcess::execute(ppm, {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"), QStringLiteral("1"),
                                    QStringLiteral("-l"), QStringLiteral("1"), path, dir.filePath(QStringLiteral("ref"))});
            popplerRef.push_back(t.nsecsElapsed() / 1e6);
        }
        FVMainWindow mw;
        mw.resize(1400, 1000);
        mw.show();
        FVPDFRead plugin(&mw);
        QElapsedTimer t;
        t.start();
        int status = 0;
        FVDocument* doc = FVDocManager::instance()->open(path, status);
        if (!doc || !plugin.openFile(doc, false))
            return 1;
        auto* w = qobject_cast<PdfChildFrame*>(mw.activeMdiChild());
        settle(w->getView());
        open.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        click(w, "ribbon_button_zuihouyiye");
        settle(w->getView());
        last.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        click(w, "ribbon_button_bilijia");
        settle(w->getView());
        zoom.push_back(t.nsecsElapsed() / 1e6);

        if (r == runs - 1) {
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
    std::printf("last page: %.1f ms (target < 200)\n", median(last));
    std::printf("zoom step: %.1f ms (target < 200)\n", median(zoom));
    std::printf("peak memory after paging through: %ld MB (target < 300)\n", peakMb());
    return 0;
}
