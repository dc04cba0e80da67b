// PDF documents as the engine reads them: outline targets, document information in both
// string encodings, page sizes of turned and cropped pages, text, and renders that reuse the
// document's rendering devices (across pages, threads and a stopped render) yet match the
// render of a freshly opened document, with partly covered pixels laid on white as poppler does,
// in four-byte or three-byte pixels alike, text from kept glyphs as poppler draws it, and pages
// kept by the caller stay as drawn; pictures of every kind a scanned page holds draw as poppler
// draws them, stop within a few rows when told to, and are decoded once for a page's tiles;
// libcrypto is loaded only when the engine's own reader decrypts a file, never to show its pages.
#include "enginelog.h"
#include "handmadepdf.h"
#include "hostilepdfs.h"
#include "loadtrace.h"
#include "peakmemory.h"
#include "samples.h"
#include "threebytes.h"

#include <fixdoc/fixdocument.h>
#include <poppler-qt5.h>

#include <QBuffer>
#include <QColorSpace>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <thread>

using fixdoc::Document;

namespace {

QByteArray stream(const QByteArray& body)
{
    return "<< /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body + "\nendstream";
}

// Two pages (the second cropped and turned a quarter), an outline with a closed chapter, a
// UTF-16 title, a PDFDocEncoding title and a named target, and document information.
QByteArray readerPdf()
{
    return handMadePdf(
        {
            "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /Dests 12 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R "
            "/Resources << /Font << /F1 6 0 R >> >> >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /CropBox [50 20 350 280] /Rotate 90 "
            "/Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >> >>",
            stream("BT /F1 24 Tf 60 100 Td (Hello) Tj ET"),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 2 >>",
            "<< /Title <FEFF7B2C4E007AE0> /Parent 7 0 R /Next 9 0 R /Dest [4 0 R /XYZ 100 250 0] "
            "/First 10 0 R /Last 10 0 R /Count -1 >>",
            "<< /Title (Part \\204 two) /Parent 7 0 R /Prev 8 0 R /A << /S /GoTo /D (named) >> >>",
            "<< /Title (Child) /Parent 8 0 R /Dest [3 0 R /XYZ null 150 null] >>",
            "<< /Title <FEFF62A5544A> /Author (Ann) /Keywords (a, b;c) /Creator (Maker) "
            "/CreationDate (D:20240102030405+08'00') /ModDate (D:20240102030405Z) >>",
            "<< /named [3 0 R /XYZ 30 150 null] >>",
        },
        "/Info 11 0 R");
}

// A 200 x 100 point page: a black bar of content at the top, a form field drawn as a blue
// square on the left and a note drawn as a red square on the right, each by its appearance.
QByteArray layeredPdf()
{
    auto box = [](const char* rgb) {
        return stream(QByteArray(rgb) + " rg 0 0 20 20 re f")
            .replace("<< /Length", "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length");
    };
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 20 40 40] /F 4 /P 3 0 R /AP << /N 7 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [150 20 170 40] /F 4 /P 3 0 R /AP << /N 8 0 R >> >>",
        stream("0 0 0 rg 0 80 200 20 re f"),
        box("0 0 1"),
        box("1 0 0"),
    });
}

// The layers `flags` asks for, and only those, on the page of layeredPdf().
void checkLayers(const Document& doc, int flags, bool content, bool field, bool note)
{
    // One point is one pixel at this scale.
    const QImage img = doc.render(1, 0.75, 0, QRectF(), flags);
    QCOMPARE(img.size(), QSize(200, 100));
    const QRgb white = qRgb(255, 255, 255);
    QCOMPARE(img.pixel(100, 10), content ? qRgb(0, 0, 0) : white);
    QCOMPARE(img.pixel(30, 70), field ? qRgb(0, 0, 255) : white);
    QCOMPARE(img.pixel(160, 70), note ? qRgb(255, 0, 0) : white);
    QCOMPARE(img.pixel(100, 50), white);
}

QImage renderOf(const QByteArray& pdf, int page, double scale)
{
    auto doc = Document::openData(pdf, "x.pdf");
    return doc ? doc->render(page, scale) : QImage();
}

// A three-page PDF of text and shapes in a real font, as QPdfWriter embeds it.
QByteArray textPdf()
{
    QByteArray pdf;
    QBuffer buf(&pdf);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    QPainter p(&w);
    for (int page = 1; page <= 3; ++page) {
        if (page > 1)
            w.newPage();
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 18 + 4 * page));
        for (int line = 0; line < 12; ++line)
            p.drawText(QPointF(300, 600 + line * 700), QStringLiteral("Page %1 line %2 gyph").arg(page).arg(line));
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(QRectF(3000, 3000, 2500 * page, 1500));
    }
    return pdf;
}

// A 75 x 60 point page (100 x 80 pixels at scale 1, rows not a whole number of eight-pixel
// runs) of `content`, with `resources`: partly covered pixels next to bare paper.
QByteArray coveragePdf(const QByteArray& content, const QByteArray& resources)
{
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 75 60] /Contents 4 0 R /Resources << " + resources + " >> >>",
        stream(content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /ExtGState /ca 0.5 /CA 0.3 >>",
        "<< /Type /ExtGState /BM /Multiply >>",
        stream("0 0 1 rg 0 0 30 30 re f /Gm gs 1 0.5 0 rg 10 10 30 30 re f")
            .replace("<< /Length", "<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] "
                                   "/Group << /S /Transparency >> /Resources << /ExtGState << /Gm 7 0 R >> >> /Length"),
        // Type 3 glyphs: "a" a cached mask in the text colour, "b" painted in colours of its own.
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 10 0 R /b 11 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
        "/FirstChar 97 /LastChar 98 /Widths [800 800] >>",
        stream("800 0 0 0 750 750 d1 0 0 m 750 0 l 375 700 l f"),
        stream("800 0 d0 1 0 0 rg 100 100 550 550 re f 0 0 1 rg 0 0 m 700 300 l 200 750 l f"),
    });
}

// A 90 x 70 point page of pictures: a 3 x 2 colour picture stretched over most of it, and
// over that a 2 x 2 one whose soft mask runs from clear to opaque.
QByteArray picturesPdf()
{
    auto image = [](int w, int h, const QByteArray& space, const QByteArray& pixels, const QByteArray& extra) {
        return stream(pixels).replace("<< /Length", "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(w)
                                                        + " /Height " + QByteArray::number(h) + " /ColorSpace "
                                                        + space + " /BitsPerComponent 8 " + extra + " /Length");
    };
    const QByteArray colours("\xd0\x20\x20\x20\xc0\x30\x20\x30\xe0\xf0\xd0\x10\x80\x80\x80\x00\x00\x00", 18);
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 90 70] /Contents 4 0 R "
        "/Resources << /XObject << /Im 5 0 R /Sm 6 0 R >> >> >>",
        stream("q 61.3 0 0 41.7 5.2 5.1 cm /Im Do Q q 50 0 0 45 30.5 17.5 cm /Sm Do Q"),
        image(3, 2, "/DeviceRGB", colours, ""),
        image(2, 2, "/DeviceRGB", QByteArray("\x10\x90\xf0\x10\x90\xf0\xf0\x90\x10\xf0\x90\x10", 12),
              "/SMask 7 0 R"),
        image(2, 2, "/DeviceGray", QByteArray("\x00\x50\xb0\xff", 4), ""),
    });
}

// Two 300 x 200 point pages of text in three fonts at many sizes, each font's characters more
// than a font keeps in poppler's own glyph cache: fill, outline, invisible and clipping modes,
// fonts changed inside saved states and restored with them, text under a clip, see-through,
// turned, stretched and raised. The second page is the first moved by a fraction of a pixel,
// so that the same glyphs fall at other quarter pixels.
QByteArray manyGlyphsPdf()
{
    const QByteArray text =
        "BT /F1 9.3 Tf 3.37 185 Td (The quick brown fox jumps over the lazy dog 0123456789) Tj ET "
        "BT /F2 9.3 Tf 3.61 172 Td (THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG !?&%) Tj ET "
        "q BT /F1 13 Tf 5.1 150 Td (Sphinx of black quartz, judge my vow) Tj ET Q "
        "BT /F3 7 Tf 2.2 140 Td (Pack my box with five dozen liquor jugs 1.2.3) Tj /F1 7 Tf ( and more) Tj ET "
        "BT /F1 61 Tf 4 80 Td (Wgjy) Tj ET "
        "BT /F2 27 Tf 150 80 Td 0.4 w 1 Tr (Ab) Tj 2 Tr (Cd) Tj 3 Tr (Ef) Tj 0 Tr (Gh) Tj ET "
        "q 10 10 100 30 re W n BT /F1 24 Tf 0 15 Td (Clipped text here) Tj ET Q "
        "q BT 7 Tr /F2 20 Tf 160 20 Td (Clip) Tj ET 0 0 1 rg 150 10 120 40 re f Q "
        "q 0.866 0.5 -0.5 0.866 200 100 cm BT /F1 11 Tf 120 Tz 2 Ts 0.5 Tc 0 0 Td (turned and spaced) Tj ET Q "
        "q /Gh gs BT /F1 15 Tf 0.2 0.5 0.9 rg 20 60 Td (see-through text) Tj ET Q "
        "BT /F1 9.3 Tf 3.37 50 Td (the lazy dog again, after the others) Tj ET "
        "BT /F2 9.3 Tf 5 30 Td (the font before) Tj ET q BT /F3 9.3 Tf 5 20 Td (the font within) Tj ET Q "
        "BT 5 10 Td (the font before, restored) Tj ET";
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R /Resources 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0.31 0.17 300.31 200.17] /Contents 5 0 R /Resources 6 0 R >>",
        stream(text),
        "<< /Font << /F1 7 0 R /F2 8 0 R /F3 9 0 R >> /ExtGState << /Gh 10 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        "<< /Type /ExtGState /ca 0.5 /CA 0.3 >>",
    });
}

