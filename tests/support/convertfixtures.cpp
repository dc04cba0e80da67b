/*
 * Builds small PDF files in memory as bytes, so that a test gets pages whose text, drawings,
 * pictures, annotations or defects are known exactly. Low-level helpers wrap a stream, compress
 * data, cut up font files and write strings. Above them two routes make a file: a PdfObjects
 * collection, where numbers are reserved first and filled in later, or a plain list whose
 * positions are the object numbers. The fixtures that embed fonts read them from disk and return
 * an empty array when one is missing or unsuitable, so a caller has to check for that before using
 * the bytes. Two others let Qt write the PDF instead.
 */
#include "convertfixtures.h"

namespace convfix {

// A file that cannot be opened and an empty file both give an empty array; the font code takes
// either as "font not there".
QByteArray readFile(const char* path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The caller passes the dictionary entries without their brackets, and the data already encoded as
// any /Filter among them says. /Length counts the data alone: the line break before endstream is
// not part of it.
QByteArray stream(const QByteArray& dict, const QByteArray& data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Gives zlib data as /FlateDecode expects it, or an empty array when compression fails.
QByteArray flate(const QByteArray& data)
{
    // compressBound is the worst case for this input, so the output buffer cannot be too small
    // even for data that does not shrink.
    uLongf len = compressBound(uLong(data.size()));
    QByteArray out(int(len), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.constData()),
                  uLong(data.size()), 9)
        != Z_OK)
        return QByteArray();
    // compress2 has replaced the buffer size in len with the bytes really written; without the cut
    // the stream would end in padding.
    out.resize(int(len));
    return out;
}

// Compresses `count` zero bytes without ever holding them: one block of zeros is fed again and
// again, and only the packed result grows. A count of 2.5 MiB goes in as 1 MiB, 1 MiB and 0.5 MiB.
// A count of 0 still gives a complete, empty zlib stream.
QByteArray flateZeros(qint64 count)
{
    z_stream z{};
    deflateInit(&z, 9);
    const QByteArray chunk(1 << 20, '\0');
    QByteArray out;
    char buf[1 << 16];
    while (count > 0 || z.avail_in > 0) {
        if (z.avail_in == 0) {
            const qint64 n = qMin<qint64>(count, chunk.size());
            // zlib's input pointer is not const here, but deflate only reads through it, so the
            // shared block stays zero for the next round.
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
            z.avail_in = uInt(n);
            count -= n;
        }
        // A completely filled buffer may mean that more output is waiting, so deflate is called
        // again until it leaves room; by then it has also taken all of the input.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, Z_NO_FLUSH);
            out.append(buf, int(sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
    }
    int rc;
    // Z_FINISH answers Z_OK as long as output is left over and Z_STREAM_END once the checksum is
    // out. Stopping earlier would truncate the stream.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = deflate(&z, Z_FINISH);
        out.append(buf, int(sizeof buf - z.avail_out));
    } while (rc == Z_OK);
    deflateEnd(&z);
    return out;
}

// A text string for titles and document information: UTF-16, high byte first, behind the byte
// order mark that tells readers it is not a single-byte encoding, all in hex. "A" becomes
// <FEFF0041>. Hex needs no escaping of brackets or backslashes.
QByteArray textString(const QString& s)
{
    QByteArray be("\xFE\xFF", 2);
    for (QChar c : s) {
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    return '<' + be.toHex().toUpper() + '>';
}

// The /Widths array for codes 32 to 126, 95 numbers, which must agree with the /FirstChar and
// /LastChar written beside it. Loading the font at 1000 pixels makes each advance come out
// directly in the thousandths of an em that PDF counts in.
QByteArray widths(const char* path)
{
    QRawFont f(QString::fromLatin1(path), 1000);
    QByteArray out = "[";
    for (int c = 32; c <= 126; ++c) {
        const QVector<quint32> g = f.glyphIndexesForString(QString(QChar(c)));
        // Validity and an existing glyph are tested before advances are asked for; a font that did
        // not load therefore gives 500 for each code instead of a shorter array, which would shift
        // later widths.
        const QVector<QPointF> adv = f.isValid() && !g.isEmpty() ? f.advancesForGlyphIndexes(g) : QVector<QPointF>();
        out += QByteArray::number(adv.isEmpty() ? 500 : qRound(adv.first().x())) + ' ';
    }
    return out + ']';
}

// The metrics are the same round figures for each font, so only name, flags and font file differ.
// `fileEntry` is a whole entry such as "/FontFile2 12 0 R"; left empty, it describes a font that
// is not embedded.
QByteArray descriptor(const QByteArray& name, int flags, const QByteArray& fileEntry)
{
    return "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + QByteArray::number(flags)
           + " /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 "
           + fileEntry + " >>";
}

// Finds the three lengths a PDF must state for an embedded Type 1 font: the clear text up to and
// including eexec, the encrypted part, and the closing zeros with cleartomark. They add up to the
// file size. On false the outputs are left untouched. The file has to start with "%!", so one with
// binary segment headers in front is refused.
bool type1Segments(const QByteArray& t1, int* l1, int* l2, int* l3)
{
    if (!t1.startsWith("%!"))
        return false;
    int a = t1.indexOf("eexec");
    if (a < 0)
        return false;
    // Moves past the five letters of "eexec" and the line end after them, which belong to the
    // clear text; the encrypted part begins at the next byte.
    a += 5;
    while (a < t1.size() && (t1[a] == '\r' || t1[a] == '\n'))
        ++a;
    // Searched from the end, as the closing cleartomark is the one that counts. When it is
    // missing, b is -1 and the test below refuses the file.
    int b = t1.lastIndexOf("cleartomark");
    if (b < a)
        return false;
    // Walks back over the zeros and line breaks in front of cleartomark, so that they are counted
    // in the third part and not in the encrypted one.
    while (b > a && (t1[b - 1] == '0' || t1[b - 1] == '\n' || t1[b - 1] == '\r'))
        --b;
    // Hex after eexec would be four hex digits; the URW fonts are binary.
    bool hex = true;
    for (int i = a; i < a + 4 && i < t1.size(); ++i)
        hex = hex && isxdigit(uchar(t1[i]));
    // A hex-coded encrypted part is refused rather than converted, since the file is embedded byte
    // for byte.
    if (hex)
        return false;
    *l1 = a;
    *l2 = b - a;
    *l3 = t1.size() - b;
    return true;
}

// Cuts the bare CFF data out of an OpenType file, for embedding as /FontFile3 without the
// container. The container has a 12-byte header, with the table count at byte 4, followed by
// 16-byte records: tag, checksum, offset, length. Anything that does not start with "OTTO" gives
// an empty array.
QByteArray cffTable(const QByteArray& otf)
{
    if (otf.size() < 12 || !otf.startsWith("OTTO"))
        return QByteArray();
    const auto* d = reinterpret_cast<const uchar*>(otf.constData());
    const int tables = qFromBigEndian<quint16>(d + 4);
    // The table count comes from the file, so the loop also stops before a record that would reach
    // past the end: record 0 needs 28 bytes, record 1 needs 44.
    for (int i = 0; i < tables && 12 + 16 * (i + 1) <= otf.size(); ++i) {
        const uchar* rec = d + 12 + 16 * i;
        if (memcmp(rec, "CFF ", 4) != 0)
            continue;
        // Both numbers are stored high byte first, and the offset counts from the start of the
        // file, not from the end of the records.
        const quint32 off = qFromBigEndian<quint32>(rec + 8), len = qFromBigEndian<quint32>(rec + 12);
        return off + len <= quint32(otf.size()) ? otf.mid(int(off), int(len)) : QByteArray();
    }
    return QByteArray();
}

// A smooth picture in which red grows to the right and green downwards over a constant blue, so a
// flipped, turned or channel-swapped result is visible. In a picture 160 wide, column 80 has red
// 255 * 80 / 160 = 127.
QByteArray jpegBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(255 * x / w, 255 * y / h, 160));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 90);
    return out;
}

