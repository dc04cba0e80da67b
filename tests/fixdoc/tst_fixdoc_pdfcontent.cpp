// A PDF page read as drawing objects for conversion into OFD: text keeps its characters, glyph
// ids and places (where poppler's own text layout puts them), paths their geometry, colours,
// widths, dashes and clips, shadings their ends and colours, JPEG pictures their bytes and
// masked pictures their alpha; Type 1 and bare CFF glyphs come as outlines with invisible text,
// and a page drawing too much is refused.
#include "core/backend.h"
#include "handmadepdf.h"
#include "convert/pdfpagecontent.h"
#include "samples.h"

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <TextOutputDev.h>

#include <QBuffer>
#include <QFile>
#include <QPdfWriter>
#include <QPainter>
#include <QRawFont>
#include <QtEndian>
#include <QtTest>

using namespace fixdoc;
using namespace fixdoc::pdfcontent;

namespace {

const double kPtToMm = 25.4 / 72.0;

QByteArray stream(const QByteArray& body, const QByteArray& dict = QByteArray())
{
    return "<< /Length " + QByteArray::number(body.size()) + " " + dict + " >>\nstream\n" + body + "\nendstream";
}

// A one-page PDF of 200 x 100 points drawing `content` with `resources`; more objects from 6 on.
QByteArray onePage(const QByteArray& content, const QByteArray& resources = "<< >>", const QList<QByteArray>& more = {})
{
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources 5 0 R >>",
        stream(content),
        resources,
    };
    return handMadePdf(objects + more);
}

struct Pdf {
    QByteArray data;
    std::unique_ptr<PDFDoc> doc;
    explicit Pdf(const QByteArray& bytes) : data(bytes)
    {
        doc.reset(new PDFDoc(new MemStream(data.constData(), 0, data.size(), Object(objNull))));
    }
};

bool readPage(const QByteArray& pdf, PageContent* out, QString* error = nullptr, int page = 1)
{
    Pdf p(pdf);
    if (!p.doc->isOk())
        return false;
    PaintJob job;
    return readPageContent(p.doc.get(), page, out, job, error);
}

QList<const Item*> itemsOf(const PageContent& c, Item::Kind kind)
{
    QList<const Item*> r;
    for (const Item& it : c.items)
        if (it.kind == kind)
            r << &it;
    return r;
}

// The text of a page's visible text items (or the invisible ones), glyph after glyph.
QString textOf(const PageContent& c, bool invisible)
{
    QString r;
    for (const Item* it : itemsOf(c, Item::Text))
        if (it->invisible == invisible)
            for (const Glyph& g : it->glyphs)
                r += g.text;
    return r;
}

// Words as poppler's text layout finds them: first character's left edge and baseline, in mm.
QList<QPair<QString, QPointF>> popplerWords(const QByteArray& pdf, int page = 1)
{
    Pdf p(pdf);
    TextOutputDev dev(nullptr, false, 0, false, false);
    p.doc->displayPage(&dev, page, 72, 72, 0, false, true, false);
    QList<QPair<QString, QPointF>> r;
    const std::unique_ptr<TextWordList> words = dev.makeWordList();
    for (int i = 0; words && i < words->getLength(); ++i) {
        const TextWord* w = words->get(i);
        double x0, y0, x1, y1;
        w->getCharBBox(0, &x0, &y0, &x1, &y1);
        const std::unique_ptr<GooString> t(w->getText());
        r << qMakePair(QString::fromUtf8(t->c_str()), QPointF(x0, w->getBaseline()) * kPtToMm);
    }
    return r;
}

// Page positions of every glyph with its text (of visible or invisible items, or of both).
QList<QPair<QString, QPointF>> glyphPlaces(const PageContent& c, bool invisible, bool both = false)
{
    QList<QPair<QString, QPointF>> r;
    for (const Item* it : itemsOf(c, Item::Text))
        if (both || it->invisible == invisible)
            for (const Glyph& g : it->glyphs)
                r << qMakePair(g.text, it->matrix.map(g.pos));
    return r;
}

