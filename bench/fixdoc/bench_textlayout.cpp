// Text layout of a long PDF beside pdftotext: a generated PDF of two-column pages (a title, two
// columns of 50 lines, a small table) read whole by the engine (this program's --child: open,
// every page's text in reading order written to a file) and by `pdftotext` (poppler-utils) on
// the same file. Whole processes, turn about, BENCH_ROUNDS rounds (default 3); the median wall
// time and the median peak resident memory from wait4's rusage. Each output is checked: not
// blank, and holding the last page's title.
// Usage: bench_textlayout [pages...]   (default 1000)
#include "wholeprocess.h"
#include "../support/benchutil.h"

#include <fixdoc/fixdocument.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The word picks below take their index modulo 20, the length of this list, so a change in its
// length must be matched there. The words go unescaped into PDF string literals, so none may hold
// a parenthesis or a backslash.
const char* const kWords[] = {"alpha",  "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa",
                              "lambda", "mu",   "nu",    "xi",    "omicron", "pi",   "rho", "sigma", "tau",  "upsilon"};

// Builds the content stream of one page. Each piece of text has its own BT/ET pair, which resets
// the text matrix, so each Td gives a position from the page's origin at the bottom left rather
// than a step from the piece before.
QByteArray pageContent(int page)
{
    QByteArray c = "BT /F1 16 Tf 150 800 Td (Page " + QByteArray::number(page) + " of the layout bench) Tj ET\n";
    for (int col = 0; col < 2; ++col)
        for (int i = 0; i < 50; ++i)
            c += "BT /F1 9 Tf " + QByteArray::number(col ? 316 : 56) + ' ' + QByteArray::number(760 - 12 * i) + " Td ("
                 + QByteArray(col ? "R" : "L") + QByteArray::number(i) + ' ' + kWords[(i + page) % 20] + ' '
                 + kWords[(i + 3) % 20] + ' ' + kWords[(i + 7) % 20] + ' ' + kWords[(i + 11) % 20] + ") Tj ET\n";
    // The table's rows sit at y 120, 102 and 84, below the last column line at 172, with cells 120
    // points apart.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            c += "BT /F1 9 Tf " + QByteArray::number(56 + 120 * k) + ' ' + QByteArray::number(120 - 18 * r)
                 + " Td (Cell" + QByteArray::number(r) + QByteArray::number(k) + ") Tj ET\n";
    return c;
}

