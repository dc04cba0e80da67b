#pragma once
// Pages of filled boxes for the layout comparison tests, placed on whole page units.

#include "ofdbuilder.h"
#include "pngbytes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

// One filled box in page units (1/96 inch) of grey value `grey` (0 black).
struct UnitBox {
    QRect rect;
    int grey = 0;
};

inline double unitsToMm(double units) { return units * 25.4 / 96.0; }

// A filled rectangle path object over `box`.
inline QString boxObject(int id, const UnitBox& box)
{
    const QRectF mm(unitsToMm(box.rect.x()), unitsToMm(box.rect.y()), unitsToMm(box.rect.width()),
                    unitsToMm(box.rect.height()));
    return QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 %4 %5\" Fill=\"true\" Stroke=\"false\">"
                          "<ofd:FillColor Value=\"%6 %6 %6\"/>"
                          "<ofd:AbbreviatedData>M 0 0 L %4 0 L %4 %5 L 0 %5 C</ofd:AbbreviatedData></ofd:PathObject>")
        .arg(id)
        .arg(mm.x(), 0, 'f', 8)
        .arg(mm.y(), 0, 'f', 8)
        .arg(mm.width(), 0, 'f', 8)
        .arg(mm.height(), 0, 'f', 8)
        .arg(box.grey);
}

// Writes an OFD whose pages (each `units` in size) hold the given boxes.
inline bool writeBoxesOfd(const QString& path, const QList<QList<UnitBox>>& pages, const QSize& units)
{
    OfdBuilder b;
    int id = 500;
    for (const QList<UnitBox>& boxes : pages) {
        QString objects;
        for (const UnitBox& box : boxes)
            objects += boxObject(id++, box);
        b.addPage(objects, QSizeF(unitsToMm(units.width()), unitsToMm(units.height())));
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b.build()) >= 0;
}

// A white image of `size` with the boxes drawn exactly on its pixels.
inline QImage boxesImage(const QSize& size, const QList<UnitBox>& boxes,
                         QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    for (const UnitBox& box : boxes)
        p.fillRect(box.rect, QColor(box.grey, box.grey, box.grey));
    p.end();
    return image.convertToFormat(format);
}

// Squares of `side` units, `gap` units apart, filling a row after row from (10, 10): `count` of them.
inline QList<UnitBox> squares(int count, int side, int gap, int rowWidth)
{
    QList<UnitBox> out;
    const int step = side + gap;
    const int perRow = (rowWidth - 10) / step;
    for (int i = 0; i < count; ++i)
        out.append({QRect(10 + (i % perRow) * step, 10 + (i / perRow) * step, side, side), 0});
    return out;
}

// A 30 x 20 mm blue picture with its top-left at `mm`, its image added to `b` as resource 5.
inline QString pictureObject(OfdBuilder& b, int id, const QPointF& mm)
{
    b.addImage(5, plainPng(QColor(30, 60, 120), 120, 80));
    return QStringLiteral("<ofd:ImageObject ID=\"%1\" Boundary=\"%2 %3 30 20\" CTM=\"30 0 0 20 0 0\" "
                          "ResourceID=\"5\"/>")
        .arg(id)
        .arg(mm.x())
        .arg(mm.y());
}

// Writes an OFD whose pages hold these lines of text (one text object each, 10 mm apart); with
// `pictureMm` not negative page 1 also holds a 30 x 20 mm picture with its top-left there.
inline bool writeTextPagesOfd(const QString& path, const QList<QStringList>& pages,
                              const QPointF& pictureMm = QPointF(-1, -1))
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    int id = 500;
    for (const QStringList& lines : pages) {
        QString objects;
        for (int i = 0; i < lines.size(); ++i)
            objects += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"10 %2 190 8\" Font=\"1\" Size=\"5\">"
                                      "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"5\">%3</ofd:TextCode>"
                                      "</ofd:TextObject>")
                           .arg(id++)
                           .arg(20 + 10 * i)
                           .arg(lines.at(i).toHtmlEscaped());
        if (&lines == &pages.first() && pictureMm.x() >= 0) {
            objects += pictureObject(b, id++, pictureMm);
        }
        b.addPage(objects);
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b.build()) >= 0;
}
