// Printing a long document to the PDF queue at 600 dpi: time, pages per second and peak
// resident memory, for 200 pages beside 20 (pages are streamed, so the peaks stay close).
//   bench_printing            runs 20 and 200 pages, each in its own process, and compares
//   bench_printing <pages>    one run in this process
#include "FVDocument_Ofd.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVPrintDialog_Ofd.h"
#include "FVPrintSet_Ofd.h"
#include "OfdChildFrame.h"
#include "ofdbuilder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <poppler-qt5.h>

#include <cstdio>
#include <memory>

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

static long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

static int pdfPages(const QString& outDir, const QString& token)
{
    for (int i = 0; i < 600; ++i) {
        for (const QFileInfo& f : QDir(outDir).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
            if (!f.fileName().contains(token))
                continue;
            std::unique_ptr<Poppler::Document> doc(Poppler::Document::load(f.absoluteFilePath()));
            if (doc && doc->numPages() > 0)
                return doc->numPages();
        }
        QThread::msleep(500);
    }
    return 0;
}

static int runOnce(int pages)
{
    const QString printer = qEnvironmentVariable("FV_TEST_PRINTER", QStringLiteral("PDF"));
    const QString out = qEnvironmentVariable("FV_TEST_PRINTER_OUT", QDir::homePath() + QStringLiteral("/PDF"));
    FVMessageBox::setServiceMode(true);
    QTemporaryDir tmp;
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
    FVPrintSet_Ofd::setPrinterHook([&resolution](const FVPrintSet_Ofd::PrinterSettings& s) { resolution = s.resolution; });
    controller.setPrinter(printer);
    QElapsedTimer t;
    t.start();
    controller.printDocument();
    const double seconds = t.nsecsElapsed() / 1e9;
    const int printed = pdfPages(out, token);
    std::printf("pages %d  dpi %d  result %d  time %.1f s  %.2f pages/s  peak %.0f MB  PDF pages %d\n", pages,
                resolution, int(controller.lastResult()), seconds, pages / seconds, peakKb() / 1024.0, printed);
    return printed == pages ? 0 : 2;
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc > 1)
        return runOnce(atoi(argv[1]));
    for (int pages : {20, 200}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), {QString::number(pages)});
        p.waitForFinished(-1);
    }
    std::printf("targets: 200 pages under 240 s on 2 cores, peak under 600 MB and within 50 MB of the 20-page run\n");
    return 0;
}