// Adds the fonts to `o` and returns the entries for a /Font dictionary without its brackets, so
// that callers can append their own. F1 is embedded TrueType, F2 embedded Type 1, F3 bare CFF, and
// F4 a Chinese font that is only named. F1 to F3 take single-byte codes, F4 two-byte ones as
// ucs2() writes them.
QByteArray fontResources(PdfObjects& o)
{
    const QByteArray ttf = readFile(kTrueType), t1 = readFile(kType1), cff = cffTable(readFile(kOpenTypeCff));
    int l1 = 0, l2 = 0, l3 = 0;
    // All files are checked before the first object is added, so a failure leaves `o` without half
    // a font. A missing Type 1 file is caught by type1Segments, as empty data lacks the "%!"
    // start.
    if (ttf.isEmpty() || cff.isEmpty() || !type1Segments(t1, &l1, &l2, &l3))
        return QByteArray();
    // /Length1 is the size of the font program once decoded; as the stream has no filter it equals
    // the stream's own length.
    const int ttfFile = o.add(stream("/Length1 " + QByteArray::number(ttf.size()), ttf));
    const int f1 =
        o.add("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths "
              + widths(kTrueType) + " /Encoding /WinAnsiEncoding /FontDescriptor "
              + PdfObjects::ref(o.add(descriptor("DejaVuSans", 32, "/FontFile2 " + PdfObjects::ref(ttfFile)))) + " >>");
    const int t1File = o.add(stream("/Length1 " + QByteArray::number(l1) + " /Length2 " + QByteArray::number(l2)
                                        + " /Length3 " + QByteArray::number(l3),
                                    t1));
    // The widths are measured in a different file from the embedded one, so the two must hold the
    // same design; otherwise letters would be spaced by foreign metrics.
    const int f2 =
        o.add("<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FirstChar 32 /LastChar 126 "
              "/Widths "
              + widths(kType1Metrics) + " /Encoding /WinAnsiEncoding /FontDescriptor "
              + PdfObjects::ref(o.add(descriptor("NimbusRoman-Regular", 34, "/FontFile " + PdfObjects::ref(t1File))))
              + " >>");
    // The /Type1C subtype on the stream tells a reader that /FontFile3 holds bare CFF data instead
    // of a complete OpenType file.
    const int cffFile = o.add(stream("/Subtype /Type1C", cff));
    const int f3 =
        o.add("<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FirstChar 32 /LastChar 126 "
              "/Widths "
              + widths(kOpenTypeCff) + " /Encoding /WinAnsiEncoding /FontDescriptor "
              + PdfObjects::ref(o.add(descriptor("NimbusSans-Regular", 32, "/FontFile3 " + PdfObjects::ref(cffFile))))
              + " >>");
    // Not embedded: readers take an installed CJK font for it.
    const int cid =
        o.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /DW 1000 /FontDescriptor "
              + PdfObjects::ref(o.add(descriptor("STSong-Light", 6, QByteArray()))) + " >>");
    // UniGB-UCS2-H reads the shown string as two-byte UCS-2 codes and turns them into glyph
    // numbers of the GB1 collection, so no font file is needed to know which characters are meant.
    const int f4 = o.add("<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
                         "/DescendantFonts ["
                         + PdfObjects::ref(cid) + "] >>");
    return "/F1 " + PdfObjects::ref(f1) + " /F2 " + PdfObjects::ref(f2) + " /F3 " + PdfObjects::ref(f3) + " /F4 "
           + PdfObjects::ref(f4);
}

// Two bytes a character in hex, as the UCS2 encodings of the unembedded font read them: "中" gives
// <4E2D>. Unlike textString there is no byte order mark, since it would be taken as one more
// character to show.
QByteArray ucs2(const QString& s)
{
    QByteArray be;
    for (QChar c : s) {
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    return '<' + be.toHex().toUpper() + '>';
}

// Three A4 pages for a broad check: text in four kinds of font with two links, then vector
// graphics, then pictures; an outline and document information come on top. Empty when the font
// files are missing.
QByteArray mixedPdf()
{
    PdfObjects o;
    // The numbers are fixed before any content exists because the references run both ways: the
    // link on page 1 names page 3 long before that page is written, and pages name their parent.
    const int catalog = o.reserve(), pagesObj = o.reserve(), p1 = o.reserve(), p2 = o.reserve(), p3 = o.reserve();
    const QByteArray fonts = fontResources(o);
    if (fonts.isEmpty())
        return QByteArray();

    // Colour survives the end of a text block, which is why the slanted line sets black again
    // after the red and blue link labels. The slant is a shear of 0.3 in the text matrix and the
    // turned line a quarter turn counter-clockwise, while T* moves down by the 14 points set with
    // TL.
    const QByteArray text1 = "BT /F1 20 Tf 50 780 Td (TrueType DejaVu line) Tj ET\n"
                             "BT /F2 20 Tf 50 740 Td (Type one Nimbus Roman) Tj ET\n"
                             "BT /F3 20 Tf 50 700 Td (Bare CFF Nimbus Sans) Tj ET\n"
                             "BT /F4 20 Tf 50 660 Td "
                             + ucs2(QStringLiteral("中文转换测试"))
                             + " Tj ET\n"
                               "BT 0.8 0 0 rg /F1 14 Tf 50 600 Td (Go to the pictures) Tj ET\n"
                               "BT 0 0 0.8 rg /F1 14 Tf 50 570 Td (Visit example dot org) Tj ET\n"
                               "BT 0 g /F1 16 Tf 1 0 0.3 1 50 520 Tm (Slanted words stay text) Tj ET\n"
                               "BT /F1 16 Tf 0 1 -1 0 540 300 Tm (Turned line) Tj ET\n"
                               "BT /F3 12 Tf 50 480 Td 14 TL (First line of a paragraph) Tj T* "
                               "(second line of the paragraph) Tj ET\n";
    const int c1 = o.add(stream(QByteArray(), text1));
    // The rectangle encloses the red words, whose baseline is at 600. The target is the top left
    // corner of page 3; null leaves the reader's zoom as it is.
    const int goTo = o.add("<< /Type /Annot /Subtype /Link /Rect [45 595 250 618] /Border [0 0 0] "
                           "/A << /S /GoTo /D ["
                           + PdfObjects::ref(p3) + " /XYZ 0 842 null] >> >>");
    const int uri = o.add("<< /Type /Annot /Subtype /Link /Rect [45 565 250 588] /Border [0 0 0] "
                          "/A << /S /URI /URI (https://example.org/fv) >> >>");
    o.set(p1, "<< /Type /Page /Parent " + PdfObjects::ref(pagesObj) + " /MediaBox [0 0 595 842] /Resources << /Font << "
                  + fonts + " >> >> /Contents " + PdfObjects::ref(c1) + " /Annots [" + PdfObjects::ref(goTo) + ' '
                  + PdfObjects::ref(uri) + "] >>");

    // A gradient with three colours, stitched from two parts: red to yellow up to 0.5, then yellow
    // to blue. /Encode stretches each half to the full 0 to 1 of its part, so 0.25 is halfway
    // through the first and gives (1, 0.5, 0).
    const QByteArray fn = "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
                          "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 1 0] /N 1 >> "
                          "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0 1] /N 1 >> ] >>";
    // The axis runs from x 50 to 250, exactly the width of the box that clips it on the page, so
    // both end colours show at the edges.
    const int axial = o.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 0 250 0] /Function " + fn
                            + " /Extend [true true] >>");
    // Both circles are centred on the filled box at (150, 475). The last radius of 90 does not
    // reach the corners, and it is the outward extension that paints them in the end colour. It is
    // wrapped as a pattern to cover filling with a gradient, besides the direct sh operator used
    // above.
    const int radial = o.add("<< /PatternType 2 /Shading << /ShadingType 3 /ColorSpace /DeviceRGB "
                             "/Coords [150 475 0 150 475 90] /Function << /FunctionType 2 /Domain [0 1] "
                             "/C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> /Extend [false true] >> >>");
    // Two separate values: ca acts on fills and pictures, CA on strokes.
    const int alpha = o.add("<< /Type /ExtGState /ca 0.5 /CA 0.5 >>");
    // Each drawing sits between q and Q, so neither clips nor colours reach the next one. The
    // half-transparent red box overlaps the grey one from x 350 to 450 and y 250 to 300, where the
    // mixture can be seen. Round caps on the dashed line, 8 wide, add 4 points at each dash end
    // and narrow the 12-point gaps to 4.
    const QByteArray graphics = "q 50 600 200 150 re W n /Sh1 sh Q\n"
                                "q /Pattern cs /P1 scn 50 400 200 150 re f Q\n"
                                // A star clipped even-odd: its middle stays empty.
                                "q 300 600 m 450 600 l 320 740 l 375 560 l 430 740 l h W* n "
                                "0.2 0.6 0.9 rg 280 550 200 200 re f Q\n"
                                // The same star non-zero: filled through.
                                "q 300 380 m 450 380 l 320 520 l 375 340 l 430 520 l h W n "
                                "0.9 0.4 0.1 rg 280 330 200 200 re f Q\n"
                                "q 0.1 0.7 0.2 0.05 k 50 250 200 100 re f Q\n"
                                "q 0.5 g 300 250 150 100 re f Q\n"
                                "q /GS1 gs 1 0 0 rg 350 200 150 100 re f Q\n"
                                "q 8 w 1 J [20 12] 0 d 0 0 1 RG 50 180 m 500 180 l S Q\n"
                                "q 6 w 2 J 1 j 0.3 G 50 140 m 250 90 l 450 140 l S Q\n"
                                "q 0.5 0.2 0 0 K 4 w 60 60 m 500 60 l S Q\n";
    const int c2 = o.add(stream(QByteArray(), graphics));
    o.set(p2, "<< /Type /Page /Parent " + PdfObjects::ref(pagesObj)
                  + " /MediaBox [0 0 595 842] /Resources << "
                    "/Shading << /Sh1 "
                  + PdfObjects::ref(axial) + " >> /Pattern << /P1 " + PdfObjects::ref(radial)
                  + " >> /ExtGState << /GS1 " + PdfObjects::ref(alpha) + " >> >> /Contents " + PdfObjects::ref(c2)
                  + " >>");

    const QByteArray jpeg = jpegBytes(160, 120);
    // The JPEG file is stored as it is, under /DCTDecode; the stated size must match the 160 x 120
    // just encoded.
    const int im1 = o.add(stream("/Type /XObject /Subtype /Image /Width 160 /Height 120 /ColorSpace /DeviceRGB "
                                 "/BitsPerComponent 8 /Filter /DCTDecode",
                                 jpeg));
    QByteArray rgb, mask;
    // Colour and transparency are built together for 64 x 64 pixels. The factor 4 keeps the
    // largest value at 252, inside a byte. The mask fades from the centre outwards: near it, at
    // (31, 31), d is about 0.022 and the value 249, while a corner has d about 1.39 and is cut to
    // 0.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            rgb += char(x * 4);
            rgb += char(200);
            rgb += char(y * 4);
            const double d = std::hypot(x - 31.5, y - 31.5) / 32.0;
            mask += char(d >= 1 ? 0 : int(255 * (1 - d)));
        }
    // PDF has no picture with an alpha channel of its own: transparency is a second, grey picture
    // that the colour picture refers to, so the mask has to be added first.
    const int smask = o.add(stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
                                   "/BitsPerComponent 8 /Filter /FlateDecode",
                                   flate(mask)));
    const int im2 = o.add(stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                                 "/BitsPerComponent 8 /Filter /FlateDecode /SMask "
                                     + PdfObjects::ref(smask),
                                 flate(rgb)));
    QByteArray bits;
    // One bit a pixel, four bytes a row. Each byte is half ones and half zeros, and the order
    // swaps from byte to byte and after four rows, which gives a checkerboard of 4 x 4 pixel
    // squares.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 4; ++x)
            bits += char((y / 4 + x) % 2 ? 0xF0 : 0x0F);
    // An image mask has no colours: its 0 bits are painted in the current fill colour, the green
    // set just before it is drawn, and its 1 bits let the page show.
    const int im3 = o.add(stream("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ImageMask true "
                                 "/BitsPerComponent 1",
                                 bits));
    // A picture fills the unit square, so the matrix before each Do gives its size and lower left
    // corner: 240 x 180 at (50, 600) for the first.
    const QByteArray pictures = "q 240 0 0 180 50 600 cm /Im1 Do Q\n"
                                // Stripes under the soft-masked picture, so that its alpha shows.
                                "q 0 g 320 600 40 180 re f 400 600 40 180 re f 480 600 40 180 re f Q\n"
                                "q 200 0 0 180 320 600 cm /Im2 Do Q\n"
                                "q 0 0.5 0 rg 200 0 0 200 50 350 cm /Im3 Do Q\n";
    const int c3 = o.add(stream(QByteArray(), pictures));
    o.set(p3, "<< /Type /Page /Parent " + PdfObjects::ref(pagesObj)
                  + " /MediaBox [0 0 595 842] /Resources << "
                    "/XObject << /Im1 "
                  + PdfObjects::ref(im1) + " /Im2 " + PdfObjects::ref(im2) + " /Im3 " + PdfObjects::ref(im3)
                  + " >> >> /Contents " + PdfObjects::ref(c3) + " >>");
    o.set(pagesObj, "<< /Type /Pages /Kids [" + PdfObjects::ref(p1) + ' ' + PdfObjects::ref(p2) + ' '
                        + PdfObjects::ref(p3) + "] /Count 3 >>");

    // Outline entries point to parent, neighbour and child alike, so their numbers are reserved
    // together before any is written.
    const int outlines = o.reserve(), ch1 = o.reserve(), ch11 = o.reserve(), ch2 = o.reserve();
    // The count covers the visible entries at all levels: two chapters and the open sub-entry make
    // 3.
    o.set(outlines,
          "<< /Type /Outlines /First " + PdfObjects::ref(ch1) + " /Last " + PdfObjects::ref(ch2) + " /Count 3 >>");
    o.set(ch1, "<< /Title " + textString(QStringLiteral("第一章 文字")) + " /Parent " + PdfObjects::ref(outlines)
                   + " /Next " + PdfObjects::ref(ch2) + " /First " + PdfObjects::ref(ch11) + " /Last "
                   + PdfObjects::ref(ch11) + " /Count 1 /Dest [" + PdfObjects::ref(p1) + " /XYZ 0 842 null] >>");
    o.set(ch11, "<< /Title " + textString(QStringLiteral("1.1 图形")) + " /Parent " + PdfObjects::ref(ch1) + " /Dest ["
                    + PdfObjects::ref(p2) + " /Fit] >>");
    // This entry jumps through an action while the other two use /Dest directly, so both ways of
    // naming a target occur in one outline.
    o.set(ch2, "<< /Title " + textString(QStringLiteral("图片")) + " /Parent " + PdfObjects::ref(outlines) + " /Prev "
                   + PdfObjects::ref(ch1) + " /A << /S /GoTo /D [" + PdfObjects::ref(p3) + " /XYZ 0 400 null] >> >>");
    o.set(catalog,
          "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " /Outlines " + PdfObjects::ref(outlines) + " >>");
    // The subject is a plain literal string and the other fields are UTF-16 hex, so both spellings
    // of text have to be read.
    const int info = o.add("<< /Title " + textString(QStringLiteral("转换测试文档")) + " /Author "
                           + textString(QStringLiteral("测试作者")) + " /Subject (Conversion fidelity) /Keywords "
                           + textString(QStringLiteral("OFD, 转换")) + " >>");
    return o.build("/Info " + PdfObjects::ref(info));
}

