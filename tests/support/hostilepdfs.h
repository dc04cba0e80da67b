#pragma once
// Hostile PDFs made in the test, each small on disk: a loop of cross-reference streams, a
// dictionary of many keys, many annotations, streams never closed, a giant page.

#include "deflatedzeros.h"
#include "handmadepdf.h"

#include <QByteArray>
#include <QList>

namespace hostile {

inline QByteArray pdfStream(const QByteArray& body, const QByteArray& extra = QByteArray())
{
    return "<< /Length " + QByteArray::number(body.size()) + extra + " >>\nstream\n" + body + "\nendstream";
}

inline QByteArray pdfPageContent()
{
    return pdfStream("0.9 0.2 0.2 rg 20 20 160 160 re f BT /F1 24 Tf 30 100 Td (Hostile) Tj ET");
}

// One page of text and a square, in a document whose `sections` cross-reference streams each
// name the one before as /Prev, the first naming the last: a loop.
inline QByteArray xrefPrevLoopPdf(int sections)
{
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
        " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        pdfPageContent()};
    QByteArray out = "%PDF-1.5\n";
    QList<int> at;
    for (int i = 0; i < objects.size(); ++i) {
        at << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Entries of 1 + 4 + 2 bytes: type, offset, generation.
    QByteArray table;
    const auto entry = [&table](int type, quint32 offset, int gen) {
        table.append(char(type));
        for (int s = 24; s >= 0; s -= 8)
            table.append(char((offset >> s) & 0xff));
        table.append(char(gen >> 8)).append(char(gen & 0xff));
    };
    entry(0, 0, 65535);
    for (int o : at)
        entry(1, quint32(o), 0);
    const int size = objects.size() + 1 + sections;
    QList<int> sectionAt;
    int firstPrev = -1;
    for (int k = 0; k < sections; ++k) {
        sectionAt << out.size();
        const int prev = k == 0 ? 0 : sectionAt[k - 1];
        QByteArray head = QByteArray::number(objects.size() + 1 + k) + " 0 obj\n<< /Type /XRef /Size "
                          + QByteArray::number(size) + " /Index [0 " + QByteArray::number(objects.size() + 1)
                          + "] /W [1 4 2] /Root 1 0 R /Prev ";
        if (k == 0)
            firstPrev = out.size() + head.size();
        head += QByteArray::number(prev).rightJustified(10, '0');
        out +=
            head + " /Length " + QByteArray::number(table.size()) + " >>\nstream\n" + table + "\nendstream\nendobj\n";
    }
    // The first section's /Prev points at the last: every section is reached again.
    const QByteArray last = QByteArray::number(sectionAt.last()).rightJustified(10, '0');
    out.replace(firstPrev, last.size(), last);
    return out + "startxref\n" + QByteArray::number(sectionAt.last()) + "\n%%EOF\n";
}

// `count` keys /K0 0 /K1 1 ... for a dictionary.
inline QByteArray manyKeys(int count)
{
    QByteArray keys;
    keys.reserve(count * 14);
    for (int i = 0; i < count; ++i)
        keys += " /K" + QByteArray::number(i) + ' ' + QByteArray::number(i);
    return keys;
}

inline QByteArray pageHead()
{
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
           " /Resources << /Font << /F1 5 0 R >> >>";
}

// One page whose own dictionary and whose one annotation each carry `keys` keys.
inline QByteArray manyKeysPdf(int keys)
{
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        pageHead() + " /Annots [6 0 R]" + manyKeys(keys) + " >>", pdfPageContent(),
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                        "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /C [0 0 1]" + manyKeys(keys) + " >>"});
}

