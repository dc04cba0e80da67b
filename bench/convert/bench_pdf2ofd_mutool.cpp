// PDF into OFD beside MuPDF: a generated PDF of text pages (Chinese and Latin lines in two
// embedded fonts, as Qt writes PDF) converted by our converter (this program's --child, a core
// application: open, Document::convertToOfd, save) and by `mutool convert -F svg` on the same
// file. Whole processes, turn about, BENCH_ROUNDS rounds (default 5); the median wall time and
// the median peak resident memory from wait4's rusage. Each output is checked: the OFD holds
// every page and its first and last pages show ink and their text, and mutool wrote one SVG per
// page with glyphs in it.
// Usage: bench_pdf2ofd_mutool [pages...]   (default 1 14 350: a letter, a paper, a book)
#include "wholeprocess.h"
#include "../support/benchutil.h"

#include <fixdoc/fixdocument.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using fixdoc::Document;

namespace {

const int kLines = 40;

QString lineText(int page, int line)
{
    return line % 2
               ? QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog 0123456789")
                     .arg(page)
                     .arg(line)
               : QStringLiteral("第%1页第%2行：版式文档转换后文字仍可复制和检索，公文处理系统").arg(page).arg(line);
}

// `pages` A4 pages of kLines lines, Chinese lines in Noto Serif CJK SC and Latin lines in DejaVu
// Sans, both embedded by Qt's PDF writer as subset TrueType fonts.
bool writePdf(const QString& path, int pages)
{
    QPdfWriter w(path);
    w.setResolution(72);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    QFont cjk(QStringLiteral("Noto Serif CJK SC")), latin(QStringLiteral("DejaVu Sans"));
    cjk.setPixelSize(12);
    latin.setPixelSize(11);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            w.newPage();
        for (int line = 0; line < kLines; ++line) {
            p.setFont((line + 1) % 2 ? latin : cjk);
            p.drawText(QPointF(40, 50 + line * 19), lineText(i + 1, line + 1));
        }
    }
    return p.end();
}

// The child: converts `pdf` into `ofd` as 从文件新建 does.
int child(const QString& pdf, const QString& ofd)
{
    const auto source = Document::open(pdf);
    if (!source)
        return 2;
    QList<int> pages;
    for (int i = 1; i <= source->pageCount(); ++i)
        pages << i;
    const std::unique_ptr<Document> out = Document::convertToOfd(*source, pages);
    return out && out->saveAs(ofd) ? 0 : 3;
}

using Run = WholeRun;

Run runProcess(const std::vector<QByteArray>& args)
{
    return runWholeProcess(args);
}

// Whether `img` has dark pixels (text drawn), not a blank page.
bool hasInk(const QImage& img)
{
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    int dark = 0;
    for (int y = 0; y < g.height(); ++y) {
        const uchar* row = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x)
            dark += row[x] < 128;
    }
    return dark > 500;
}

// Our output holds every page, and its first and last show ink and the words the source's
// pages hold; empty when so.
QString checkOfd(const QString& pdf, const QString& ofd, int pages)
{
    const auto source = Document::open(pdf);
    const auto out = Document::open(ofd);
    if (!source || !out || out->pageCount() != pages)
        return QStringLiteral("the OFD lacks pages");
    for (int p : {1, pages}) {
        if (!hasInk(out->render(p, 0.5)))
            return QStringLiteral("page %1 is blank").arg(p);
        QString ours = out->pageString(p), theirs = source->pageString(p);
        ours.remove(QRegularExpression(QStringLiteral("\\s")));
        theirs.remove(QRegularExpression(QStringLiteral("\\s")));
        if (ours != theirs || !ours.contains(QString(lineText(p, 1)).remove(QLatin1Char(' '))))
            return QStringLiteral("page %1 lacks its words").arg(p);
    }
    return QString();
}

// mutool wrote one SVG a page, each with glyphs; empty when so.
QString checkSvgs(const QString& dir, int pages)
{
    for (int p = 1; p <= pages; ++p) {
        QFile f(QStringLiteral("%1/out%2.svg").arg(dir).arg(p));
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("no SVG for page %1").arg(p);
        if (p == 1 || p == pages) {
            const QByteArray svg = f.readAll();
            if (svg.count("<use") + svg.count("<path") < 500)
                return QStringLiteral("the SVG of page %1 is blank").arg(p);
        }
    }
    return QString();
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--child") {
        // The engine converts without a GUI application, as a converting process would run it.
        QCoreApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    offscreenByDefault();
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
    if (mutool.isEmpty()) {
        std::printf("mutool is not installed (apt-get install mupdf-tools)\n");
        return 1;
    }
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << atoi(argv[i]);
    if (counts.isEmpty())
        counts = {1, 14, 350};
    const int rounds =
        qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 5;
    QTemporaryDir dir;
    std::printf("load average %s\n", loadAverage().constData());
    std::printf("%-6s %-8s %9s %9s %9s\n", "pages", "road", "seconds", "peak MB", "time x");
    for (int pages : counts) {
        const QString pdf = dir.filePath(QStringLiteral("text%1.pdf").arg(pages));
        if (!writePdf(pdf, pages))
            return 1;
        const QString ofd = dir.filePath(QStringLiteral("out.ofd"));
        const QString svgDir = dir.filePath(QStringLiteral("svg"));
        const std::vector<QByteArray> ours = {QCoreApplication::applicationFilePath().toLocal8Bit(), "--child",
                                              pdf.toLocal8Bit(), ofd.toLocal8Bit()};
        const std::vector<QByteArray> theirs = {
            mutool.toLocal8Bit(), "convert", "-F", "svg", "-o", (svgDir + QStringLiteral("/out%d.svg")).toLocal8Bit(),
            pdf.toLocal8Bit()};
        std::vector<double> secs[2], peaks[2];
        double ofdMb = 0;
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < 2; ++k) {
                const int road = (r + k) % 2; // turn about, so that a busy spell meets both
                QFile::remove(ofd);
                QDir(svgDir).removeRecursively();
                QDir().mkpath(svgDir);
                const Run run = runProcess(road == 0 ? ours : theirs);
                const QString bad = !run.ok     ? QStringLiteral("the process failed")
                                    : road == 0 ? checkOfd(pdf, ofd, pages)
                                                : checkSvgs(svgDir, pages);
                if (!bad.isEmpty()) {
                    std::printf("%-6d %-8s %s\n", pages, road == 0 ? "ours" : "mutool", qPrintable(bad));
                    return 1;
                }
                if (road == 0)
                    ofdMb = QFileInfo(ofd).size() / 1e6;
                secs[road].push_back(run.seconds);
                peaks[road].push_back(run.peakMb);
            }
        const double ourTime = median(secs[0]), theirTime = median(secs[1]);
        std::printf("%-6d %-8s %9.2f %9.0f %9.2f\n", pages, "ours", ourTime, median(peaks[0]), ourTime / theirTime);
        std::printf("%-6d %-8s %9.2f %9.0f\n", pages, "mutool", theirTime, median(peaks[1]));
        std::printf("%-6d source PDF %.2f MB, OFD %.2f MB\n", pages, QFileInfo(pdf).size() / 1e6, ofdMb);
    }
    std::printf("load average %s\n", loadAverage().constData());
    return 0;
}
