// Page view timings: laying out a long document and painting its first screen
// (every visible tile rendered), in the continuous and the two-page layouts.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "../support/benchdocs.h"

#include "../support/benchutil.h"
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

static QByteArray generated(int pages)
{
    return textLinesDocument(pages, QStringLiteral("用于测量页面视图绘制速度的中文内容"));
}

// One clock runs through the whole function: *layoutMs is a reading taken on the way, before the
// view is shown, and the returned total includes it. The view is local, so each case starts with a
// fresh one, and its teardown comes after the last reading.
static double firstScreen(FVDocument* doc, int readMode, int zoomMode, double* layoutMs)
{
    QElapsedTimer t;
    t.start();
    FVDocViewScene view;
    view.resize(1280, 900);
    view.loadDoc(doc);
    view.changeReadMode(readMode);
    view.changeZoomMode(zoomMode);
    view.initFinished();
    *layoutMs = t.nsecsElapsed() / 1e6;
    view.show();
    // Painted when the first paint has asked for the tiles and none is missing.
    do {
        // Handles pending events for at most 5 ms a turn, so the loop condition is checked again
        // soon after rendering ends.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (view.isRendering() || !view.isVisible());
    // repaint paints at once instead of queueing an update, so this last paint is inside the
    // total.
    view.viewport()->repaint();
    return t.nsecsElapsed() / 1e6;
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? atoi(argv[1]) : 1000;
    QElapsedTimer t;
    t.start();
    const QByteArray data = generated(pages);
    std::printf("generated %d pages, %.1f MB, %.0f ms\n", pages, data.size() / 1048576.0, t.nsecsElapsed() / 1e6);
    // Restarted so that generating the data is not counted as opening it.
    t.restart();
    FVDocument doc;
    QString error;
    if (!doc.loadData(data, QStringLiteral("bench.ofd"), &error)) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("open: %.1f ms\n", t.nsecsElapsed() / 1e6);
    struct Case { const char* name; int readMode; int zoomMode; };
    for (const Case& c : {Case{"one page continuous, 100%", 0, 0}, Case{"one page continuous, fit width", 0, 1},
                          Case{"two pages continuous, fit page", 2, 3}}) {
        double layout = 0;
        const double total = firstScreen(&doc, c.readMode, c.zoomMode, &layout);
        std::printf("%-34s layout %8.1f ms   first screen painted %8.1f ms\n", c.name, layout, total);
        // All the cases share this document, so its scale is put back to 1 before the next view
        // loads it.
        doc.setScale(1.0f);
    }
    return 0;
}