// Text pages as Qt itself writes them, with 40 numbered lines each, so that a line found in the
// result can be traced to its page and place.
QByteArray qtTextPdf(int pages)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QPdfWriter w(&b);
    // At 72 dpi one painter unit is one point, and without margins the origin is the corner of the
    // paper. Coordinates therefore match PDF points, counted downwards.
    w.setResolution(72);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    w.setTitle(QStringLiteral("Text pages"));
    QPainter p(&w);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    p.setFont(f);
    for (int i = 0; i < pages; ++i) {
        // The painter has already begun on the first page, so a new page is started only between
        // pages; otherwise the file would open with a blank one.
        if (i > 0)
            w.newPage();
        // Baselines run from 60 to 60 + 39 * 18 = 762, inside the 842 points of the page.
        for (int line = 0; line < 40; ++line)
            p.drawText(QPointF(50, 60 + line * 18),
                       QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog")
                           .arg(i + 1)
                           .arg(line + 1));
    }
    // Ending the painter finishes the PDF. The buffer must not be returned before that, as the
    // closing tables would be missing.
    p.end();
    return out;
}

// Wraps finished objects into a one-page file with fixed numbers: 1 catalog, 2 page tree, 3 page,
// the extras from 4 on, and the content last. Callers write references such as "4 0 R" by hand on
// the strength of this order. `content` must be a whole stream object.
QByteArray onePage(const QByteArray& content, const QByteArray& resources,
                          const QList<QByteArray>& extra)
{
    QList<QByteArray> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << " + resources
                                  + " >> /Contents " + QByteArray::number(4 + extra.size()) + " 0 R >>"};
    // This order has to match the /Contents number above: with two extras they are 4 and 5 and the
    // content is 6.
    objs << extra << content;
    return handMadePdf(objs);
}

// Draws each line once in each named font, all on one page. A line is a piece of content with its
// own operator, such as "(text) Tj", and F4 needs two-byte strings. Nothing breaks the page: at
// size 20 the 26th line stands at y 20 and the 27th falls below the edge.
QByteArray fontLinesPdf(const QList<QByteArray>& lines, const QList<QByteArray>& fonts, int size)
{
    PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve(), page = o.reserve();
    const QByteArray res = fontResources(o);
    if (res.isEmpty())
        return QByteArray();
    // Helvetica is one of the standard fonts a reader must supply itself, so it needs neither
    // descriptor nor widths.
    const int helvetica = o.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray content;
    int y = 800;
    for (const QByteArray& font : fonts)
        for (const QByteArray& line : lines) {
            // Lines are one and a half times the size apart, in whole points: 30 for size 20, and
            // 22 for size 15. The step is taken before drawing, so the first line stands below
            // 800.
            y -= size * 3 / 2;
            content += "BT /" + font + ' ' + QByteArray::number(size) + " Tf 40 " + QByteArray::number(y) + " Td "
                       + line + " ET\n";
        }
    const int c = o.add(stream(QByteArray(), content));
    o.set(page, "<< /Type /Page /Parent " + PdfObjects::ref(pagesObj)
                    + " /MediaBox [0 0 595 842] /Resources << /Font << " + res + " /F5 " + PdfObjects::ref(helvetica)
                    + " >> >> /Contents " + PdfObjects::ref(c) + " >>");
    o.set(pagesObj, "<< /Type /Pages /Kids [" + PdfObjects::ref(page) + "] /Count 1 >>");
    o.set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " >>");
    return o.build();
}

// Lines for fontLinesPdf without a single space character: words are parted only by moving the
// pen, as typesetting programs do.
QList<QByteArray> positionedWordLines()
{
    // TJ numbers are thousandths of the font size and are subtracted, so -333 opens a gap of about
    // 4 points at size 12. Word gaps here go from 250 to 400, while the moves inside "Word",
    // "Kerning" and "Tight" stay at 80 or less, which is what a reader has to tell apart.
    return {"[(Dynamic)-333(languages)-333(such)-333(as)-333(JavaScript)]TJ",
            "[(are)-333(set)-250(by)-400(position,)-333(not)-333(by)-333(spaces.)]TJ",
            "[(W)80(ord)-333(K)30(erning)-333(T)-50(ight)-333(stays)-333(whole.)]TJ"};
}