// One page of `count` square annotations.
inline QByteArray manyAnnotationsPdf(int count)
{
    QByteArray refs;
    refs.reserve(count * 10);
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 QByteArray(), pdfPageContent(),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int i = 0; i < count; ++i) {
        const int x = (i * 7) % 190, y = (i / 27 * 3) % 190;
        refs += QByteArray::number(objects.size() + 1) + " 0 R ";
        objects << "<< /Type /Annot /Subtype /Square /Rect [" + QByteArray::number(x) + ' ' + QByteArray::number(y)
                       + ' ' + QByteArray::number(x + 5) + ' ' + QByteArray::number(y + 5) + "] /C [1 0 0] >>";
    }
    objects[2] = pageHead() + " /Annots [" + refs + "] >>";
    return handMadePdf(objects);
}

// One page of `count` annotations whose appearance streams claim far more bytes than the file
// has and are never closed.
inline QByteArray unclosedStreamsPdf(int count)
{
    QByteArray refs;
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 QByteArray(), pdfPageContent(),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int i = 0; i < count; ++i) {
        const int annot = objects.size() + 1;
        refs += QByteArray::number(annot) + " 0 R ";
        objects << "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /AP << /N " + QByteArray::number(annot + 1)
                       + " 0 R >> >>";
        objects << "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Length 999999999 >>\nstream\n0 0 1 rg";
    }
    objects[2] = pageHead() + " /Annots [" + refs + "] >>";
    return handMadePdf(objects);
}

// One page of `side` × `side` points (times /UserUnit `unit` when above 1), filled and written on.
inline QByteArray giantPagePdf(int side, double unit = 1)
{
    const QByteArray s = QByteArray::number(side);
    const QByteArray content = "0.2 0.5 0.9 rg 0 0 " + s + ' ' + s + " re f 1 1 1 rg BT /F1 "
                               + QByteArray::number(side / 20) + " Tf " + QByteArray::number(side / 10) + ' '
                               + QByteArray::number(side / 2) + " Td (Giant page) Tj ET";
    const QByteArray userUnit = unit > 1 ? " /UserUnit " + QByteArray::number(unit) : QByteArray();
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + s + ' ' + s + "]" + userUnit
                            + " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
                        pdfStream(content), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

// One page of `side` x `side` points covered by a picture of `pixels` x `pixels` (grey, one
// byte a pixel, deflated), stretched over the whole sheet as a scan laid on a large plan.
inline QByteArray giantPicturePagePdf(int side, int pixels)
{
    const QByteArray s = QByteArray::number(side);
    const QByteArray n = QByteArray::number(pixels);
    // A side of a power of two from 1024 up is whole megabytes of black, deflated as it goes.
    const bool black = pixels >= 1024 && (pixels & (pixels - 1)) == 0;
    const QByteArray packed = black ? deflatedZeros(int(qint64(pixels) * pixels >> 20), MAX_WBITS)
                                    : qCompress(QByteArray(pixels * pixels, '\x80')).mid(4); // zlib stream
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + s + ' ' + s
                            + "] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>",
                        pdfStream("q " + s + " 0 0 " + s + " 0 0 cm /Im0 Do Q"),
                        pdfStream(packed, " /Type /XObject /Subtype /Image /Width " + n + " /Height " + n
                                              + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode")});
}

// Two pages of `side` x `side` points, each painted over `areas` times with a blend mode OFD
// cannot carry between two plain squares: as many page-sized areas to draw as pictures, each
// of them drawing every fill of the page.
inline QByteArray giantBlendsPdf(int side, int areas)
{
    const QByteArray s = QByteArray::number(side);
    QByteArray content;
    for (int i = 0; i < areas; ++i)
        content += "q /B gs 0.9 0.6 0.3 rg 0 0 " + s + ' ' + s + " re f Q 0 0 1 rg 0 0 1 1 re f\n";
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + s + ' ' + s
                            + "] /Contents 5 0 R /Resources << /ExtGState << /B << /BM /Multiply >> >> >> >>";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page,
                        page, pdfStream(content)});
}

