// The comparison window over two generated documents of 1,000 pages: the first screen of both
// panes after loading, the last page, and scrolling to the end and back. Prints the median of
// each measure with its target, the longest single scroll step and the peak memory. Then the
// longest pause of the GUI thread while the worker compares two 100-page documents by layout.
#include "CentralWidget.h"
#include "CompareScene.h"
#include "FVBusyMark.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "benchdocs.h"
#include "benchutil.h"
#include "compareChildFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <algorithm>
#include <vector>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void report(const char* what, std::vector<double> ms, double target)
{
    std::printf("%-46s median %8.1f ms  (target < %.0f ms)%s\n", what, median(ms), target,
                median(ms) < target ? "" : "  OVER");
}

// Both panes painted now, as the user sees them.
void paintBoth(CentralWidget* c)
{
    c->leftScene->viewport()->repaint();
    c->rightScene->viewport()->repaint();
}

// Pixels of a pane that are neither page white nor the grey around the pages.
int inkOf(CompareScene* pane)
{
    const QImage image = pane->viewport()->grab().toImage();
    int ink = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ink += qGray(image.pixel(x, y)) < 120 ? 1 : 0;
    return ink;
}

// Scrolls the right pane (the left follows) by a viewport height to the end and back; the
// longest single step in ms, the median step in `typical`.
double scrollThrough(CentralWidget* c, std::vector<double>* typical)
{
    QScrollBar* bar = c->rightScene->verticalScrollBar();
    double longest = 0;
    std::vector<double> steps;
    QElapsedTimer t;
    auto step = [&](int value) {
        t.restart();
        bar->setValue(value);
        paintBoth(c);
        QApplication::processEvents();
        steps.push_back(t.nsecsElapsed() / 1e6);
        longest = qMax(longest, steps.back());
    };
    for (int v = bar->value(); v < bar->maximum(); v += bar->pageStep())
        step(v + bar->pageStep());
    for (int v = bar->value(); v > 0; v -= bar->pageStep())
        step(v - bar->pageStep());
    typical->push_back(median(steps));
    return longest;
}

// Two 100-page documents alike but for one character on every other page, so that a layout run
// goes through all pages without reaching the record limit.
bool writeLayoutPair(const QString& source, const QString& compared)
{
    const auto line = [](bool changed) {
        return [changed](int page, int line) {
            const bool mark = changed && page % 2 == 0 && line == 10;
            return QStringLiteral("第%1页第%2行：版面对比%3").arg(page).arg(line).arg(mark ? "变" : "同");
        };
    };
    return writeFile(source, textLinesDocument(100, line(false)))
           && writeFile(compared, textLinesDocument(100, line(true)));
}

// Opens a layout comparison in `mw` and turns the GUI event loop until the worker's run has
// ended and its results are shown; the longest gap between ticks of a 5 ms timer on the GUI
// thread meanwhile, in ms. The pages the run compared in `pages`; -1 when the pair did not open.
double longestStallDuringLayoutRun(FVMainWindow& mw, const QString& source, const QString& compared, int* pages)
{
    auto* w = new compareChildFrame(&mw);
    if (!w->loadFile(source, compared, 1))
        return -1;
    mw.addChildFrame(w, true);
    QElapsedTimer t;
    t.start();
    double longest = 0, last = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = t.nsecsElapsed() / 1e6;
        longest = qMax(longest, now - last);
        last = now;
    });
    tick.start();
    while (!w->busyMark->isHidden())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The results are shown on the GUI thread once the run is done: that belongs to the run too.
    const double end = t.nsecsElapsed() / 1e6 + 100;
    while (t.nsecsElapsed() / 1e6 < end)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    *pages = w->central->comparedPages.size();
    mw.closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    FVMessageBox::setServiceMode(true);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    // "<runs> stall" measures the layout run's GUI pauses alone.
    const bool stallOnly = argc > 2 && QByteArray(argv[2]) == "stall";
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.ofd"));
    const QString compared = dir.filePath(QStringLiteral("compared.ofd"));
    if (!writeFile(source, textLinesDocument(1000, QStringLiteral("源文档")))
        || !writeFile(compared, textLinesDocument(1000, QStringLiteral("对比文档")))) {
        std::fprintf(stderr, "cannot write the documents\n");
        return 1;
    }
    FVMainWindow mw;
    mw.resize(1400, 1000);
    mw.show();
    std::vector<double> first, last, longest, typical;
    int blank = 0;
    for (int run = 0; run < runs && !stallOnly; ++run) {
        auto* w = new compareChildFrame(&mw);
        if (!w->loadFile(source, compared, 2))
            return 1;
        QElapsedTimer t;
        t.start();
        mw.addChildFrame(w, true);
        QApplication::processEvents();
        paintBoth(w->central);
        first.push_back(t.nsecsElapsed() / 1e6);
        blank += inkOf(w->central->leftScene) == 0 || inkOf(w->central->rightScene) == 0 ? 1 : 0;

        t.restart();
        w->triggeredTailPage();
        paintBoth(w->central);
        last.push_back(t.nsecsElapsed() / 1e6);

        w->triggeredHeadPage();
        longest.push_back(scrollThrough(w->central, &typical));
        mw.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!stallOnly) {
        report("first screen of both panes after loadFile", first, 300);
        report("\"最后一页\" painted in both panes", last, 200);
        report("longest scroll step to the end and back", longest, 100);
        report("median scroll step", typical, 100);
        if (blank)
            std::printf("BLANK: %d runs showed an empty pane\n", blank);
        std::printf("peak memory %ld MB (target < 600 MB)\n", peakMb());
    }

    const QString layoutSource = dir.filePath(QStringLiteral("layout-source.ofd"));
    const QString layoutCompared = dir.filePath(QStringLiteral("layout-compared.ofd"));
    if (!writeLayoutPair(layoutSource, layoutCompared)) {
        std::fprintf(stderr, "cannot write the layout pair\n");
        return 1;
    }
    std::vector<double> stalls;
    for (int run = 0; run < runs; ++run) {
        int pages = 0;
        stalls.push_back(longestStallDuringLayoutRun(mw, layoutSource, layoutCompared, &pages));
        if (stalls.back() < 0 || pages != 100) {
            std::fprintf(stderr, "the layout run compared %d of 100 pages\n", pages);
            return 1;
        }
    }
    report("longest GUI pause in a 100-page layout run", stalls, 100);
    std::printf("%-46s %8.1f ms\n", "  worst of the runs", *std::max_element(stalls.begin(), stalls.end()));
    return 0;
}
