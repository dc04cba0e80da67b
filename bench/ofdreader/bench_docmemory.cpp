// Memory kept per document opened and closed: the desktop frame opens a document, paints its
// first screen and closes it, and after each cycle the process's resident memory and its heap
// in use (bytes of live allocations) are read. After a warm-up the rise per cycle is printed,
// median (min..max) of several runs, for the same file reopened, a different generated file each
// time and the sample documents in turn; then once more with the free heap handed back to the
// system after each cycle. Resident memory swings by megabytes with the render threads' malloc
// arenas; the heap in use is the steady figure: it only grows when something keeps objects alive.
//   bench_docmemory [cycles] [runs] [--trace] [--leave]
// --trace prints resident memory and heap in use after every cycle; --leave ends the program
// without tearing anything down, so that heaptrack lists what the cycles left alive.
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "Log.h"
#include "../support/benchdocs.h"
#include "../support/benchutil.h"
#include "framewindow.h"
#include "samples.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>
#include <malloc.h>

namespace {

const int kWarmUp = 3;
bool g_trace = false;

// A 12-page text document whose text differs with `n`; its path in `dir`, empty when unwritable.
QString writeDocument(const QTemporaryDir& dir, int n)
{
    const QString path = dir.filePath(QStringLiteral("doc%1.ofd").arg(n));
    QFile f(path);
    const QByteArray bytes = textLinesDocument(12, [n](int page, int line) {
        return QStringLiteral("第%1号文件第%2页第%3行：关于印发年度工作要点的通知").arg(n).arg(page).arg(line);
    });
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// A copy of sample `n` (taking the samples in turn) under a new name; empty when it cannot be made.
QString copySample(const QTemporaryDir& dir, int n)
{
    static const char* names[] = {"layout__AddWatermarkAnnot.ofd", "converter__ano.ofd",     "converter__h.ofd",
                                  "reader__AddAttachment.ofd",     "converter__signout.ofd", "layout__Page5.ofd"};
    const QString name = QString::fromLatin1(names[n % 6]);
    return fvCopySample("ofd/" + name, dir.filePath(QStringLiteral("%1-%2").arg(n).arg(name)));
}

// Heap bytes held by live allocations, in kB.
long heapInUseKb()
{
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
}

// Lets closed windows and documents go (deferred deletes, finished renders).
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QThreadPool::globalInstance()->waitForDone(5000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens, paints and closes `path` in `frame`; false when it did not open.
bool cycle(FVFrame* frame, const QString& path)
{
    if (!fvOpenInFrame(frame, path, QRect(0, 0, 1400, 1000)))
        return false;
    const bool closed = frame->closeWindow();
    settle();
    return closed;
}

struct Rise {
    double resident = -1; // kB per cycle; -1 when a file did not open
    double heap = -1;     // kB per cycle held by live allocations
};

// Rise of memory per cycle over `cycles` cycles after a warm-up; `pathOf(i)` is the file of cycle i.
// With `trim` the free heap is handed back to the system after every cycle.
Rise risePerCycle(FVFrame* frame, int cycles, bool trim, const std::function<QString(int)>& pathOf)
{
    int i = 0;
    for (; i < kWarmUp; ++i)
        if (!cycle(frame, pathOf(i)))
            return {};
    if (trim)
        malloc_trim(0);
    const long resident = residentKb(), heap = heapInUseKb();
    for (; i < kWarmUp + cycles; ++i) {
        if (!cycle(frame, pathOf(i)))
            return {};
        if (trim)
            malloc_trim(0);
        if (g_trace)
            std::printf("    cycle %3d: %ld kB resident, %ld kB heap in use\n", i - kWarmUp + 1, residentKb(),
                        heapInUseKb());
    }
    return {double(residentKb() - resident) / cycles, double(heapInUseKb() - heap) / cycles};
}

void report(const QString& what, const QVector<Rise>& rises)
{
    QVector<double> resident, heap;
    for (const Rise& r : rises) {
        resident << r.resident;
        heap << r.heap;
    }
    const auto [rlo, rhi] = std::minmax_element(resident.begin(), resident.end());
    const auto [hlo, hhi] = std::minmax_element(heap.begin(), heap.end());
    std::printf("%-32s resident %7.1f kB/cycle (%.1f..%.1f)   heap in use %6.1f kB/cycle (%.1f..%.1f)\n",
                qPrintable(what), median(resident), *rlo, *rhi, median(heap), *hlo, *hhi);
}

} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? atoi(argv[1]) : 20;
    const int runs = argc > 2 ? atoi(argv[2]) : 5;
    g_trace = app.arguments().contains(QStringLiteral("--trace"));
    FVMessageBox::setServiceMode(true);
    Log::instance()->setEchoToStderr(false);
    QTemporaryDir tmp;
    QStringList files;
    for (int n = 0; n < kWarmUp + cycles; ++n)
        files << writeDocument(tmp, n);
    if (files.contains(QString())) {
        std::fprintf(stderr, "cannot write the documents\n");
        return 1;
    }
    QStringList samples;
    for (int n = 0; fvHaveSamples() && n < kWarmUp + cycles; ++n)
        samples << copySample(tmp, n);
    if (samples.contains(QString()))
        samples.clear();
    FVFrame frame(nullptr, false);
    std::printf("%d cycles after %d warm-up cycles, start %ld kB%s\n", cycles, kWarmUp, residentKb(),
                samples.isEmpty() ? ", no samples" : "");
    const QList<QPair<QString, std::function<QString(int)>>> series = {
        {QStringLiteral("same file"), [&files](int) { return files.first(); }},
        {QStringLiteral("different files"), [&files](int i) { return files.at(i); }},
        {QStringLiteral("samples"), [&samples](int i) { return samples.at(i); }}};
    for (bool trim : {false, true}) {
        for (const auto& s : series) {
            if (s.first == QLatin1String("samples") && samples.isEmpty())
                continue;
            QVector<Rise> rises;
            for (int r = 0; r < runs; ++r) {
                rises << risePerCycle(&frame, cycles, trim, s.second);
                if (rises.last().heap == -1) {
                    std::fprintf(stderr, "a document did not open\n");
                    return 1;
                }
            }
            report(s.first + (trim ? QStringLiteral(", heap trimmed:") : QStringLiteral(":")), rises);
        }
    }
    std::printf("end %ld kB\n", residentKb());
    std::fflush(stdout);
    if (app.arguments().contains(QStringLiteral("--leave")))
        std::_Exit(0);
    return 0;
}