// `pages` pages of text, "Page n" on each and "Hostile" on the last, whose cross-reference table
// claims `size` objects: a sparse table, which poppler holds at 40 bytes an object.
inline QByteArray sparseTablePdf(int pages, int size)
{
    QByteArray kids;
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int n = 1; n <= pages; ++n) {
        kids += QByteArray::number(objects.size() + 1) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents "
                       + QByteArray::number(objects.size() + 2) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
        objects << pdfStream("BT /F1 24 Tf 30 100 Td (" + (n < pages ? "Page " + QByteArray::number(n) : "Hostile")
                             + ") Tj ET");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    QByteArray pdf = handMadePdf(objects);
    // The trailer follows the table: its /Size grows without moving an object.
    const int at = pdf.lastIndexOf("/Size ");
    return pdf.replace(at, pdf.indexOf(' ', at + 6) - at, "/Size " + QByteArray::number(size));
}

// `pages` pages of text, "Page n" on each and "Hostile" on the last. The first page's text is
// marked content naming an object (`/OC /Gone`) that poppler looks up in the document's own
// cross-reference table while it draws or reads that page. The object is missing (`moved`
// false) or sits away from where the table puts it, so that read has poppler rebuild the
// table, while reads of the other pages go on. `unused` objects make the table long (poppler
// holds 40 bytes an object).
inline QByteArray rebuiltTablePdf(int pages, int unused, bool moved)
{
    QByteArray kids;
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [3 0 R] /D << /Order [3 0 R] >> >> >>", QByteArray(),
        "<< /Type /OCG /Name (Text) >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /OCMD /OCGs 3 0 R >>"};
    const int gone = moved ? 5 : 6 + 2 * pages + unused + 10;
    for (int n = 1; n <= pages; ++n) {
        kids += QByteArray::number(objects.size() + 1) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents "
                       + QByteArray::number(objects.size() + 2)
                       + " 0 R /Resources << /Font << /F1 4 0 R >> /Properties << /Gone " + QByteArray::number(gone)
                       + " 0 R >> >> >>";
        const QByteArray text =
            "BT /F1 24 Tf 30 100 Td (" + (n < pages ? "Page " + QByteArray::number(n) : "Hostile") + ") Tj ET";
        objects << pdfStream(n == 1 ? "/OC /Gone BDC " + text + " EMC" : text);
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < unused; ++i)
        objects << "null";
    QByteArray pdf = handMadePdf(objects);
    if (moved) {
        // Object 5's table entry points at object 4.
        const QByteArray entry = QByteArray::number(pdf.indexOf("\n5 0 obj") + 1).rightJustified(10, '0');
        const int at = pdf.indexOf(entry + " 00000 n");
        pdf.replace(at, entry.size(), QByteArray::number(pdf.indexOf("\n4 0 obj") + 1).rightJustified(10, '0'));
    }
    return pdf;
}

// `pages` pages of text, "Page n" on each and "Hostile" on the last, whose content streams are
// not where the cross-reference table puts them (each entry points at its page's dictionary):
// poppler finds them only by rebuilding the table from a scan of the whole file, which an
// unused stream of `padding` bytes makes long.
inline QByteArray movedContentsPdf(int pages, int padding)
{
    QByteArray kids;
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int n = 1; n <= pages; ++n) {
        kids += QByteArray::number(objects.size() + 1) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents "
                       + QByteArray::number(objects.size() + 2) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
        objects << pdfStream("BT /F1 24 Tf 30 100 Td (" + (n < pages ? "Page " + QByteArray::number(n) : "Hostile")
                             + ") Tj ET");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    QByteArray lines;
    while (lines.size() < padding)
        lines += "0 0 1 1 re f\n";
    objects << pdfStream(lines);
    QByteArray pdf = handMadePdf(objects);
    const int table = pdf.lastIndexOf("xref\n0 ");
    for (int n = 1; n <= pages; ++n) {
        const int page = 2 + 2 * n, content = page + 1;
        const auto entryAt = [&](int num) { return pdf.indexOf('\n', table + 5) + 1 + 20 * num; };
        pdf.replace(entryAt(content), 10, pdf.mid(entryAt(page), 10));
    }
    return pdf;
}

