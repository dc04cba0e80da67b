// A zoom step at fit width in the page view (offscreen, 1600 x 1000): milliseconds from the
// Ctrl+wheel notch to the first frame that shows the whole screen, to the last frame that changed
// a pixel of it, and until nothing is left to render; and how many frames after the first changed
// the screen (text that moves after it is drawn). Each round zooms in and back out about the middle.
//   bench_zoomstep FILE... [-rounds N]
#include "FVDocRenderQueue.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"

#include "../support/benchutil.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWheelEvent>
#include <cstdio>

namespace {
struct Step {
    double firstMs = -1, finalMs = -1, settledMs = -1;
    int laterFrames = 0; // frames after the first that changed the screen
};

Step zoomStep(FVDocViewScene* view, int notches)
{
    Step s;
    QElapsedTimer clock;
    QImage shown;
    const QMetaObject::Connection watch =
        QObject::connect(view->renderQueue(), &FVDocRenderQueue::tileReady, view, [&] {
            if (!view->screenRendered())
                return;
            const QImage now = view->viewport()->grab().toImage();
            const double ms = clock.nsecsElapsed() / 1e6;
            if (shown.isNull()) {
                s.firstMs = s.finalMs = ms;
            } else if (now != shown) {
                ++s.laterFrames;
                s.finalMs = ms;
            }
            shown = now;
        });
    const QPoint at = view->viewport()->rect().center();
    QWheelEvent wheel(QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    clock.start();
    QApplication::sendEvent(view->viewport(), &wheel);
    view->viewport()->repaint();
    while (view->isRendering() && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 2);
    s.settledMs = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(watch);
    return s;
}
} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    QStringList files;
    int rounds = 7;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "-rounds" && i + 1 < argc)
            rounds = atoi(argv[++i]);
        else
            files << QString::fromLocal8Bit(argv[i]);
    }
    for (const QString& file : files) {
        FVDocument doc;
        QString error;
        if (!doc.loadFile(file, &error)) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(file), qPrintable(error));
            return 1;
        }
        FVDocViewScene view;
        view.resize(1600, 1000);
        view.show();
        view.loadDoc(&doc);
        view.initFinished();
        view.changeZoomMode(1);
        while (view.isRendering())
            QApplication::processEvents(QEventLoop::AllEvents, 2);
        QVector<double> first, final, settled;
        int later = 0;
        for (int r = 0; r < rounds; ++r)
            for (int notches : {1, -1}) {
                const Step s = zoomStep(&view, notches);
                first << s.firstMs;
                final << s.finalMs;
                settled << s.settledMs;
                later += s.laterFrames;
            }
        std::printf("%-16s zoom steps %d: first frame %.1f ms, final frame %.1f ms, settled %.1f ms (medians); "
                    "frames after the first that changed the screen: %d\n",
                    qPrintable(QFileInfo(file).fileName()), int(first.size()), median(first), median(final),
                    median(settled), later);
    }
    return 0;
}
