// Batch conversion speed: an OFD of text and images converted to PDF by the converter the
// conversion dialog uses, against poppler rendering the result at 96 dpi in the same run
// (median of several runs), and the converter's peak memory. Targets: at least 20 pages/s, at
// most 1.5 times poppler's rendering time, peak under 400 MB. Usage: bench_convert [pages]
#include "FVDocManager.h"
#include "ofdbuilder.h"

#include "../support/benchutil.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

// Makes its own input, so the figures depend on no sample file: one JPEG picture is shared by
// pages of generated text, and the finished OFD goes into a temporary folder. The conversions must
// come first, because pdftoppm reads the PDF that the last of them left there. Conversion runs
// inside this process and pdftoppm as a child process, each run adding its seconds to a list whose
// median is reported.
static QByteArray photo()
{
    QImage img(800, 600, QImage::Format_RGB32);
    QPainter p(&img);
    // The hue repeats every 120 rows: y = 100 gives 300, y = 120 gives 360 % 360 = 0 again.
    for (int y = 0; y < img.height(); y += 20)
        p.fillRect(0, y, img.width(), 20, QColor::fromHsv((y * 3) % 360, 160, 220));
    // Painting has to end before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 85);
    return bytes;
}

// Text line tops run from 20 to 20 + 29 * 6 = 194, so the last box ends at 200, clear of the
// picture at 210. The picture is added once as resource 2, and every page refers to it.
static QByteArray generated(int pages)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    b.addImage(2, photo(), QStringLiteral("JPEG"));
    for (int i = 0; i < pages; ++i) {
        QString objects;
        for (int line = 0; line < 30; ++line)
            objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 170 6\" Font=\"1\" Size=\"4.2\">"
                                      "<ofd:TextCode X=\"0\" Y=\"4\">第%3页第%4行：批量转换的正文内容</ofd:TextCode>"
                                      "</ofd:TextObject>")
                           .arg(1000 + line)
                           .arg(20 + line * 6)
                           .arg(i + 1)
                           .arg(line + 1);
        objects += QStringLiteral("<ofd:ImageObject ID=\"3000\" Boundary=\"20 210 120 60\" CTM=\"120 0 0 60 0 0\" "
                                  "ResourceID=\"2\"/>");
        b.addPage(objects);
    }
    return b.build();
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? atoi(argv[1]) : 500;
    std::setvbuf(stdout, nullptr, _IONBF, 0); // lines survive a run cut short
    QTemporaryDir dir;
    // The inner scope closes the file, flushing its buffered bytes before the converter opens it
    // by path.
    const QString source = dir.filePath(QStringLiteral("source.ofd"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(generated(pages)) < 0)
            return 1;
    }
    // Read after the source has been built, so this figure already includes the cost of generating
    // it.
    const long before = peakMb();
    std::vector<double> ours;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        if (FVDocManager::documentConvert(source, pdf, QStringLiteral("ofd"), QStringLiteral("pdf")) != 0)
            return 2;
        ours.push_back(t.nsecsElapsed() / 1e9);
    }
    const long peak = peakMb();

    std::vector<double> poppler;
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // With no pdftoppm the loop never runs, and the empty list later selects the "no peer
    // measured" line.
    for (int run = 0; run < 3 && !pdftoppm.isEmpty(); ++run) {
        // Started before the process, so its launch and PNG writing count too.
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), pdf,
                           dir.filePath(QStringLiteral("page"))});
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            return 3;
        poppler.push_back(t.nsecsElapsed() / 1e9);
    }

    const double s = median(ours);
    std::printf("pages: %d\n", pages);
    // 500 pages in 20 s print as 25.0 pages/s.
    std::printf("convert OFD to PDF: %.2f s, %.1f pages/s (target >= 20)\n", s, pages / s);
    if (!poppler.empty()) {
        const double pop = median(poppler);
        std::printf("poppler render at 96 dpi: %.2f s; ratio %.2f (target <= 1.5)\n", pop, s / pop);
    } else {
        std::printf("pdftoppm not found: no peer measured\n");
    }
    std::printf("peak memory: %ld MB (%ld MB before converting; target < 400)\n", peak, before);
    // A missed target is only visible in the printed lines; nonzero statuses mean a step failed.
    return 0;
}