// Embeds one Type 1 font with widths from the OpenType file of the same name, and returns its
// object number. 0 means the file was missing or unsuitable; it is free for this because object 0
// is reserved in a PDF.
int type1Font(PdfObjects& o, const QByteArray& name)
{
    const QByteArray t1 = readFile(("/usr/share/fonts/type1/urw-base35/" + name + ".t1").constData());
    int l1 = 0, l2 = 0, l3 = 0;
    if (!type1Segments(t1, &l1, &l2, &l3))
        return 0;
    const int file = o.add(stream("/Length1 " + QByteArray::number(l1) + " /Length2 " + QByteArray::number(l2)
                                      + " /Length3 " + QByteArray::number(l3),
                                  t1));
    return o.add("<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " /FirstChar 32 /LastChar 126 /Widths "
                 + widths(("/usr/share/fonts/opentype/urw-base35/" + name + ".otf").constData())
                 + " /Encoding /WinAnsiEncoding /FontDescriptor "
                 + PdfObjects::ref(o.add(descriptor(name, 34, "/FontFile " + PdfObjects::ref(file)))) + " >>");
}

// Imitates a typeset paper: a bold heading, 52 lines of 11 words parted by pen moves, and a page
// number at the foot. The words come from a generator with a fixed start, so the same page count
// gives the same text on each run. Empty when either font is missing.
QByteArray paperPdf(int pages)
{
    static const char* const vocabulary[] = {
        "dynamic", "languages",      "such",       "as",         "JavaScript", "compile",   "programs",    "into",
        "machine", "code",           "at",         "run",        "time",       "where",     "the",         "types",
        "of",      "values",         "are",        "known",      "only",       "when",      "a",           "function",
        "is",      "called",         "we",         "show",       "that",       "tracing",   "loops",       "gives",
        "faster",  "results",        "than",       "method",     "based",      "compilers", "for",         "typical",
        "web",     "pages",          "and",        "benchmarks", "with",       "small",     "memory",      "overhead",
        "our",     "implementation", "records",    "hot",        "paths",      "through",   "interpreter", "Figure",
        "Table",   "Section",        "evaluation", "measured",   "speedup",    "between"};
    const int words = int(sizeof vocabulary / sizeof *vocabulary);
    PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve();
    const int regular = type1Font(o, "NimbusRoman-Regular"), bold = type1Font(o, "NimbusRoman-Bold");
    if (!regular || !bold)
        return QByteArray();
    const QByteArray res = "/Font << /F1 " + PdfObjects::ref(regular) + " /F2 " + PdfObjects::ref(bold) + " >>";
    quint32 seed = 12345;
    // A linear generator that relies on unsigned wrap-around at 32 bits. The upper half is used
    // because the low bits repeat after a short cycle. From 12345 the first draw is 54236, and
    // modulo the 62 words that is 48, "our". Adding, removing or reordering calls changes all the
    // text after them.
    const auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    QByteArray kids;
    for (int p = 1; p <= pages; ++p) {
        QByteArray content =
            "BT /F2 14 Tf 72 770 Td [(" + QByteArray::number(p) + ")-1000(Tracing)-250(Hot)-250(Loops)]TJ ET\n";
        content += "BT /F1 10 Tf 72 740 Td 12 TL\n";
        // At 12 points a line the last baseline is 740 - 51 * 12 = 128, well above the page number
        // at 40.
        for (int line = 0; line < 52; ++line) {
            QByteArray tj = "[";
            for (int w = 0; w < 11; ++w) {
                // The vocabulary holds no brackets or backslashes, so words need no escaping. A
                // kerned word is split after its second letter into two strings with a number from
                // -30 to 29 between them: "called" may become "ca)12(lled".
                QByteArray word = vocabulary[next(words)];
                // Kerning inside a word moves a letter a little, as TeX's does.
                if (word.size() > 4 && next(4) == 0)
                    word = word.left(2) + ")" + QByteArray::number(next(60) - 30) + "(" + word.mid(2);
                // The first word opens the string, and later ones close the one before and put the
                // gap in between. Gaps are 300 to 379 thousandths, 3 to 3.8 points at this size,
                // clearly wider than the kerning above.
                tj += (w ? ")-" + QByteArray::number(300 + next(80)) + "(" : QByteArray("(")) + word;
            }
            content += tj + ")]TJ T*\n";
        }
        content += "ET\nBT /F1 10 Tf 295 40 Td (" + QByteArray::number(p) + ") Tj ET\n";
        const int c = o.add(stream("/Filter /FlateDecode", flate(content)));
        kids += PdfObjects::ref(o.add("<< /Type /Page /Parent " + PdfObjects::ref(pagesObj)
                                      + " /MediaBox [0 0 595 842] /Resources << " + res + " >> /Contents "
                                      + PdfObjects::ref(c) + " >>"))
                + ' ';
    }
    o.set(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    o.set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " >>");
    return o.build();
}

// Lines for fontLinesPdf that imitate bold by printing the words twice. Td counts from the start
// of the current line and not from the end of the shown text, so the second copy lands 0.9 points
// to the right of the first.
QList<QByteArray> fakeBoldLines()
{
    return {"(Fake bold heading) Tj 0.9 0 Td (Fake bold heading) Tj",
            "(Overlapping ink stays) Tj 0.9 0 Td (Overlapping ink stays) Tj",
            "(solid, not hollow.) Tj 0.9 0 Td (solid, not hollow.) Tj"};
}

// Radial gradients at the limit where the start circle touches the end circle from inside, which
// leaves formulas dividing by the difference of distance and radius with zero. In the first, the
// centres are 60 apart and the radii differ by 60; the next two are alike. The fourth, 15 apart
// with radii 5 and 60, is the ordinary case beside them.
QByteArray focalOnEdgePdf()
{
    const QByteArray fn = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.9 0.2] /C1 [0.1 0.3 0.8] /N 1 >>";
    const QByteArray content = "q 40 500 250 300 re W n /Sh0 sh Q\n"
                               "q 310 500 250 300 re W n /Sh1 sh Q\n"
                               "q 40 100 250 300 re W n /Sh2 sh Q\n"
                               "q 310 100 250 300 re W n /Sh3 sh Q\n";
    // /Extend differs between the gradients, so painting before the first circle and beyond the
    // last is asked for in some boxes and forbidden in others.
    const QByteArray shadings =
        "/Shading << /Sh0 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [105 650 0 165 650 60] " + fn
        + " /Extend [true true] >> /Sh1 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [495 650 10 435 650 70] " + fn
        + " /Extend [false false] >> /Sh2 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [165 190 0 165 250 60] " + fn
        + " /Extend [false true] >> /Sh3 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [420 250 5 435 250 60] " + fn
        + " /Extend [true true] >> >>";
    return onePage(stream(QByteArray(), content), shadings);
}

// Like onePage, but with the fonts F1 to F5 ready. The fonts are added first and take an unknown
// number of objects, so callers cannot write numbers for their extras: they put %1, %2 in
// `resources`, and the references are filled in here.
QByteArray fontPagePdf(const QByteArray& content, QByteArray resources,
                              const QList<QByteArray>& extra)
{
    PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve(), page = o.reserve();
    const QByteArray fonts = fontResources(o);
    if (fonts.isEmpty())
        return QByteArray();
    const int helvetica = o.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Only the resources are searched, so an extra object cannot refer to another one by marker.
    // The replacement is purely textual: %1 would also match the front of %10.
    for (int i = 0; i < extra.size(); ++i)
        resources.replace("%" + QByteArray::number(i + 1), PdfObjects::ref(o.add(extra[i])));
    const int c = o.add(stream(QByteArray(), content));
    o.set(page, "<< /Type /Page /Parent " + PdfObjects::ref(pagesObj)
                    + " /MediaBox [0 0 595 842] /Resources << /Font << " + fonts + " /F5 " + PdfObjects::ref(helvetica)
                    + " >> " + resources + " >> /Contents " + PdfObjects::ref(c) + " >>");
    o.set(pagesObj, "<< /Type /Pages /Kids [" + PdfObjects::ref(page) + "] /Count 1 >>");
    o.set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " >>");
    return o.build();
}

// Text used as a clip: a colour, band or picture painted afterwards shows only inside the letters.
// Covers each embedded font kind, one that is not embedded, and two fonts in a single clip.
QByteArray textClipPdf()
{
    // Mode 7 collects letters without painting them and mode 4 fills them as well; the clip takes
    // effect at ET, so both strings of "Two runs" join in one. Only Q removes it again. The
    // closing black line lies outside q and Q and must appear whole, which proves that no clip was
    // left behind.
    const QByteArray content = "q BT 7 Tr /F1 40 Tf 40 770 Td (Clip TrueType) Tj ET 0.9 0.1 0.1 rg 0 0 595 842 re f Q\n"
                               "q BT 7 Tr /F2 40 Tf 40 710 Td (Clip Type one) Tj ET 0.1 0.4 0.9 rg 0 0 595 842 re f Q\n"
                               "q BT 4 Tr 0 g /F3 40 Tf 40 650 Td (Fill and clip) Tj ET "
                               "0.1 0.7 0.2 rg 0 640 595 18 re f Q\n"
                               "q BT 7 Tr /F5 40 Tf 40 590 Td (Not embedded) Tj ET 0.6 0.2 0.7 rg 0 0 595 842 re f Q\n"
                               "q BT 7 Tr /F1 40 Tf 40 530 Td (Two) Tj /F2 40 Tf ( runs) Tj ET "
                               "0.9 0.5 0.1 rg 0 0 595 842 re f Q\n"
                               "q BT 7 Tr /F1 72 Tf 40 420 Td (Picture) Tj ET 400 0 0 120 40 400 cm /Im Do Q\n"
                               "4 w 0 0 0 RG 40 380 m 550 380 l S\n";
    const QByteArray jpeg = jpegBytes(160, 120);
    return fontPagePdf(content, "/XObject << /Im %1 >>",
                       {stream("/Type /XObject /Subtype /Image /Width 160 /Height 120 /ColorSpace /DeviceRGB "
                               "/BitsPerComponent 8 /Filter /DCTDecode",
                               jpeg)});
}

