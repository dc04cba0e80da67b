// PDF into OFD: pages per second and peak memory of a whole process converting a generated PDF
// of text, paths and a picture per page, by drawing objects (Document::convertToOfd) beside the
// picture road it replaced (each page rendered into a picture), for 100 and 1,000 pages: memory
// must stay flat with the page count. Each figure is the median of BENCH_ROUNDS runs (default 3).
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

// The child: converts `pdf` into `ofd` by `road` and prints its seconds and peak memory (MB).
int child(const QString& road, const QString& pdf, const QString& ofd)
{
    QElapsedTimer t;
    t.start();
    const auto source = Document::open(pdf);
    if (!source)
        return 2;
    QList<int> pages;
    for (int i = 1; i <= source->pageCount(); ++i)
        pages << i;
    std::unique_ptr<Document> out;
    if (road == QLatin1String("objects")) {
        out = Document::convertToOfd(*source, pages);
    } else {
        // What the desktop library did before: every page rendered into a picture.
        out = Document::createOfd(QSizeF(210, 297), 1);
        if (out && (!out->insertPages(1, *source, pages) || !out->deletePage(out->pageCount())))
            out.reset();
    }
    if (!out || !out->saveAs(ofd))
        return 3;
    std::printf("%f %ld %lld\n", t.nsecsElapsed() / 1e9, peakMb(), QFileInfo(ofd).size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0); // lines survive a run cut short
    if (argc == 5 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));

    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << atoi(argv[i]);
    if (counts.isEmpty())
        counts = {100, 1000};
    const int rounds =
        qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 3);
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
        for (const QString road : {QStringLiteral("objects"), QStringLiteral("pictures")}) {
            std::vector<double> secs;
            long peak = 0;
            double size = 0;
            for (int r = 0; r < rounds; ++r) {
                QProcess p;
                p.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), road, pdf, dir.filePath(QStringLiteral("out.ofd"))});
                if (!p.waitForFinished(-1) || p.exitCode() != 0) {
                    std::printf("%-8d %-8s failed (exit %d)\n", pages, qPrintable(road), p.exitCode());
                    break;
                }
                const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
                secs.push_back(f.value(0).toDouble());
                peak = qMax(peak, f.value(1).toLong());
                size = f.value(2).toDouble() / 1e6;
            }
            if (secs.empty())
                continue;
            const double s = median(secs);
            std::printf("%-8d %-8s %12.2f %12.1f %10ld %12.1f\n", pages, qPrintable(road), s, pages / s, peak, size);
        }
        std::printf("%-8d source PDF %.1f MB\n", pages, QFileInfo(pdf).size() / 1e6);
    }
    return 0;
}
