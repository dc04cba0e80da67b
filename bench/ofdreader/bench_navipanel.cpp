// Navigation panel thumbnails on a long document: time from opening the thumbnail view to its
// first screen of thumbnails, a wheel scroll from top to bottom (each thumbnail rendered once),
// the longest event-loop stall, and peak memory against the cache bound. Median of several
// runs, a short document as the peer. Run it on two cores: taskset -c 0,1 bench_navipanel
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVListWidget.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel.h"
#include "FVOFDRead.h"
#include "FVThumbNailView.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "../support/benchdocs.h"

#include "../support/benchutil.h"
#include "../support/benchwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

static QByteArray generated(int pages)
{
    return textLinesDocument(pages, QStringLiteral("缩略图的计时内容"));
}

// Records the longest gap between two turns of the event loop while it runs.
struct StallMeter
{
    QTimer tick;
    QElapsedTimer since;
    double worst = 0;
    StallMeter()
    {
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            worst = std::max(worst, since.nsecsElapsed() / 1e6);
            since.restart();
        });
        since.start();
        tick.start();
    }
};

static bool allInViewDrawn(FVThumbNailView* v)
{
    for (QListWidgetItem* it : v->listWidget()->getVItems())
        if (it->icon().isNull())
            return false;
    return !v->rendering();
}

static void run(FVOFDRead* plugin, FVMainWindow* mw, const QString& path, int pages, int runs)
{
    OfdChildFrame* w = openBenchWindow(plugin, mw, path, QSize(1280, 900));
    if (!w)
        return;
    FVNaviPanel* panel = w->naviPanel();
    if (!panel->isPanelOpen())
        w->triggeredNaviPanel();
    QVector<double> first, scroll, stall;
    bool once = true;
    for (int i = 0; i < runs; ++i) {
        panel->on_toolbar_clicked(0);
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        panel->on_toolbar_clicked(1);
        FVThumbNailView* v = panel->thumbNailView();
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        } while (!allInViewDrawn(v));
        first << t.nsecsElapsed() / 1e6;

        // Wheel steps from top to bottom, as a user scrolls, until the last page is drawn.
        QScrollBar* bar = v->listWidget()->verticalScrollBar();
        bar->setValue(0);
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        } while (!allInViewDrawn(v));
        StallMeter meter;
        t.restart();
        QWidget* port = v->listWidget()->viewport();
        if (i == 0)
            std::printf("      list %dx%d, scroll range %d, in view %d\n", port->width(), port->height(), bar->maximum(), int(v->listWidget()->getVItems().size()));
        // One notch at a time; the reader looks at each screen (its thumbnails drawn) before the next.
        while (bar->value() < bar->maximum()) {
            QWheelEvent wheel(QPointF(20, 20), port->mapToGlobal(QPoint(20, 20)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(port, &wheel);
            do {
                QApplication::processEvents(QEventLoop::AllEvents, 2);
            } while (!allInViewDrawn(v));
        }
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        } while (!allInViewDrawn(v));
        scroll << t.nsecsElapsed() / 1e6;
        stall << meter.worst;
        if (once) {
            int twice = 0, never = 0;
            for (int p = 1; p <= pages; ++p) {
                twice += v->renderCount(p) > 1;
                never += v->renderCount(p) == 0;
            }
            std::printf("      pages rendered twice: %d, never (scrolled past): %d, cache %lld of %lld bytes\n", twice,
                        never, (long long)v->cacheBytes(), (long long)v->cacheLimit());
            once = false;
        }
    }
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%5d pages: first screen %7.1f ms (target < 150)   wheel to the end %8.1f ms (target < 10000)   "
                "longest stall %5.1f ms (target < 50)   peak %ld MB (target < 300)   median of %d\n",
                pages, median(first), median(scroll), median(stall), ru.ru_maxrss / 1024, runs);
    w->close();
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? atoi(argv[2]) : 3;
    quietWindowSettings({{QStringLiteral("ZoomMode"), 1}, {QStringLiteral("DefaultNaviIndex"), 0}});
    FVMainWindow mw;
    mw.resize(1400, 1000);
    mw.show();
    FVOFDRead plugin(&mw);
    QTemporaryDir tmp;
    const bool written = forSmallAndLarge(tmp, QStringLiteral("thumbs"), pages, generated, [&](const QString& path, int n) {
        run(&plugin, &mw, path, n, runs);
    });
    return written ? 0 : 1;
}
