#pragma once
// Stand-ins for PDF samples, made in the test: the same pages, text, outline and information as
// the sample of that name, so that a test that needs such a document runs in a clone without the
// samples folder. Link ZLIB::ZLIB and Qt5::Gui.

#include "convertfixtures.h"
#include "samples.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace standin {

using convfix::PdfObjects;

// A4 in points; the sample's last page is turned to landscape.
const double kW = 595.2756, kH = 841.8898;

// One page's content: `lines` lines of CJK and Latin text in the non-embedded STSong-Light
// (/F1) from the top, and the page number in Helvetica (/F2) at the foot.
inline QByteArray bodyContent(int page, int lines, double width, double height)
{
    QByteArray c;
    for (int i = 0; i < lines; ++i) {
        const QString line = QStringLiteral("第%1页第%2行：版式文档测试样例文本 Sample text %1.%2").arg(page).arg(i + 1);
        c += "BT /F1 12 Tf 60 " + QByteArray::number(height - 80 - i * 24, 'f', 2) + " Td " + convfix::ucs2(line)
             + " Tj ET\n";
    }
    c += "BT /F2 9 Tf " + QByteArray::number(width / 2 - 20, 'f', 2) + " 30 Td (- " + QByteArray::number(page)
         + " -) Tj ET\n";
    return c;
}

// The page fonts of the stand-ins: the non-embedded STSong-Light as /F1 and Helvetica as /F2; the
// resource dictionary that names them.
inline QByteArray pageFonts(PdfObjects& o)
{
    const int cid = o.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /DW 1000 "
                          // The font's proportional Latin (CIDs 1-95), so that words stand apart as in the sample.
                          "/W [1 [207 270 342 467 462 797 710 239 374] 10 [374 423 605 238 375 238 334 462] 18 26 462 "
                          "27 28 238 29 31 605 32 [344 748 684 560 695 739 563 511 729 793 318 312 666 526 896 758 "
                          "772 544 772 628 465 607 753 711 972 647 620 607 374 333 374 606 500 239 417 503 427 529 "
                          "415 264 444 518 241 230 495 228 793 527 524] 81 [524 504 338 336 277 517 450 652 466 452 "
                          "407 370 258 370 605]] "
                          "/FontDescriptor "
                          + PdfObjects::ref(o.add(convfix::descriptor("STSong-Light", 6, QByteArray()))) + " >>");
    const int song = o.add("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
                           "/DescendantFonts ["
                           + PdfObjects::ref(cid) + "] >>");
    const int helv = o.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray resources =
        "<< /Font << /F1 " + PdfObjects::ref(song) + " /F2 " + PdfObjects::ref(helv) + " >> >>";
    return resources;
}

