// The first tile of a long document at launch, as the page view's first tile job makes it: a
// fresh process opens the document through fixdoc::Document and, on a thread of its own, reads
// page 1's annotations (with a cancel check, as the job does) and renders the page's top tile,
// 1330 px wide and 512 px high. A 10,000-page PDF of Helvetica text and its OFD twin are written
// by the bench; whole processes, turn about, median of BENCH_ROUNDS (default 9) each. Every tile
// is checked to show ink. BENCH_BEFORE_LIB names another build's library folder: the same
// program then also runs on it (LD_LIBRARY_PATH, and its PDF module), interleaved, as "before".
// Usage: bench_firsttile [pages]   (default 10000)
#include "benchdocs.h"
#include "fixdoc/fixdocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const int kWidth = 1330, kTileHeight = 512;

// Pages of 40 lines of Helvetica text, written as a plain file without compression.
QByteArray textPdf(int pages)
{
    // Entry i of the list becomes PDF object i + 1. The empty second entry holds the place of the
    // page tree, which can be written only once all the pages are numbered.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (int page = 1; page <= pages; ++page) {
        // The quote operator moves down one line before it draws, so with a leading of 17 the
        // first line lands at 790 - 17 = 773 and the fortieth at 790 - 680 = 110, still on the
        // page.
        QByteArray ops = "BT /F1 13 Tf 56 790 Td 17 TL\n";
        for (int line = 1; line <= 40; ++line)
            ops += "(Page " + QByteArray::number(page) + " line " + QByteArray::number(line)
                   + ": the quick brown fox jumps over the lazy dog) '\n";
        ops += "ET";
        // Must run before the page is appended. For page 1 the list holds 3 entries, so the page
        // is object 4 and its content stream object 5; page 2 gets 6 and 7.
        kids += QByteArray::number(objects.size() + 1) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents "
                       + QByteArray::number(objects.size() + 2) + " 0 R >>";
        // The length counts the operators only, not the line break before endstream.
        objects << "<< /Length " + QByteArray::number(ops.size()) + " >>\nstream\n" + ops + "\nendstream";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number. The first
        // offset is 9, the length of the header line.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Cross-reference entries must be exactly 20 bytes: ten padded digits plus the ten bytes of
    // the tail, including the space before the line break.
    for (int at : offsets)
        out += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

bool inked(const QImage& img)
{
    // A fixed 32-bit format lets the rows be read as QRgb whatever the renderer returned. The mask
    // below ignores the top byte, so only colour decides, and the scan ends at the first pixel
    // that is not pure white.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* l = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((l[x] & 0xffffff) != 0xffffff)
                return true;
    }
    return false;
}

