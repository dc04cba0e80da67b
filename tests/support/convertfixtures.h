#pragma once
// Small PDFs made in the test for the PDF to OFD conversion: every kind of content a converter
// has to carry (fonts of each kind, shadings, clips, strokes, colour spaces, alpha, pictures,
// links, outline, document information) and hostile pages (broken streams, endless forms, huge
// pictures, huge paths). Link ZLIB::ZLIB and Qt5::Gui.

#include "handmadepdf.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QString>
#include <QtEndian>
#include <cmath>
#include <zlib.h>

namespace convfix {

const char* const kTrueType = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kType1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";
const char* const kType1Metrics = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
const char* const kOpenTypeCff = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Objects numbered as they are added (1 the catalog), so that later objects can name earlier ones
// and reserved numbers can be filled in afterwards.
struct PdfObjects {
    QList<QByteArray> bodies;
    int reserve()
    {
        bodies << QByteArray();
        return bodies.size();
    }
    int add(const QByteArray& body)
    {
        bodies << body;
        return bodies.size();
    }
    void set(int n, const QByteArray& body) { bodies[n - 1] = body; }
    static QByteArray ref(int n) { return QByteArray::number(n) + " 0 R"; }
    QByteArray build(const QByteArray& trailerExtra = QByteArray()) const { return handMadePdf(bodies, trailerExtra); }
};

QByteArray readFile(const char* path);

// A stream object: `dict` entries (without << >>) and the bytes as they are.
QByteArray stream(const QByteArray& dict, const QByteArray& data);

// zlib bytes of `data` (FlateDecode).
QByteArray flate(const QByteArray& data);

// zlib bytes of `count` zero bytes, made a megabyte at a time so that a huge picture costs its
// compressed size only.
QByteArray flateZeros(qint64 count);

// A PDF text string in UTF-16BE with its byte order mark, as hex.
QByteArray textString(const QString& s);

// Widths of the characters 32..126 in thousandths of the size, from the font file at `path`.
QByteArray widths(const char* path);

QByteArray descriptor(const QByteArray& name, int flags, const QByteArray& fileEntry);

// The three segments of a Type 1 program as FontFile wants them: clear text up to and with
// "eexec" and its line end, the encrypted part in binary, the zeros and cleartomark. False when
// the file is not in that form (a PFB with segment headers, or hex after eexec).
bool type1Segments(const QByteArray& t1, int* l1, int* l2, int* l3);

// The 'CFF ' table of an OpenType font: a bare CFF program for FontFile3 /Type1C.
QByteArray cffTable(const QByteArray& otf);

QByteArray jpegBytes(int w, int h);

// The fonts of the mixed fixture: what the page needs to name them, empty when a font file of the
// system is missing.
QByteArray fontResources(PdfObjects& o);

// UCS-2 hex of `s`, for the UniGB-UCS2-H font.
QByteArray ucs2(const QString& s);

// Three A4 pages: text in a TrueType, a Type 1, a bare CFF and a non-embedded CJK font with a
// link to page 3 and a web link; shadings, clips, strokes, CMYK, grey and alpha; a JPEG, a
// soft-masked picture and an image mask. A nested outline and the document information.
// Empty when a font file of the system is missing.
QByteArray mixedPdf();

// `pages` pages of DejaVu text as Qt writes PDF (a subset TrueType font, Identity-H with a
// ToUnicode map): what a text PDF from a common producer looks like.
QByteArray qtTextPdf(int pages);

// One A4 page whose content is the stream object `content`, with `resources` (without << >>) and
// extra objects numbered from 4.
QByteArray onePage(const QByteArray& content, const QByteArray& resources = QByteArray(),
                          const QList<QByteArray>& extra = {});

// One A4 page in the fonts of fontResources: each line of `lines` in turn in each font of
// `fonts` ("F1" TrueType, "F2" Type 1, "F3" bare CFF, "F5" Helvetica not embedded), at `size`.
// Empty when a font file of the system is missing.
QByteArray fontLinesPdf(const QList<QByteArray>& lines, const QList<QByteArray>& fonts, int size);

// Words set apart by position alone, as TeX sets them: one TJ a line whose numbers move the
// next word on, no space glyph between words; kerning inside words moves letters a little.
QList<QByteArray> positionedWordLines();

// A Type 1 font of the URW set embedded whole, WinAnsi-encoded; 0 when its files are missing.
int type1Font(PdfObjects& o, const QByteArray& name);

// A paper as TeX sets it: `pages` A4 pages of a bold heading and justified lines in Type 1
// fonts, words placed by position in one TJ a line, kerned here and there, the page number
// below; the contents deflated. Empty when a URW font file is missing.
QByteArray paperPdf(int pages);

// "Fake bold" as producers make it: each line drawn again a hair to the right, in one text
// object, so that the copies' glyphs overlap.
QList<QByteArray> fakeBoldLines();

// Radial shadings whose start circle touches the end circle from inside (the focal point on
// the edge), extended and not, beside one whose start lies well inside.
QByteArray focalOnEdgePdf();

// One A4 page in the fonts of fontResources ("F5" Helvetica not embedded) whose content is
// `content`, with `resources` (without << >>) besides the fonts and `extra` objects the
// resources name as "%1", "%2", ... in order. Empty when a font file of the system is missing.
QByteArray fontPagePdf(const QByteArray& content, QByteArray resources = QByteArray(),
                              const QList<QByteArray>& extra = {});

// Text used as a clip (render mode 7, and 4: filled as well) in a TrueType, a Type 1, a bare
// CFF and a font that is not embedded, each followed by a fill over the whole page or a
// picture: only the letters show them. Two runs of one text object clip together; a line drawn
// after the clip's Q is not clipped.
QByteArray textClipPdf();

// Text whose fill is a pattern: an axial shading and a checkered tile, in a TrueType and a
// Type 1 font, then black text that is not clipped.
QByteArray patternTextPdf();

// The word "Ag" in `font` (see fontPagePdf) at `size` points mid-page: either clipping (render
// mode 7) a red fill over the whole page, or filled with an axial shading and followed by a
// black strip at the page's foot.
QByteArray largeTextPdf(const QByteArray& font, int size, bool pattern);

// Text stroked (render mode 1), filled and stroked (2), and stroked or both while clipping (5,
// 6) with a fill over the whole page after each clip.
QByteArray strokedTextPdf();

// Operators cut off and out of order, unbalanced q/Q and BT/ET, a dictionary where an operand
// belongs; then a page whose Flate stream is not Flate.
QByteArray brokenContentPdf();

// A form that draws itself, and two forms that draw each other.
QByteArray recursiveFormPdf();

// A grey picture of `side` x `side` pixels of zeros, Flate: small on disk, huge decoded.
QByteArray hugeImagePdf(int side);

// One path of `segments` line segments zigzagging over the page, stroked.
QByteArray manySegmentsPdf(int segments);

// `depth` clips nested one in another, each a hair smaller, from 50 pt to 250 pt on each side,
// then the whole page filled red: only the innermost clip shows red.
QByteArray nestedClipsPdf(int depth);

// The page filled with a tiling pattern whose cells are `step` pt apart (a dot in each), and a
// line of text above it.
QByteArray tinyTilesPdf(double step);

// `pages` pages that all draw one stroked path of `segments` segments (one shared content stream).
QByteArray manySegmentsPages(int pages, int segments);

// Two pages; page 1 has an annotation of each kind OFD carries, each with its own appearance
// (a highlight, a rectangle, an ink stroke, a note icon, a stamp showing a picture), a form field
// and a hidden rectangle, and links to a named destination and a position on page 2 and to an
// address. No text in the appearances: text tools read annotations' words, OFD pages do not.
QByteArray annotatedPdf();

// Chinese set in columns (a vertical CMap, the font not embedded), read right to left; the
// second column is moved on down within its text object.
QByteArray verticalCjkPdf();

// `columns` of Chinese in a horizontal font (not embedded), each character placed by its own
// text matrix one em below the last, columns from the right: upright columns as office
// programs write them.
QByteArray stackedCjkPdf(const QStringList& columns);

// A fill, a stroke, words and a picture at half alpha over black bars: each keeps its own alpha.
// Empty when a font file of the system is missing.
QByteArray constantAlphaPdf();

// A yellow square blended /Multiply over a blue one and over black words: where they overlap
// the colours multiply (dark green), the words stay black.
QByteArray multiplyFillPdf();

// A red square under a luminosity soft mask that fades from black (hidden) to white (shown),
// beside a blue band without one. The mask's own gradient is never seen.
QByteArray softMaskedFillPdf();

// A knockout group of a see-through black square and a half see-through white one over it,
// painted at half alpha as a whole over a green band.
QByteArray knockoutGroupPdf();

// Lines of words, each marked by a highlight whose appearance is yellow blended /Multiply, as
// PDF editors make them: the words show through. Empty when a font file of the system is missing.
QByteArray multiplyHighlightPdf();

// A shading of `type` (1 function, 4 to 7 meshes) filling the box (x, y, w, h) in points: the
// shading's dictionary (a stream for meshes, a function stream for type 1) as object bodies,
// the last of which the page names.
QList<QByteArray> shadingObjects(int type, double x, double y, double w, double h, int firstObject);

// One page painting the shadings of `types` with `sh`, each within its own clipped cell, beside
// a plain black bar.
QByteArray shadingsPdf(const QList<int>& types);

// One A4 page whose content is `content`, with "/T3" a Type 3 font of four glyphs: "A" a
// triangle in the text's colour, "B" a blue box of its own colour, "C" a stroked bar, "D" a
// bitmap (a stencil mask, as TeX's bitmap fonts draw).
QByteArray type3Pdf(const QByteArray& content);

// Type 3 text as a user sees it: rows of repeated glyphs at several sizes and colours, slanted by
// the text matrix, and in a scaled user space as TeX's drivers write.
QByteArray type3LookPdf();

// The Type 1 font of type1Font with its FontMatrix slanted as an oblique face is: its glyphs
// lean right by 0.3 of their height. 0 when the font's files are missing.
int obliqueType1Font(PdfObjects& o, const QByteArray& name);

// Lines in an oblique Type 1 font and in an italic one, both named as slanted faces. Empty when
// a URW font file is missing.
QByteArray obliquePdf();

// A line of words and where its baseline starts, in points inside the page margins.
struct TextLine {
    QPointF at;
    QString text;
};
// Writes to `path` A4 pages at 72 dpi as Qt's PDF writer makes them (default margins), each
// page's lines in Sans of `pixelSize` pixels; false when the file cannot be written.
bool writeTextPages(const QString& path, int pixelSize, const QList<QList<TextLine>>& pages);

} // namespace convfix
