// The first render of a fresh process, as the page view's first tile at launch: a process opens
// a PDF through fixdoc::Document and renders page 1 whole, `width` pixels wide, once, on a
// thread of its own. Each process reports the render's milliseconds and minor faults and its
// own minor faults in all, then the median of 9 later renders of the page in the same process
// (the steady state: the device and the image memory reused); medians of BENCH_ROUNDS (default
// 9) processes.
// Usage: bench_firstrender [pdf [width]]   (default /work/benchdocs2/text-1.pdf, 1330 px)
// BENCH_BEFORE_LIB names another build's library folder: the same program then also runs on
// it (LD_LIBRARY_PATH, and its PDF module), interleaved with ours, as "before".
#include "fixdoc/fixdocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

const char kDefaultPdf[] = "/work/benchdocs2/text-1.pdf";

long minorFaults(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_minflt;
}

// One render in this process, then later ones; prints "ms renderFaults processFaults laterMs".
int once(const QString& pdf, int width)
{
    QString error;
    std::unique_ptr<fixdoc::Document> doc = fixdoc::Document::open(pdf, &error);
    if (!doc) {
        fprintf(stderr, "cannot open %s: %s\n", qPrintable(pdf), qPrintable(error));
        return 1;
    }
    const QSizeF ps = doc->pageSize(1);
    const double scale = width / ps.width();
    double ms = 0, laterMs = 0;
    long faults = 0;
    QImage img;
    bool same = true;
    // The view renders on a worker thread; so does this, for the same allocator arenas.
    std::thread worker([&]() {
        const long before = minorFaults(RUSAGE_THREAD);
        QElapsedTimer t;
        t.start();
        fixdoc::RenderRequest request;
        img = doc->render(1, scale, 0, QRectF(QPointF(), ps), request, &error);
        ms = t.nsecsElapsed() / 1e6;
        faults = minorFaults(RUSAGE_THREAD) - before;
        std::vector<double> later;
        for (int i = 0; i < 9; ++i) {
            t.restart();
            const QImage again = doc->render(1, scale, 0, QRectF(QPointF(), ps), request, &error);
            later.push_back(t.nsecsElapsed() / 1e6);
            same = same && again == img;
        }
        std::sort(later.begin(), later.end());
        laterMs = later[later.size() / 2];
    });
    worker.join();
    if (img.isNull() || img.width() != width || !same) {
        fprintf(stderr, "render failed: %s\n", qPrintable(error));
        return 1;
    }
    printf("%.3f %ld %ld %.3f\n", ms, faults, minorFaults(RUSAGE_SELF), laterMs);
    return 0;
}

struct Sample {
    std::vector<double> ms, renderFaults, processFaults, laterMs;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool runChild(const QString& pdf, int width, const QString& libs, Sample* out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!libs.isEmpty()) {
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libs);
        env.insert(QStringLiteral("FV_MODULE_DIR"), libs); // the PDF module of that build too
    }
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once"), pdf, QString::number(width)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 4)
        return false;
    out->ms.push_back(f[0].toDouble());
    out->renderFaults.push_back(f[1].toDouble());
    out->processFaults.push_back(f[2].toDouble());
    out->laterMs.push_back(f[3].toDouble());
    return true;
}

void report(const char* name, const Sample& s)
{
    printf("| %-6s | %9.1f | %13.0f | %14.0f | %15.1f |\n", name, median(s.ms), median(s.renderFaults),
           median(s.processFaults), median(s.laterMs));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--once"))
        return once(args[2], args[3].toInt());
    const QString pdf = args.size() > 1 ? args[1] : QString::fromLatin1(kDefaultPdf);
    const int width = args.size() > 2 ? args[2].toInt() : 1330;
    if (!QFileInfo::exists(pdf) || width <= 0) {
        fprintf(stderr, "usage: bench_firstrender [pdf [width]] (no %s)\n", qPrintable(pdf));
        return 2;
    }
    const int rounds =
        qEnvironmentVariableIsSet("BENCH_ROUNDS") ? qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS")) : 9;
    const QString beforeLibs = qEnvironmentVariable("BENCH_BEFORE_LIB");
    Sample ours, before;
    for (int i = 0; i < rounds; ++i) {
        if (!runChild(pdf, width, QString(), &ours))
            return 1;
        if (!beforeLibs.isEmpty() && !runChild(pdf, width, beforeLibs, &before))
            return 1;
    }
    printf("First render of %s, page 1 at %d px wide, median of %d processes\n\n", qPrintable(pdf), width, rounds);
    printf("| engine | render ms | render faults | process faults | later render ms |\n");
    printf("| ------ | --------: | ------------: | -------------: | --------------: |\n");
    report("ours", ours);
    if (!beforeLibs.isEmpty())
        report("before", before);
    return 0;
}