// Each of poppler's words starts at a glyph of ours with its first character, within 0.5 mm.
void compareWords(const QByteArray& pdf, const PageContent& c, bool invisible, int page = 1, bool both = false)
{
    const QList<QPair<QString, QPointF>> words = popplerWords(pdf, page);
    const QList<QPair<QString, QPointF>> glyphs = glyphPlaces(c, invisible, both);
    QVERIFY(!words.isEmpty());
    for (const auto& w : words) {
        bool found = false;
        for (const auto& g : glyphs)
            found = found
                    || (g.first == w.first.left(1) && std::fabs(g.second.x() - w.second.x()) < 0.5
                        && std::fabs(g.second.y() - w.second.y()) < 0.5);
        QVERIFY2(
            found,
            qPrintable(
                QStringLiteral("word %1 at %2,%3 mm has no glyph").arg(w.first).arg(w.second.x()).arg(w.second.y())));
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The 'CFF ' table of an OpenType font: a bare CFF program.
QByteArray cffTable(const QByteArray& otf)
{
    if (otf.size() < 12)
        return QByteArray();
    const uchar* d = reinterpret_cast<const uchar*>(otf.constData());
    const int n = qFromBigEndian<quint16>(d + 4);
    for (int i = 0; i < n && 12 + 16 * (i + 1) <= otf.size(); ++i) {
        const uchar* rec = d + 12 + 16 * i;
        if (std::memcmp(rec, "CFF ", 4) == 0)
            return otf.mid(int(qFromBigEndian<quint32>(rec + 8)), int(qFromBigEndian<quint32>(rec + 12)));
    }
    return QByteArray();
}

const char* const kUrwType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const kUrwOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

} // namespace

class TestPdfContent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_params.reset(new GlobalParamsIniter(nullptr)); }

    void pageSizeInMm()
    {
        PageContent c;
        QVERIFY(readPage(onePage("0 0 1 rg 10 10 20 20 re f"), &c));
        QCOMPARE(c.sizeMm.width(), 200 * kPtToMm);
        QCOMPARE(c.sizeMm.height(), 100 * kPtToMm);
    }

    void paths_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QRectF>("bounds"); // mm on the page
        QTest::addColumn<bool>("fill");
        QTest::addColumn<bool>("stroke");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("width"); // mm
        QTest::addColumn<QVector<double>>("dash");
        QTest::addColumn<int>("fillRule");
        QTest::addColumn<int>("clips");
        const double k = kPtToMm;
        QTest::newRow("filled rectangle")
            << QByteArray("1 0 0 rg 10 20 30 40 re f") << QRectF(10 * k, 40 * k, 30 * k, 40 * k) << true << false
            << QColor(255, 0, 0) << 0.0 << QVector<double>() << int(Qt::WindingFill) << 0;
        QTest::newRow("even-odd, scaled by the CTM")
            << QByteArray("2 0 0 2 0 0 cm 0 1 0 rg 10 10 20 20 re 15 15 5 5 re f*")
            << QRectF(20 * k, 40 * k, 40 * k, 40 * k) << true << false << QColor(0, 255, 0) << 0.0 << QVector<double>()
            << int(Qt::OddEvenFill) << 0;
        QTest::newRow("dashed stroke in grey")
            << QByteArray("0.5 G 4 w [6 3] 0 d 10 50 m 110 50 l S") << QRectF(10 * k, 50 * k, 100 * k, 0) << false
            << true << QColor::fromRgbF(0.5, 0.5, 0.5) << 4 * k << QVector<double>{6 * k, 3 * k} << int(Qt::WindingFill)
            << 0;
        QTest::newRow("CMYK fill under a clip")
            << QByteArray("q 0 0 100 100 re W n 0 0 0 1 k 10 10 20 20 re f Q") << QRectF(10 * k, 70 * k, 20 * k, 20 * k)
            << true << false << QColor(0x23, 0x1f, 0x20) << 0.0 << QVector<double>() << int(Qt::WindingFill) << 1;
        QTest::newRow("clip restored before the fill")
            << QByteArray("q 0 0 100 100 re W n Q 0 0 1 rg 10 10 20 20 re f") << QRectF(10 * k, 70 * k, 20 * k, 20 * k)
            << true << false << QColor(0, 0, 255) << 0.0 << QVector<double>() << int(Qt::WindingFill) << 0;
    }
    void paths()
    {
        QFETCH(QByteArray, content);
        QFETCH(QRectF, bounds);
        QFETCH(bool, fill);
        QFETCH(bool, stroke);
        QFETCH(QColor, color);
        QFETCH(double, width);
        QFETCH(QVector<double>, dash);
        QFETCH(int, fillRule);
        QFETCH(int, clips);
        PageContent c;
        QVERIFY(readPage(onePage(content), &c));
        const QList<const Item*> paths = itemsOf(c, Item::Path);
        QCOMPARE(paths.size(), 1);
        const Item& it = *paths.first();
        const QRectF r = it.path.boundingRect();
        QVERIFY2(std::fabs(r.left() - bounds.left()) < 1e-6 && std::fabs(r.top() - bounds.top()) < 1e-6
                     && std::fabs(r.width() - bounds.width()) < 1e-6 && std::fabs(r.height() - bounds.height()) < 1e-6,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        QCOMPARE(it.fill, fill);
        QCOMPARE(it.stroke, stroke);
        const QColor got = fill ? it.fillColor : it.strokeColor;
        QVERIFY2(std::abs(got.red() - color.red()) <= 1 && std::abs(got.green() - color.green()) <= 1
                     && std::abs(got.blue() - color.blue()) <= 1 && got.alpha() == 255,
                 qPrintable(got.name(QColor::HexArgb)));
        if (stroke) {
            QVERIFY(std::fabs(it.lineWidth - width) < 1e-6);
            QCOMPARE(it.dash.size(), dash.size());
            for (int i = 0; i < dash.size(); ++i)
                QVERIFY(std::fabs(it.dash[i] - dash[i]) < 1e-6);
        }
        QCOMPARE(int(it.path.fillRule()), fillRule);
        QCOMPARE(it.clips.size(), clips);
        if (clips)
            QVERIFY(std::fabs(it.clips.first().boundingRect().width() - 100 * kPtToMm) < 1e-6);
    }

    void constantAlpha()
    {
        const QByteArray res = "<< /ExtGState << /G 6 0 R >> >>";
        PageContent c;
        QVERIFY(readPage(onePage("/G gs 1 0 0 rg 10 10 20 20 re f", res, {"<< /ca 0.5 >>"}), &c));
        QCOMPARE(itemsOf(c, Item::Path).size(), 1);
        QCOMPARE(itemsOf(c, Item::Path).first()->fillColor.alpha(), 128);
    }

    void shadings_data()
    {
        QTest::addColumn<QByteArray>("shading");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<double>("endRadius");
        const double k = kPtToMm;
        const QByteArray fn = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
        QTest::newRow("axial") << ("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 50 180 50] " + fn
                                   + " /Extend [true false] >>")
                               << int(Shading::Axial) << QPointF(20 * k, 50 * k) << QPointF(180 * k, 50 * k) << 0.0;
        QTest::newRow("radial") << ("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 50 0 100 50 40] " + fn
                                    + " /Extend [true false] >>")
                                << int(Shading::Radial) << QPointF(100 * k, 50 * k) << QPointF(100 * k, 50 * k)
                                << 40 * k;
    }
    void shadings()
    {
        QFETCH(QByteArray, shading);
        QFETCH(int, kind);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(double, endRadius);
        PageContent c;
        QVERIFY(readPage(onePage("q 10 10 180 80 re W n /S sh Q", "<< /Shading << /S 6 0 R >> >>", {shading}), &c));
        const QList<const Item*> paths = itemsOf(c, Item::Path);
        QCOMPARE(paths.size(), 1);
        const Shading& s = paths.first()->shading;
        QCOMPARE(int(s.kind), kind);
        QVERIFY(QLineF(s.start, start).length() < 1e-6);
        QVERIFY(QLineF(s.end, end).length() < 1e-6);
        QVERIFY(std::fabs(s.endRadius - endRadius) < 1e-6);
        QVERIFY(s.extendStart);
        QVERIFY(!s.extendEnd);
        // A linear blend needs no more than its two ends.
        QCOMPARE(s.stops.size(), 2);
        QCOMPARE(s.stops.first().color.rgb(), qRgb(255, 0, 0));
        QCOMPARE(s.stops.last().color.rgb(), qRgb(0, 0, 255));
        QCOMPARE(s.stops.last().position, 1.0);
        QCOMPARE(paths.first()->clips.size(), 1);
    }

    void jpegBytesPassThrough()
    {
        QImage pic(8, 4, QImage::Format_RGB32);
        pic.fill(qRgb(200, 30, 60));
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        QVERIFY(pic.save(&buf, "JPG"));
        const QByteArray image = stream(jpeg, "/Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace "
                                              "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode");
        PageContent c;
        QVERIFY(readPage(onePage("q 80 0 0 40 10 20 cm /I Do Q", "<< /XObject << /I 6 0 R >> >>", {image}), &c));
        const QList<const Item*> images = itemsOf(c, Item::Image);
        QCOMPARE(images.size(), 1);
        QCOMPARE(images.first()->format, QStringLiteral("JPEG"));
        QCOMPARE(images.first()->data, jpeg);
        // The unit square's top-left is the picture's, at (10, 60) points on the page.
        const double k = kPtToMm;
        QVERIFY(QLineF(images.first()->matrix.map(QPointF(0, 0)), QPointF(10 * k, 40 * k)).length() < 1e-6);
        QVERIFY(QLineF(images.first()->matrix.map(QPointF(1, 1)), QPointF(90 * k, 80 * k)).length() < 1e-6);
    }

    void maskedImages_data()
    {
        QTest::addColumn<QByteArray>("mask"); // the image's mask entry
        QTest::addColumn<QByteArray>("maskObject");
        // 2 x 2 RGB: red, green / blue, white; the mask lets the left column through.
        QTest::newRow("soft mask") << QByteArray("/SMask 7 0 R")
                                   << stream(QByteArray("\xff\x00\xff\x00", 4),
                                             "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace "
                                             "/DeviceGray /BitsPerComponent 8");
        QTest::newRow("stencil mask") << QByteArray("/Mask 7 0 R")
                                      << stream(QByteArray("\x40\x40", 2),
                                                "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true");
    }
    void maskedImages()
    {
        QFETCH(QByteArray, mask);
        QFETCH(QByteArray, maskObject);
        const QByteArray pixels("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
        const QByteArray image = stream(pixels, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace "
                                                "/DeviceRGB /BitsPerComponent 8 "
                                                    + mask);
        PageContent c;
        QVERIFY(readPage(onePage("q 20 0 0 20 10 20 cm /I Do Q", "<< /XObject << /I 6 0 R >> >>", {image, maskObject}),
                         &c));
        const QList<const Item*> images = itemsOf(c, Item::Image);
        QCOMPARE(images.size(), 1);
        QCOMPARE(images.first()->format, QStringLiteral("PNG"));
        const QImage img = QImage::fromData(images.first()->data, "PNG").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(img.size(), QSize(2, 2));
        QVERIFY(img.hasAlphaChannel());
        QCOMPARE(img.pixel(0, 0), qRgba(255, 0, 0, 255));
        QCOMPARE(qAlpha(img.pixel(1, 0)), 0);
        QCOMPARE(img.pixel(0, 1), qRgba(0, 0, 255, 255));
        QCOMPARE(qAlpha(img.pixel(1, 1)), 0);
    }

    void stencilTakesTheFillColour()
    {
        const QByteArray mask =
            stream(QByteArray("\x40\x40", 2), "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true");
        PageContent c;
        QVERIFY(
            readPage(onePage("0 0 1 rg q 20 0 0 20 10 20 cm /M Do Q", "<< /XObject << /M 6 0 R >> >>", {mask}), &c));
        const QList<const Item*> images = itemsOf(c, Item::Image);
        QCOMPARE(images.size(), 1);
        const QImage img = QImage::fromData(images.first()->data, "PNG").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(img.pixel(0, 0), qRgba(0, 0, 255, 255));
        QCOMPARE(qAlpha(img.pixel(1, 0)), 0);
    }

    void trueTypeText()
    {
        QByteArray pdf;
        {
            QBuffer buf(&pdf);
            buf.open(QIODevice::WriteOnly);
            QPdfWriter w(&buf);
            w.setResolution(72);
            QPainter p(&w);
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(20);
            p.setFont(f);
            p.drawText(QPointF(60, 80), QStringLiteral("Hello fixed"));
            p.drawText(QPointF(60, 140), QStringLiteral("Layout 2024"));
            p.save();
            p.translate(300, 300);
            p.rotate(30);
            p.drawText(QPointF(0, 0), QStringLiteral("Turned"));
            p.restore();
        }
        PageContent c;
        QString error;
        QVERIFY2(readPage(pdf, &c, &error), qPrintable(error));
        // Ligatures come as their own characters; Qt writes spaces with tabs' codes.
        QString visible = textOf(c, false).normalized(QString::NormalizationForm_KC);
        visible.remove(QRegularExpression(QStringLiteral("\\s")));
        QCOMPARE(visible, QStringLiteral("HellofixedLayout2024Turned"));
        for (const Item* it : itemsOf(c, Item::Text)) {
            QVERIFY(it->font >= 0 && it->font < c.fonts.size());
            QVERIFY(!c.fonts[it->font].program.isEmpty());
            QVERIFY(it->size > 6 && it->size < 8); // 20 points
            for (const Glyph& g : it->glyphs)
                QVERIFY(g.text.trimmed().isEmpty() || g.gid != 0);
        }
        compareWords(pdf, c, false);
        // Upright text has no turn of its own; turned text has.
        const QList<const Item*> texts = itemsOf(c, Item::Text);
        QVERIFY(texts.first()->matrix.isIdentity());
        QVERIFY(!texts.last()->matrix.isIdentity());
        QVERIFY(std::fabs(texts.last()->matrix.m12() - std::sin(M_PI / 6)) < 1e-3);
    }

    void type1AndCffAsOpenType_data()
    {
        QTest::addColumn<QByteArray>("entry");   // the descriptor's font file entry
        QTest::addColumn<QByteArray>("program"); // the font file object
        const QByteArray t1 = fileBytes(QString::fromLatin1(kUrwType1));
        const QByteArray cff = cffTable(fileBytes(QString::fromLatin1(kUrwOtf)));
        if (t1.isEmpty() || cff.isEmpty())
            QSKIP("URW fonts (fonts-urw-base35) are not installed");
        QTest::newRow("Type 1") << QByteArray("/FontFile 8 0 R") << stream(t1, "/Length1 0 /Length2 0 /Length3 0");
        QTest::newRow("bare CFF") << QByteArray("/FontFile3 8 0 R") << stream(cff, "/Subtype /Type1C");
    }
    // Type 1 and bare CFF programs come as OpenType fonts of their glyphs: the text is drawn as
    // text, each glyph index and each character naming the glyph the PDF draws for it.
    void type1AndCffAsOpenType()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, program);
        const QByteArray pdf = onePage(
            "BT /F 24 Tf 20 40 Td 0 0 1 rg (Hi AV) Tj ET", "<< /Font << /F 6 0 R >> >>",
            {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 7 0 R /Encoding /WinAnsiEncoding >>",
             "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 "
             "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 "
                 + entry + " >>",
             program});
        PageContent c;
        QString error;
        QVERIFY2(readPage(pdf, &c, &error), qPrintable(error));
        QCOMPARE(textOf(c, false), QStringLiteral("Hi AV"));
        compareWords(pdf, c, false);
        QVERIFY(itemsOf(c, Item::Path).isEmpty());
        const QList<const Item*> texts = itemsOf(c, Item::Text);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first()->fillColor.rgb(), qRgb(0, 0, 255));
        const Font& f = c.fonts[texts.first()->font];
        QVERIFY(f.program.startsWith("OTTO"));
        const QRawFont ours(f.program, 100), urw(QString::fromLatin1(kUrwOtf), 100);
        QVERIFY(ours.isValid() && urw.isValid());
        for (const Glyph& g : texts.first()->glyphs) {
            if (g.text == QLatin1String(" "))
                continue;
            const quint32 source = urw.glyphIndexesForString(g.text).value(0);
            const QRectF want = urw.pathForGlyph(source).boundingRect();
            QVERIFY2(g.gid != 0 && ours.glyphIndexesForString(g.text).value(0) == g.gid, qPrintable(g.text));
            const QRectF got = ours.pathForGlyph(g.gid).boundingRect();
            QVERIFY2(std::fabs(got.left() - want.left()) < 0.2 && std::fabs(got.right() - want.right()) < 0.2
                         && std::fabs(got.top() - want.top()) < 0.2 && std::fabs(got.bottom() - want.bottom()) < 0.2,
                     qPrintable(g.text));
            QCOMPARE(ours.advancesForGlyphIndexes({g.gid}).value(0).x(),
                     urw.advancesForGlyphIndexes({source}).value(0).x());
        }
    }

    void openTypeCffKeepsItsProgram()
    {
        const QByteArray otf = fileBytes(QString::fromLatin1(kUrwOtf));
        if (otf.isEmpty())
            QSKIP("URW fonts (fonts-urw-base35) are not installed");
        const QByteArray pdf = onePage(
            "BT /F 24 Tf 20 40 Td (Hi) Tj ET", "<< /Font << /F 6 0 R >> >>",
            {"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Bold /FontDescriptor 7 0 R "
             "/Encoding /WinAnsiEncoding /FirstChar 72 /LastChar 105 /Widths [722 "
                 + QByteArray("0 ").repeated(32) + "278] >>",
             "<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Bold /Flags 32 /FontBBox [-200 -300 1200 1000] "
             "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 8 0 R >>",
             stream(otf, "/Subtype /OpenType")});
        PageContent c;
        QVERIFY(readPage(pdf, &c));
        QCOMPARE(textOf(c, false), QStringLiteral("Hi"));
        const Item* t = itemsOf(c, Item::Text).first();
        const Font& f = c.fonts[t->font];
        QCOMPARE(f.program, otf);
        QCOMPARE(f.name, QStringLiteral("NimbusSans-Bold"));
        QCOMPARE(f.family, QStringLiteral("NimbusSans"));
        QVERIFY(f.bold);
        QVERIFY(t->glyphs[0].gid != 0 && t->glyphs[1].gid != 0 && t->glyphs[0].gid != t->glyphs[1].gid);
        QVERIFY(itemsOf(c, Item::Path).isEmpty());
    }

    void namedFontsAndInvisibleText()
    {
        const QByteArray pdf = onePage("BT /F 12 Tf 20 40 Td (AB) Tj 3 Tr (CD) Tj ET", "<< /Font << /F 6 0 R >> >>",
                                       {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-BoldItalic >>"});
        PageContent c;
        QVERIFY(readPage(pdf, &c));
        QCOMPARE(textOf(c, false), QStringLiteral("AB"));
        QCOMPARE(textOf(c, true), QStringLiteral("CD"));
        QCOMPARE(c.fonts.size(), 1);
        QVERIFY(c.fonts[0].program.isEmpty());
        // The family as the PDF names it, not the face of this machine poppler draws it with.
        QCOMPARE(c.fonts[0].family, QStringLiteral("Times"));
        QVERIFY2(c.fonts[0].name.startsWith(QLatin1String("Times")), qPrintable(c.fonts[0].name));
        QVERIFY(c.fonts[0].bold && c.fonts[0].italic);
        compareWords(pdf, c, false);
    }

    void tooManyPathSegmentsIsRefused()
    {
        // A form of 10,000 segments drawn 250 times: 2.5 million path elements.
        QByteArray form;
        for (int i = 0; i < 10000; ++i)
            form += "0 0 m 1 1 l\n";
        form += "S";
        QByteArray page;
        for (int i = 0; i < 250; ++i)
            page += "/X Do\n";
        PageContent c;
        QString error;
        QVERIFY(!readPage(onePage(page, "<< /XObject << /X 6 0 R >> >>",
                                  {stream(form, "/Type /XObject /Subtype /Form /BBox [0 0 200 100]")}),
                          &c, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(c.items.isEmpty());
    }

    void samplePages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("form fields") << QStringLiteral("pdf/annots__form.pdf");
        QTest::newRow("outline") << QStringLiteral("pdf/outline__Page6.pdf");
    }
    void samplePages()
    {
        FV_REQUIRE_SAMPLES();
        QFETCH(QString, file);
        const QByteArray pdf = fileBytes(fvSample(file));
        QVERIFY(!pdf.isEmpty());
        Pdf p(pdf);
        QVERIFY(p.doc->isOk());
        for (int n = 1; n <= p.doc->getNumPages(); ++n) {
            PageContent c;
            PaintJob job;
            QString error;
            QVERIFY2(readPageContent(p.doc.get(), n, &c, job, &error), qPrintable(error));
            const bool across = p.doc->getPageRotate(n) % 180 != 0;
            const double w = p.doc->getPageCropWidth(n) * kPtToMm, h = p.doc->getPageCropHeight(n) * kPtToMm;
            QVERIFY(std::fabs(c.sizeMm.width() - (across ? h : w)) < 0.01);
            QVERIFY(std::fabs(c.sizeMm.height() - (across ? w : h)) < 0.01);
            QVERIFY(!c.items.isEmpty());
            if (!popplerWords(pdf, n).isEmpty())
                compareWords(pdf, c, false, n, true);
        }
    }

    void cancelledJobIsRefused()
    {
        Pdf p(onePage("1 0 0 rg 10 10 20 20 re f"));
        const std::function<bool()> stop = [] { return true; };
        PaintJob job;
        job.abort = &stop;
        PageContent c;
        QString error;
        QVERIFY(!readPageContent(p.doc.get(), 1, &c, job, &error));
        QVERIFY(!error.isEmpty());
    }

private:
    std::unique_ptr<GlobalParamsIniter> m_params;
};

QTEST_MAIN(TestPdfContent)
#include "tst_fixdoc_pdfcontent.moc"
