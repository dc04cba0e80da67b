// How soon a render told to stop ends, as when the user scrolls past a page whose render the
// view no longer needs: a fresh process opens a PDF through fixdoc::Document and renders page 1
// `width` pixels wide on a thread of its own; another thread tells it to stop `delay` ms in.
// "first" is the document's first render; "later" follows a whole render of the page in the same
// process (the document's rendering device warm, as when paging). Each process reports the
// milliseconds from the stop to the render's end (or the whole render when it ended first).
// Medians of BENCH_ROUNDS (default 9) processes per delay, interleaved.
// Usage: bench_renderstop pdf [width [delay ms...]]   (default 951 px; delays 5 10 20 40)
// BENCH_BEFORE_LIB names another build's library folder: the same program then also runs on
// it (LD_LIBRARY_PATH, and its PDF module), interleaved with ours, as "before".
#include "fixdoc/fixdocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// One render told to stop `delay` ms in (never when below 0), after a whole one when `later`;
// prints "wholeMs stopToEndMs", stopToEndMs -1 when the render ended before the stop.
int once(const QString& pdf, int width, int delay, bool later)
{
    QString error;
    std::unique_ptr<fixdoc::Document> doc = fixdoc::Document::open(pdf, &error);
    if (!doc) {
        fprintf(stderr, "cannot open %s: %s\n", qPrintable(pdf), qPrintable(error));
        return 1;
    }
    const QSizeF ps = doc->pageSize(1);
    const double scale = width / ps.width();
    // The view renders on worker threads; so does this, for the same allocator arenas.
    if (later) {
        std::thread warm([&]() { doc->render(1, scale, 0, QRectF(QPointF(), ps), fixdoc::RenderRequest(), &error); });
        warm.join();
    }
    QElapsedTimer clock;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<qint64> stoppedAt{-1};
    double wholeMs = 0, endNs = 0;
    QImage img;
    clock.start();
    std::thread worker([&]() {
        fixdoc::RenderRequest request;
        request.abort = [&stop]() { return stop.load(); };
        img = doc->render(1, scale, 0, QRectF(QPointF(), ps), request, &error);
        endNs = clock.nsecsElapsed();
        wholeMs = endNs / 1e6;
        done = true;
    });
    if (delay >= 0) {
        while (!done && clock.nsecsElapsed() < qint64(delay) * 1000000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!done) {
            stoppedAt = clock.nsecsElapsed();
            stop = true;
        }
    }
    worker.join();
    if (delay < 0 && img.isNull()) {
        fprintf(stderr, "render failed: %s\n", qPrintable(error));
        return 1;
    }
    printf("%.3f %.3f\n", wholeMs, stoppedAt < 0 ? -1.0 : (endNs - stoppedAt) / 1e6);
    return 0;
}

// Runs one process; appends its stop-to-end time (or the whole render for delay < 0).
bool runChild(const QString& pdf, int width, int delay, bool later, const QString& libs, std::vector<double>* out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!libs.isEmpty()) {
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libs);
        env.insert(QStringLiteral("FV_MODULE_DIR"), libs); // the PDF module of that build too
    }
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once"), pdf, QString::number(width),
                                                      QString::number(delay), QString::number(int(later))});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 2)
        return false;
    const double v = delay < 0 ? f[0].toDouble() : f[1].toDouble();
    if (v >= 0)
        out->push_back(v);
    return true;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

// "median [fastest..slowest]" of `v`; a note when every render ended before its stop.
QString cell(std::vector<double> v)
{
    if (v.empty())
        return QStringLiteral("ended first");
    std::sort(v.begin(), v.end());
    return QStringLiteral("%1 [%2..%3]")
        .arg(v[v.size() / 2], 0, 'f', 1)
        .arg(v.front(), 0, 'f', 1)
        .arg(v.back(), 0, 'f', 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 6 && args[1] == QLatin1String("--once"))
        return once(args[2], args[3].toInt(), args[4].toInt(), args[5] == QLatin1String("1"));
    if (args.size() < 2 || !QFileInfo::exists(args[1])) {
        fprintf(stderr, "usage: bench_renderstop pdf [width [delay ms...]]\n");
        return 2;
    }
    const QString pdf = args[1];
    const int width = args.size() > 2 ? args[2].toInt() : 951;
    QList<int> delays{-1};
    for (int i = 3; i < args.size(); ++i)
        delays << args[i].toInt();
    if (delays.size() == 1)
        delays << 5 << 10 << 20 << 40;
    const int rounds =
        qEnvironmentVariableIsSet("BENCH_ROUNDS") ? qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS")) : 9;
    const QString beforeLibs = qEnvironmentVariable("BENCH_BEFORE_LIB");
    // Per render (first, later) and delay.
    const size_t cells = size_t(2 * delays.size());
    std::vector<std::vector<double>> ours(cells), before(cells);
    for (int i = 0; i < rounds; ++i)
        for (int later = 0; later < 2; ++later)
            for (int d = 0; d < delays.size(); ++d) {
                const size_t at = size_t(later * delays.size() + d);
                if (!runChild(pdf, width, delays[d], later, QString(), &ours[at]))
                    return 1;
                if (!beforeLibs.isEmpty() && !runChild(pdf, width, delays[d], later, beforeLibs, &before[at]))
                    return 1;
            }
    printf("Stop to the render's end, %s page 1 at %d px wide, median [range] of %d processes, load average %s\n\n",
           qPrintable(QFileInfo(pdf).fileName()), width, rounds, qPrintable(loadAverage()));
    printf("| render | stop after | before ms | ours ms |\n| ------ | ---------- | --------- | ------- |\n");
    for (int later = 0; later < 2; ++later)
        for (int d = 0; d < delays.size(); ++d) {
            const size_t at = size_t(later * delays.size() + d);
            printf("| %s | %s | %s | %s |\n", later ? "later" : "first",
                   delays[d] < 0 ? "(whole render)" : qPrintable(QStringLiteral("%1 ms").arg(delays[d])),
                   beforeLibs.isEmpty() ? "" : qPrintable(cell(before[at])), qPrintable(cell(ours[at])));
        }
    return 0;
}
