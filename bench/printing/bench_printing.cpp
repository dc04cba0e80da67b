// Printing a long document to a cups-pdf queue at 600 dpi: time, pages per second and peak
// resident memory, for 200 pages beside 20 (pages are streamed, so the peaks stay close).
// The queue is the bench's own (made and removed by it, needs root), so that a long run never
// holds up the tests' shared queue; $FV_BENCH_PRINTER names another one instead.
//   bench_printing [runs]          runs 20 and 200 pages, each in its own process, `runs` times
//                                  (default 3), and reports the medians
//   bench_printing --one <pages>   one run in this process
#include "FVDocument_Ofd.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVPrintDialog_Ofd.h"
#include "FVPrintSet_Ofd.h"
#include "OfdChildFrame.h"
#include "ofdbuilder.h"
#include "../support/benchpdf.h"
#include "../support/benchutil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

// Text lines sit 8.5 apart from 20 down, so the last of the 30 starts at 20 + 29 * 8.5 = 266.5.
// The whole document is built in memory before anything is timed.
static QByteArray generated(int pages)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    for (int i = 0; i < pages; ++i) {
        QString objects;
        for (int line = 0; line < 30; ++line)
            objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 170 8\" Font=\"1\" Size=\"4.2\">"
                                      "<ofd:TextCode X=\"0\" Y=\"5\">第%3页第%4行：打印速度测量用的中文内容</ofd:TextCode></ofd:TextObject>")
                           .arg(1000 + line).arg(20 + line * 8.5).arg(i + 1).arg(line + 1);
        b.addPage(objects);
    }
    return b.build();
}

// The child's side of a run: 0 when the queue's PDF has exactly `pages` pages, 2 when the count
// differs, 1 when the document cannot be written or opened. The printer name comes from the
// environment the parent prepared.
static int runOnce(int pages)
{
    const QString printer = qEnvironmentVariable("FV_BENCH_PRINTER");
    const QString out = qEnvironmentVariable("FV_BENCH_PRINTER_OUT", QDir::homePath() + QStringLiteral("/PDF"));
    FVMessageBox::setServiceMode(true);
    QTemporaryDir tmp;
    // Names the document, and the PDF is later found by the same text, so the queue has to carry
    // the document's name into its file name. Process 4321 with 200 pages gives
    // benchprint4321x200.
    const QString token = QStringLiteral("benchprint%1x%2").arg(QCoreApplication::applicationPid()).arg(pages);
    const QString path = tmp.filePath(token + QStringLiteral(".ofd"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(generated(pages)) <= 0)
        return 1;
    f.close();
    FVMainWindow mw;
    FVOFDRead plugin(&mw);
    auto* doc = new FVDocument_Ofd;
    if (!doc->loadFile(path) || !plugin.openFile(doc, false))
        return 1;
    auto* window = qobject_cast<OfdChildFrame*>(mw.activeMdiChild());
    FVPrintSet_Ofd controller(&mw, window);
    int resolution = 0;
    // The hook holds a reference to a local variable, so nothing may print after this function
    // returns; the process ends right after it.
    FVPrintSet_Ofd::setPrinterHook([&resolution](const FVPrintSet_Ofd::PrinterSettings& s) { resolution = s.resolution; });
    controller.setPrinter(printer);
    QElapsedTimer t;
    t.start();
    controller.printDocument();
    // The clock stops before the wait for the PDF, because benchPdfPages polls in half-second
    // steps and would blur the figure.
    const double seconds = t.nsecsElapsed() / 1e9;
    const int printed = benchPdfPages(out, token);
    // One line the parent reads: pages, seconds, peak MB, PDF pages.
    std::printf("run %d %.2f %ld %d  (dpi %d, result %d)\n", pages, seconds, peakMb(), printed, resolution,
                int(controller.lastResult()));
    // Under runChild stdout is a pipe and therefore buffered, so the line is pushed out before the
    // clean-up.
    std::fflush(stdout);
    benchRemovePdfs(out, token);
    return printed == pages ? 0 : 2;
}

// A cups-pdf queue of the bench's own; removed when it goes.
struct OwnQueue {
    QString name;
    // The process id in the name keeps two benches apart. -E has to follow -p to mean "enable and
    // accept jobs"; ahead of it, lpadmin reads it as a request for encryption. A failed lpadmin
    // leaves `name` empty, which main tests and the destructor respects.
    OwnQueue()
    {
        const QString queue = QStringLiteral("fvbenchprint%1").arg(QCoreApplication::applicationPid());
        if (QProcess::execute(QStringLiteral("lpadmin"),
                              {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                               QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
                               QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")})
            == 0)
            name = queue;
    }
    ~OwnQueue()
    {
        if (!name.isEmpty())
            QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
    }
};

// The zeros matter: a child that dies before its "run" line leaves pdfPages at 0, and main then
// counts the set as incomplete.
struct Run {
    double seconds = 0;
    long peak = 0;
    int pdfPages = 0;
};

// A process's peak memory never goes down, so a 20-page run after a 200-page one would report the
// larger peak if both shared a process.
static Run runChild(int pages)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QString::number(pages)});
    p.waitForFinished(-1);
    Run r;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("run "))
            continue;
        // "run 200 41.07 310 200" without its first four characters splits into pages, seconds,
        // peak and PDF pages at indexes 0 to 3. value() gives an empty field, read as 0, where one
        // is missing.
        const QList<QByteArray> f = line.mid(4).split(' ');
        r.seconds = f.value(1).toDouble();
        r.peak = f.value(2).toLong();
        r.pdfPages = f.value(3).toInt();
        std::printf("  %s\n", line.constData());
    }
    return r;
}

int main(int argc, char** argv)
{
    // QApplication picks its platform when constructed, so this must come first; the children
    // inherit the setting.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Handled before any queue is made, so a child prints to its parent's queue.
    if (argc > 2 && QByteArray(argv[1]) == "--one")
        return runOnce(atoi(argv[2]));
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    std::unique_ptr<OwnQueue> own;
    if (qEnvironmentVariableIsEmpty("FV_BENCH_PRINTER")) {
        own.reset(new OwnQueue);
        if (own->name.isEmpty()) {
            std::fprintf(stderr, "bench_printing: could not make a queue of its own (lpadmin, needs root and cupsd)\n");
            return 1;
        }
        qputenv("FV_BENCH_PRINTER", own->name.toUtf8());
    }
    std::printf("queue %s, %d runs each, alternating\n", qgetenv("FV_BENCH_PRINTER").constData(), runs);
    QList<double> time20, time200, peak20, peak200;
    bool complete = true;
    for (int i = 0; i < runs; ++i) {
        // Alternating the sizes spreads a slow spell of the machine over both medians.
        const Run a = runChild(20), b = runChild(200);
        complete = complete && a.pdfPages == 20 && b.pdfPages == 200;
        time20 << a.seconds;
        peak20 << a.peak;
        time200 << b.seconds;
        peak200 << b.peak;
    }
    const double t200 = median(time200), p200 = median(peak200), p20 = median(peak20);
    std::printf("20 pages: %.1f s, %.2f pages/s, peak %.0f MB\n", median(time20), 20 / median(time20), p20);
    std::printf("200 pages: %.1f s, %.2f pages/s, peak %.0f MB (%+.0f MB over 20 pages), every PDF whole: %s\n",
                t200, 200 / t200, p200, p200 - p20, complete ? "yes" : "NO");
    std::printf("targets: 200 pages under 240 s on 2 cores, peak under 600 MB and within 50 MB of the 20-page run\n");
    // The targets are only printed; the exit code depends on the PDFs' page counts alone.
    return complete ? 0 : 2;
}
