// Page-management grid timings on a generated document: the first screen of thumbnails at
// zoom 1 and zoom 4, and a scroll to the end with every screen rendered, with the cache size
// and the process's resident memory. Median of several runs, a short document as the peer.
// Run it on two cores: taskset -c 0,1 bench_pageedit
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "PageEditScene.h"
#include "../support/benchdocs.h"

#include "../support/benchutil.h"
#include "../support/benchwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <functional>

static QByteArray generated(int pages)
{
    return textLinesDocument(pages, QStringLiteral("页面管理的计时内容"));
}

static long g_peakKb = 0;
static qint64 g_peakCache = 0;

// Milliseconds from the step until every cell in view has its thumbnail.
static double timed(PageEditScene* g, const std::function<void()>& step)
{
    QElapsedTimer t;
    t.start();
    step();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        g_peakKb = qMax(g_peakKb, residentKb());
    } while (g->isRendering());
    // Thumbnails delivered in the last pass still wait as posted events.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    g->viewport()->repaint();
    g_peakCache = qMax(g_peakCache, g->cacheBytes());
    return t.nsecsElapsed() / 1e6;
}

static void zoomTo(PageEditScene* g, float scale)
{
    // Ctrl+wheel notches, as the user zooms.
    while (qAbs(g->scale() - scale) > 0.05f) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, g->scale() < scale ? 120 : -120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g->viewport(), &e);
    }
}

static void run(FVOFDRead* plugin, FVMainWindow* mw, const QString& path, int pages, int runs)
{
    // Wide enough for one column of cells at zoom 4.
    OfdChildFrame* w = openBenchWindow(plugin, mw, path, QSize(1900, 900));
    if (!w)
        return;
    FVDocument* doc = w->getDoc();
    PageEditScene* g = w->pageEditScene();
    g->setVisible(true);
    QApplication::processEvents();
    g->resize(1900, 900);
    QVector<double> first, scroll, first4;
    for (int i = 0; i < runs; ++i) {
        g->verticalScrollBar()->setValue(0);
        first << timed(g, [g, doc] { emit doc->docModifyed(true); g->updateContent(); });
        QElapsedTimer t;
        t.start();
        QScrollBar* bar = g->verticalScrollBar();
        while (bar->value() < bar->maximum())
            timed(g, [bar] { bar->setValue(bar->value() + bar->pageStep()); });
        scroll << t.nsecsElapsed() / 1e6;
    }
    std::printf("%5d pages, zoom 1: first screen %7.1f ms (< 150)   scroll to the end %8.1f ms (< 10000)\n", pages,
                median(first), median(scroll));
    zoomTo(g, 4.0f);
    for (int i = 0; i < runs; ++i) {
        g->verticalScrollBar()->setValue(0);
        first4 << timed(g, [g, doc] { emit doc->docModifyed(true); g->updateContent(); });
    }
    std::printf("%5d pages, zoom 4: first screen %7.1f ms (< 500)   cache peak %.1f MB of %.1f MB   RSS peak %.1f MB (< 400)\n",
                pages, median(first4), g_peakCache / 1048576.0, g->cacheLimit() / 1048576.0, g_peakKb / 1024.0);
    w->close();
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? atoi(argv[2]) : 5;
    quietWindowSettings();
    FVMainWindow mw;
    mw.resize(2000, 1000);
    mw.show();
    FVOFDRead plugin(&mw);
    QTemporaryDir tmp;
    const bool written = forSmallAndLarge(tmp, QStringLiteral("grid"), pages, generated, [&](const QString& path, int n) {
        run(&plugin, &mw, path, n, runs);
    });
    return written ? 0 : 1;
}