// One launch in this process; prints "openMs annotationsMs tileMs" (tile: open to tile drawn).
int once(const QString& path)
{
    // Runs from before the open until the worker has ended, so the tile time also contains the
    // open, the thread start and the annotations.
    QElapsedTimer t;
    t.start();
    QString error;
    std::unique_ptr<fixdoc::Document> doc = fixdoc::Document::open(path, &error);
    if (!doc) {
        fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    const double openMs = t.nsecsElapsed() / 1e6;
    double annotsMs = 0;
    QImage tile;
    std::thread worker([&]() {
        QElapsedTimer a;
        a.start();
        const QList<fixdoc::Annotation> annots = doc->annotations(1, [] { return false; });
        annotsMs = a.nsecsElapsed() / 1e6;
        const QSizeF ps = doc->pageSize(1);
        // The clip is in page units, so the tile height is divided by the scale. For a page 595
        // wide the scale is about 2.235, and 512 px cover about 229 units from the top.
        const double scale = kWidth / ps.width();
        fixdoc::RenderRequest request;
        tile = doc->render(1, scale, 0, QRectF(0, 0, ps.width(), kTileHeight / scale), request, &error);
    });
    // The worker writes tile, annotsMs and error by reference, so they may be read only after this
    // join.
    worker.join();
    const double tileMs = t.nsecsElapsed() / 1e6;
    if (tile.isNull() || !inked(tile)) {
        fprintf(stderr, "BLANK TILE %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    // runChild splits this line at the spaces and expects three fields in this order, so change
    // both together.
    printf("%.3f %.3f %.3f\n", openMs, annotsMs, tileMs);
    return 0;
}

// The parent measures wall; the other three come from the child's output. Entries with the same
// index belong to the same process.
struct Sample {
    std::vector<double> wall, open, annots, tile;
};

// Sorts a copy, so the samples keep their round order. An even count gives the upper of the two
// middle values: of 4 runs, the third smallest.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Starts this same program again with --once and appends its figures to out. Samples are added
// only after every check has passed, so the four vectors stay equally long.
bool runChild(const QString& path, const QString& libs, Sample* out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The library path has to be in the environment before the child starts, because the dynamic
    // loader reads it at startup. An empty libs leaves the inherited environment as it is.
    if (!libs.isEmpty()) {
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libs);
        env.insert(QStringLiteral("FV_MODULE_DIR"), libs);
    }
    p.setProcessEnvironment(env);
    // Error text goes straight to the bench's own stderr, which keeps stdout to the figures parsed
    // below.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once"), path});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    // Read before the output is parsed; it covers process start, work and exit.
    const double wall = t.nsecsElapsed() / 1e6;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 3)
        return false;
    out->wall.push_back(wall);
    out->open.push_back(f[0].toDouble());
    out->annots.push_back(f[1].toDouble());
    out->tile.push_back(f[2].toDouble());
    return true;
}

void report(const char* doc, const char* engine, const Sample& s)
{
    printf("| %-4s | %-6s | %12.0f | %7.1f | %14.1f | %15.1f |\n", doc, engine, median(s.wall), median(s.open),
           median(s.annots), median(s.tile));
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().split(' ').value(0)) : QStringLiteral("?");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode must be handled first, or a child would write documents and start children
    // itself. With --once but no path, the argument parses as 0 pages and ends in the usage
    // message.
    if (args.size() >= 3 && args[1] == QLatin1String("--once"))
        return once(args[2]);
    const int pages = args.size() > 1 ? args[1].toInt() : 10000;
    if (pages < 1) {
        fprintf(stderr, "usage: bench_firsttile [pages]\n");
        return 2;
    }
    // Unset means 9 rounds; 0 or a value that is not a number gives 1.
    const int rounds =
        qEnvironmentVariableIsSet("BENCH_ROUNDS") ? qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS")) : 9;
    const QString beforeLibs = qEnvironmentVariable("BENCH_BEFORE_LIB");
    // Removes the folder and both documents when main returns, on the error paths too, so it must
    // outlive every child.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("text.pdf")), ofd = dir.filePath(QStringLiteral("text.ofd"));
    QFile pf(pdf), of(ofd);
    // The flushes push the buffered bytes out and bring write errors to light before a child opens
    // either file. The chain stops at the first failure.
    if (!dir.isValid() || !pf.open(QIODevice::WriteOnly) || pf.write(textPdf(pages)) < 0 || !pf.flush()
        || !of.open(QIODevice::WriteOnly)
        || of.write(textLinesDocument(pages, QStringLiteral("the quick brown fox jumps over the lazy dog"))) < 0
        || !of.flush()) {
        fprintf(stderr, "cannot write the documents\n");
        return 1;
    }
    pf.close();
    of.close();
    const QString loadBefore = loadAverage();
    Sample pdfOurs, pdfBefore, ofdOurs, ofdBefore;
    // Each round runs every document and engine once, so a slow drift of the machine touches all
    // samples alike. One failed child ends the bench without a table.
    for (int i = 0; i < rounds; ++i) {
        if (!runChild(pdf, QString(), &pdfOurs) || !runChild(ofd, QString(), &ofdOurs))
            return 1;
        if (!beforeLibs.isEmpty() && (!runChild(pdf, beforeLibs, &pdfBefore) || !runChild(ofd, beforeLibs, &ofdBefore)))
            return 1;
    }
    printf("First tile of page 1 (%d x %d px) of %d pages, median of %d processes; load %s before, %s after\n\n",
           kWidth, kTileHeight, pages, rounds, qPrintable(loadBefore), qPrintable(loadAverage()));
    printf("| doc  | engine | process ms   | open ms | annotations ms | open to tile ms |\n");
    printf("| ---- | ------ | -----------: | ------: | -------------: | --------------: |\n");
    report("PDF", "ours", pdfOurs);
    if (!beforeLibs.isEmpty())
        report("PDF", "before", pdfBefore);
    report("OFD", "ours", ofdOurs);
    if (!beforeLibs.isEmpty())
        report("OFD", "before", ofdBefore);
    return 0;
}