// Letters filled with patterns instead of a colour, in the three embedded fonts, followed by plain
// black text that shows whether the pattern was dropped again.
QByteArray patternTextPdf()
{
    const QByteArray content = "/Pattern cs /P1 scn BT /F1 48 Tf 40 740 Td (Gradient words) Tj ET\n"
                               "/Pattern cs /P2 scn BT /F2 56 Tf 40 640 Td (Checkered) Tj ET\n"
                               "/Pattern cs /P1 scn BT /F3 48 Tf 40 560 Td (Bare CFF shaded) Tj ET\n"
                               "0 g BT /F1 20 Tf 40 500 Td (Plain black after) Tj ET\n";
    // The axis is laid on the page and not on a letter, so the colour runs once from x 40 to 520
    // across the line, and P1 gives the same colour at the same x in both lines that use it.
    const QByteArray shading = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
                               "/Coords [40 0 520 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0.9 0.1 0.1] "
                               "/C1 [0.1 0.2 0.9] /N 1 >> /Extend [true true] >> >>";
    // Four squares of 6 fill the 12 x 12 cell completely, blue on one diagonal and yellow on the
    // other, so the step of 12 leaves no gaps between tiles.
    const QByteArray tile = "0 0 0.6 rg 0 0 6 6 re f 6 6 6 6 re f 1 0.8 0 rg 6 0 6 6 re f 0 6 6 6 re f";
    return fontPagePdf(content, "/Pattern << /P1 %1 /P2 %2 >>",
                       {shading, stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 12 12] /XStep 12 "
                                        "/YStep 12 /Resources << >>",
                                        tile)});
}

// Two letters at a size of the caller's choice, for glyphs about as large as the page. They are
// either a clip for a red fill or filled with a gradient. `font` is a resource name from F1 to F5;
// F4 would read the two letters as one two-byte code.
QByteArray largeTextPdf(const QByteArray& font, int size, bool pattern)
{
    // Puts the baseline a quarter of the size below the middle of the page, to centre the letters
    // roughly: size 400 gives 421 - 100 = 321.
    const QByteArray show = "BT /" + font + " " + QByteArray::number(size) + " Tf 30 "
                            + QByteArray::number(842 / 2 - size / 4) + " Td (Ag) Tj ET\n";
    if (!pattern)
        return fontPagePdf("q 7 Tr " + show + "0.9 0.1 0.1 rg 0 0 595 842 re f Q\n");
    const QByteArray shading = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
                               "/Coords [30 0 560 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0.9 0.1 0.1] "
                               "/C1 [0.1 0.2 0.9] /N 1 >> /Extend [true true] >> >>";
    return fontPagePdf("/Pattern cs /P1 scn " + show + "0 g 0 0 595 20 re f\n", "/Pattern << /P1 %1 >>", {shading});
}

// The remaining text modes: 1 strokes, 2 fills and strokes, 5 and 6 do the same and add the
// letters to the clip. The stroke colour, fill colour and line width set at the top hold for all
// lines. In the last two the page-wide fill covers the letters up to their outline, so only the
// outer half of the 1.2-point stroke stays visible.
QByteArray strokedTextPdf()
{
    return fontPagePdf("1.2 w 0.8 0 0 RG 0 0.5 0 rg\n"
                       "BT 1 Tr /F1 40 Tf 40 770 Td (Stroked TrueType) Tj ET\n"
                       "BT 1 Tr /F2 40 Tf 40 710 Td (Stroked Type one) Tj ET\n"
                       "BT 2 Tr /F1 40 Tf 40 650 Td (Fill and stroke) Tj ET\n"
                       "BT 2 Tr /F3 40 Tf 40 590 Td (Fill and stroke CFF) Tj ET\n"
                       "q BT 5 Tr /F1 40 Tf 40 530 Td (Stroke and clip) Tj ET 0.2 0.4 0.9 rg 0 0 595 842 re f Q\n"
                       "q BT 6 Tr /F2 40 Tf 40 470 Td (Both and clip) Tj ET 0.9 0.6 0.1 rg 0 0 595 842 re f Q\n");
}

// A file with sound objects but faulty page contents, for checking that a reader carries on. Page
// 1 has broken syntax between good drawings, and page 2 has a stream that cannot be unpacked.
QByteArray brokenContentPdf()
{
    // Unmatched brackets, an operator without its operands, two more Q than q, and a string left
    // open at the end. The words before and after the fault tell how far a reader got.
    const QByteArray garbage = "BT /F1 12 Tf 50 700 Td (before the fault) Tj ET\n"
                               "1 0 0 rg 50 50 m 100 ] ] >> /Nonsense 12 re f q q q Q Q Q Q Q BT ET ET Tj Do\n"
                               "<< /A 1 >> 3 w 50 400 m 300 400 l S 0.5 g 50 300 100 50 re f\n"
                               "BT /F1 12 Tf 50 250 Td (after the fault) Tj ET (unterminated";
    const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // Positions are object numbers: 5 is the font, 6 and 7 the two contents. The bytes of 7 begin
    // like a zlib header, so the failure comes while unpacking.
    QList<QByteArray> objs = {"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R "
                              ">> >> /Contents 6 0 R >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 7 0 R >>",
                              font,
                              stream(QByteArray(), garbage),
                              stream("/Filter /FlateDecode", QByteArray("\x78\x9c not flate at all \x01\x02\xff", 24))};
    return handMadePdf(objs);
}

// Forms that draw themselves, directly or through each other, and would never end without a limit
// on nesting. Each paints something before it recurses, and the blue square lies outside them, so
// there is a result to look for once the recursion is cut.
QByteArray recursiveFormPdf()
{
    // 4: self, 5 and 6: each other, 7: the page content.
    return onePage(
        stream(QByteArray(), "0 0 1 rg 50 50 200 200 re f /Fm1 Do /Fm2 Do"), "/XObject << /Fm1 4 0 R /Fm2 5 0 R >>",
        {stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject << /Fm1 4 0 R >> >>",
                "0.5 g 10 10 m 20 20 l S /Fm1 Do"),
         stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject << /Fm3 6 0 R >> >>",
                "1 0 0 rg 300 300 50 50 re f /Fm3 Do"),
         stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources << /XObject << /Fm2 5 0 R >> >>",
                "0 1 0 rg 400 400 50 50 re f /Fm2 Do")});
}

// A black square picture of side x side grey bytes, tiny in the file but huge when unpacked. The
// side is widened to 64 bits before multiplying: 50000 x 50000 is 2.5 billion, more than an int
// holds.
QByteArray hugeImagePdf(int side)
{
    return onePage(stream(QByteArray(), "q 495 0 0 742 50 50 cm /Im1 Do Q"), "/XObject << /Im1 4 0 R >>",
                   {stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(side) + " /Height "
                               + QByteArray::number(side)
                               + " /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                 "/Filter /FlateDecode",
                           flateZeros(qint64(side) * side))});
}

// Content that strokes one path of `segments` line segments zigzagging over an A4 page.
static QByteArray segmentsContent(int segments)
{
    QByteArray c;
    c.reserve(segments * 16);
    c += "0.2 w 50 50 m\n";
    for (int i = 0; i < segments; ++i) {
        // The two remainders keep x within 50 to 544 and y within 50 to 791, inside the page.
        // Point 1 is (57, 63), and point 100 is (255, 608). Steps of 7 and 13 wrap at different
        // moments, so the lines cross the whole area.
        c += QByteArray::number(50 + (i * 7) % 495);
        c += ' ';
        c += QByteArray::number(50 + (i * 13) % 742);
        c += " l\n";
    }
    // A single stroke at the end makes all the segments one path; stroking inside the loop would
    // give many small ones instead.
    c += "S\n";
    return c;
}

QByteArray manySegmentsPdf(int segments)
{
    return onePage(stream("/Filter /FlateDecode", flate(segmentsContent(segments))));
}

// Nests `depth` clip rectangles, each a little inside the one before, and then fills the page in
// red, so the innermost rectangle decides what is seen. The depth must be at least 1.
QByteArray nestedClipsPdf(int depth)
{
    QByteArray c;
    // The inset totals less than 200 points whatever the depth, so a visible square remains. With
    // depth 100 the step is 2, and the last square starts at 248 with side 104.
    const double step = 200.0 / depth;
    for (int i = 0; i < depth; ++i) {
        const double at = 50 + i * step, side = 500 - 2 * i * step;
        // Fixed notation, since PDF numbers cannot have an exponent. The q is not closed here: the
        // clips have to stay nested until after the fill, and the loop further down writes the
        // matching Q.
        c += "q " + QByteArray::number(at, 'f', 4) + ' ' + QByteArray::number(at, 'f', 4) + ' '
             + QByteArray::number(side, 'f', 4) + ' ' + QByteArray::number(side, 'f', 4) + " re W n\n";
    }
    c += "1 0 0 rg 0 0 595 842 re f\n";
    for (int i = 0; i < depth; ++i)
        c += "Q\n";
    return onePage(stream("/Filter /FlateDecode", flate(c)));
}

