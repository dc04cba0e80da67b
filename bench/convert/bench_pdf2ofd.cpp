// PDF into OFD: pages per second and peak memory of a whole process converting a generated PDF
// of text, paths and a picture per page (Document::convertToOfd), for 100 and 1,000 pages: memory
// must stay flat with the page count. Each figure is the median of BENCH_ROUNDS runs (default 3);
// every output is opened again and must hold all its pages.
// BENCH_BEFORE names another build of this program, run beside ours round by round as "before".
// Built with BENCH_PDF2OFD_PICTURES against an engine older than convertToOfd, the program
// converts as the desktop library did then: every page rendered into a picture (see
// pdf2ofd-before, which builds it from commit 4b57936).
// Usage: bench_pdf2ofd [pages...]   (default 100 1000)
#include "convertfixtures.h"

#include "../support/benchutil.h"

#include <fixdoc/fixdocument.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using fixdoc::Document;

namespace {

// `pages` A4 pages, each 30 lines in an embedded TrueType font, a few stroked and filled paths
// and one shared JPEG.
QByteArray generated(int pages)
{
    convfix::PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve();
    const QByteArray ttf = convfix::readFile(convfix::kTrueType);
    const int file = o.add(convfix::stream("/Length1 " + QByteArray::number(ttf.size()), ttf));
    const int font = o.add("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
                           "/Widths "
                           + convfix::widths(convfix::kTrueType)
                           + " /Encoding /WinAnsiEncoding "
                             "/FontDescriptor "
                           + convfix::PdfObjects::ref(o.add(
                               convfix::descriptor("DejaVuSans", 32, "/FontFile2 " + convfix::PdfObjects::ref(file))))
                           + " >>");
    const int image = o.add(convfix::stream("/Type /XObject /Subtype /Image /Width 320 /Height 240 "
                                            "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                            convfix::jpegBytes(320, 240)));
    const QByteArray resources = "<< /Font << /F1 " + convfix::PdfObjects::ref(font) + " >> /XObject << /Im1 "
                                 + convfix::PdfObjects::ref(image) + " >> >>";
    QByteArray kids;
    for (int p = 0; p < pages; ++p) {
        QByteArray c = "BT /F1 11 Tf 14 TL 50 780 Td\n";
        for (int line = 0; line < 30; ++line)
            c += "(Page " + QByteArray::number(p + 1) + " line " + QByteArray::number(line + 1)
                 + ": the quick brown fox jumps over the lazy dog) Tj T*\n";
        c += "ET\nq 0.2 0.4 0.8 RG 2 w 50 300 m 545 300 l S 0.9 0.9 0.6 rg 50 200 200 80 re f "
             "1 0 0 RG 300 200 m 400 280 l 500 200 l h S Q\nq 160 0 0 120 380 40 cm /Im1 Do Q\n";
        const int content = o.add(convfix::stream("/Filter /FlateDecode", convfix::flate(c)));
        kids += convfix::PdfObjects::ref(o.add("<< /Type /Page /Parent " + convfix::PdfObjects::ref(pagesObj)
                                               + " /MediaBox [0 0 595 842] /Resources " + resources + " /Contents "
                                               + convfix::PdfObjects::ref(content) + " >>"))
                + ' ';
    }
    o.set(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    o.set(catalog, "<< /Type /Catalog /Pages " + convfix::PdfObjects::ref(pagesObj) + " >>");
    return o.build();
}

// The child: converts `pdf` into `ofd` and prints its seconds and peak memory (MB).
int child(const QString& pdf, const QString& ofd)
{
    QElapsedTimer t;
    t.start();
    const auto source = Document::open(pdf);
    if (!source)
        return 2;
    QList<int> pages;
    for (int i = 1; i <= source->pageCount(); ++i)
        pages << i;
#ifdef BENCH_PDF2OFD_PICTURES
    std::unique_ptr<Document> out = Document::createOfd(QSizeF(210, 297), 1);
    if (out && (!out->insertPages(1, *source, pages) || !out->deletePage(out->pageCount())))
        out.reset();
#else
    const std::unique_ptr<Document> out = Document::convertToOfd(*source, pages);
#endif
    if (!out || !out->saveAs(ofd))
        return 3;
    std::printf("%f %ld\n", t.nsecsElapsed() / 1e9, peakMb());
    return 0;
}

struct Road {
    QString name, program;
    std::vector<double> secs, peaks;
    double size = 0;
    bool failed = false;
};

// One run of `road` on `pdf`; false, with a line saying why, when it fails or its output lacks pages.
bool runOnce(Road* road, const QString& pdf, int pages, const QString& ofd)
{
    QFile::remove(ofd);
    QProcess p;
    p.start(road->program, {QStringLiteral("--child"), pdf, ofd});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::printf("%-8d %-8s failed (exit %d)\n", pages, qPrintable(road->name), p.exitCode());
        return false;
    }
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    const auto out = Document::open(ofd);
    if (!out || out->pageCount() != pages) {
        std::printf("%-8d %-8s wrote %d of %d pages\n", pages, qPrintable(road->name), out ? out->pageCount() : 0,
                    pages);
        return false;
    }
    road->secs.push_back(f.value(0).toDouble());
    road->peaks.push_back(f.value(1).toDouble());
    road->size = QFileInfo(ofd).size() / 1e6;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0); // lines survive a run cut short
    if (argc == 4 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << atoi(argv[i]);
    if (counts.isEmpty())
        counts = {100, 1000};
    const int rounds =
        qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 3);
    const QString before = qEnvironmentVariable("BENCH_BEFORE");
    QTemporaryDir dir;
    std::printf("%-8s %-8s %12s %12s %10s %12s\n", "pages", "road", "seconds", "pages/s", "peak MB", "OFD MB");
    for (int pages : counts) {
        const QString pdf = dir.filePath(QStringLiteral("source%1.pdf").arg(pages));
        {
            QFile f(pdf);
            const QByteArray bytes = generated(pages);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return 1;
        }
        QList<Road> roads = {{QStringLiteral("objects"), QCoreApplication::applicationFilePath()}};
        if (!before.isEmpty())
            roads.append({QStringLiteral("before"), before});
        // Round by round, each road once, in turns, so that a busy spell of the machine meets both.
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < roads.size(); ++k) {
                Road& road = roads[(r + k) % roads.size()];
                if (!road.failed)
                    road.failed = !runOnce(&road, pdf, pages, dir.filePath(QStringLiteral("out.ofd")));
            }
        for (const Road& road : roads) {
            if (road.failed)
                continue;
            const double s = median(road.secs);
            std::printf("%-8d %-8s %12.2f %12.1f %10.0f %12.1f\n", pages, qPrintable(road.name), s, pages / s,
                        median(road.peaks), road.size);
        }
        std::printf("%-8d source PDF %.1f MB\n", pages, QFileInfo(pdf).size() / 1e6);
    }
    return 0;
}
