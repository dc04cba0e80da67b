// A page's content as drawing objects, the model between a converter's reader and the OFD writer:
// the PDF module fills it from a page's content stream (pdfcontent.cpp) and the OFD writer turns
// it into page objects (ofdimport.cpp), so that a converted page keeps its text, paths and
// pictures rather than becoming one picture.
//
// Geometry is in millimetres on the page as shown (crop box, /Rotate applied), origin at the
// top-left, y down: the OFD page's own space.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QPainterPath>
#include <QPair>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QVector>

namespace fixdoc {
namespace pagemodel {

// A font the page's text names. A program the OFD file can carry (TrueType or OpenType bytes;
// Type 1 and bare CFF made into OpenType) is in `program`; Type 3 fonts and programs that cannot
// be made so never appear here: their glyphs come as path items (Type 3 glyphs: Composite items)
// with the text kept as invisible text.
struct Font {
    QByteArray program;  // TrueType/OpenType bytes; empty: an installed font matched by name
    QString name;        // the PDF font's name without its subset prefix ("ABCDEF+")
    QString family;      // family to match an installed font; may equal `name`
    bool bold = false, italic = false, serif = false, fixedPitch = false;
};

// A colour stop of a shading, `position` from 0 to 1 along it.
struct Stop {
    double position = 0;
    QColor color;
};

// An axial or radial shading that fills an item's path (its clip bounds the fill).
struct Shading {
    enum Kind { None, Axial, Radial } kind = None;
    QPointF start, end;           // mm; radial: the two circles' centres
    double startRadius = 0, endRadius = 0;  // mm, radial only
    bool extendStart = false, extendEnd = false;
    QVector<Stop> stops;          // at least two, positions ascending
};

// One glyph of a text item: where its origin stands in the item's own space (mm, before the
// item's matrix), the text it stands for (empty when the PDF does not say) and its glyph index
// in the font program (0: look the text up in the font).
struct Glyph {
    QPointF pos;
    // mm along the item's x axis (its y axis, down, in vertical text) to where the PDF puts the
    // next glyph; 0: unknown
    double advance = 0;
    QString text;
    quint32 gid = 0;
};

struct Item {
    enum Kind { Path, Text, Image, Composite } kind = Path;
    int annot = -1; // index into PageContent::annots of the annotation it draws; -1: the page's own
    // Clip paths that all apply (their intersection), mm on the page, each with its own fill rule.
    QVector<QPainterPath> clips;
    // Path: `path` in mm on the page, its fill rule the PDF's (non-zero or even-odd).
    QPainterPath path;
    bool fill = false, stroke = false;
    QColor fillColor, strokeColor;  // alpha carries the PDF's constant alpha
    Shading shading;                // set: fills the path instead of fillColor
    double lineWidth = 0;           // mm
    QVector<double> dash;           // mm; empty: solid
    double dashOffset = 0;          // mm
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    double miterLimit = 10;
    // Text: glyphs of one font, size and matrix. `matrix` maps the item's own space (mm, y down,
    // glyphs upright) onto the page; `size` is the font size in that space (mm).
    int font = -1;  // index into PageContent::fonts; -1: no font of its own (invisible text)
    double size = 0;
    QTransform matrix;
    QVector<Glyph> glyphs;
    bool invisible = false;  // kept for search and copy only (render mode 3, or outlined glyphs)
    bool vertical = false;   // glyphs set in columns down the item's y axis (a vertical font)
    // Text fills with fillColor and strokes with strokeColor at lineWidth when `fill`/`stroke`.
    // Image: encoded bytes drawn into the unit square (0,0)-(1,1), (0,0) the picture's top-left,
    // mapped onto the page by `matrix`.
    QByteArray data;
    QString format;  // "JPEG" (the PDF's own bytes) or "PNG" (alpha from soft masks and masks)
    // Composite: PageContent::composites[composite] placed on the page by `matrix`.
    int composite = -1;
    // While the page is read: the area of transparency or shading OFD cannot carry that the item
    // belongs to (-1: none). Each such area becomes one picture of the page there.
    int area = -1;
};

// A drawing stored once and placed by Composite items wherever it is drawn: a Type 3 glyph as
// its procedure paints it. Its items are in its own space (the glyph's em as 100 units, y
// down); `bounds` is what they cover there.
struct Composite {
    QVector<Item> items;
    QRectF bounds;
};

// The kinds of annotation a page carries as annotations of their own.
enum class AnnotKind {
    Note, // a sticky note
    FreeText,
    Line,
    Square,
    Circle,
    Polygon,
    PolyLine,
    Ink,
    Highlight,
    Underline,
    Squiggly,
    StrikeOut,
    Stamp,
    Watermark
};

// An annotation of a kind the page carries (markup, notes, shapes, free text, stamps): it
// becomes an annotation whose appearance is the items that name it. Annotations of other kinds
// (links, form fields, ...) are drawn as the page's own items.
struct Annot {
    AnnotKind kind = AnnotKind::Note;
    QRectF rect;      // mm on the page as shown
    QString contents; // its text (/Contents)
    QString author;   // /T
    QString modified; // /M as an ISO date and time (UTC); empty when absent or unreadable
    bool print = false, noZoom = false, noRotate = false, readOnly = false;
};

// Everything one page shows, in painting order.
struct PageContent {
    // Set with a refused page that holds one path too large for any rasteriser to draw within
    // bounded memory (poppler's, as pdftoppm's, needs gigabytes for it): no picture is made of it.
    bool undrawable = false;
    QSizeF sizeMm;
    QVector<Font> fonts;
    QVector<Item> items;
    QVector<Composite> composites;
    QVector<Annot> annots; // in the page's order; hidden ones are not listed
    // Areas that came as pictures of the page there: soft masks, transparency groups, blend
    // modes and shadings OFD cannot carry.
    int pictureAreas = 0;
    // Text clips (or text filled with a pattern) with glyphs no outline could be had for: their
    // boxes clip instead.
    int boxedTextClips = 0;
};

// Bounds that keep a hostile page from taking the machine: past them a page is refused and comes
// in as a picture instead.
const qint64 kMaxPathElements = 2000000;  // over every path of a page; real pages stay far below
// One path of more points than this is refused as undrawable: a stroke rasteriser's memory grows
// with its points times the rows each crosses (a 2.5 M point zigzag takes pdftoppm past 3 GB).
const qint64 kMaxSinglePathElements = 1500000;
const qint64 kMaxImagePixels = 40000000;  // a picture larger than this is scaled down as it is read
const int kMaxAnnots = 1000;              // annotations of a page past these are drawn into it

} // namespace pagemodel
} // namespace fixdoc