// Fills the page with a pattern of very small tiles, a quarter of each blue. At a step of 0.5 that
// is 1190 x 1684, about two million tiles, too many to draw one by one in reasonable time. The
// text on top shows that the rest of the page survives.
QByteArray tinyTilesPdf(double step)
{
    // This format turns to an exponent for very small values, which PDF does not allow, so the
    // step and its half must stay above about 0.0001.
    const QByteArray st = QByteArray::number(step, 'g', 6);
    return onePage(stream(QByteArray(), "/Pattern cs /P1 scn 0 0 595 842 re f\n"
                                        "0 g BT /F1 24 Tf 50 780 Td (Text over the pattern) Tj ET"),
                   "/Pattern << /P1 4 0 R >> /Font << /F1 5 0 R >>",
                   {stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + st + ' ' + st + "] /XStep " + st
                               + " /YStep " + st + " /Resources << >>",
                           "0 0 1 rg 0 0 " + QByteArray::number(step / 2, 'g', 6) + ' '
                               + QByteArray::number(step / 2, 'g', 6) + " re f"),
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

// Many heavy pages in a small file: all of them share object 3 as their content, so the paths are
// stored once but must be processed again for each page.
QByteArray manySegmentsPages(int pages, int segments)
{
    const QByteArray c = segmentsContent(segments);
    QByteArray kids;
    // The pages start at 4, after catalog, page tree and the shared content, in the order in which
    // the loop below appends them.
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(4 + i) + " 0 R ";
    QList<QByteArray> objs = {"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>",
                              stream("/Filter /FlateDecode", flate(c))};
    for (int i = 0; i < pages; ++i)
        objs << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R >>";
    return handMadePdf(objs);
}

// One page with common kinds of annotation, most with an appearance stream of their own, and a
// second page as link target. /F 4 marks an annotation as printable.
QByteArray annotatedPdf()
{
    PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve(), p1 = o.reserve(), p2 = o.reserve();
    // Each appearance is drawn in its own coordinates from (0, 0), with a box as large as the
    // annotation's rectangle, so it lands there unscaled. `extra` continues the dictionary and
    // needs a leading space.
    auto form = [&](const QByteArray& bbox, const QByteArray& ops, const QByteArray& extra = QByteArray()) {
        return PdfObjects::ref(o.add(stream("/Type /XObject /Subtype /Form /BBox [" + bbox + "]" + extra, ops)));
    };
    // Without an appearance /AP is left out altogether, as for the links, which have nothing to
    // draw.
    auto annot = [&](const QByteArray& dict, const QByteArray& ap) {
        return PdfObjects::ref(
            o.add("<< /Type /Annot " + dict + (ap.isEmpty() ? QByteArray() : " /AP << /N " + ap + " >>") + " >>"));
    };
    QByteArray pixels;
    for (int i = 0; i < 4; ++i)
        pixels += QByteArray("\x20\xa0\x40", 3);
    const int picture = o.add(stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                     "/BitsPerComponent 8",
                                     pixels));
    QList<QByteArray> annots;
    annots << annot("/Subtype /Highlight /Rect [60 700 260 720] /QuadPoints [60 720 260 720 60 700 260 700] "
                    "/C [1 1 0] /F 4 /T (Reviewer) /Contents (Marked words)",
                    form("0 0 200 20", "1 1 0 rg 0 0 200 20 re f"));
    // A 3-point stroke reaches 1.5 points to each side, so a box drawn from 1.5 with a size of 117
    // x 77 just fills the 120 x 80 appearance.
    annots << annot("/Subtype /Square /Rect [60 520 180 600] /C [0 0 1] /F 4 /T (Reviewer) /Contents (A box)",
                    form("0 0 120 80", "0 0 1 RG 3 w 1.5 1.5 117 77 re S"));
    annots << annot("/Subtype /Ink /Rect [220 520 370 580] /InkList [[225 525 260 575 300 525 340 575 365 525]] "
                    "/C [0.8 0 0] /F 4",
                    form("0 0 150 60", "0.8 0 0 RG 2 w 1 J 1 j 5 5 m 40 55 l 80 5 l 120 55 l 145 5 l S"));
    annots << annot("/Subtype /Text /Rect [420 700 440 720] /F 28 /Contents (A note) /Name /Comment",
                    form("0 0 20 20", "1 0.85 0.3 rg 0 0 20 20 re f 0 G 1 w 4 14 m 16 14 l 4 10 m 16 10 l S"));
    // The picture is named in the form's own resources, as the page has none that the appearance
    // could use.
    annots << annot("/Subtype /Stamp /Rect [400 520 500 570] /F 4 /Name /Approved",
                    form("0 0 100 50", "q 100 0 0 50 0 0 cm /Im Do Q",
                         " /Resources << /XObject << /Im " + PdfObjects::ref(picture) + " >> >>"));
    annots << annot("/Subtype /Widget /FT /Tx /T (field) /Rect [60 440 260 470] /F 4",
                    form("0 0 200 30", "0.85 g 0 0 200 30 re f 0 G 1 w 0.5 0.5 199 29 re S"));
    // Flag 2 hides the annotation: its red box is in the file but must not appear on the page.
    annots << annot("/Subtype /Square /Rect [300 420 380 480] /F 2 /C [1 0 0]",
                    form("0 0 80 60", "1 0 0 rg 0 0 80 60 re f"));
    // This target is only a name, which the reader has to look up in the catalog's /Names; the
    // next link gives its page directly.
    annots << annot("/Subtype /Link /Rect [60 300 200 330] /Border [0 0 0] /Dest (chapter)", QByteArray());
    annots << annot("/Subtype /Link /Rect [60 250 200 280] /Border [0 0 0] /A << /S /GoTo /D [" + PdfObjects::ref(p2)
                        + " /FitH 300] >>",
                    QByteArray());
    annots << annot("/Subtype /Link /Rect [60 200 200 230] /Border [0 0 0] "
                    "/A << /S /URI /URI (https://example.org/annotated) >>",
                    QByteArray());
    // Grey bars exactly under the three link rectangles, so the clickable areas can be checked
    // against something visible.
    const int c1 = o.add(stream(QByteArray(), "0.6 g 60 300 140 30 re f 60 250 140 30 re f 60 200 140 30 re f"));
    const int c2 = o.add(stream(QByteArray(), "0 g 100 100 200 200 re f"));
    const QByteArray page = "<< /Type /Page /Parent " + PdfObjects::ref(pagesObj) + " /MediaBox [0 0 595 842] ";
    o.set(p1, page + "/Contents " + PdfObjects::ref(c1) + " /Annots [" + annots.join(' ') + "] >>");
    o.set(p2, page + "/Contents " + PdfObjects::ref(c2) + " >>");
    o.set(pagesObj, "<< /Type /Pages /Kids [" + PdfObjects::ref(p1) + ' ' + PdfObjects::ref(p2) + "] /Count 2 >>");
    // Defines "chapter" as a place on page 2. The zoom of 0 means the same as null: keep the
    // current one.
    o.set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " /Names << /Dests << /Names [(chapter) ["
                       + PdfObjects::ref(p2) + " /XYZ 72 500 0]] >> >> >>");
    return o.build();
}

// A fill, a stroke, text and a picture, all drawn at half opacity across two black bars. Where
// they cross a bar, red comes out as (0.5, 0, 0), and beside it on the white paper as (1, 0.5,
// 0.5), so lost transparency is easy to tell.
QByteArray constantAlphaPdf()
{
    PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve(), page = o.reserve();
    const QByteArray res = fontResources(o);
    if (res.isEmpty())
        return QByteArray();
    QByteArray pixels;
    // Pixels 0 and 3 are blue, 1 and 2 red, which makes a 2 x 2 checkerboard.
    for (int i = 0; i < 4; ++i)
        pixels += QByteArray(i % 3 ? "\xff\x20\x20" : "\x20\x20\xff", 3);
    const int picture = o.add(stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                     "/BitsPerComponent 8",
                                     pixels));
    const int c = o.add(stream(QByteArray(), "0 g 60 100 60 700 re f 300 100 60 700 re f\n"
                                             "q /Half gs 1 0 0 rg 40 600 500 120 re f\n"
                                             "0 0 1 RG 24 w 60 450 m 540 500 l S\n"
                                             "0 0.5 0 rg BT /F1 60 Tf 40 300 Td (Half seen) Tj ET\n"
                                             "q 480 0 0 160 40 80 cm /Im Do Q Q\n"));
    o.set(page, "<< /Type /Page /Parent " + PdfObjects::ref(pagesObj)
                    + " /MediaBox [0 0 595 842] /Resources << /Font << " + res + " >> /XObject << /Im "
                    + PdfObjects::ref(picture) + " >> /ExtGState << /Half << /ca 0.5 /CA 0.5 >> >> >> /Contents "
                    + PdfObjects::ref(c) + " >>");
    o.set(pagesObj, "<< /Type /Pages /Kids [" + PdfObjects::ref(page) + "] /Count 1 >>");
    o.set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " >>");
    return o.build();
}

namespace {

// One page whose `content` draws with "/F", STSong-Light (not embedded) in UCS-2 codes under
// `cmap` (UniGB-UCS2-H or -V).
QByteArray stSongPage(const QByteArray& content, const QByteArray& cmap)
{
    // Object 4 the font, 5 its CID font, 6 that one's descriptor.
    const QByteArray cid = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << "
                           "/Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /DW 1000 /FontDescriptor 6 0 R >>";
    // The extras must stay in this order, as the font names its descendant as object 5 and that
    // one its descriptor as object 6.
    return onePage(
        stream(QByteArray(), content), "/Font << /F 4 0 R >>",
        {"<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /" + cmap + " /DescendantFonts [5 0 R] >>",
         cid, descriptor("STSong-Light", 6, QByteArray())});
}

} // namespace

