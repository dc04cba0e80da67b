// OFD window command timings: "最后一页", one zoom step and one rotation, each until the new
// first screen is painted (every visible tile rendered). Median of several runs, with a short
// document as the peer. Run it on two cores: taskset -c 0,1 bench_ofdwindow
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "../support/benchdocs.h"

#include "../support/benchutil.h"
#include "../support/benchwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <functional>

static QByteArray generated(int pages)
{
    return textLinesDocument(pages, QStringLiteral("窗口命令的计时内容"));
}

// Milliseconds from the command until the view has painted its first screen again.
static double timed(OfdChildFrame* w, const std::function<void()>& command)
{
    FVDocViewScene* view = w->getView();
    QElapsedTimer t;
    t.start();
    command();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (view->isRendering());
    view->viewport()->repaint();
    return t.nsecsElapsed() / 1e6;
}

static void click(OfdChildFrame* w, const char* id)
{
    QObject control;
    control.setObjectName(QString::fromLatin1(id));
    w->onRibbonControlEvent(&control, QStringLiteral("clicked()"), {});
}

static void run(FVOFDRead* plugin, FVMainWindow* mw, const QString& path, int pages, int runs)
{
    OfdChildFrame* w = openBenchWindow(plugin, mw, path, QSize(1280, 900));
    if (!w)
        return;
    timed(w, [] {});
    QVector<double> last, zoom, turn;
    for (int i = 0; i < runs; ++i) {
        last << timed(w, [w] { click(w, "ribbon_button_zuihouyiye"); });
        timed(w, [w] { click(w, "ribbon_button_diyiye"); });
        zoom << timed(w, [w] { click(w, "ribbon_button_bilijia"); });
        timed(w, [w] { click(w, "ribbon_button_bilijian"); });
        turn << timed(w, [w] { click(w, "page_button_ssz"); });
        timed(w, [w] { click(w, "page_button_ni"); });
    }
    std::printf("%5d pages: 最后一页 %7.1f ms   zoom step %7.1f ms   rotation %7.1f ms   (median of %d, target < 200)\n",
                pages, median(last), median(zoom), median(turn), runs);
    w->close();
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    const int pages = argc > 1 ? atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? atoi(argv[2]) : 5;
    quietWindowSettings({{QStringLiteral("ZoomMode"), 1}, {QStringLiteral("PageLayout"), 0}});
    FVMainWindow mw;
    mw.resize(1400, 1000);
    mw.show();
    FVOFDRead plugin(&mw);
    QTemporaryDir tmp;
    const bool written = forSmallAndLarge(tmp, QStringLiteral("bench"), pages, generated, [&](const QString& path, int n) {
        run(&plugin, &mw, path, n, runs);
    });
    return written ? 0 : 1;
}
