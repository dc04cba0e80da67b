// Page view frame times and pen latency.
//  1. A generated document scrolled top to bottom by wheel steps, then zoomed from 0.1 to 4 in ten
//     steps: the time of each frame (the event handled and the viewport painted with what is
//     rendered so far), median and 95th percentile, the tile cache's largest size against its
//     bound, and the peak memory. A 10-page document is the peer.
//  2. Pen latency: from a move event to the stroke's pixels painted in the viewport, at the 100th
//     and the 2,000th point of a stroke.
// Run it on two cores: taskset -c 0,1 bench_pageview [pages] [runs]
#include "FVDocAnnotManager.h"
#include "FVDocViewPageCached.h"
#include "FVDocument.h"
#include "FVFixedDocViewScene.h"
#include "HWWacom.h"
#include "ofdbuilder.h"

#include "../support/benchdocs.h"
#include "../support/benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QThreadPool>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

QByteArray generated(int pages)
{
    return textLinesDocument(pages, QStringLiteral("翻页与缩放的计时内容"));
}

double percentile95(QVector<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[qMin(v.size() - 1, int(v.size() * 0.95))];
}

// Milliseconds to handle `step` and paint the viewport; rendering goes on afterwards, untimed.
double frame(FVDocViewScene* view, const std::function<void()>& step)
{
    QElapsedTimer t;
    t.start();
    step();
    view->viewport()->repaint();
    const double ms = t.nsecsElapsed() / 1e6;
    QApplication::processEvents(QEventLoop::AllEvents, 2);
    return ms;
}

void wheel(FVDocViewScene* view, int notches)
{
    const QPointF at(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
    QWheelEvent e(at, view->viewport()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120 * notches),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &e);
}

void scrollAndZoom(int pages)
{
    FVDocument doc;
    QString error;
    if (!doc.loadData(generated(pages), QStringLiteral("bench.ofd"), &error)) {
        std::fprintf(stderr, "cannot load: %s\n", qPrintable(error));
        return;
    }
    FVFixedDocViewScene view(nullptr, nullptr, nullptr);
    view.resize(1280, 900);
    view.show();
    view.loadDoc(&doc);
    QApplication::processEvents();
    auto* cache = view.findChild<FVDocViewPageCached*>();
    qint64 cachePeak = 0;
    QVector<double> frames;
    QScrollBar* v = view.verticalScrollBar();
    while (v->value() < v->maximum()) {
        frames << frame(&view, [&] { wheel(&view, 10); });
        if (cache)
            cachePeak = qMax(cachePeak, cache->bytes());
    }
    const int scrollFrames = frames.size();
    for (int i = 0; i <= 10; ++i) {
        const float scale = float(0.1 * std::pow(40.0, i / 10.0));
        frames << frame(&view, [&] { doc.setScale(scale); });
        while (view.isRendering())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (cache)
            cachePeak = qMax(cachePeak, cache->bytes());
    }
    std::printf("%5d pages: %d scroll + 11 zoom frames  median %6.2f ms  95th %6.2f ms  (targets < 16 / < 40)\n"
                "             tile cache peak %lld MB of %lld MB bound   peak memory %ld MB (target < 600)\n",
                pages, scrollFrames, median(frames), percentile95(frames), cachePeak >> 20,
                cache ? cache->maxBytes() >> 20 : 0, peakMb());
}

// Milliseconds from a move event until its preview pass is done and the viewport painted.
double penMove(FVFixedDocViewScene* view, const QPoint& at)
{
    HWWacom* w = view->wacom();
    const int before = w->passCount();
    QElapsedTimer t;
    t.start();
    QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    while (w->passCount() == before || w->isRunning())
        QApplication::processEvents(QEventLoop::AllEvents);
    QApplication::processEvents();
    view->viewport()->repaint();
    return t.nsecsElapsed() / 1e6;
}

void penLatency(int runs)
{
    FVDocument doc;
    QString error;
    if (!doc.loadData(generated(2), QStringLiteral("pen.ofd"), &error))
        return;
    stAnnotation pen;
    pen.type = 11;
    pen.lineWidth = 2;
    pen.opacity = 100;
    doc.getAnnotManager()->setAnnotationArg(&pen);
    FVFixedDocViewScene view(nullptr, nullptr, nullptr);
    view.resize(1280, 900);
    view.show();
    view.loadDoc(&doc);
    view.setTool(5);
    QApplication::processEvents();
    const QRect page = view.getPageArea(1).translated(-view.horizontalScrollBar()->value(),
                                                      -view.verticalScrollBar()->value())
                           .intersected(view.viewport()->rect())
                           .adjusted(20, 20, -20, -20);
    QVector<double> at100, at2000;
    for (int r = 0; r < runs; ++r) {
        // A dense zig-zag filling the visible page, 2,010 points.
        auto point = [&](int i) {
            const int row = i / 200, col = i % 200;
            const int x = page.left() + (row % 2 ? 199 - col : col) * page.width() / 200;
            return QPoint(x, page.top() + (row * 37 + col % 7) % qMax(1, page.height()));
        };
        QMouseEvent press(QEvent::MouseButtonPress, point(0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &press);
        for (int i = 1; i <= 2010; ++i) {
            const QPoint p = point(i);
            if ((i > 90 && i <= 110) || i > 1990) {
                (i <= 110 ? at100 : at2000) << penMove(&view, p);
            } else {
                QMouseEvent move(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(view.viewport(), &move);
                QApplication::processEvents();
            }
        }
        QMouseEvent release(QEvent::MouseButtonRelease, point(2010), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &release);
        view.wacom()->clear();
    }
    std::printf("pen latency: 100th point median %6.2f ms 95th %6.2f ms;  2,000th point median %6.2f ms 95th %6.2f ms"
                "  (targets < 8 / < 16)\n",
                median(at100), percentile95(at100), median(at2000), percentile95(at2000));
}

} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    const int pages = argc > 1 ? atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? atoi(argv[2]) : 3;
    for (int n : {10, pages})
        scrollAndZoom(n);
    penLatency(runs);
    return 0;
}