// Three vertical columns read from right to left, at x 500, 470 and 440. The -V encoding makes the
// pen move down after each character, so one string is a whole column.
QByteArray verticalCjkPdf()
{
    QByteArray content = "BT /F 18 Tf 500 720 Td " + ucs2(QStringLiteral("第一列：关于版式文档的通知，")) + " Tj ET\n";
    // The second part starts 120 points below the top of the same column. The six characters
    // before it take 6 * 18 = 108, so the gap between the two is only 12 points, and they belong
    // to one column.
    content += "BT /F 18 Tf 470 720 Td " + ucs2(QStringLiteral("第二列文字。")) + " Tj 0 -120 Td ";
    content += ucs2(QStringLiteral("同列再起")) + " Tj ET\n";
    content += "BT /F 18 Tf 440 720 Td " + ucs2(QStringLiteral("第三列")) + " Tj ET\n";
    return stSongPage(content, "UniGB-UCS2-V");
}

// Looks like vertical writing but uses the horizontal encoding, so only the positions reveal the
// columns. Characters are taken one UTF-16 unit at a time and should therefore lie in the basic
// plane.
QByteArray stackedCjkPdf(const QStringList& columns)
{
    // Each character placed on its own one em below the last, as office programs set upright
    // columns; columns from the right.
    QByteArray content = "BT /F 18 Tf\n";
    // Tm sets absolute positions, so no character depends on the width of another: the third
    // character of the second column stands at (470, 684).
    for (int c = 0; c < columns.size(); ++c) {
        const QString& column = columns[c];
        for (int i = 0; i < column.size(); ++i)
            content += "1 0 0 1 " + QByteArray::number(500 - 30 * c) + ' ' + QByteArray::number(720 - 18 * i) + " Tm "
                       + ucs2(column.mid(i, 1)) + " Tj\n";
    }
    content += "ET\n";
    return stSongPage(content, "UniGB-UCS2-H");
}

// A yellow box in Multiply mode over blue, black and bare paper. The product leaves black as it
// is, makes white yellow and turns the blue (0.2, 0.5, 1) into (0.2, 0.5, 0); painted normally,
// all three would be plain yellow.
QByteArray multiplyFillPdf()
{
    const QByteArray content = "0.2 0.5 1 rg 60 300 300 300 re f\n"
                               "0 g 60 650 400 60 re f\n"
                               "q /Mul gs 1 1 0 rg 200 200 300 550 re f Q\n";
    return onePage(stream(QByteArray(), content), "/ExtGState << /Mul << /Type /ExtGState /BM /Multiply >> >>");
}

// A red box seen through a mask whose brightness is taken as opacity. The mask runs from black at
// x 100 to white at x 500, exactly the width of the box, so the red is absent at the left, half
// there at x 300 and full at the right. The blue bar is drawn without the mask for comparison.
QByteArray softMaskedFillPdf()
{
    const QByteArray mask =
        stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency /CS /DeviceRGB >> "
               "/Resources << /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [100 0 500 0] "
               "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Extend [true true] >> >> >>",
               "/Sh0 sh");
    const QByteArray content = "0 0 1 rg 50 100 495 150 re f\n"
                               "q /Masked gs 1 0 0 rg 100 300 400 400 re f Q\n";
    return onePage(stream(QByteArray(), content),
                   "/ExtGState << /Masked << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 4 0 R >> >> >>",
                   {mask});
}

// In a knockout group each object replaces those before it instead of covering them. Where the
// squares overlap, from (200, 300) to (350, 500), only the half-opaque white counts and no black
// shows through. The group as a whole is then drawn at half, which makes the white 0.25 opaque
// over the green bar.
QByteArray knockoutGroupPdf()
{
    const QByteArray group =
        stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency /K true >> "
               "/Resources << /ExtGState << /A9 << /ca 0.9 >> /A5 << /ca 0.5 >> >> >>",
               "/A9 gs 0 g 100 300 250 250 re f /A5 gs 1 1 1 rg 200 250 250 250 re f");
    return onePage(stream(QByteArray(), "0 0.6 0 rg 50 200 495 100 re f /Half gs /Grp Do"),
                   "/XObject << /Grp 4 0 R >> /ExtGState << /Half << /ca 0.5 >> >>", {group});
}

// Six lines of text, each under a yellow highlight that multiplies, so the letters stay black.
// Drawn without the blend mode, the highlight would hide the words, because annotations lie above
// the page content.
QByteArray multiplyHighlightPdf()
{
    PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve(), page = o.reserve();
    const QByteArray res = fontResources(o);
    if (res.isEmpty())
        return QByteArray();
    QByteArray content;
    QList<QByteArray> annots;
    for (int line = 0; line < 6; ++line) {
        const int y = 740 - line * 60;
        content += "BT /F1 36 Tf 40 " + QByteArray::number(y) + " Td (Marked words " + QByteArray::number(line + 1)
                   + " here) Tj ET\n";
        // The rectangle is 520 - 36 = 484 wide and 46 high, the same as the appearance's box, so
        // the two must be changed together.
        const QByteArray x0 = "36", x1 = "520", y0 = QByteArray::number(y - 10), y1 = QByteArray::number(y + 36);
        const int ap = o.add(stream("/Type /XObject /Subtype /Form /BBox [0 0 484 46] /Resources << /ExtGState << "
                                    "/Mul << /BM /Multiply >> >> >>",
                                    "/Mul gs 1 1 0 rg 0 0 484 46 re f"));
        // /QuadPoints lists upper left, upper right, lower left, lower right, and not the corners
        // in turn around the box.
        annots << PdfObjects::ref(o.add("<< /Type /Annot /Subtype /Highlight /Rect [" + x0 + ' ' + y0 + ' ' + x1 + ' '
                                        + y1 + "] /QuadPoints [" + x0 + ' ' + y1 + ' ' + x1 + ' ' + y1 + ' ' + x0 + ' '
                                        + y0 + ' ' + x1 + ' ' + y0 + "] /C [1 1 0] /F 4 /AP << /N "
                                        + PdfObjects::ref(ap) + " >> >>"));
    }
    const int c = o.add(stream(QByteArray(), content));
    o.set(page, "<< /Type /Page /Parent " + PdfObjects::ref(pagesObj)
                    + " /MediaBox [0 0 595 842] /Resources << /Font << " + res + " >> >> /Contents "
                    + PdfObjects::ref(c) + " /Annots [" + annots.join(' ') + "] >>");
    o.set(pagesObj, "<< /Type /Pages /Kids [" + PdfObjects::ref(page) + "] /Count 1 >>");
    o.set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " >>");
    return o.build();
}

// Makes the objects for one shading of type 1 or 4 to 7 that fills the given box; other types have
// no branch of their own and would end up as patches. The shading is the last object of the list.
// `firstObject` is the number the first one will get in the file, which the type 1 shading needs
// to point to its function.
QList<QByteArray> shadingObjects(int type, double x, double y, double w, double h, int firstObject)
{
    // Packs a coordinate into 16 bits, high byte first, as a share of the page: x 297.5 of 595
    // becomes 32767. Values outside the page are held at its edge, as an overflow would throw the
    // point to the other side.
    const auto coord = [](QByteArray& d, double v, double max) {
        const quint16 u = quint16(qBound(0.0, v / max, 1.0) * 65535);
        d += char(u >> 8);
        d += char(u & 0xff);
    };
    const auto point = [&](QByteArray& d, double px, double py) {
        coord(d, px, 595);
        coord(d, py, 842);
    };
    const auto rgb = [](QByteArray& d, int r, int g, int b) {
        d += char(r);
        d += char(g);
        d += char(b);
    };
    // /Decode reverses the packing: 0 to 65535 becomes 0 to 595 across and 0 to 842 up, and colour
    // bytes become 0 to 1. The page size here and in `point` must agree.
    const QByteArray mesh = "/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                            "/Decode [0 595 0 842 0 1 0 1 0 1]";
    QByteArray d;
    if (type == 1) {
        // The function turns x y into three colours: it appends their mean and rolls it to the
        // front, giving mean, x, y as red, green and blue. At (1, 0) that is (0.5, 1, 0). The
        // matrix then stretches the unit square over the box.
        const QByteArray fn =
            stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add 0.5 mul 3 1 roll }");
        return {fn, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [" + QByteArray::number(w)
                        + " 0 0 " + QByteArray::number(h) + ' ' + QByteArray::number(x) + ' ' + QByteArray::number(y)
                        + "] /Function " + QByteArray::number(firstObject) + " 0 R >>"};
    }
    if (type == 4) {
        // Two triangles making the box, each corner its own colour.
        const double pts[6][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        // Corners shared by the two triangles carry the same colour in both, so no seam shows
        // along the diagonal.
        const int cols[6][3] = {{255, 0, 0}, {0, 200, 0}, {0, 0, 255}, {0, 200, 0}, {250, 220, 0}, {0, 0, 255}};
        for (int i = 0; i < 6; ++i) {
            // Flag 0 starts a new triangle, so all three corners are spelled out instead of
            // reusing an edge of the last one.
            d += char(0);
            point(d, pts[i][0], pts[i][1]);
            rgb(d, cols[i][0], cols[i][1], cols[i][2]);
        }
        return {stream("/ShadingType 4 " + mesh + " /BitsPerFlag 8", d)};
    }
    if (type == 5) {
        // A grid of 3 x 3 points without flags, row by row; /VerticesPerRow tells the reader where
        // rows end. The colour values peak at 240, 255 and 240, so they fit a byte.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                point(d, x + w * c / 2, y + h * r / 2);
                rgb(d, 120 * c, 255 - 120 * r, (r + c) * 60);
            }
        return {stream("/ShadingType 5 " + mesh + " /VerticesPerRow 3", d)};
    }
    // Coons (6) and tensor (7) patches: the boundary from the bottom-left corner up, right, down
    // and back, the middle bulging; tensor patches add their four inner points.
    d += char(0);
    // The control points lie a sixth of the width outside the box, and the curved edge itself gets
    // three quarters of that: 27.5 points for a width of 220.
    const double bulge = w / 6;
    const double edge[12][2] = {{x, y},         {x - bulge, y + h / 3},         {x - bulge, y + 2 * h / 3},
                                {x, y + h},     {x + w / 3, y + h + bulge},     {x + 2 * w / 3, y + h + bulge},
                                {x + w, y + h}, {x + w + bulge, y + 2 * h / 3}, {x + w + bulge, y + h / 3},
                                {x + w, y},     {x + 2 * w / 3, y - bulge},     {x + w / 3, y - bulge}};
    for (const auto& p : edge)
        point(d, p[0], p[1]);
    if (type == 7)
        for (const auto& p : {QPointF(x + w / 3, y + h / 3), QPointF(x + w / 3, y + 2 * h / 3),
                              QPointF(x + 2 * w / 3, y + 2 * h / 3), QPointF(x + 2 * w / 3, y + h / 3)})
            point(d, p.x(), p.y());
    // One colour for each corner in the order the boundary passes them: bottom left red, top left
    // green, top right yellow, bottom right blue.
    rgb(d, 255, 0, 0);
    rgb(d, 0, 200, 0);
    rgb(d, 250, 220, 0);
    rgb(d, 0, 0, 255);
    return {stream("/ShadingType " + QByteArray::number(type) + ' ' + mesh + " /BitsPerFlag 8", d)};
}

