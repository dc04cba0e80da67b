// The PDF window's page thumbnails on a large document (written here): the first screen of
// thumbnails after the tab opens, then every thumbnail as the list is scrolled through, timed
// against `pdftoppm -r 14` of every page in the same run; the longest gap between two ticks
// of a 5 ms GUI timer meanwhile, and the process's peak memory. Targets: first screen under
// 150 ms; all under 1.5 x pdftoppm; no GUI stall over 50 ms; peak under 300 MB.
//   bench_pdfthumbs [pages] [runs]
#include "FVButton.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVListWidget.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel_Pdf.h"
#include "FVNaviViews_Pdf.h"
#include "FVPDFRead.h"
#include "FVPanelToolBar.h"
#include "Log.h"
#include "PdfChildFrame.h"

#include "../support/benchpdfwrite.h"
#include "../support/benchutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

// The longest gap between two ticks of a 5 ms timer while it runs (ms).
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { m_worst = qMax(m_worst, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 worst() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
};

// Runs events until the thumbnails in view are drawn.
static void settle(FVThumbNailView* v)
{
    QApplication::processEvents();
    while (v->rendering())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QApplication::processEvents();
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.pdf"));
    if (!benchWritePdf(path, pages)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    FVMessageBox::setServiceMode(true);
    Log::instance()->setEchoToStderr(false);
    FVMainWindow::setTestSettings({{"ZoomPercent", 100},
                                   {"ZoomMode", 1},
                                   {"PageLayout", 0},
                                   {"DefaultNaviIndex", 0},
                                   {"NavigatorVisible", true},
                                   {"PrintEnable", true},
                                   {"MenuBarVisible", true}});

    std::vector<double> first, all, popplerRef, stall;
    long drawn = 0;
    for (int r = 0; r < runs; ++r) {
        const QString ppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (!ppm.isEmpty()) {
            QElapsedTimer t;
            t.start();
            QProcess::execute(ppm,
                              {QStringLiteral("-r"), QStringLiteral("14"), path, dir.filePath(QStringLiteral("ref"))});
            popplerRef.push_back(t.nsecsElapsed() / 1e6);
        }
        FVMainWindow mw;
        mw.resize(1400, 1000);
        mw.show();
        FVPDFRead plugin(&mw);
        int status = 0;
        FVDocument* doc = FVDocManager::instance()->open(path, status);
        if (!doc || !plugin.openFile(doc, false))
            return 1;
        auto* w = qobject_cast<PdfChildFrame*>(mw.activeMdiChild());
        while (w->getView()->isRendering())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        auto* thumbs = static_cast<FVThumbNailView*>(w->naviPanel()->view(1));

        StallMeter meter;
        QElapsedTimer t;
        t.start();
        w->naviPanel()->tabBar()->button(1)->click();
        settle(thumbs);
        first.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        QScrollBar* bar = thumbs->listWidget()->verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            settle(thumbs);
        }
        all.push_back(t.nsecsElapsed() / 1e6);
        stall.push_back(meter.worst());
        drawn = 0;
        for (int p = 1; p <= pages; ++p)
            drawn += thumbs->renderCount(p) > 0;
        w->closeFile();
    }
    std::printf("pages %d, runs %d, thumbnails drawn in the last run %ld\n", pages, runs, drawn);
    std::printf("first screen after the tab opens: %.1f ms (target < 150)\n", median(first));
    std::printf("every thumbnail: %.1f ms (target < 1.5 x pdftoppm -r 14 %.1f ms)\n", median(all), median(popplerRef));
    std::printf("longest GUI stall: %.1f ms (target < 50)\n", median(stall));
    std::printf("peak memory: %ld MB (target < 300)\n", peakMb());
    return 0;
}
