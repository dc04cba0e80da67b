// Typed page objects and annotation appearances of OFD pages, read and changed
// through fixdoc::Document. Geometry in page units (1/96 inch) unless a field says
// millimetres; colours are RGB.
#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

namespace fixdoc {

enum class PageObjectKind { Text, Path, Image, Composite, Block };

// One run of a text object: its start (millimetres, in the object's own space) and the
// advances between its characters (millimetres; empty: the font's own).
struct TextCode {
    QPointF pos;
    QString text;
    QVector<double> deltaX, deltaY;
};

// One top-level object of a page's content layers.
struct PageObject {
    qint64 id = 0; // 0 on a new one: the engine assigns it
    PageObjectKind kind = PageObjectKind::Path;
    qint64 layerId = 0; // 0 on a new one: the page's first body layer
    QRectF boundary;    // page units, on the page
    QTransform ctm;     // object space (mm) to boundary space (mm), as written
    int alpha = 255;    // 0..255
    bool visible = true;
    // Text
    qint64 fontId = 0;
    QString fontFamily;  // of the font resource; the font's name when it has no family
    double fontSize = 0; // millimetres
    bool bold = false, italic = false;
    int readDirection = 0; // degrees clockwise in the object's space, 0..359; read only, edits keep it
    QList<TextCode> codes;
    // Text and path
    QColor fillColor, strokeColor; // invalid: none written
    // Path
    bool stroke = true, fill = false;
    double lineWidth = 0; // millimetres; 0: the default
    QString pathData;     // abbreviated data, millimetres in object space
    // Image and composite
    qint64 resourceId = 0;

    QString text() const // the text of every run
    {
        QString s;
        for (const TextCode& c : codes)
            s += c.text;
        return s;
    }
};

// How a text object's font draws a string, in ems of the font size.
struct TextMetrics {
    double ascent = 0.88, descent = 0.12;
    QVector<double> advances; // one per character (code point) of the string
};

// Which fields an update writes; the others stay as they are in the file.
enum PageObjectField {
    ObjectBoundary = 0x1, // move or resize; a resize scales the content with the CTM
    ObjectAlpha = 0x2,
    ObjectVisible = 0x4,
    ObjectText = 0x8,  // the runs (codes)
    ObjectFont = 0x10, // family, bold, italic
    ObjectFontSize = 0x20,
    ObjectFillColor = 0x40,
    ObjectStrokeColor = 0x80,
    ObjectLineWidth = 0x100,
    ObjectPathData = 0x200,
    ObjectResource = 0x400,
    ObjectCtm = 0x800
};

// A resource drawn in an appearance: a picture or a graphic unit, mapped by its own CTM.
struct AnnotPlacement {
    qint64 resourceId = 0;
    bool composite = false; // a graphic unit; else an image resource
    QTransform ctm;         // resource space to the annotation boundary, millimetres
    int alpha = 255;        // 0..255
};

// Typed fields of a drawn annotation appearance (its path objects).
struct AnnotAppearance {
    double lineWidth = 0;          // page units
    QColor strokeColor, fillColor; // invalid: not stroked / not filled
    int alpha = 255;               // 0..255
    QList<QPainterPath> paths;     // page units, relative to the annotation boundary's top-left
    qint64 imageId = 0;            // an image resource shown over the whole boundary; 0: none
    QList<AnnotPlacement> placements; // further pictures and graphic units, after the image
};

enum AnnotAppearanceField {
    AppearanceLineWidth = 0x1,
    AppearanceStrokeColor = 0x2,
    AppearanceFillColor = 0x4,
    AppearanceAlpha = 0x8,
    AppearancePaths = 0x10
};

} // namespace fixdoc