// Shows the given shading types two in a row, each clipped to a box with 20 points of margin,
// above a black bar. Six fit on the page; a seventh would start at y -160.
QByteArray shadingsPdf(const QList<int>& types)
{
    QList<QByteArray> extra;
    QByteArray content = "0 g 40 40 515 30 re f\n", names;
    for (int i = 0; i < types.size(); ++i) {
        // Index 3 is in the second column of the second row and gets x 320, y 320.
        const double x = 60 + (i % 2) * 260, y = 560 - (i / 2) * 240;
        // onePage numbers its extras from 4, so the next object gets 4 plus those collected so
        // far. Once the new ones are appended, 3 plus the count is the last of them, the shading:
        // for types 1 and 4 these are objects 5 and 6.
        const QList<QByteArray> objs = shadingObjects(types[i], x, y, 220, 200, 4 + extra.size());
        extra << objs;
        const QByteArray name = "/Sh" + QByteArray::number(i);
        names += name + ' ' + QByteArray::number(3 + extra.size()) + " 0 R ";
        content += "q " + QByteArray::number(x - 20) + ' ' + QByteArray::number(y - 20) + " 260 240 re W n " + name
                   + " sh Q\n";
    }
    return onePage(stream(QByteArray(), content), "/Shading << " + names + ">>", extra);
}

// A font whose letters A to D are small drawings: a filled triangle, a coloured box, a stroked
// line and a bitmap. `content` selects it as /T3 and can use only these four codes.
QByteArray type3Pdf(const QByteArray& content)
{
    const QByteArray font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
                            "/CharProcs << /A 5 0 R /B 6 0 R /C 7 0 R /D 8 0 R >> "
                            "/Encoding << /Type /Encoding /Differences [65 /A /B /C /D] >> "
                            "/FirstChar 65 /LastChar 68 /Widths [750 750 750 750] /Resources << >> >>";
    // Glyphs that start with d1 state only a shape and take the text colour, while B starts with
    // d0 and brings its own blue. The order here must match the numbers 5 to 8 in /CharProcs.
    return onePage(stream(QByteArray(), content), "/Font << /T3 4 0 R >>",
                   {font, stream(QByteArray(), "750 0 0 0 700 700 d1 0 0 m 350 700 l 700 0 l h f"),
                    stream(QByteArray(), "750 0 d0 0.1 0.3 0.8 rg 0 0 600 700 re f"),
                    stream(QByteArray(), "750 0 0 0 700 700 d1 60 w 100 100 m 600 600 l S"),
                    stream(QByteArray(), "750 0 0 0 700 700 d1 q 700 0 0 700 0 0 cm BI /IM true /W 8 /H 8 /BPC 1 "
                                         "/F /AHx ID 00 7E 42 5A 5A 42 7E 00 > EI Q")});
}

// The letters at several sizes, in red, slanted, and finally at size 720 under a scale of 0.05.
// That makes 36 points at (250, 50), the same look as the first line by a different route. B has
// to stay blue in the red lines.
QByteArray type3LookPdf()
{
    return type3Pdf("BT /T3 36 Tf 40 760 Td (AAAAAA) Tj ET\n"
                    "BT 0.8 0 0 rg /T3 24 Tf 40 700 Td (ABCDABCD) Tj ET\n"
                    "BT /T3 30 Tf 1 0 0.4 1 300 600 Tm (BACA) Tj ET\n"
                    "q 0.05 0 0 0.05 0 0 cm BT /T3 720 Tf 5000 1000 Td (AAAAAA) Tj ET Q\n");
}

// Makes a slanted font by changing the matrix inside the font program, so that neither the page
// nor the font's outlines say that it leans. The new matrix moves points sideways by 0.3 of their
// height. Returns 0 when the font cannot be used.
int obliqueType1Font(PdfObjects& o, const QByteArray& name)
{
    QByteArray t1 = readFile(("/usr/share/fonts/type1/urw-base35/" + name + ".t1").constData());
    t1.replace("/FontMatrix [0.001 0.0 0.0 0.001 0.0 0.0]", "/FontMatrix [0.001 0.0 0.0003 0.001 0.0 0.0]");
    // Measured after the replacement, as the longer matrix moves the end of the clear text;
    // earlier lengths would cut the encrypted part in the wrong place.
    int l1 = 0, l2 = 0, l3 = 0;
    // The search for the new numbers catches a font that spells its matrix differently, where
    // nothing was replaced and the letters would stay upright.
    if (!t1.contains("0.0003 0.001") || !type1Segments(t1, &l1, &l2, &l3))
        return 0;
    const int file = o.add(stream("/Length1 " + QByteArray::number(l1) + " /Length2 " + QByteArray::number(l2)
                                      + " /Length3 " + QByteArray::number(l3),
                                  t1));
    // The upright widths still hold, since a shear leaves the advance along the baseline as it is.
    // 64 adds the italic flag to the descriptor.
    return o.add("<< /Type /Font /Subtype /Type1 /BaseFont /" + name + "-Oblique /FirstChar 32 /LastChar 126 /Widths "
                 + widths(("/usr/share/fonts/opentype/urw-base35/" + name + ".otf").constData())
                 + " /Encoding /WinAnsiEncoding /FontDescriptor "
                 + PdfObjects::ref(o.add(descriptor(name + "-Oblique", 34 + 64, "/FontFile " + PdfObjects::ref(file))))
                 + " >>");
}

// Twelve lines that alternate between the sheared font and a true italic, so that both ways of
// slanting stand side by side. The last baseline is 780 - 11 * 64 = 76.
QByteArray obliquePdf()
{
    PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve(), page = o.reserve();
    const int oblique = obliqueType1Font(o, "NimbusRoman-Regular"), italic = type1Font(o, "NimbusRoman-Italic");
    if (!oblique || !italic)
        return QByteArray();
    QByteArray content;
    for (int i = 0; i < 12; ++i)
        content += "BT /F" + QByteArray::number(1 + i % 2) + " 40 Tf 40 " + QByteArray::number(780 - i * 64)
                   + " Td (Slanted Lines Here) Tj ET\n";
    const int c = o.add(stream(QByteArray(), content));
    o.set(page, "<< /Type /Page /Parent " + PdfObjects::ref(pagesObj)
                    + " /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + PdfObjects::ref(oblique) + " /F2 "
                    + PdfObjects::ref(italic) + " >> >> /Contents " + PdfObjects::ref(c) + " >>");
    o.set(pagesObj, "<< /Type /Pages /Kids [" + PdfObjects::ref(page) + "] /Count 1 >>");
    o.set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " >>");
    return o.build();
}

// Writes a PDF straight to `path`, one page for each inner list. A painter that cannot start, for
// instance because the file cannot be created, gives false. Resolution 72 makes positions and
// sizes count in points.
bool writeTextPages(const QString& path, int pixelSize, const QList<QList<TextLine>>& pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter p(&writer);
    if (!p.isActive())
        return false;
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(pixelSize);
    p.setFont(font);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        for (const TextLine& line : pages[i])
            p.drawText(line.at, line.text);
    }
    // Ending the painter completes the file, so its answer is the result that counts.
    return p.end();
}

} // namespace convfix