// Two pages, "Page 1" and "Page 2", in a file of a cross-reference stream whose second page's
// dictionary lies in an object stream that does not inflate: poppler cannot read that page.
inline QByteArray brokenObjectStreamPdf()
{
    const QByteArray font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R " + font + " >>",
        QByteArray(),
        pdfStream("BT /F1 24 Tf 30 100 Td (Page 1) Tj ET"),
        pdfStream("\x78\x9c not deflated", " /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode")};
    QByteArray out = "%PDF-1.5\n";
    QByteArray table;
    // Entries of 1 + 4 + 2 bytes: type, offset (or object stream), generation (or index).
    const auto entry = [&table](int type, quint32 offset, int gen) {
        table.append(char(type));
        for (int s = 24; s >= 0; s -= 8)
            table.append(char((offset >> s) & 0xff));
        table.append(char(gen >> 8)).append(char(gen & 0xff));
    };
    entry(0, 0, 65535);
    for (int i = 0; i < objects.size(); ++i) {
        if (objects[i].isEmpty()) {
            entry(2, 6, 0); // object 4, the second page, in object stream 6
            continue;
        }
        entry(1, quint32(out.size()), 0);
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int at = out.size();
    entry(1, quint32(at), 0);
    return out + "7 0 obj\n<< /Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R /Length " + QByteArray::number(table.size())
           + " >>\nstream\n" + table + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(at) + "\n%%EOF\n";
}

// One page whose dictionary names its content by `contents` (e.g. "/Contents 4 0 R", or
// nothing), object 4 being `content` and objects 6 on `more`: content missing, of the wrong
// kind or unreadable, and blank pages beside them.
inline QByteArray contentPagePdf(const QByteArray& contents, const QByteArray& content,
                                 const QList<QByteArray>& more = {})
{
    return handMadePdf(QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + contents
                                             + " /Resources << /Font << /F1 5 0 R >> >> >>",
                                         content, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
                       + more);
}

// A red square over the page's middle, then many lines of text, deflated and cut off after
// the square: poppler draws the square and stops where the data does.
inline QByteArray cutShortContent()
{
    QByteArray ops = "0.9 0.2 0.2 rg 40 40 120 120 re f\n";
    for (int i = 0; i < 400; ++i)
        ops +=
            "BT /F1 6 Tf 10 " + QByteArray::number(190 - i % 180) + " Td (line " + QByteArray::number(i) + ") Tj ET\n";
    const QByteArray packed = qCompress(ops).mid(4); // a zlib stream
    return pdfStream(packed.left(packed.size() / 2), " /Filter /FlateDecode");
}

// One page that draws a form of `fills` small squares `uses` times: little on disk, long to draw.
inline QByteArray manyFillsFormPdf(int fills, int uses)
{
    QByteArray form;
    form.reserve(fills * 24);
    for (int i = 0; i < fills; ++i)
        form += QByteArray::number(i % 190) + ' ' + QByteArray::number(i / 190 % 190) + " 1 1 re f\n";
    QByteArray page;
    for (int i = 0; i < uses; ++i)
        page += "/Fm Do\n";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R"
                        " /Resources << /XObject << /Fm 5 0 R >> >> >>",
                        pdfStream(page),
                        pdfStream(form, " /Type /XObject /Subtype /Form /BBox [0 0 200 200]")});
}

// One page whose /Annots names one annotation `count` times over.
inline QByteArray repeatedAnnotationPdf(int count)
{
    QByteArray refs;
    refs.reserve(count * 7);
    for (int i = 0; i < count; ++i)
        refs += "6 0 R ";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        pageHead() + " /Annots [" + refs + "] >>", pdfPageContent(),
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                        "<< /Type /Annot /Subtype /Square /Rect [10 10 60 60] /C [1 0 0] >>"});
}

// An ordinary page, as the other side of a comparison.
inline QByteArray ordinaryPdf()
{
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        pageHead() + " >>", pdfPageContent(),
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

} // namespace hostile
