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
#include "ofdbuilder.h"

#include "../support/benchutil.h"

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
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    for (int i = 0; i < pages; ++i) {
        QString objects;
        for (int line = 0; line < 30; ++line)
            objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 170 8\" Font=\"1\" Size=\"4.2\">"
                                      "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 25 4.2\">第%3页第%4行：页面管理的计时内容</ofd:TextCode></ofd:TextObject>")
                           .arg(1000 + line).arg(20 + line * 8.5).arg(i + 1).arg(line + 1);
        b.addPage(objects);
    }
    return b.build();
}

static qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

static qint64 g_peakKb = 0;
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
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (!doc || !plugin->openFile(doc, false)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return;
    }
    auto* w = qobject_cast<OfdChildFrame*>(mw->activeMdiChild());
    // Wide enough for one column of cells at zoom 4.
    w->resize(1900, 900);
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
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int pages = argc > 1 ? atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? atoi(argv[2]) : 5;
    FVMessageBox::setServiceMode(true);
    Log::instance()->setEchoToStderr(false);
    FVMainWindow::setTestSettings(FVMainWindow::defaultSettings());
    FVMainWindow mw;
    mw.resize(2000, 1000);
    mw.show();
    FVOFDRead plugin(&mw);
    QTemporaryDir tmp;
    for (int n : {10, pages}) {
        const QString path = tmp.filePath(QStringLiteral("grid%1.ofd").arg(n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(generated(n));
        f.close();
        run(&plugin, &mw, path, n, runs);
    }
    return 0;
}