// A 200 x 120 point page of `text` over a yellow block on its left half, with fonts (F1
// Helvetica, F2 Times, T3 a Type 3 font), graphics states (Gh half see-through, Gm multiplied,
// Gs a soft mask, Gt an inverting transfer), a tiling pattern P1 and forms Iso and Non (an
// isolated and a non-isolated group, each with text of its own).
QByteArray paintedTextPdf(const QByteArray& text)
{
    const QByteArray form = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 120] ";
    const QByteArray groupText = "BT /F1 14 Tf 0.8 0.1 0.1 rg 10 8 Td (text in a group) Tj ET";
    const QByteArray fontOnly = " /Resources << /Font << /F1 6 0 R >> >> /Length";
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 120] /Contents 4 0 R /Resources 5 0 R >>",
        stream("0.9 0.8 0.2 rg 0 0 100 120 re f 0 g " + text),
        "<< /Font << /F1 6 0 R /F2 7 0 R /T3 8 0 R >> /ExtGState << /Gh 10 0 R /Gm 11 0 R /Gs 12 0 R /Gt 14 0 R >> "
        "/Pattern << /P1 15 0 R >> /XObject << /Iso 16 0 R /Non 17 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
        "/FirstChar 97 /LastChar 97 /Widths [800] >>",
        stream("800 0 0 0 750 750 d1 0 0 m 750 0 l 375 700 l f"),
        "<< /Type /ExtGState /ca 0.5 >>",
        "<< /Type /ExtGState /BM /Multiply >>",
        "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 13 0 R >> >>",
        stream("0.3 g 0 0 200 60 re f 1 g 0 60 200 60 re f")
            .replace("<< /Length", form + "/Group << /S /Transparency /CS /DeviceGray >> /Length"),
        "<< /Type /ExtGState /TR 18 0 R >>",
        stream("1 0 0 rg 0 0 4 4 re f 0 0 1 rg 4 4 4 4 re f")
            .replace("<< /Length", "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] "
                                   "/XStep 8 /YStep 8 /Resources << >> /Length"),
        stream(groupText).replace("<< /Length", form + "/Group << /S /Transparency /I true >>" + fontOnly),
        stream("q 1 0 0 1 60 30 cm " + groupText + " Q")
            .replace("<< /Length", form + "/Group << /S /Transparency >>" + fontOnly),
        "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
    });
}

// One A4 page scanned at 150 dpi: a 1240 x 1754 JPEG laid over the whole page.
QByteArray scannedPdf()
{
    QImage scan(1240, 1754, QImage::Format_RGB32);
    for (int y = 0; y < scan.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(scan.scanLine(y));
        for (int x = 0; x < scan.width(); ++x)
            line[x] = qRgb(255 - (x * y) % 97, 250 - y % 41, 245 - x % 53);
    }
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    if (!scan.save(&buf, "JPEG", 85))
        return QByteArray();
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /XObject << /Im 5 0 R >> >> >>",
        stream("q 595 0 0 842 0 0 cm /Im Do Q"),
        stream(jpeg).replace("<< /Length", "<< /Type /XObject /Subtype /Image /Width 1240 /Height 1754 "
                                           "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length"),
    });
}

// The engine's log lines saying it scaled a PDF picture for a page.
std::atomic<int> g_picturesScaled{0};
void countPicturesScaled(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    if (msg.startsWith(QLatin1String("PDF picture scaled")))
        ++g_picturesScaled;
}

// Where `ours` and `theirs` first differ, or an empty string when they are the same pixels.
QString firstDifference(const QImage& ours, const QImage& theirs)
{
    if (ours.size() != theirs.size())
        return QStringLiteral("size %1x%2, poppler %3x%4")
            .arg(ours.width())
            .arg(ours.height())
            .arg(theirs.width())
            .arg(theirs.height());
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
            if (ours.pixel(x, y) != theirs.pixel(x, y))
                return QStringLiteral("pixel (%1, %2): %3, poppler %4")
                    .arg(x)
                    .arg(y)
                    .arg(ours.pixel(x, y), 8, 16)
                    .arg(theirs.pixel(x, y), 8, 16);
    return QString();
}

// Page `page` (from 1) of `pdf` as poppler-qt5 renders it by itself at `scale` (96 dpi at 1),
// or the `part` of it (pixels) when given.
QImage popplerPage(const QByteArray& pdf, int page, double scale, const QRect& part = QRect())
{
    std::unique_ptr<Poppler::Document> ref(Poppler::Document::loadFromData(pdf));
    if (!ref)
        return QImage();
    ref->setRenderHint(Poppler::Document::Antialiasing);
    ref->setRenderHint(Poppler::Document::TextAntialiasing);
    std::unique_ptr<Poppler::Page> p(ref->page(page - 1));
    const QRect r = part.isNull() ? QRect(-1, -1, -1, -1) : part;
    return p ? p->renderToImage(96 * scale, 96 * scale, r.x(), r.y(), r.width(), r.height())
                   .convertToFormat(QImage::Format_RGB32)
             : QImage();
}
// Writes to `path` helloPdf() followed by an update that adds a stream of `size` bytes no page
// uses; written piece by piece, so that the test itself never holds the file.
bool writeLargeUnusedStream(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray base = helloPdf();
    const int at = base.lastIndexOf("startxref");
    const QByteArray prev = base.mid(at + 9).trimmed().split('\n').value(0);
    f.write(base);
    const qint64 objAt = f.pos();
    f.write("6 0 obj\n<< /Length " + QByteArray::number(size) + " >>\nstream\n");
    QByteArray chunk(1 << 20, '\0');
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = char(qint64(i) * 7919 % 251);
    for (qint64 left = size; left > 0; left -= chunk.size())
        f.write(chunk.constData(), qMin<qint64>(left, chunk.size()));
    f.write("\nendstream\nendobj\n");
    const qint64 xref = f.pos();
    const QByteArray entry = QByteArray::number(objAt).rightJustified(10, '0') + " 00000 n \n";
    const QByteArray trailer = "<< /Size 7 /Root 1 0 R /Prev " + prev + " >>";
    f.write("xref\n6 1\n" + entry + "trailer\n" + trailer + "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return f.error() == QFile::NoError;
}

// Pixels that vary from one to the next, so that every box a picture is scaled over averages
// to its own value: a gradient under a little noise, `bytes` of them.
QByteArray scanBytes(int bytes, int seed)
{
    QByteArray out(bytes, Qt::Uninitialized);
    quint32 r = 2463534242u + quint32(seed);
    for (int i = 0; i < bytes; ++i) {
        r ^= r << 13, r ^= r >> 17, r ^= r << 5;
        out[i] = char((i / 97 + (r & 63)) & 0xff);
    }
    return out;
}

// A `w` x `h` RGB JPEG of noise over gradients, from `seed`.
QByteArray scanJpeg(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    const QByteArray noise = scanBytes(w * h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = uchar(noise[y * w + x]);
            img.setPixel(x, y, qRgb(v, (x * 255 / w + v) / 2, (y * 255 / h + v) / 2));
        }
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 85);
    return data;
}

// A 400 x 500 point page of one picture of `w` x `h` pixels (`kind`: "grey", "rgb", "bit" for
// black and white, "jpeg" for RGB in JPEG), drawn by `matrix` (its "cm" operands) after `before`
// (content, such as a clip; /Gh sets half opacity).
QByteArray scannedPdf(const QByteArray& kind, int w, int h, const QByteArray& matrix,
                      const QByteArray& before = QByteArray())
{
    QByteArray dict = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height "
                      + QByteArray::number(h) + " /ColorSpace /Device"
                      + (kind == "grey" || kind == "bit" ? "Gray" : "RGB") + " /BitsPerComponent "
                      + (kind == "bit" ? "1" : "8");
    QByteArray data;
    if (kind == "jpeg") {
        data = scanJpeg(w, h, 3);
        dict += " /Filter /DCTDecode";
    } else {
        const int comps = kind == "rgb" ? 3 : 1;
        const int row = kind == "bit" ? (w + 7) / 8 : w * comps;
        data = qCompress(scanBytes(row * h, comps), 1).mid(4); // a zlib stream without Qt's length
        dict += " /Filter /FlateDecode";
    }
    const QByteArray content = before + " q " + matrix + " cm /Im0 Do Q";
    return handMadePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 4 0 R "
         "/Resources << /XObject << /Im0 5 0 R >> /ExtGState << /Gh << /ca 0.5 >> >> >> >>",
         stream(content),
         "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream"});
}

// A picture of a scanned page as real files draw it, `kind` one of: "icc" (RGB under an sRGB
// profile), "icc jpeg", "indexed", "cmyk", "spot" (a separation), "stencil" (a black-and-white
// stencil filled in colour), "stencil-masked" and "soft-masked" (RGB under a mask of its own),
// "colour-key" (RGB, a range of colours left out), "scaled up" (drawn larger than its pixels),
// "turned" (a picture drawn a quarter turned), "slanted" (turned 30 degrees) and "turned page"
// (a page turned a quarter). A 400 x 500 point page of one picture `h` rows high, over ink.
QByteArray pictureKindPdf(const QByteArray& kind, int* rowsFirstRead = nullptr)
{
    const bool bit = kind == "stencil";
    const int w = bit ? 2400 : kind == "scaled up" ? 500 : 900, h = bit ? 3000 : kind == "scaled up" ? 700 : 1300;
    QByteArray space = "/DeviceRGB";
    int comps = 3;
    QList<QByteArray> extra; // objects 6 and on
    QByteArray dict, data;
    const auto flate = [](const QByteArray& bytes) { return qCompress(bytes, 1).mid(4); };
    const auto image = [](int width, int height, const QByteArray& entries, const QByteArray& bytes) {
        return "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height "
               + QByteArray::number(height) + " " + entries + " /Length " + QByteArray::number(bytes.size())
               + " >>\nstream\n" + bytes + "\nendstream";
    };
    if (kind == "icc" || kind == "icc jpeg") {
        const QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
        extra << "<< /N 3 /Alternate /DeviceRGB /Length " + QByteArray::number(profile.size()) + " >>\nstream\n"
                     + profile + "\nendstream";
        space = "[/ICCBased 6 0 R]";
    } else if (kind == "indexed") {
        QByteArray palette;
        for (int i = 0; i < 256; ++i)
            palette += char(i), palette += char(255 - i), palette += char((i * 7) & 0xff);
        space = "[/Indexed /DeviceRGB 255 <" + palette.toHex() + ">]";
        comps = 1;
    } else if (kind == "cmyk") {
        space = "/DeviceCMYK";
        comps = 4;
    } else if (kind == "spot") {
        space = "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                "/C1 [0.1 0.8 0.3 0.05] /N 1 >>]";
        comps = 1;
    } else if (kind == "turned" || kind == "slanted" || kind == "turned page" || kind == "scaled up") {
        space = "/DeviceGray";
        comps = 1;
    }
    if (kind == "icc jpeg") {
        data = scanJpeg(w, h, 5);
        dict = "/ColorSpace " + space + " /BitsPerComponent 8 /Filter /DCTDecode";
    } else if (bit) {
        data = flate(scanBytes((w + 7) / 8 * h, 7));
        dict = "/ImageMask true /BitsPerComponent 1 /Filter /FlateDecode";
    } else {
        data = flate(scanBytes(w * h * comps, comps));
        dict = "/ColorSpace " + space + " /BitsPerComponent 8 /Filter /FlateDecode";
    }
    int first = h;
    if (kind == "stencil-masked") {
        // A mask of its own size, read whole before the picture.
        const QByteArray mask = flate(scanBytes((w + 7) / 8 * h, 11));
        extra << image(w, h, "/ImageMask true /BitsPerComponent 1 /Filter /FlateDecode", mask);
        dict += " /Mask 6 0 R";
    } else if (kind == "soft-masked") {
        const int mw = 700, mh = 1100;
        const QByteArray mask = flate(scanBytes(mw * mh, 13));
        extra << image(mw, mh, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode", mask);
        dict += " /SMask 6 0 R";
        first = mh;
    } else if (kind == "colour-key") {
        dict += " /Mask [0 90 20 120 0 255]";
    }
    if (rowsFirstRead)
        *rowsFirstRead = first;
    const QByteArray matrix = kind == "turned"    ? "0 380 -460 0 420 20"
                              : kind == "slanted" ? "300 173.2 -230 398.4 250 10"
                                                  : "380 0 0 470 10 15";
    const QByteArray content = "0.9 0.1 0.1 rg 0 0 200 500 re f 0.1 0.2 0.6 rg q " + matrix + " cm /Im0 Do Q";
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] "
                                  + QByteArray(kind == "turned page" ? "/Rotate 90 " : "")
                                  + "/Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>",
                              stream(content), image(w, h, dict, data)};
    return handMadePdf(objects + extra);
}