// Six pages (the last landscape) of lines "第N页第M行：… Sample text N.M" in a referenced,
// non-embedded CJK font, a two-level outline (第1章 > 第2节, 第3节; 第2章 > 第5节, 第6节) and
// the document information: what pdf/outline__Page6.pdf holds.
inline QByteArray outlineSixPages()
{
    PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve();
    const QByteArray resources = pageFonts(o);
    QList<int> pages;
    for (int p = 1; p <= 6; ++p) {
        const bool landscape = p == 6;
        const double w = landscape ? kH : kW, h = landscape ? kW : kH;
        const int content = o.add(convfix::stream(QByteArray(), bodyContent(p, landscape ? 14 : 28, w, h)));
        pages << o.add("<< /Type /Page /Parent " + PdfObjects::ref(pagesObj) + " /MediaBox [0 0 "
                       + QByteArray::number(w, 'f', 4) + ' ' + QByteArray::number(h, 'f', 4) + "] /Resources "
                       + resources + " /Contents " + PdfObjects::ref(content) + " >>");
    }
    QByteArray kids;
    for (int p : pages)
        kids += PdfObjects::ref(p) + ' ';
    o.set(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count 6 >>");

    // Chapters on pages 1 and 4, each with the sections of the two pages after it.
    const int outlines = o.reserve();
    const int ch[2] = {o.reserve(), o.reserve()};
    int sec[2][2];
    for (auto& c : sec)
        for (int& s : c)
            s = o.reserve();
    auto dest = [&](int page) { return " /Dest [" + PdfObjects::ref(pages[page - 1]) + " /Fit]"; };
    o.set(outlines, "<< /Type /Outlines /First " + PdfObjects::ref(ch[0]) + " /Last " + PdfObjects::ref(ch[1])
                        + " /Count 6 >>");
    for (int c = 0; c < 2; ++c) {
        const int chapterPage = c == 0 ? 1 : 4;
        o.set(ch[c], "<< /Title " + convfix::textString(QStringLiteral("第%1章").arg(c + 1)) + " /Parent "
                         + PdfObjects::ref(outlines) + (c == 0 ? " /Next " + PdfObjects::ref(ch[1]) : " /Prev " + PdfObjects::ref(ch[0]))
                         + " /First " + PdfObjects::ref(sec[c][0]) + " /Last " + PdfObjects::ref(sec[c][1])
                         + " /Count 2" + dest(chapterPage) + " >>");
        for (int s = 0; s < 2; ++s) {
            const int page = chapterPage + 1 + s;
            o.set(sec[c][s], "<< /Title " + convfix::textString(QStringLiteral("第%1节").arg(page)) + " /Parent "
                                 + PdfObjects::ref(ch[c])
                                 + (s == 0 ? " /Next " + PdfObjects::ref(sec[c][1]) : " /Prev " + PdfObjects::ref(sec[c][0]))
                                 + dest(page) + " >>");
        }
    }
    o.set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " /Outlines " + PdfObjects::ref(outlines)
                       + " >>");
    const int info = o.add("<< /Title " + convfix::textString(QStringLiteral("测试文档：大纲")) + " /Author "
                           + convfix::textString(QStringLiteral("测试")) + " /Subject (outline sample) /Keywords "
                           + convfix::textString(QStringLiteral("大纲,书签")) + " >>");
    return o.build("/Info " + PdfObjects::ref(info));
}

// Three pages of ten lines: on page 1 a link to page 3 and a link to https://example.org/; on
// page 2 a text note "这是一条批注", a text field "name" filled with "Zhang San" and a checked
// box "agree": what pdf/annots__form.pdf holds.
inline QByteArray annotsForm()
{
    PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve(), p1 = o.reserve(), p2 = o.reserve(), p3 = o.reserve();
    const QByteArray resources = pageFonts(o);
    const double top = kH;
    auto num = [](double v) { return QByteArray::number(v, 'f', 2); };
    auto rect = [&](double x0, double y0, double x1, double y1) {
        return "[" + num(x0) + ' ' + num(y0) + ' ' + num(x1) + ' ' + num(y1) + "]";
    };
    auto page = [&](int n, int self, const QByteArray& extra, const QByteArray& annots) {
        const int content = o.add(convfix::stream(QByteArray(), bodyContent(n, 10, kW, kH) + extra));
        o.set(self, "<< /Type /Page /Parent " + PdfObjects::ref(pagesObj) + " /MediaBox [0 0 " + num(kW) + ' '
                        + num(kH) + "] /Resources " + resources + " /Contents " + PdfObjects::ref(content)
                        + (annots.isEmpty() ? QByteArray() : " /Annots [" + annots + "]") + " >>");
    };
    auto line = [&](double y, const QString& text) {
        return "BT /F1 12 Tf 60 " + num(y) + " Td " + convfix::ucs2(text) + " Tj ET\n";
    };

    const int goTo = o.add("<< /Type /Annot /Subtype /Link /Rect " + rect(60, top - 330, 300, top - 310)
                           + " /Border [0 0 0] /Dest [" + PdfObjects::ref(p3) + " /Fit] >>");
    const int uri = o.add("<< /Type /Annot /Subtype /Link /Rect " + rect(60, top - 360, 300, top - 340)
                          + " /Border [0 0 0] /A << /S /URI /URI (https://example.org/) >> >>");
    page(1, p1, line(top - 325, QStringLiteral("跳到第3页 (link)")) + line(top - 355, QStringLiteral("https://example.org/ (URI link)")),
         PdfObjects::ref(goTo) + ' ' + PdfObjects::ref(uri));

    const int note = o.add("<< /Type /Annot /Subtype /Text /Rect " + rect(60, top - 400, 80, top - 380)
                           + " /Contents " + convfix::textString(QStringLiteral("这是一条批注")) + " /P "
                           + PdfObjects::ref(p2) + " >>");
    const int fieldAp = o.add(convfix::stream("/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources << /Font << "
                                              "/Helv " + PdfObjects::ref(o.add("<< /Type /Font /Subtype /Type1 "
                                              "/BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")) + " >> >>",
                                              "/Tx BMC q 1 1 198 18 re W n BT /Helv 12 Tf 0 g 2 5 Td (Zhang San) Tj ET Q EMC"));
    const int field = o.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Zhang San) /DA (/Helv 12 Tf 0 g) "
                            "/F 4 /Rect " + rect(110, top - 460, 310, top - 440) + " /P " + PdfObjects::ref(p2)
                            + " /MK << /BC [0 0 0] >> /AP << /N " + PdfObjects::ref(fieldAp) + " >> >>");
    const int boxOn = o.add(convfix::stream("/Type /XObject /Subtype /Form /BBox [0 0 16 16]",
                                            "q 0 g 1 w 0.5 0.5 15 15 re S 3 8 m 6 4 l 13 12 l S Q"));
    const int boxOff = o.add(convfix::stream("/Type /XObject /Subtype /Form /BBox [0 0 16 16]",
                                             "q 0 g 1 w 0.5 0.5 15 15 re S Q"));
    const int box = o.add("<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /F 4 /Rect "
                          + rect(110, top - 495, 126, top - 479) + " /P " + PdfObjects::ref(p2) + " /AP << /N << /Yes "
                          + PdfObjects::ref(boxOn) + " /Off " + PdfObjects::ref(boxOff) + " >> >> >>");
    page(2, p2, line(top - 450, QStringLiteral("姓名：")) + line(top - 490, QStringLiteral("同意：")),
         PdfObjects::ref(note) + ' ' + PdfObjects::ref(field) + ' ' + PdfObjects::ref(box));
    page(3, p3, QByteArray(), QByteArray());

    o.set(pagesObj, "<< /Type /Pages /Kids [" + PdfObjects::ref(p1) + ' ' + PdfObjects::ref(p2) + ' '
                        + PdfObjects::ref(p3) + "] /Count 3 >>");
    o.set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " /AcroForm << /Fields ["
                       + PdfObjects::ref(field) + ' ' + PdfObjects::ref(box) + "] /DA (/Helv 12 Tf 0 g) >> >>");
    const int info = o.add("<< /Title " + convfix::textString(QStringLiteral("测试文档：批注与表单")) + " >>");
    return o.build("/Info " + PdfObjects::ref(info));
}

