#pragma once
// Stand-ins for PDF samples, made in the test: the same pages, text, outline and information as
// the sample of that name, so that a test that needs such a document runs in a clone without the
// samples folder. Link ZLIB::ZLIB and Qt5::Gui.

#include "convertfixtures.h"
#include "samples.h"

#include <QDir>
#include <QFile>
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

// Six pages (the last landscape) of lines "第N页第M行：… Sample text N.M" in a referenced,
// non-embedded CJK font, a two-level outline (第1章 > 第2节, 第3节; 第2章 > 第5节, 第6节) and
// the document information: what pdf/outline__Page6.pdf holds.
inline QByteArray outlineSixPages()
{
    PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve();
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

// A copy at `to` of the sample pdf/outline__Page6.pdf, or of its stand-in where the samples folder
// is absent; `to`, or empty when it could not be written.
inline QString outlineSixPagesAt(const QString& to)
{
    QFile::remove(to);
    if (fvHaveSamples())
        return fvCopySample(QStringLiteral("pdf/outline__Page6.pdf"), to);
    QFile f(to);
    if (!f.open(QIODevice::WriteOnly) || f.write(outlineSixPages()) <= 0)
        return QString();
    return to;
}

} // namespace standin