// Where page 1 of `doc` (made from `pdf`) at `scale` first differs from poppler's own render, in
// four-byte and three-byte pixels, whole and a part of it: the part compared with that part of
// poppler's whole page when `partOfWhole`, else with poppler's render of the part by itself. An
// empty string when they are the same pixels.
QString differenceFromPoppler(Document* doc, const QByteArray& pdf, double scale, bool partOfWhole)
{
    const QImage theirs = popplerPage(pdf, 1, scale);
    if (theirs.isNull())
        return QStringLiteral("poppler rendered nothing");
    const QRectF region(37, 51, 200, 150);
    const QRect part(int(std::floor(region.x() * scale)), int(std::floor(region.y() * scale)),
                     int(std::round(region.width() * scale)), int(std::round(region.height() * scale)));
    const QImage theirPart = partOfWhole ? theirs.copy(part) : popplerPage(pdf, 1, scale, part);
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        fixdoc::RenderRequest request;
        request.format = format;
        const QString bytes = QString::number(format == QImage::Format_RGB32 ? 4 : 3);
        const QImage whole = doc->render(1, scale, 0, QRectF(), request).convertToFormat(QImage::Format_RGB32);
        QString d = firstDifference(whole, theirs);
        if (!d.isEmpty())
            return bytes + " bytes, whole page: " + d;
        const QImage ours = doc->render(1, scale, 0, region, request).convertToFormat(QImage::Format_RGB32);
        d = firstDifference(ours, theirPart);
        if (!d.isEmpty())
            return bytes + " bytes, part: " + d;
    }
    return QString();
}

// Page 1 of `doc` rendered at `scale`, told to stop at the 30th question: asked a few times
// before the page, then at every row read of a picture `rows` rows high. Where it stopped inside
// the picture in *read; why not, when it did not.
QString stoppedInsideAPicture(Document* doc, double scale, int rows, int* read)
{
    EngineLog log;
    int asked = 0;
    fixdoc::RenderRequest stop;
    stop.abort = [&asked] { return ++asked >= 30; };
    if (!doc->render(1, scale, 0, QRectF(), stop).isNull())
        return QStringLiteral("the render told to stop was whole");
    if (!log.has(QStringLiteral("picture stopped after (\\d+) of %1 rows").arg(rows), read))
        return QStringLiteral("not stopped inside the picture: ") + log.messages().join(" | ");
    return QString();
}

// A page whose text is one run of `chars` characters, drawn in one operation.
QByteArray longTextPdf(int chars)
{
    QByteArray text;
    for (int i = 0; i < chars; ++i)
        text += char('a' + i % 26);
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 4 0 R "
                        "/Resources << /Font << /F1 5 0 R >> >> >>",
                        stream("BT /F1 3 Tf 10 400 Td 100 Tz (" + text + ") Tj ET"),
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

} // namespace

namespace {

// One page saying `bytes` in font /F1, given by `font` (a dictionary), 24 pt high.
QByteArray oneFontPdf(const QByteArray& font, const QByteArray& bytes)
{
    const QByteArray content = "BT /F1 24 Tf 40 60 Td <" + bytes.toHex() + "> Tj ET";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 120] /Contents 4 0 R "
                        "/Resources << /Font << /F1 5 0 R >> >> >>",
                        stream(content), font});
}

// A simple font named `name` (a PDF name, escapes and all) without a program, in WinAnsiEncoding,
// every code half a unit wide, as older Chinese office tools write one.
QByteArray simpleFont(const QByteArray& name)
{
    QByteArray widths;
    for (int c = 32; c <= 255; ++c)
        widths += " 500";
    return "<< /Type /Font /Subtype /TrueType /BaseFont /" + name
           + " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255 /Widths [" + widths
           + " ] /FontDescriptor << /Type /FontDescriptor /FontName /" + name
           + " /Flags 32 /FontBBox [0 -140 1000 860] /ItalicAngle 0 /Ascent 860 /Descent -140 /CapHeight 700 "
             "/StemV 80 >> >>";
}

// PDF name bytes with every byte past ASCII #-escaped.
QByteArray pdfName(const QByteArray& bytes)
{
    QByteArray out;
    for (const char c : bytes)
        out += static_cast<unsigned char>(c) < 0x80 ? QByteArray(1, c) : "#" + QByteArray(1, c).toHex().toUpper();
    return out;
}

} // namespace

class TestPdfRead : public QObject {
    Q_OBJECT
private slots:
    void pagesTurnedAndCropped()
    {
        auto doc = Document::openData(readerPdf(), "x.pdf");
        QVERIFY(doc);
        QCOMPARE(doc->pageCount(), 2);
        QCOMPARE(doc->pageSize(1), QSizeF(400, 200 * 4.0 / 3));
        // The crop box, turned: 260 points wide, 300 high.
        QCOMPARE(doc->pageSize(2), QSizeF(260 * 4.0 / 3, 400));
        QVERIFY(!doc->pageSize(3).isValid());
        QCOMPARE(doc->render(2, 1.0).size(), QSize(347, 400));
    }

