#pragma once
// Print runs for the benchmarks: each run prints in a child process of its own (so its peak
// memory is the job's alone) to the queue $FV_TEST_PRINTER (default "PDF"), and the PDF the
// queue writes to $FV_TEST_PRINTER_OUT (default ~/PDF) is read back.
#include "FVPrintSet.h"
#include "benchpdf.h"
#include "benchutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <vector>

// In the child: prints pages 1 to `pages` through `c` to the test queue, waits for the PDF
// whose name holds `token`, removes it and writes one line
// "print <pages> <seconds> <peak MB> <PDF pages> <result>"; 0 when the PDF holds every page.
inline int benchPrintOnce(FVPrintSet* c, int pages, const QString& token)
{
    c->setPrinter(qEnvironmentVariable("FV_TEST_PRINTER", QStringLiteral("PDF")));
    c->setPrintArea(QStringLiteral("1-%1").arg(pages));
    QElapsedTimer t;
    t.start();
    c->printDocument();
    const double seconds = t.nsecsElapsed() / 1e9;
    const long peak = peakMb();
    const QString out = qEnvironmentVariable("FV_TEST_PRINTER_OUT", QDir::homePath() + QStringLiteral("/PDF"));
    const int printed = benchPdfPages(out, token);
    benchRemovePdfs(out, token);
    std::printf("print %d %.2f %ld %d %d\n", pages, seconds, peak, printed, int(c->lastResult()));
    return printed == pages ? 0 : 2;
}

// One child's figures: seconds for the job, peak memory (MB), pages in the queue's PDF.
struct PrintRun {
    double seconds = 0;
    double peak = 0;
    int pdfPages = 0;
};

// Runs this program again with `args` and reads the "print" line the child writes, echoing it.
inline PrintRun benchPrintChild(const QStringList& args)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    PrintRun r;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("print "))
            continue;
        const QList<QByteArray> f = line.mid(6).split(' ');
        r.seconds = f.value(1).toDouble();
        r.peak = f.value(2).toDouble();
        r.pdfPages = f.value(3).toInt();
        std::printf("  %s\n", line.constData());
    }
    return r;
}

// Prints 20 and then 200 pages `runs` times through `run(pages)` and reports the medians of
// time and peak against the targets (200 pages within `timeTarget`, peak under 600 MB and
// within 50 MB of 20 pages); false when a PDF missed pages.
inline bool benchPrintRows(int runs, const std::function<PrintRun(int)>& run, const char* timeTarget)
{
    std::vector<double> time20, time200, peak20, peak200;
    bool whole = true;
    for (int r = 0; r < runs; ++r) {
        const PrintRun a = run(20), b = run(200);
        whole = whole && a.pdfPages == 20 && b.pdfPages == 200;
        time20.push_back(a.seconds);
        peak20.push_back(a.peak);
        time200.push_back(b.seconds);
        peak200.push_back(b.peak);
    }
    const auto row = [](const char* what, double value, const char* unit, const char* target) {
        std::printf("%-44s %10.1f %-3s (target %s)\n", what, value, unit, target);
    };
    row("print 20 pages at 600 dpi (s)", median(time20), "s", "-");
    row("print 200 pages at 600 dpi (s)", median(time200), "s", timeTarget);
    row("print 200 pages, peak (MB)", median(peak200), "MB", "< 600");
    row("print 200 pages, above 20 pages (MB)", median(peak200) - median(peak20), "MB", "<= 50");
    std::printf("every PDF whole (20 and 200 pages): %s\n", whole ? "yes" : "NO");
    return whole;
}