// A PDF of `pages` such pages, written object by object.
QByteArray layoutPdf(int pages)
{
    // Object number n is kept at index n - 1. The page tree, object 2, holds its place empty until
    // the page numbers are known; the font is object 3.
    QList<QByteArray> objs{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (int p = 1; p <= pages; ++p) {
        const QByteArray content = pageContent(p);
        // Taken before either append: page 1 becomes object 4 with its content in 5, page 2 object
        // 6 with 7. The page refers to its content as pageObj + 1, so the two must be appended
        // together in this order.
        const int pageObj = objs.size() + 1;
        kids += QByteArray::number(pageObj) + " 0 R ";
        objs << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + QByteArray::number(pageObj + 1)
                    + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
        // The length counts the content alone, without the line break put before endstream.
        objs << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objs.size(); ++i) {
        // The cross-reference table needs the byte offset at which each object starts, so it is
        // noted before the object is appended.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const int xref = out.size();
    // The table has one entry more than there are objects, for the free entry 0. Each entry must
    // be exactly 20 bytes: ten digits of offset, then ten more characters including the space
    // before the line break.
    out += "xref\n0 " + QByteArray::number(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (int o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// The child: every page's text in reading order into `outPath`, lines as the page string has them.
int child(const QString& pdf, const QString& outPath)
{
    QString error;
    std::unique_ptr<fixdoc::Document> doc = fixdoc::Document::open(pdf, &error);
    QFile out(outPath);
    if (!doc || !out.open(QIODevice::WriteOnly))
        return 1;
    doc->readPageTexts(1, doc->pageCount(), [&](int, const QList<fixdoc::TextChar>& chars) {
        QString s;
        // Starts afresh for each page, so no line break comes before a page's first character.
        int line = -1;
        for (const fixdoc::TextChar& c : chars) {
            if (line >= 0 && c.line != line)
                s += QLatin1Char('\n');
            line = c.line;
            s += c.text;
        }
        // A form feed closes each page, as in pdftotext's output. A page without text still writes
        // these two characters, which the blank check trims away as white space.
        out.write(s.toUtf8() + "\n\f");
    });
    return 0;
}

using Run = WholeRun;

Run runProcess(const std::vector<QByteArray>& args)
{
    return runWholeProcess(args);
}

// Whether the text written to `path` is there and holds page `last`'s title.
bool outputHolds(const QString& path, int last)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.readAll();
    // The words around the number keep page 10 from matching the title of page 100. Finding the
    // last title shows that the reader reached the end of the document.
    return !text.trimmed().isEmpty() && text.contains("Page " + QByteArray::number(last) + " of the layout bench");
}

} // namespace

int main(int argc, char** argv)
{
    // The benchmark starts its own executable in this form to measure the engine in a separate
    // process.
    if (argc == 4 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) {
        std::fprintf(stderr, "pdftotext (poppler-utils) is not installed\n");
        return 1;
    }
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes << 1000;
    // Unset, zero or unreadable gives 3 rounds; a negative value gives 1.
    const int rounds =
        qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 3);
    QTemporaryDir dir;
    std::printf(
        "| pages | reader    | seconds | pages/s | peak MB |\n| ----: | --------- | ------: | ------: | ------: |\n");
    for (int pages : sizes) {
        const QString pdf = dir.filePath(QStringLiteral("layout%1.pdf").arg(pages));
        QFile f(pdf);
        // An argument that is no number was read as 0 and ends the program here, before a file is
        // created.
        if (pages < 1 || !f.open(QIODevice::WriteOnly) || f.write(layoutPdf(pages)) < 0)
            return 1;
        // Closing flushes the buffered bytes, so both readers find the complete file.
        f.close();
        const QString oursOut = dir.filePath(QStringLiteral("ours.txt")),
                      popplerOut = dir.filePath(QStringLiteral("poppler.txt"));
        std::vector<double> ourTime, ourPeak, theirTime, theirPeak;
        for (int r = 0; r < rounds; ++r) {
            // Without the removal, a run that wrote nothing could pass the check on the text left
            // by the round before.
            QFile::remove(oursOut);
            QFile::remove(popplerOut);
            const Run ours = runProcess({QCoreApplication::applicationFilePath().toLocal8Bit(), "--child",
                                         pdf.toLocal8Bit(), oursOut.toLocal8Bit()});
            const Run theirs = runProcess({pdftotext.toLocal8Bit(), pdf.toLocal8Bit(), popplerOut.toLocal8Bit()});
            if (!ours.ok || !outputHolds(oursOut, pages) || !theirs.ok || !outputHolds(popplerOut, pages)) {
                // The numbers are the runs' own ok flags, so both can be 1 when it was the text
                // check that failed.
                std::fprintf(stderr, "a run failed or wrote no text (ours %d, pdftotext %d)\n", ours.ok, theirs.ok);
                return 1;
            }
            ourTime.push_back(ours.seconds);
            ourPeak.push_back(ours.peakMb);
            theirTime.push_back(theirs.seconds);
            theirPeak.push_back(theirs.peakMb);
        }
        // Pages per second come from the median time: 1000 pages in 2.50 s print as 400.0.
        const double ot = median(ourTime), tt = median(theirTime);
        std::printf("| %5d | engine    | %7.2f | %7.1f | %7.0f |\n", pages, ot, pages / ot, median(ourPeak));
        std::printf("| %5d | pdftotext | %7.2f | %7.1f | %7.0f |\n", pages, tt, pages / tt, median(theirPeak));
        // Shows each size's rows as soon as they are ready, even when the output goes to a file or
        // pipe.
        std::fflush(stdout);
    }
    return 0;
}