    // A file is read where it lies: opening it and showing its page does not make the process
    // hold the file, which would bring a large file up to the 2 GB limit.
    void openDoesNotHoldTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.pdf"));
        const qint64 size = 96LL << 20;
        QVERIFY(writeLargeUnusedStream(path, size));
        // poppler and its settings are loaded by a first document, not counted here.
        QVERIFY(Document::openData(helloPdf(), "x.pdf"));
        const qint64 before = fvResidentKb();
        QString why;
        auto doc = Document::open(path, &why);
        QVERIFY2(doc, qPrintable(why));
        QCOMPARE(doc->pageCount(), 1);
        QVERIFY(doc->pageString(1).contains(QLatin1String("Hello")));
        QVERIFY(!doc->render(1, 1.0).isNull());
        const qint64 grown = fvResidentKb() - before;
        QVERIFY2(grown * 1024 < size / 8,
                 qPrintable(QStringLiteral("%1 kB more for a %2 kB file").arg(grown).arg(size / 1024)));
        // What a save needs is read from the file when asked for.
        QCOMPARE(doc->content().size(), int(QFileInfo(path).size()));
    }

    // A render keeps its page memory for the next page; once a reader with nothing left to
    // render lets go of it, nothing is kept and the next pages draw as before.
    void keptRenderMemoryLetGo()
    {
        auto doc = Document::openData(textPdf(), "x.pdf");
        QVERIFY(doc);
        const QImage first = doc->render(1, 2.0);
        const QImage second = doc->render(2, 2.0);
        QVERIFY(!first.isNull() && !second.isNull());
        QVERIFY(doc->keptRenderBytes() > first.width() * first.height());
        doc->releaseRenderMemory();
        QCOMPARE(doc->keptRenderBytes(), 0);
        QCOMPARE(doc->render(2, 2.0), second);
        QCOMPARE(doc->render(1, 2.0), first);
    }

    // A device's first page bitmap is drawn on memory readied for it on the render thread's
    // heap: a fresh thread's first page, the same page on the bitmap kept, after a page of
    // another size, and after the kept memory went back all come out the same, in either pixel
    // form, and as a document of its own on another thread draws it.
    void firstRenderAsLater_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("scale");
        QTest::newRow("four-byte pixels, the view's first tile") << int(QImage::Format_RGB32) << 1.68;
        QTest::newRow("three-byte pixels, the same page") << int(QImage::Format_RGB888) << 1.68;
        QTest::newRow("four-byte pixels, a page below a huge page") << int(QImage::Format_RGB32) << 0.4;
    }
    void firstRenderAsLater()
    {
        QFETCH(int, format);
        QFETCH(double, scale);
        const QByteArray pdf = textPdf();
        fixdoc::RenderRequest request;
        request.format = QImage::Format(format);
        QList<QImage> images;
        auto renderAll = [&]() {
            auto doc = Document::openData(pdf, "x.pdf");
            if (!doc)
                return;
            const QRectF page(QPointF(), doc->pageSize(2));
            images << doc->render(2, scale, 0, page, request);
            images << doc->render(2, scale, 0, page, request);
            images << doc->render(2, scale * 1.5, 0, page, request);
            images << doc->render(2, scale, 0, page, request);
            doc->releaseRenderMemory();
            images << doc->render(2, scale, 0, page, request);
        };
        std::thread(renderAll).join();
        QCOMPARE(images.size(), 5);
        QVERIFY(!images[0].isNull());
        QCOMPARE(images[0].format(), QImage::Format(format));
        QCOMPARE(images[1], images[0]);
        QCOMPARE(images[3], images[0]);
        QCOMPARE(images[4], images[0]);
        auto other = Document::openData(pdf, "x.pdf");
        QVERIFY(other);
        QCOMPARE(other->render(2, scale, 0, QRectF(QPointF(), other->pageSize(2)), request), images[0]);
        // The page has ink and paper both: a blank or garbled bitmap would not pass as the page.
        const QImage gray = images[0].convertToFormat(QImage::Format_Grayscale8);
        int ink = 0, paper = 0;
        for (int y = 0; y < gray.height(); ++y)
            for (int x = 0; x < gray.width(); ++x) {
                const uchar v = gray.constScanLine(y)[x];
                ink += v < 128;
                paper += v == 255;
            }
        QVERIFY(ink > 0 && paper > gray.width() * gray.height() / 2);
    }

    // Targets in page units from the top-left of the page as shown; a closed chapter stays
    // closed; a named target is looked up.
    void outline()
    {
        auto doc = Document::openData(readerPdf(), "x.pdf");
        QVERIFY(doc);
        const QList<fixdoc::OutlineItem> items = doc->outline();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].title, QStringLiteral("第一章"));
        QCOMPARE(items[0].expanded, false);
        QCOMPARE(items[0].page, 2);
        // (100, 250) on the turned page: 250 - 20 from the crop box's bottom edge across,
        // 100 - 50 from its left edge down.
        QCOMPARE(items[0].pos, QPointF(230, 50) * (4.0 / 3));
        QCOMPARE(items[0].children.size(), 1);
        QCOMPARE(items[0].children[0].title, QStringLiteral("Child"));
        QCOMPARE(items[0].children[0].page, 1);
        QCOMPARE(items[0].children[0].pos.y(), 50 * 4.0 / 3);
        QCOMPARE(items[1].title, QStringLiteral("Part — two"));
        QCOMPARE(items[1].page, 1);
        QCOMPARE(items[1].pos, QPointF(30, 50) * (4.0 / 3));
    }

    // A page listing 10,000 annotations (as many as poppler takes on a page): a read asks its
    // cancel check before each one and is abandoned, empty, at the first true answer; a check
    // that never answers true lets it finish.
    void annotationReadCancelled_data()
    {
        QTest::addColumn<int>("cancelAfter"); // answers true once asked this often; -1: never
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("read");
        QTest::newRow("at once") << 0 << 1 << 0;
        QTest::newRow("after ten") << 10 << 11 << 0;
        QTest::newRow("never") << -1 << 10000 << 10000;
    }
    void annotationReadCancelled()
    {
        QFETCH(int, cancelAfter);
        QFETCH(int, asked);
        QFETCH(int, read);
        QByteArray annots;
        annots.reserve(10000 * 8);
        for (int i = 0; i < 10000; ++i)
            annots += i % 2 ? "4 0 R " : "5 0 R ";
        auto doc = Document::openData(
            handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>",
                         "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>",
                         "<< /Type /Annot /Subtype /Text /Rect [60 60 80 80] >>"}),
            "x.pdf");
        QVERIFY(doc);
        int calls = 0;
        const QList<fixdoc::Annotation> list =
            doc->annotations(1, [&]() { return ++calls > cancelAfter && cancelAfter >= 0; });
        QCOMPARE(calls, asked);
        QCOMPARE(list.size(), read);
    }

    void onePageAnnotationsReadAlone_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("opened") << false;
        QTest::newRow("after an added note") << true;
    }

    // A 10,000-page file whose pages 2 to 10,000 are damaged: page 1's annotations, read as the
    // view's first tile reads them, come from page 1 alone, however many pages follow it.
    void onePageAnnotationsReadAlone()
    {
        QFETCH(bool, edited);
        const int pages = 10000;
        QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 720 800] /Annots [4 0 R] >>",
                                  "<< /Type /Annot /Subtype /Square /Rect [72 656 144 728] >>"};
        QByteArray kids = "3 0 R";
        for (int page = 2; page <= pages; ++page) {
            kids += ' ' + QByteArray::number(objects.size() + 1) + " 0 R";
            objects << "(not a page)";
        }
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
        auto doc = Document::openData(handMadePdf(objects), "many.pdf");
        QVERIFY(doc);
        QCOMPARE(doc->pageCount(), pages);
        EngineLog log;
        if (edited) {
            fixdoc::Annotation a;
            a.page = 1;
            a.type = QStringLiteral("Path");
            a.boundary = QRectF(300, 300, 60, 30);
            QPainterPath frame;
            frame.addRect(QRectF(2, 2, 56, 26));
            a.appearance.paths = {frame};
            QVERIFY(doc->addAnnotation(a));
        }
        const QList<fixdoc::Annotation> list = doc->annotations(1, [] { return false; });
        // poppler says nothing: it met none of the damaged pages.
        QVERIFY2(!log.has(QStringLiteral("^poppler:")), qPrintable(log.messages().join(QLatin1Char('\n'))));
        QCOMPARE(list.size(), edited ? 2 : 1);
        QCOMPARE(list[0].subtype, QStringLiteral("Square"));
        QCOMPARE(list[0].boundary.toRect(), QRect(96, 96, 96, 96));
        if (edited)
            QCOMPARE(list[1].boundary.toRect(), QRect(300, 300, 60, 30));
        // A damaged page is told of when one is looked for.
        QVERIFY(doc->annotations(2).isEmpty());
        QVERIFY(log.has(QStringLiteral("^poppler:.*Kid object")));
    }

    void documentInformation()
    {
        auto doc = Document::openData(readerPdf(), "x.pdf");
        QVERIFY(doc);
        const fixdoc::DocInfo info = doc->docInfo();
        QCOMPARE(info.title, QStringLiteral("报告"));
        QCOMPARE(info.author, QStringLiteral("Ann"));
        QCOMPARE(info.creator, QStringLiteral("Maker"));
        QCOMPARE(info.keywords, QStringList({"a", "b", "c"}));
        QCOMPARE(info.creationDate, QStringLiteral("2024-01-01T19:04:05Z"));
        QCOMPARE(info.modDate, QStringLiteral("2024-01-02T03:04:05Z"));
        QVERIFY(info.subject.isEmpty());
        const QList<fixdoc::FontResource> fonts = doc->fontResources();
        QCOMPARE(fonts.size(), 1);
        QCOMPARE(fonts[0].name, QStringLiteral("Helvetica"));
        QCOMPARE(fonts[0].type, QStringLiteral("Type 1"));
        QVERIFY(!fonts[0].embedded);
    }

    // Each character with its own box, in page units, on the page as shown.
    void text()
    {
        auto doc = Document::openData(readerPdf(), "x.pdf");
        QVERIFY(doc);
        QCOMPARE(doc->pageString(1), QStringLiteral("Hello"));
        for (int page = 1; page <= 2; ++page) {
            const QList<fixdoc::TextChar> chars = doc->pageText(page);
            QCOMPARE(chars.size(), 5);
            const QRectF shown(QPointF(), doc->pageSize(page));
            QString word;
            for (const fixdoc::TextChar& c : chars) {
                QVERIFY2(shown.contains(c.rect) && !c.rect.isEmpty(), qPrintable(c.text));
                word += c.text;
            }
            QCOMPARE(word, QStringLiteral("Hello"));
        }
        // "Hello" at 24 points from (60, 100): the H starts 60 points in, across the baseline.
        const QList<fixdoc::TextChar> upright = doc->pageText(1);
        QCOMPARE(upright[0].rect.left(), 60 * 4.0 / 3);
        QVERIFY(upright[0].rect.bottom() > 100 * 4.0 / 3 && upright[0].rect.top() < 100 * 4.0 / 3);
        QVERIFY(upright[1].rect.left() > upright[0].rect.left());
        // On the page turned a quarter clockwise the line runs down, from 60 - 50 points below
        // the top edge of the crop box as shown.
        const QList<fixdoc::TextChar> turned = doc->pageText(2);
        QCOMPARE(turned[0].rect.top(), (60 - 50) * 4.0 / 3);
        QVERIFY(turned[1].rect.top() > turned[0].rect.top());
    }

    // Pages rendered one after another, back again, on several threads at once and after a
    // stopped render look exactly as from a document opened for that page alone.
    void rendersMatchAFreshDocument()
    {
        const QByteArray pdf = textPdf();
        auto doc = Document::openData(pdf, "x.pdf");
        QVERIFY(doc);
        QCOMPARE(doc->pageCount(), 3);
        QList<QImage> fresh;
        for (int page = 1; page <= 3; ++page) {
            fresh << renderOf(pdf, page, 0.5);
            QVERIFY(fresh.last().format() == QImage::Format_RGB32);
        }
        QVERIFY(fresh[0] != fresh[1]);
        for (int page : {1, 2, 3, 1, 3})
            QCOMPARE(doc->render(page, 0.5), fresh[page - 1]);

        std::atomic<int> steps{0};
        fixdoc::RenderRequest stop;
        stop.abort = [&steps] { return ++steps > 3; };
        QString error;
        QVERIFY(doc->render(2, 0.5, 0, QRectF(), stop, &error).isNull());
        QVERIFY(!error.isEmpty());
        QCOMPARE(doc->render(2, 0.5), fresh[1]);

        QList<QFuture<QImage>> jobs;
        for (int i = 0; i < 12; ++i)
            jobs << QtConcurrent::run([&doc, i] { return doc->render(i % 3 + 1, 0.5); });
        for (int i = 0; i < jobs.size(); ++i)
            QCOMPARE(jobs[i].result(), fresh[i % 3]);
    }

    void damagedFileReadAtOnce_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<int>("damagedPage"); // 0: none
        QTest::newRow("object missing") << hostile::rebuiltTablePdf(6, 2000, false) << 0;
        QTest::newRow("object moved") << hostile::rebuiltTablePdf(6, 2000, true) << 0;
        QTest::newRow("contents moved") << hostile::movedContentsPdf(6, 4096) << 0;
        QTest::newRow("content object missing")
            << hostile::contentPagePdf("/Contents 9 0 R", hostile::pdfPageContent()) << 1;
    }

    // A damaged file whose cross-reference table poppler rebuilds in whichever read meets the
    // damage first: its pages rendered, read for text and checked for damaged content on several
    // threads at once, each as soon as the file is open, give what one thread alone gives.
    void damagedFileReadAtOnce()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(int, damagedPage);
        auto alone = Document::openData(pdf, "alone.pdf");
        QVERIFY(alone);
        const int pages = alone->pageCount();
        QStringList texts;
        for (int page = 1; page <= pages; ++page) {
            QVERIFY(!alone->render(page, 0.3).isNull());
            QCOMPARE(alone->pageDamage(page).isEmpty(), page != damagedPage);
            QString text;
            for (const fixdoc::TextChar& c : alone->pageText(page))
                text += c.text;
            texts << text;
        }
        // The last page says "Hostile" however the table was found.
        QVERIFY2(damagedPage || texts.last().contains(QLatin1String("Hostile")), qPrintable(texts.last()));
        // A table is rebuilt once a document: a few documents make an overlap of reads likely.
        for (int round = 0; round < 4; ++round) {
            auto doc = Document::openData(pdf, "together.pdf");
            QVERIFY(doc);
            QList<QFuture<QString>> jobs;
            for (int i = 0; i < 4 * pages; ++i)
                jobs << QtConcurrent::run([&doc, i, pages] {
                    const int page = i % pages + 1;
                    QString text;
                    if (i % 3 == 0)
                        text = doc->render(page, 0.3).isNull() ? QStringLiteral("no page") : QString();
                    else if (i % 3 == 1)
                        text = doc->pageDamage(page).isEmpty() ? QString() : QStringLiteral("damaged");
                    else
                        for (const fixdoc::TextChar& c : doc->pageText(page))
                            text += c.text;
                    return text;
                });
            for (int i = 0; i < jobs.size(); ++i) {
                const int page = i % pages + 1;
                const QString expected = i % 3 == 0   ? QString()
                                         : i % 3 == 1 ? (page == damagedPage ? QStringLiteral("damaged") : QString())
                                                      : texts[page - 1];
                QVERIFY2(
                    jobs[i].result() == expected,
                    qPrintable(QStringLiteral("round %1, page %2: %3").arg(round).arg(page).arg(jobs[i].result())));
            }
        }
    }

    // Pages the caller keeps stay as they were drawn while the document goes on rendering other
    // pages, one after another and on several threads, in either pixel form and at other sizes.
    void keptPagesStayDrawn_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("laterScale"); // of the renders made while the pages are kept
        QTest::newRow("four bytes") << int(QImage::Format_RGB32) << 0.5;
        QTest::newRow("three bytes") << int(QImage::Format_RGB888) << 0.5;
        QTest::newRow("later pages larger") << int(QImage::Format_RGB32) << 0.9;
        QTest::newRow("later pages smaller") << int(QImage::Format_RGB888) << 0.3;
    }
    void keptPagesStayDrawn()
    {
        QFETCH(int, format);
        QFETCH(double, laterScale);
        const QByteArray pdf = textPdf();
        auto doc = Document::openData(pdf, "x.pdf");
        QVERIFY(doc);
        fixdoc::RenderRequest request;
        request.format = QImage::Format(format);
        QList<QImage> kept;
        for (int page = 1; page <= 3; ++page)
            kept << doc->render(page, 0.5, 0, QRectF(), request);
        for (int page : {3, 2, 1})
            QVERIFY(!doc->render(page, laterScale, 0, QRectF(), request).isNull());
        QList<QFuture<QImage>> jobs;
        for (int i = 0; i < 8; ++i)
            jobs << QtConcurrent::run(
                [&doc, &request, laterScale, i] { return doc->render(i % 3 + 1, laterScale, 0, QRectF(), request); });
        for (QFuture<QImage>& job : jobs)
            QVERIFY(!job.result().isNull());
        for (int page = 1; page <= 3; ++page) {
            QCOMPARE(kept[page - 1].format(), QImage::Format(format));
            QCOMPARE(kept[page - 1].convertToFormat(QImage::Format_RGB32), renderOf(pdf, page, 0.5));
        }
    }

    // Printing chooses the layers: content, form fields and other annotations each come and go
    // on their own, and without content only what the chosen layers draw is left, on white.
    void layersChosen_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("content");
        QTest::addColumn<bool>("field");
        QTest::addColumn<bool>("note");
        QTest::newRow("all") << int(fixdoc::RenderDefault) << true << true << true;
        QTest::newRow("content") << int(fixdoc::RenderContent) << true << false << false;
        QTest::newRow("content, fields") << int(fixdoc::RenderContent | fixdoc::RenderForms) << true << true << false;
        QTest::newRow("content, notes") << int(fixdoc::RenderContent | fixdoc::RenderAnnotations) << true << false
                                        << true;
        QTest::newRow("notes alone") << int(fixdoc::RenderAnnotations) << false << false << true;
        QTest::newRow("fields alone") << int(fixdoc::RenderForms) << false << true << false;
    }
    void layersChosen()
    {
        QFETCH(int, flags);
        QFETCH(bool, content);
        QFETCH(bool, field);
        QFETCH(bool, note);
        auto doc = Document::openData(layeredPdf(), "x.pdf");
        QVERIFY(doc);
        checkLayers(*doc, flags, content, field, note);
        if (QTest::currentTestFailed())
            return;
        // The same choice holds for a file opened with its password.
        const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
        if (qpdf.isEmpty())
            QSKIP("qpdf is not installed: the encrypted copy cannot be made");
        QTemporaryDir dir;
        QFile plain(dir.filePath(QStringLiteral("plain.pdf")));
        QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write(layeredPdf()) > 0);
        plain.close();
        const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
        QCOMPARE(QProcess::execute(qpdf, {"--encrypt", "u-pass", "o-pass", "256", "--", plain.fileName(), locked}), 0);
        fixdoc::OpenOptions options;
        options.password = QStringLiteral("u-pass");
        auto encrypted = Document::open(locked, options);
        QVERIFY(encrypted);
        checkLayers(*encrypted, flags, content, field, note);
    }
    // Pages are laid on white to the bit as poppler lays them itself (poppler-qt5 here):
    // bare paper, half covered edges of text and thin lines, see-through fills and groups.
    void coverageOnWhite_data()
    {
        const QByteArray font = "/Font << /F1 5 0 R >>", half = "/ExtGState << /Gh 6 0 R >>";
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("inked");
        QTest::newRow("bare paper") << coveragePdf("", "") << false;
        QTest::newRow("text edges") << coveragePdf("BT /F1 13 Tf 0.2 0.6 0.1 rg 3 30 Td (Wgjy 1/7) Tj ET", font)
                                    << true;
        QTest::newRow("thin strokes") << coveragePdf("0.8 0 0.4 RG 0.3 w 1 1 m 74 59 l 3 50 m 70 7 l S "
                                                     "0 0 0 RG 0.7 w 20.3 5.6 31.1 40.2 re S",
                                                     "")
                                      << true;
        QTest::newRow("see-through fill")
            << coveragePdf("/Gh gs 1 0 0 rg 5.5 5.5 50.2 40.3 re f 0 0 1 RG 2 w 9 9 m 70 50 l S", half) << true;
        QTest::newRow("group, multiplied")
            << coveragePdf("q 1 0 0 1 17.5 9.3 cm /Gh gs /Grp Do Q", half + " /XObject << /Grp 8 0 R >>") << true;
        QTest::newRow("Type 3 glyphs") << coveragePdf("BT /T3 17 Tf 0.3 0.3 0.9 rg 2.5 20.3 Td (abab ab) Tj ET",
                                                      "/Font << /T3 9 0 R >>")
                                       << true;
    }
    void coverageOnWhite()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, inked);
        auto doc = Document::openData(pdf, "x.pdf");
        QVERIFY(doc);
        const QImage ours = doc->render(1, 1.0);
        QImage paper(ours.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QCOMPARE(ours != paper, inked);
        std::unique_ptr<Poppler::Document> ref(Poppler::Document::loadFromData(pdf));
        QVERIFY(ref);
        ref->setRenderHint(Poppler::Document::Antialiasing);
        ref->setRenderHint(Poppler::Document::TextAntialiasing);
        std::unique_ptr<Poppler::Page> page(ref->page(0));
        QVERIFY(page);
        const QImage theirs = page->renderToImage(96, 96).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(ours.size(), QSize(100, 80));
        QCOMPARE(ours.format(), QImage::Format_RGB32);
        QCOMPARE(theirs.size(), ours.size());
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                if (ours.pixel(x, y) != theirs.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): %3, poppler %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(ours.pixel(x, y), 8, 16)
                                         .arg(theirs.pixel(x, y), 8, 16)));
        // Opaque: the byte beside the colour is never left as coverage.
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                QCOMPARE(qAlpha(reinterpret_cast<const QRgb*>(ours.constScanLine(y))[x]), 255);
    }
    // Text painted plainly (one colour, a box for a clip at most) and text painted any other way
    // come out to the bit as with every glyph through poppler's own path, in four-byte and
    // three-byte pixels, at two sizes, when the glyphs are new and when they are kept.
    void paintedTextAsPoppler_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray line = " BT /F1 20 Tf 4 50 Td (Wgjy text, 0123) Tj ET";
        QTest::newRow("plain") << QByteArray("BT /F1 9.3 Tf 3.37 105 Td (Plain small text, on and off) Tj "
                                             "/F2 34 Tf 0 -45 Td (Large Wg) Tj ET");
        QTest::newRow("colours over ink and each other")
            << QByteArray("BT /F1 18 Tf -4 Tc 0.1 0.5 0.9 rg 40 60 Td (overlapping letters) Tj ET "
                          "BT /F2 22 Tf 1 0 0.3 rg 45 55 Td (over them) Tj ET");
        QTest::newRow("see-through") << "/Gh gs 0.2 0.5 0.9 rg" + line;
        QTest::newRow("box clip") << "q 20.4 40.3 90.6 20.3 re W n" + line + " Q";
        QTest::newRow("page edges") << QByteArray("BT /F1 30 Tf -8 -9 Td (Edge) Tj 170 0 Td (Edge) Tj ET "
                                                  "BT /F1 30 Tf 150 105 Td (Top) Tj ET");
        QTest::newRow("turned") << "q 0.866 0.5 -0.5 0.866 40 -20 cm" + line + " Q";
        QTest::newRow("clip path") << "q 10 10 m 190 30 l 100 110 l h W n" + line + " Q";
        QTest::newRow("clip path around") << "q 0 40 m 200 40 l 200 80 l 100 100 l 0 80 l h W n" + line + " Q";
        QTest::newRow("multiplied") << "/Gm gs 0.2 0.5 0.9 rg" + line;
        QTest::newRow("soft mask") << "q /Gs gs 0.2 0.5 0.9 rg" + line + " Q";
        QTest::newRow("transfer") << "q /Gt gs 0.2 0.6 0.3 rg" + line + " Q";
        QTest::newRow("pattern fill") << QByteArray("BT /Pattern cs /P1 scn /F1 28 Tf 5 40 Td (Pattern) Tj ET");
        QTest::newRow("stroked") << QByteArray(
            "BT 0.5 w 0 0 1 RG /F1 28 Tf 5 40 Td 1 Tr (Stroke) Tj 2 Tr (Both) Tj ET");
        QTest::newRow("Type 3") << QByteArray("BT /T3 17 Tf 0.3 0.3 0.9 rg 10 40 Td (aaaa) Tj ET");
        QTest::newRow("groups") << "/Iso Do /Non Do" + line;
    }
    void paintedTextAsPoppler()
    {
        QFETCH(QByteArray, text);
        const QByteArray pdf = paintedTextPdf(text);
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
            for (double scale : {1.0, 1.37}) {
                fixdoc::RenderRequest request;
                request.format = format;
                request.flags = fixdoc::RenderDefault | fixdoc::RenderGlyphOutlines;
                auto reference = Document::openData(pdf, "x.pdf");
                QVERIFY(reference);
                const QImage theirs = reference->render(1, scale, 0, QRectF(), request);
                QVERIFY(!theirs.isNull());
                request.flags = fixdoc::RenderDefault;
                auto doc = Document::openData(pdf, "x.pdf");
                for (const char* glyphs : {"new", "kept"}) {
                    const QString d = firstDifference(doc->render(1, scale, 0, QRectF(), request), theirs);
                    QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("%1 bytes a pixel, scale %2, glyphs %3: %4")
                                                         .arg(format == QImage::Format_RGB32 ? 4 : 3)
                                                         .arg(scale)
                                                         .arg(QLatin1String(glyphs))
                                                         .arg(d)));
                }
            }
        }
    }
    // Text is drawn to the bit as poppler draws it by itself, in every mode, font and size, from
    // glyphs the document's devices keep across pages and renders: page after page, back again,
    // at two sizes, on several threads, and with every glyph through poppler's own path. The
    // reference is poppler-qt5, or for pages with shapes (whose edges poppler-qt5 smooths in
    // its own way) a fresh document drawing every glyph through poppler's own path.
    void keptGlyphsDrawAsPoppler_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("popplerQt");
        QTest::newRow("many glyphs") << manyGlyphsPdf() << 1.0 << true;
        QTest::newRow("many glyphs, larger") << manyGlyphsPdf() << 1.37 << true;
        QTest::newRow("many glyphs, small") << manyGlyphsPdf() << 0.61 << true;
        QTest::newRow("embedded font") << textPdf() << 0.5 << false;
        QTest::newRow("embedded font, larger") << textPdf() << 1.13 << false;
    }
    void keptGlyphsDrawAsPoppler()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(double, scale);
        QFETCH(bool, popplerQt);
        auto doc = Document::openData(pdf, "x.pdf");
        QVERIFY(doc);
        QList<QImage> theirs;
        for (int page = 1; page <= doc->pageCount(); ++page) {
            if (popplerQt) {
                theirs << popplerPage(pdf, page, scale);
                continue;
            }
            auto fresh = Document::openData(pdf, "x.pdf");
            theirs << fresh->render(page, scale, 0, QRectF(), fixdoc::RenderDefault | fixdoc::RenderGlyphOutlines);
        }
        QVERIFY(theirs.size() >= 2 && theirs[0] != theirs[1]);
        QList<int> order;
        for (int page = 1; page <= doc->pageCount(); ++page)
            order << page;
        order << 1 << doc->pageCount() << 1;
        for (int page : order) {
            const QString d = firstDifference(doc->render(page, scale), theirs[page - 1]);
            QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("page %1: %2").arg(page).arg(d)));
        }
        // Another size between renders: the first size's glyphs are still right after it.
        QVERIFY(!doc->render(1, scale * 1.5).isNull());
        QCOMPARE(firstDifference(doc->render(1, scale), theirs[0]), QString());
        QList<QFuture<QImage>> jobs;
        for (int i = 0; i < 8; ++i)
            jobs << QtConcurrent::run([&doc, &theirs, scale, i] { return doc->render(i % theirs.size() + 1, scale); });
        for (int i = 0; i < jobs.size(); ++i)
            QCOMPARE(firstDifference(jobs[i].result(), theirs[i % theirs.size()]), QString());
        const QImage reference =
            doc->render(2, scale, 0, QRectF(), fixdoc::RenderDefault | fixdoc::RenderGlyphOutlines);
        QCOMPARE(firstDifference(reference, theirs[1]), QString());
    }
    // A process that shows pages and reads annotations never maps libcrypto, even for an
    // encrypted file (the user password empty): poppler decrypts what it reads itself.
    void cryptoOnlyForEncryptedFiles_data()
    {
        QTest::addColumn<QString>("cipher"); // qpdf's --encrypt key length and options; empty: none
        QTest::addColumn<bool>("annotations"); // read after the render
        QTest::addColumn<bool>("crypto");
        QTest::newRow("plain") << QString() << false << false;
        QTest::newRow("plain, annotations") << QString() << true << false;
        QTest::newRow("RC4 128") << "128 --use-aes=n" << false << false;
        QTest::newRow("RC4 128, annotations") << "128 --use-aes=n" << true << false;
        QTest::newRow("AES-256") << "256" << false << false;
        QTest::newRow("AES-256, annotations") << "256" << true << false;
    }
    void cryptoOnlyForEncryptedFiles()
    {
        QFETCH(QString, cipher);
        QFETCH(bool, annotations);
        QFETCH(bool, crypto);
        QTemporaryDir dir;
        QString file = dir.filePath(QStringLiteral("plain.pdf"));
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write(textPdf()) > 0);
        plain.close();
        if (!cipher.isEmpty()) {
            const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
            if (qpdf.isEmpty())
                QSKIP("qpdf is not installed: the encrypted copy cannot be made");
            file = dir.filePath(QStringLiteral("locked.pdf"));
            QStringList args{"--allow-weak-crypto", "--encrypt", "", "o-pass"};
            args << cipher.split(' ') << "--" << plain.fileName() << file;
            QCOMPARE(QProcess::execute(qpdf, args), 0);
        }
        const QString trace = dir.filePath(QStringLiteral("loaded")), png = dir.filePath(QStringLiteral("page.png"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        fvTraceLoads(env, trace);
        p.setProcessEnvironment(env);
        QStringList args{file, "1", "1.0", png};
        if (annotations)
            args.prepend("--annotations");
        p.start(FIXDOC_CORERENDER, args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        if (annotations)
            QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("0 annotations"));
        QImage page(png);
        QImage paper(page.size(), page.format());
        paper.fill(Qt::white);
        QVERIFY(!page.isNull() && page != paper);
        const QByteArray loaded = fvTracedLoads(trace);
        QVERIFY2(loaded.contains("libBTDocFixPdf.so"), "the trace lists no PDF module");
        QCOMPARE(loaded.contains("libcrypto.so"), crypto);
    }
    // Pages asked for in three-byte pixels, which Splash draws itself, are today's pages to the
    // bit: text, pictures, see-through paint, annotations and form fields, parts, turns, layers.
    void threeBytePages_data()
    {
        const QByteArray font = "/Font << /F1 5 0 R >>", half = "/ExtGState << /Gh 6 0 R >>";
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("sample"); // instead of pdf
        QTest::addColumn<int>("page");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QRectF>("region");
        QTest::addColumn<int>("flags");
        const int all = fixdoc::RenderDefault;
        const QString none;
        QTest::newRow("embedded text") << textPdf() << none << 2 << 1.37 << 0.0 << QRectF() << all;
        QTest::newRow("text edges") << coveragePdf("BT /F1 13 Tf 0.2 0.6 0.1 rg 3 30 Td (Wgjy 1/7) Tj ET", font)
                                    << none << 1 << 1.0 << 0.0 << QRectF() << all;
        QTest::newRow("Type 3 glyphs") << coveragePdf("BT /T3 17 Tf 0.3 0.3 0.9 rg 2.5 20.3 Td (abab ab) Tj ET",
                                                      "/Font << /T3 9 0 R >>")
                                       << none << 1 << 2.3 << 0.0 << QRectF() << all;
        QTest::newRow("see-through fill")
            << coveragePdf("/Gh gs 1 0 0 rg 5.5 5.5 50.2 40.3 re f 0 0 1 RG 2 w 9 9 m 70 50 l S", half) << none << 1
            << 1.0 << 0.0 << QRectF() << all;
        QTest::newRow("group, multiplied")
            << coveragePdf("q 1 0 0 1 17.5 9.3 cm /Gh gs /Grp Do Q", half + " /XObject << /Grp 8 0 R >>") << none
            << 1 << 3.1 << 0.0 << QRectF() << all;
        QTest::newRow("pictures, soft mask") << picturesPdf() << none << 1 << 1.9 << 0.0 << QRectF() << all;
        QTest::newRow("annotations and fields") << layeredPdf() << none << 1 << 1.1 << 0.0 << QRectF() << all;
        QTest::newRow("fields without content")
            << layeredPdf() << none << 1 << 1.0 << 0.0 << QRectF()
            << int(fixdoc::RenderForms | fixdoc::RenderAnnotations);
        QTest::newRow("content without notes")
            << layeredPdf() << none << 1 << 1.0 << 0.0 << QRectF() << int(fixdoc::RenderContent);
        QTest::newRow("part of a page") << textPdf() << none << 1 << 2.0 << 0.0 << QRectF(37.5, 41.3, 301, 97) << all;
        QTest::newRow("turned") << textPdf() << none << 3 << 0.8 << 90.0 << QRectF() << all;
        QTest::newRow("sample form") << QByteArray() << "pdf/annots__form.pdf" << 1 << 1.0 << 0.0 << QRectF() << all;
        QTest::newRow("sample outline") << QByteArray() << "pdf/outline__Page6.pdf" << 2 << 2.0 << 0.0 << QRectF()
                                        << all;
    }
    void threeBytePages()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(QString, sample);
        QFETCH(int, page);
        QFETCH(double, scale);
        QFETCH(double, rotation);
        QFETCH(QRectF, region);
        QFETCH(int, flags);
        std::unique_ptr<Document> doc;
        if (sample.isEmpty()) {
            doc = Document::openData(pdf, "x.pdf");
        } else {
            FV_REQUIRE_SAMPLES();
            doc = Document::open(fvSample(sample));
        }
        QVERIFY(doc);
        QImage four;
        const QString differs = threeByteRenderDiffers(*doc, page, scale, rotation, region, flags, &four);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
        QImage paper(four.size(), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QVERIFY(four != paper);
    }
    // Four-byte pages are widened from Splash's three-byte pixels as they are laid on white: to
    // the bit what a four-byte device draws, as a page painted (at three times) still takes it.
    void widenedPages_data()
    {
        const QByteArray font = "/Font << /F1 5 0 R >>", half = "/ExtGState << /Gh 6 0 R >>";
        QTest::addColumn<QByteArray>("pdf");
        QTest::newRow("text edges") << coveragePdf("BT /F1 13 Tf 0.2 0.6 0.1 rg 3 30 Td (Wgjy 1/7) Tj ET", font);
        QTest::newRow("Type 3 glyphs") << coveragePdf("BT /T3 17 Tf 0.3 0.3 0.9 rg 2.5 20.3 Td (abab ab) Tj ET",
                                                      "/Font << /T3 9 0 R >>");
        QTest::newRow("see-through fill")
            << coveragePdf("/Gh gs 1 0 0 rg 5.5 5.5 50.2 40.3 re f 0 0 1 RG 2 w 9 9 m 70 50 l S", half);
        QTest::newRow("group, multiplied")
            << coveragePdf("q 1 0 0 1 17.5 9.3 cm /Gh gs /Grp Do Q", half + " /XObject << /Grp 8 0 R >>");
        QTest::newRow("pictures, soft mask") << picturesPdf();
        QTest::newRow("annotations and fields") << layeredPdf();
    }
    void widenedPages()
    {
        QFETCH(QByteArray, pdf);
        auto doc = Document::openData(pdf, "x.pdf");
        QVERIFY(doc);
        const QSizeF size = doc->pageSize(1) * 3;
        QCOMPARE(QSizeF(size.toSize()), size); // whole pixels: the painted page is not scaled
        QImage four(size.toSize(), QImage::Format_RGB32);
        four.fill(Qt::black);
        QPainter p(&four);
        p.scale(3, 3);
        QVERIFY(doc->paint(&p, 1, fixdoc::RenderRequest()));
        p.end();
        const QImage widened = doc->render(1, 3.0);
        QCOMPARE(widened.format(), QImage::Format_RGB32);
        QCOMPARE(widened, four);
    }

    // A scanned page (a picture drawn smaller than its pixels) is drawn to the bit as poppler
    // draws it by itself, in four-byte and three-byte pixels, whole and a part of it, opaque and
    // see-through over ink.
    void scannedPagesAsPoppler_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<double>("scale");
        QTest::newRow("grey") << scannedPdf("grey", 900, 1300, "400 0 0 500 0 0") << 1.0;
        QTest::newRow("colour at an odd place") << scannedPdf("rgb", 900, 1300, "333.3 0 0 411.7 20.35 40.81") << 1.13;
        QTest::newRow("black and white") << scannedPdf("bit", 1700, 2100, "400 0 0 500 0 0") << 1.0;
        QTest::newRow("JPEG") << scannedPdf("jpeg", 900, 1300, "390.5 0 0 480.2 5.5 9.9") << 0.77;
        QTest::newRow("under a clip path")
            << scannedPdf("grey", 900, 1300, "400 0 0 500 0 0", "10 10 m 390 30 l 200 490 l h W n") << 1.0;
        QTest::newRow("see-through over ink")
            << scannedPdf("rgb", 900, 1300, "380 0 0 470 10 10", "0.9 0.1 0.1 rg 0 0 200 500 re f /Gh gs") << 1.0;
    }
    void scannedPagesAsPoppler()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(double, scale);
        auto doc = Document::openData(pdf, "scan.pdf");
        QVERIFY(doc);
        // A part is that part of the page: the picture is scaled once for the whole page, so
        // tiles meet without a seam (poppler scales it from each part's own corner).
        const QString d = differenceFromPoppler(doc.get(), pdf, scale, true);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // A render told to stop while a scanned page's picture is read stops there: far fewer of its
    // rows are read and scaled than it has. The next render of the page is whole.
    void stopInsideAScannedPicture()
    {
        const QByteArray pdf = scannedPdf("grey", 1200, 1700, "400 0 0 500 0 0");
        auto doc = Document::openData(pdf, "scan.pdf");
        QVERIFY(doc);
        int rows = -1;
        const QString stopped = stoppedInsideAPicture(doc.get(), 1.0, 1700, &rows);
        QVERIFY2(stopped.isEmpty(), qPrintable(stopped));
        QVERIFY2(rows < 1700 / 8, qPrintable(QStringLiteral("%1 rows read after the stop").arg(rows)));
        QCOMPARE(firstDifference(doc->render(1, 1.0), popplerPage(pdf, 1, 1.0)), QString());
    }

    // Pictures of every kind scanned pages hold look as poppler draws them, whole and in a part,
    // in four-byte and three-byte pixels; told to stop while one is read, the render stops within
    // a few rows of it (of its mask, read first, where it has one), and the next render is whole.
    void pictureKindsAsPopplerAndStopped_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<double>("scale");
        // Whether a part is that part of the whole page: an upright picture is scaled once for
        // the page; Splash draws the others for each part from its own corner, as poppler does.
        QTest::addColumn<bool>("partOfWhole");
        for (const char* kind : {"icc", "icc jpeg", "indexed", "cmyk", "spot"})
            QTest::newRow(kind) << QByteArray(kind) << 0.93 << true;
        for (const char* kind :
             {"stencil", "stencil-masked", "soft-masked", "colour-key", "turned", "slanted", "turned page"})
            QTest::newRow(kind) << QByteArray(kind) << 0.93 << false;
        QTest::newRow("scaled up") << QByteArray("scaled up") << 2.1 << false;
    }
    void pictureKindsAsPopplerAndStopped()
    {
        QFETCH(QByteArray, kind);
        QFETCH(double, scale);
        QFETCH(bool, partOfWhole);
        int rows = 0;
        const QByteArray pdf = pictureKindPdf(kind, &rows);
        auto doc = Document::openData(pdf, "kinds.pdf");
        QVERIFY(doc);
        int read = -1;
        const QString stopped = stoppedInsideAPicture(doc.get(), scale, rows, &read);
        QVERIFY2(stopped.isEmpty(), qPrintable(stopped));
        QVERIFY2(read < rows / 8, qPrintable(QStringLiteral("%1 of %2 rows read after the stop").arg(read).arg(rows)));
        // A part from the picture as decoded (or scaled) for the page.
        const QString d = differenceFromPoppler(doc.get(), pdf, scale, partOfWhole);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // A text page asks whether to stop before it is drawn (poppler first asks some ten drawing
    // operations in, once the page is cleared and its fonts loaded), and inside a long run of
    // text drawn in one operation; told to stop, it draws no more.
    void textStopsAtOnce_data()
    {
        QTest::addColumn<int>("answer"); // the question answered yes (the render asks twice before the page)
        QTest::addColumn<QString>("where");
        QTest::newRow("before the page") << 3 << QStringLiteral("page stopped before it was drawn");
        QTest::newRow("inside a run of text") << 6 << QStringLiteral("text stopped after (\\d+) characters");
    }
    void textStopsAtOnce()
    {
        QFETCH(int, answer);
        QFETCH(QString, where);
        const QByteArray pdf = longTextPdf(3000);
        auto doc = Document::openData(pdf, "text.pdf");
        QVERIFY(doc);
        int drawn = 0;
        {
            EngineLog log;
            int asked = 0;
            fixdoc::RenderRequest stop;
            stop.abort = [&asked, answer] { return ++asked >= answer; };
            QVERIFY(doc->render(1, 1.0, 0, QRectF(), stop).isNull());
            QVERIFY2(log.has(where, &drawn),
                     qPrintable(QStringLiteral("not stopped there: ") + log.messages().join(" | ")));
        }
        QVERIFY2(drawn < 3000 / 8, qPrintable(QStringLiteral("%1 characters drawn").arg(drawn)));
        QCOMPARE(firstDifference(doc->render(1, 1.0), popplerPage(pdf, 1, 1.0)), QString());
    }

    // A region of a page is that part of the whole page's render.
    void regionIsPartOfThePage()
    {
        auto doc = Document::openData(textPdf(), "x.pdf");
        QVERIFY(doc);
        const QImage whole = doc->render(1, 1.0);
        const QRectF region(100, 150, 300, 200);
        const QImage part = doc->render(1, 1.0, 0, region);
        QCOMPARE(part.size(), QSize(300, 200));
        QCOMPARE(part, whole.copy(region.toRect()));
    }

    // A scanned page shown in tiles, as the page view asks for it: its picture is decoded and
    // scaled once for every tile at one zoom, and each tile is that part of the page as poppler
    // draws the whole page by itself, in either pixel form. Memory let go, the next render scales
    // it again.
    void scannedPageTilesScaleThePictureOnce()
    {
        const QByteArray pdf = scannedPdf();
        const double scale = 1.37;
        const QImage whole = popplerPage(pdf, 1, scale);
        QVERIFY(!whole.isNull());
        // Opened from a file, which the picture is read from at once.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("scan.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
        file.close();
        auto doc = Document::open(file.fileName());
        QVERIFY(doc);
        QLoggingCategory::setFilterRules(QStringLiteral("fv.fixdoc.debug=true"));
        g_picturesScaled = 0;
        const QtMessageHandler previous = qInstallMessageHandler(&countPicturesScaled);
        const double width = doc->pageSize(1).width(), strip = 400;
        QString differs;
        for (double y = 0; y < doc->pageSize(1).height() && differs.isEmpty(); y += strip) {
            const QRectF region(0, y, width, qMin(strip, doc->pageSize(1).height() - y));
            const QImage tile = doc->render(1, scale, 0, region);
            // The pixels the engine renders for the region.
            const QRect area(0, int(std::floor(y * scale)), int(std::round(width * scale)),
                             int(std::round(region.height() * scale)));
            const QRect shown = area.intersected(whole.rect());
            differs = firstDifference(
                tile.copy(shown.translated(-area.topLeft())).convertToFormat(QImage::Format_RGB32), whole.copy(shown));
            // The view's three-byte tiles are the same pixels.
            if (differs.isEmpty()) {
                fixdoc::RenderRequest three;
                three.format = QImage::Format_RGB888;
                differs = threeBytesDiffer(doc->render(1, scale, 0, region, three), tile);
            }
            if (!differs.isEmpty())
                differs = QStringLiteral("tile at %1: %2").arg(y).arg(differs);
        }
        const int once = g_picturesScaled;
        doc->releaseRenderMemory();
        doc->render(1, scale, 0, QRectF(0, 0, width, strip));
        const int again = g_picturesScaled;
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QStringLiteral("fv.fixdoc.debug=false"));
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
        QCOMPARE(once, 1);
        QCOMPARE(again, 2);
    }

    // A page whose picture Splash draws for each tile (turned, masked, a stencil) decodes the
    // picture (and its mask) once for every tile of the page; each tile is as poppler draws that
    // part by itself. Memory let go, the next render decodes it again.
    void pictureTilesDecodeThePictureOnce_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("streams");
        QTest::newRow("turned page") << QByteArray("turned page") << 1;
        QTest::newRow("soft-masked") << QByteArray("soft-masked") << 2;
        QTest::newRow("stencil") << QByteArray("stencil") << 1;
    }
    void pictureTilesDecodeThePictureOnce()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, streams);
        const QByteArray pdf = pictureKindPdf(kind);
        auto doc = Document::openData(pdf, "kinds.pdf");
        QVERIFY(doc);
        const double scale = 1.37, strip = 150;
        const QSizeF size = doc->pageSize(1);
        const auto decodes = [](const EngineLog& log) {
            return log.messages().filter(QRegularExpression(QStringLiteral("^PDF picture decoded"))).size();
        };
        EngineLog log;
        QString differs;
        for (double y = 0; y < size.height() && differs.isEmpty(); y += strip) {
            const QRectF region(0, y, size.width(), qMin(strip, size.height() - y));
            const QRect area(0, int(std::floor(y * scale)), int(std::round(size.width() * scale)),
                             int(std::round(region.height() * scale)));
            differs = firstDifference(doc->render(1, scale, 0, region).convertToFormat(QImage::Format_RGB32),
                                      popplerPage(pdf, 1, scale, area));
            if (!differs.isEmpty())
                differs = QStringLiteral("tile at %1: %2").arg(y).arg(differs);
        }
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
        QCOMPARE(decodes(log), streams);
        doc->releaseRenderMemory();
        doc->render(1, scale, 0, QRectF(0, 0, size.width(), strip));
        QCOMPARE(decodes(log), 2 * streams);
    }

    // One picture object drawn small on page 1 and across page 2, or one page at two zooms,
    // comes out the same whichever page or zoom drew it first.
    void pictureAlikeWhicheverDrawsItFirst_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<double>("firstScale");
        QTest::addColumn<int>("page");
        QTest::addColumn<double>("scale");
        for (const char* kind : {"jpeg", "rgb"}) {
            QTest::addRow("%s: small page after the large one", kind) << QByteArray(kind) << 2 << 1.0 << 1 << 1.0;
            QTest::addRow("%s: large page after the small one", kind) << QByteArray(kind) << 1 << 1.0 << 2 << 1.0;
            QTest::addRow("%s: zoomed out after zoomed in", kind) << QByteArray(kind) << 2 << 1.5 << 2 << 0.8;
            QTest::addRow("%s: zoomed in after zoomed out", kind) << QByteArray(kind) << 2 << 0.8 << 2 << 1.5;
        }
    }
    void pictureAlikeWhicheverDrawsItFirst()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, firstPage);
        QFETCH(double, firstScale);
        QFETCH(int, page);
        QFETCH(double, scale);
        const int w = 1200, h = 900;
        QByteArray dict = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height "
                          + QByteArray::number(h) + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
        QByteArray data;
        if (kind == "jpeg") {
            data = scanJpeg(w, h, 5);
            dict += " /Filter /DCTDecode";
        } else {
            data = qCompress(scanBytes(w * h * 3, 5), 1).mid(4);
            dict += " /Filter /FlateDecode";
        }
        const QByteArray pdf = handMadePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R "
            "/Resources << /XObject << /Im0 7 0 R >> >> >>",
            stream("q 80 0 0 60 30.3 200.7 cm /Im0 Do Q"),
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 6 0 R "
            "/Resources << /XObject << /Im0 7 0 R >> >> >>",
            stream("q 360 0 0 270 20.3 15.7 cm /Im0 Do Q"),
            "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream",
        });
        auto alone = Document::openData(pdf, "alone.pdf");
        QVERIFY(alone);
        const QImage expected = alone->render(page, scale);
        QVERIFY(!expected.isNull());
        auto after = Document::openData(pdf, "after.pdf");
        QVERIFY(after);
        EngineLog log;
        const QImage first = after->render(firstPage, firstScale);
        QVERIFY(!first.isNull());
        const QString differs = firstDifference(after->render(page, scale).convertToFormat(QImage::Format_RGB32),
                                                expected.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
        // The pictures are kept across the pages: the first page again draws the one it scaled.
        const auto scaled = [&log]() {
            return log.messages().filter(QRegularExpression(QStringLiteral("^PDF picture scaled"))).size();
        };
        const int before = scaled();
        QCOMPARE(after->render(firstPage, firstScale), first);
        QCOMPARE(scaled(), before);
    }

    // The shared samples open, answer and render after a password, as the window needs.
    void samples()
    {
        FV_REQUIRE_SAMPLES();
        const QString dir = fvSample(QStringLiteral("pdf"));
        QString error;
        QVERIFY(!Document::open(dir + QStringLiteral("/locked__user.pdf"), &error));
        QVERIFY(Document::needsPassword(dir + QStringLiteral("/locked__user.pdf")));
        QVERIFY(!Document::needsPassword(dir + QStringLiteral("/outline__Page6.pdf")));
        fixdoc::OpenOptions options;
        options.password = QStringLiteral("fv-user-1");
        auto locked = Document::open(dir + QStringLiteral("/locked__user.pdf"), options, &error);
        QVERIFY2(locked, qPrintable(error));
        const fixdoc::Permissions p = locked->permissions();
        QVERIFY(!p.printable && !p.exportable && !p.edit && p.annot);
        QCOMPARE(locked->outline().size(), 2);
        QCOMPARE(locked->outline()[0].children.size(), 2);
        QVERIFY(locked->pageString(1).contains(QStringLiteral("第1页")));
    }
    // GBK text in a simple font without a program named in Chinese (in GBK bytes, escaped or
    // not, or in UTF-8) or named as a GB2312 font reads as the Chinese it is in the page's text
    // (what copying, searching and comparing read) and draws in a Chinese face, as the same bytes
    // in a CID font reading GBK draw; a Latin font's bytes stay Latin.
    void gbkInSimpleFonts_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("text");
        const QByteArray fangSong = QByteArray::fromHex("b7c2cbce") + "_GB2312"; // 仿宋_GB2312
        QTest::newRow("仿宋_GB2312, escaped") << pdfName(fangSong) << QStringLiteral("目录 12");
        QTest::newRow("仿宋_GB2312, raw bytes") << fangSong << QStringLiteral("目录 12");
        QTest::newRow("小标宋, subset tag")
            << "ABCDEF+" + pdfName(QByteArray::fromHex("d0a1b1eacbce")) << QStringLiteral("目录 12");
        QTest::newRow("UTF-8 name") << pdfName(QStringLiteral("宋体").toUtf8()) << QStringLiteral("目录 12");
        QTest::newRow("FangSong_GB2312") << QByteArray("FangSong_GB2312") << QStringLiteral("目录 12");
        QTest::newRow("Latin font") << QByteArray("Arial") << QStringLiteral("Ä¿Â¼ 12");
    }
    void gbkInSimpleFonts()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, text);
        const QByteArray bytes = QByteArray::fromHex("c4bfc2bc") + " 12"; // 目录 in GBK, then ASCII
        auto doc = Document::openData(oneFontPdf(simpleFont(name), bytes), "x.pdf");
        QVERIFY(doc);
        QCOMPARE(doc->pageString(1).trimmed(), text);
        QString chars;
        for (const fixdoc::TextChar& c : doc->pageText(1))
            chars += c.text;
        QCOMPARE(chars.trimmed(), text);
        QCOMPARE(doc->search(1, text.left(2), Qt::CaseSensitive).size(), 1);
        if (!text.startsWith(QStringLiteral("目录")))
            return;
        const QByteArray cid = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name
                               + " /Encoding /GBK-EUC-H /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 "
                                 "/BaseFont /"
                               + name
                               + " /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
                                 "/DW 1000 >>] >>";
        auto twin = Document::openData(oneFontPdf(cid, bytes), "x.pdf");
        QVERIFY(twin);
        QVERIFY(twin->pageString(1).startsWith(QStringLiteral("目录"))); // the twin itself reads its Chinese
        const QImage ours = doc->render(1, 2.0), theirs = twin->render(1, 2.0);
        QVERIFY(!ours.isNull() && ours.size() == theirs.size());
        // The Chinese only: 48 pt from 40 pt along at 192 dpi.
        const int chineseEnd = int((40 + 48) * 192 / 72.0);
        int ink = 0, differ = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < qMin(ours.width(), chineseEnd); ++x) {
                const bool a = qGray(ours.pixel(x, y)) < 128, b = qGray(theirs.pixel(x, y)) < 128;
                ink += a || b;
                differ += a != b;
            }
        QVERIFY(ink > 100);
        QVERIFY2(
            differ <= ink / 20,
            qPrintable(QStringLiteral("%1 of %2 inked pixels differ from the Chinese drawn").arg(differ).arg(ink)));
    }
};

QTEST_MAIN(TestPdfRead)
#include "tst_fixdoc_pdfread.moc"