inline bool writeBytes(const QString& to, const QByteArray& bytes)
{
    QFile f(to);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A writable copy at `to` of the PDF sample `relative` ("pdf/outline__Page6.pdf",
// "pdf/annots__form.pdf" or "pdf/locked__user.pdf"), or of its stand-in where the samples folder
// is absent (the locked one encrypted by qpdf as the sample was: AES-256, user password
// "fv-user-1", owner "fv-owner-1", only annotating allowed); `to`, or empty when it could not be
// written.
inline QString pdfSampleAt(const QString& relative, const QString& to)
{
    QFile::remove(to);
    if (fvHaveSamples())
        return fvCopySample(relative, to);
    bool ok = false;
    if (relative == QLatin1String("pdf/outline__Page6.pdf")) {
        ok = writeBytes(to, outlineSixPages());
    } else if (relative == QLatin1String("pdf/annots__form.pdf")) {
        ok = writeBytes(to, annotsForm());
    } else if (relative == QLatin1String("pdf/locked__user.pdf")) {
        const QString plain = to + QStringLiteral(".plain.pdf");
        ok = writeBytes(plain, outlineSixPages())
             && QProcess::execute(QStringLiteral("qpdf"),
                                  {QStringLiteral("--encrypt"), QStringLiteral("fv-user-1"), QStringLiteral("fv-owner-1"),
                                   QStringLiteral("256"), QStringLiteral("--print=none"), QStringLiteral("--extract=n"),
                                   QStringLiteral("--modify=annotate"), QStringLiteral("--"), plain, to})
                    == 0;
        QFile::remove(plain);
    }
    return ok ? to : QString();
}

// pdfSampleAt for the six-page outline sample.
inline QString outlineSixPagesAt(const QString& to)
{
    return pdfSampleAt(QStringLiteral("pdf/outline__Page6.pdf"), to);
}

} // namespace standin
