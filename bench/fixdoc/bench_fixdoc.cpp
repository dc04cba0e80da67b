// Opening, rendering and text timings of the fixed-document engine, with poppler
// rendering the same pages from a PDF that the engine painted, as a ratio.
#include "fixdoc/fixdocument.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <sys/resource.h>

using fixdoc::Document;

// Times the engine on every .ofd file in a folder, then on packages generated in memory with 10,
// 100 and 1000 pages. Each document goes through the same steps: open, render page 1 at two
// scales, read the text of all pages, then paint up to three pages into a PDF whose first page is
// rendered at the same scales for the ratios. Every timing is a single run without warm-up. The
// memory figure is the peak of the whole process, which never falls, so a row also carries
// whatever earlier documents reached.
static long peakKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

static QByteArray generated(int pages)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QuaZip z(&buf);
    z.open(QuaZip::mdCreate);
    // Each entry is closed before the next is opened, because a QuaZip archive writes one entry at
    // a time.
    auto put = [&](const QString& name, const QByteArray& data) {
        QuaZipFile f(&z);
        f.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        f.write(data);
        f.close();
    };
    const QByteArray ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    put("OFD.xml", "<ofd:OFD " + ns + "><ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>");
    put("Doc_0/PublicRes.xml", "<ofd:Res " + ns + "><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"宋体\"/></ofd:Fonts></ofd:Res>");
    QByteArray list;
    for (int i = 0; i < pages; ++i) {
        list += QStringLiteral("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(i + 10).arg(i).toUtf8();
        QByteArray content = "<ofd:Page " + ns + "><ofd:Content><ofd:Layer ID=\"2\">";
        // Lines step down by 8.5 mm from 20, so the last box starts at 266.5 and ends at 274.5,
        // inside the 297 mm page.
        for (int line = 0; line < 30; ++line)
            content += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"20 %2 170 8\" Font=\"1\" Size=\"4.2\">"
                                      "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 39 4.2\">第%3页第%4行：这是用于测量渲染速度的一行中文文字内容示例</ofd:TextCode></ofd:TextObject>"
                                      "<ofd:PathObject ID=\"%5\" Boundary=\"20 %2 170 8\" LineWidth=\"0.2\"><ofd:AbbreviatedData>M 0 7 L 170 7</ofd:AbbreviatedData></ofd:PathObject>")
                           .arg(1000 + line * 2).arg(20 + line * 8.5).arg(i + 1).arg(line + 1).arg(1001 + line * 2).toUtf8();
        content += "</ofd:Layer></ofd:Content></ofd:Page>";
        put(QStringLiteral("Doc_0/Pages/Page_%1/Content.xml").arg(i), content);
    }
    // Written after the loop because the page list is complete only then.
    put("Doc_0/Document.xml", "<ofd:Document " + ns + "><ofd:CommonData><ofd:MaxUnitID>99999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes></ofd:CommonData><ofd:Pages>" + list + "</ofd:Pages></ofd:Document>");
    // Closing writes the zip's central directory; without it the bytes in the buffer are not a
    // readable package.
    z.close();
    return out;
}

static QByteArray toPdf(const Document& doc, int pages)
{
    QByteArray pdf;
    QBuffer buf(&pdf);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    w.setResolution(96);
    w.setPageMargins(QMarginsF());
    QPainter p;
    for (int i = 1; i <= pages; ++i) {
        const QSizeF s = doc.pageSize(i);
        // Page sizes count 96 to the inch and points 72, so a width of 794 becomes 595.5 pt. The
        // size is set before the page begins, since it applies from the next page started.
        w.setPageSize(QPageSize(QSizeF(s.width() * 72 / 96, s.height() * 72 / 96), QPageSize::Point));
        // Beginning the painter already starts page 1; calling newPage() there too would leave a
        // blank page in front.
        if (i == 1)
            p.begin(&w);
        else
            w.newPage();
        doc.paint(&p, i);
    }
    // Ending the painter completes the PDF, so it must come before the bytes are returned.
    p.end();
    return pdf;
}

static void run(const QString& name, const QByteArray& data, bool allPages)
{
    QElapsedTimer t;
    t.start();
    QString err;
    auto doc = Document::openData(data, "x.ofd", &err);
    const double open = t.nsecsElapsed() / 1e6;
    if (!doc) {
        printf("%-34s open failed: %s\n", qPrintable(name), qPrintable(err));
        return;
    }
    t.restart();
    doc->render(1, 1.0);
    const double r96 = t.nsecsElapsed() / 1e6;
    t.restart();
    // 300 / 96 = 3.125 times the 96 dpi scale. This render follows the first one, so it gains from
    // anything the engine kept.
    doc->render(1, 300.0 / 96);
    const double r300 = t.nsecsElapsed() / 1e6;
    t.restart();
    qint64 chars = 0;
    for (int i = 1; i <= doc->pageCount(); ++i)
        chars += doc->pageText(i).size();
    const double text = t.nsecsElapsed() / 1e6;
    auto pdf = Document::openData(toPdf(*doc, qMin(doc->pageCount(), 3)), "x.pdf");
    // Zeros stay when the PDF does not open, and the ratios then print as 0 instead of dividing by
    // zero.
    double p96 = 0, p300 = 0;
    if (pdf) {
        t.restart();
        pdf->render(1, 1.0);
        p96 = t.nsecsElapsed() / 1e6;
        t.restart();
        pdf->render(1, 300.0 / 96);
        p300 = t.nsecsElapsed() / 1e6;
    }
    double all = 0;
    // Taken after the single-page and PDF work, so the growth printed below is only what rendering
    // all pages adds above the peak already reached.
    long before = peakKB();
    if (allPages) {
        t.restart();
        for (int i = 1; i <= doc->pageCount(); ++i)
            doc->render(i, 1.0);
        all = t.nsecsElapsed() / 1e6;
    }
    printf("%-34s %5d %8.1f %8.1f %8.1f %9.1f %7lld %6.2f %6.2f %9ld", qPrintable(name), doc->pageCount(), open, r96,
           r300, text, chars, p96 > 0 ? r96 / p96 : 0, p300 > 0 ? r300 / p300 : 0, peakKB());
    if (allPages)
        printf("  all pages %.0f ms, peak grew %ld KB", all, peakKB() - before);
    printf("\n");
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(FV_SAMPLES_DIR "/ofd");
    printf("%-34s %5s %8s %8s %8s %9s %7s %6s %6s %9s\n", "document", "pages", "open ms", "96dpi", "300dpi", "text ms",
           "chars", "x96", "x300", "peak KB");
    printf("(x96, x300: our render time / poppler render time of the PDF we wrote)\n");
    for (const QFileInfo& fi : QDir(dir).entryInfoList({"*.ofd"}, QDir::Files, QDir::Name)) {
        QFile f(fi.filePath());
        f.open(QIODevice::ReadOnly);
        run(fi.fileName(), f.readAll(), false);
    }
    // The package is built as an argument, before the timer in run() starts, so making it costs no
    // measured time. Sizes ascend so that the larger peaks come last.
    for (int n : {10, 100, 1000})
        run(QStringLiteral("generated %1 pages").arg(n), generated(n), n == 1000);
    return 0;
}
