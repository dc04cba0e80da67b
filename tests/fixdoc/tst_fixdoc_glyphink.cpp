// Glyphs kept as coverage and drawn in a colour give exactly the pixels of a premultiplied
// picture of the glyph painted in that colour, drawn as such: on every page format, under clips,
// opacity and other composition, for opaque, translucent and invisible colours.
#include "paint/glyphink.h"

#include <QFont>
#include <QPainter>
#include <QtTest>

using namespace fixdoc;

Q_DECLARE_METATYPE(QImage::Format)

namespace {

// Glyph outlines and a self-overlapping shape, each at `px` pixels per em.
QVector<QPainterPath> shapes(double px)
{
    QVector<QPainterPath> out;
    QFont font(QStringLiteral("Noto Serif CJK SC"));
    font.setPixelSize(100);
    for (const QString& text : {QStringLiteral("永"), QStringLiteral("国"), QStringLiteral("A"), QStringLiteral("&")}) {
        QPainterPath p;
        p.addText(0, 0, font, text);
        out << QTransform::fromScale(px / 100, px / 100).map(p);
    }
    QPainterPath star; // overlapping contours: coverage where they meet
    star.moveTo(0, -px / 2);
    for (int k = 1; k <= 5; ++k)
        star.lineTo(px / 2 * std::sin(k * 4 * M_PI / 5), -px / 2 * std::cos(k * 4 * M_PI / 5));
    star.addEllipse(QPointF(px / 5, 0), px / 3, px / 4);
    star.setFillRule(Qt::WindingFill);
    out << star;
    return out;
}

// A page that is not plain: blending over it shows every rounding step.
QImage background(QImage::Format format)
{
    QImage img(160, 120, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qPremultiply(qRgba((x * 7) & 255, (y * 5) & 255, (x * y) & 255, 255 - (x + y) % 200)));
    if (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32)
        return img.convertToFormat(format);
    QImage opaque(img.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter(&opaque).drawImage(0, 0, img);
    return opaque.convertToFormat(format);
}

// Sets the state a text object may be drawn under.
void applyState(QPainter& p, const QString& state)
{
    if (state.contains(QLatin1String("rect clip")))
        p.setClipRect(QRectF(13.5, 9.25, 101.3, 77.7));
    if (state.contains(QLatin1String("path clip"))) {
        QPainterPath clip;
        clip.addEllipse(QRectF(8.3, 4.1, 130.2, 96.6));
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(clip);
    }
    if (state.contains(QLatin1String("opacity")))
        p.setOpacity(0.37);
    if (state.contains(QLatin1String("multiply")))
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
    if (state.contains(QLatin1String("source")))
        p.setCompositionMode(QPainter::CompositionMode_Source);
}

} // namespace

class TestFixDocGlyphInk : public QObject {
    Q_OBJECT
private slots:
    void drawnAsColouredPictures_data();
    void drawnAsColouredPictures();
};

void TestFixDocGlyphInk::drawnAsColouredPictures_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QString>("state");
    const QList<QPair<const char*, QImage::Format>> formats{
        {"RGB32", QImage::Format_RGB32},
        {"ARGB32 premultiplied", QImage::Format_ARGB32_Premultiplied},
        {"ARGB32", QImage::Format_ARGB32},
        {"RGB888", QImage::Format_RGB888}};
    for (const auto& f : formats)
        for (const char* state :
             {"plain", "rect clip", "path clip", "opacity", "rect clip, opacity", "multiply", "source"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(f.first), QLatin1String(state))))
                << f.second << QString::fromLatin1(state);
}

// Each glyph at several sizes and sub-pixel offsets, in each colour, drawn once as coverage in
// the colour and once as the coloured picture the rasteriser paints: the pages are equal.
void TestFixDocGlyphInk::drawnAsColouredPictures()
{
    QFETCH(QImage::Format, format);
    QFETCH(QString, state);
    const QList<QColor> colours{QColor(0, 0, 0),        QColor(200, 40, 0),         QColor(0, 0, 200, 128),
                                QColor(10, 200, 90, 1), QColor(255, 255, 255, 254), QColor(90, 60, 30, 0),
                                QColor(255, 0, 0, 77)};
    const QImage page = background(format);
    int drawn = 0;
    for (double px : {7.5, 12.0, 23.4, 40.0, 96.0, 260.0}) {
        for (const QPainterPath& shape : shapes(px)) {
            for (double sub : {0.0, 0.25, 0.6875}) {
                const QPainterPath path = QTransform::fromTranslate(sub, 0.75 - sub).map(shape);
                const QRect r = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
                const QPoint at(30 - r.left() % 7, 70 - r.bottom() % 11);
                for (const QColor& c : colours) {
                    // The picture as the rasteriser paints the glyph in the colour.
                    QImage picture(r.size(), QImage::Format_ARGB32_Premultiplied);
                    picture.fill(Qt::transparent);
                    {
                        QPainter p(&picture);
                        p.setRenderHint(QPainter::Antialiasing);
                        p.translate(-r.topLeft());
                        p.fillPath(path, QColor::fromRgba(qUnpremultiply(c.rgba64().premultiplied().toArgb32())));
                    }
                    QImage expected = page, actual = page;
                    {
                        QPainter p(&expected);
                        applyState(p, state);
                        p.drawImage(at + r.topLeft(), picture);
                    }
                    const uchar* coverage = rasteriseCoverage(path, r);
                    QVERIFY(coverage);
                    {
                        QPainter p(&actual);
                        applyState(p, state);
                        GlyphInk(c).draw(&p, at + r.topLeft(), coverage, r.width(), r.height());
                    }
                    QVERIFY2(actual == expected, qPrintable(QStringLiteral("%1 px, offset %2, colour %3 alpha %4")
                                                                .arg(px)
                                                                .arg(sub)
                                                                .arg(c.name())
                                                                .arg(c.alpha())));
                    drawn += expected != page;
                }
            }
        }
    }
    QVERIFY2(drawn > 100, "the glyphs left the pages unchanged");
}

QTEST_MAIN(TestFixDocGlyphInk)
#include "tst_fixdoc_glyphink.moc"
