// Numbers, boxes, matrices and path data as OFD files get them: written one way whichever road
// wrote them (a converted PDF page and its annotations, the editor's objects and annotations),
// and read back by the engine as they were meant.
#include "handmadepdf.h"
#include <fixdoc/fixdocument.h>
#include <fixdoc/pageobject.h>
#include <QXmlStreamReader>
#include <QtTest>
#include <cmath>

Q_DECLARE_METATYPE(QPainterPath)

using namespace fixdoc;

namespace {

const double kPx = 96.0 / 72; // page units per point
const double kMmPerPt = 25.4 / 72;
const double kMmToPx = 96.0 / 25.4;

QByteArray pdfStream(const QByteArray& dict, const QByteArray& data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

QByteArray pt(double v) { return QByteArray::number(v, 'f', 10); }

// A 300 x 300 pt page with a red 40 pt square at `x` pt from the left and a square annotation
// over the same area, drawn by an appearance of its own.
QByteArray squaresPdf(double x)
{
    const QByteArray rect = pt(x) + " 100 40 40 re f";
    return handMadePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [5 0 R] >>",
         pdfStream("", "1 0 0 rg " + rect),
         "<< /Type /Annot /Subtype /Square /F 4 /Rect [" + pt(x) + " 100 " + pt(x + 40) + " 140] /AP << /N 6 0 R >> >>",
         pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]", "0 0 1 rg 0 0 40 40 re f")});
}

std::unique_ptr<Document> reopen(const Document& doc)
{
    QString err;
    auto d = Document::openData(doc.content(&err), QStringLiteral("out.ofd"), &err);
    if (!d)
        qWarning() << err;
    return d;
}

// The first number of every Boundary of the page's objects and of the annotations, as written;
// objects inside an annotation's appearance are measured from it and left out.
QStringList boundaryXs(const Document& doc, const QStringList& parts)
{
    QStringList out;
    for (const QString& part : parts) {
        QXmlStreamReader r(doc.partData(part));
        int inAppearance = 0;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isEndElement() && r.name() == QLatin1String("Appearance"))
                --inAppearance;
            if (!r.isStartElement())
                continue;
            const QString b = r.attributes().value(QLatin1String("Boundary")).toString();
            if (!b.isEmpty() && !inAppearance)
                out << b.split(QLatin1Char(' ')).value(0);
            if (r.name() == QLatin1String("Appearance"))
                ++inAppearance;
        }
    }
    return out;
}

QString pathDataOf(const Document& doc, const QString& part, bool inAppearance)
{
    QXmlStreamReader r(doc.partData(part));
    bool appearance = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Appearance"))
            appearance = true;
        if (r.isStartElement() && r.name() == QLatin1String("AbbreviatedData") && appearance == inAppearance)
            return r.readElementText();
    }
    return QString();
}

} // namespace

class TestFixdocOfdValues : public QObject {
    Q_OBJECT

private slots:
    void oneWay_data();
    void oneWay();
    void matrices_data();
    void matrices();
    void paths_data();
    void paths();
};

void TestFixdocOfdValues::oneWay_data()
{
    QTest::addColumn<double>("points"); // where the squares start, from the page's left
    QTest::addColumn<QString>("text");  // how every road writes it, in millimetres
    QTest::newRow("points") << 50.0 << QStringLiteral("17.638889");
    QTest::newRow("page units") << 7.5 << QStringLiteral("2.645833"); // 10 page units
    QTest::newRow("whole millimetres") << 20 / kMmPerPt << QStringLiteral("20");
    QTest::newRow("tenths of a micrometre") << 12.3456 / kMmPerPt << QStringLiteral("12.3456");
    QTest::newRow("below the last decimal") << 0.000001 << QStringLiteral("0");
}

// A converted page's object and annotation, and an object and annotation the editor adds at the
// same place, are written with the same digits, and read back where they were put.
void TestFixdocOfdValues::oneWay()
{
    QFETCH(double, points);
    QFETCH(QString, text);
    auto pdf = Document::openData(squaresPdf(points), QStringLiteral("in.pdf"));
    QVERIFY(pdf);
    QString err;
    auto converted = Document::convertToOfd(*pdf, {1}, {}, nullptr, &err);
    QVERIFY2(converted, qPrintable(err));
    auto doc = reopen(*converted);
    QVERIFY(doc);
    QCOMPARE(doc->pageObjects(1).size(), 1);
    QCOMPARE(doc->annotations(1).size(), 1);

    const double x = points * kPx;
    PageObject o;
    o.kind = PageObjectKind::Path;
    o.boundary = QRectF(x, 400 * kPx - 200, 40 * kPx, 40 * kPx);
    o.fill = true;
    o.fillColor = Qt::green;
    o.pathData = QStringLiteral("M 0 0 L 14.111 0 L 14.111 14.111 C");
    QVERIFY2(doc->addPageObject(1, o, &err), qPrintable(err));
    Annotation a;
    a.page = 1;
    a.type = QStringLiteral("Path");
    a.boundary = QRectF(x, 20, 40 * kPx, 40 * kPx);
    a.appearance.strokeColor = Qt::blue;
    a.appearance.lineWidth = 2;
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(40 * kPx, 40 * kPx);
    a.appearance.paths = {line};
    QVERIFY(doc->addAnnotation(a));

    auto again = reopen(*doc);
    QVERIFY(again);
    QStringList parts;
    for (const QString& p : again->partNames())
        if (p.endsWith(QLatin1String("Content.xml")) || p.contains(QLatin1String("Annot"), Qt::CaseInsensitive))
            parts << p;
    const QStringList written = boundaryXs(*again, parts);
    QCOMPARE(written.size(), 4); // two page objects, two annotations
    for (const QString& w : written)
        QCOMPARE(w, text);
    // Nothing moves by more than the micrometre the file keeps.
    const double micrometre = 0.001 * kMmToPx;
    for (const PageObject& p : again->pageObjects(1))
        QVERIFY2(qAbs(p.boundary.x() - x) < micrometre, qPrintable(QString::number(p.boundary.x() - x)));
    for (const Annotation& n : again->annotations(1))
        QVERIFY2(qAbs(n.boundary.x() - x) < micrometre, qPrintable(QString::number(n.boundary.x() - x)));
}

void TestFixdocOfdValues::matrices_data()
{
    QTest::addColumn<QTransform>("ctm");
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    QTest::newRow("turned") << QTransform(c, s, -s, c, 12.3456, -7.25);
    QTest::newRow("points under millimetres") << QTransform(kMmPerPt, 0, 0, kMmPerPt, 0, 0);
    QTest::newRow("mirrored") << QTransform(-1, 0, 0, 1, 40, 0);
    QTest::newRow("a large picture") << QTransform(1234.5678, 0, 0, 987.654321, 0.0004, 3);
    QTest::newRow("slanted small") << QTransform(0.000123456, 0.5, 0.25, 0.00098765, 1, 2);
}

// A matrix set in the editor reads back with its scale and turn to six digits and its move to a
// micrometre, written in plain decimals.
void TestFixdocOfdValues::matrices()
{
    QFETCH(QTransform, ctm);
    auto doc = Document::createOfd(QSizeF(210, 297));
    QVERIFY(doc);
    PageObject o;
    o.kind = PageObjectKind::Path;
    o.boundary = QRectF(10, 10, 100, 100);
    o.ctm = ctm;
    o.pathData = QStringLiteral("M 0 0 L 10 10");
    QString err;
    QVERIFY2(doc->addPageObject(1, o, &err), qPrintable(err));
    auto again = reopen(*doc);
    QVERIFY(again);
    const QByteArray page = again->partData(QStringLiteral("Doc_0/Pages/Page_0/Content.xml"));
    QVERIFY2(!page.isEmpty(), "no first page part");
    QVERIFY2(!QRegularExpression(QStringLiteral("CTM=\"[^\"]*[eE]")).match(QString::fromUtf8(page)).hasMatch(),
             page.constData());
    const QTransform got = again->pageObjects(1).value(0).ctm;
    const double in[] = {ctm.m11(), ctm.m12(), ctm.m21(), ctm.m22()};
    const double out[] = {got.m11(), got.m12(), got.m21(), got.m22()};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(qAbs(out[i] - in[i]) <= qAbs(in[i]) * 5e-6 + 5e-10,
                 qPrintable(QStringLiteral("%1: %2 for %3").arg(i).arg(out[i], 0, 'g', 12).arg(in[i], 0, 'g', 12)));
    QVERIFY(qAbs(got.dx() - ctm.dx()) <= 0.0005 && qAbs(got.dy() - ctm.dy()) <= 0.0005);
}

void TestFixdocOfdValues::paths_data()
{
    QTest::addColumn<QPainterPath>("path"); // page units, from the annotation's top-left
    QPainterPath box;
    box.addRect(QRectF(0, 0, 40 * kPx, 40 * kPx));
    QTest::newRow("closed square") << box;
    QPainterPath curve;
    curve.moveTo(1.5, 2.25);
    curve.cubicTo(10.1, 0.3, 20.7, 30.9, 33.3333, 5);
    curve.lineTo(7, 44.4444);
    QTest::newRow("curve and line") << curve;
    QPainterPath dot; // a pen's click: drawn by its round cap
    dot.moveTo(12, 12);
    dot.lineTo(12, 12);
    QTest::newRow("dot") << dot;
    QPainterPath two;
    two.addRect(QRectF(0, 0, 20, 10));
    two.addEllipse(QRectF(30, 0, 10, 10));
    QTest::newRow("two figures") << two;
}

// An annotation's drawing reads back point by point as the editor gave it; a square is written
// as the converter writes the same square of a PDF page.
void TestFixdocOfdValues::paths()
{
    QFETCH(QPainterPath, path);
    auto doc = Document::createOfd(QSizeF(210, 297));
    QVERIFY(doc);
    Annotation a;
    a.page = 1;
    a.type = QStringLiteral("Path");
    a.boundary = QRectF(50 * kPx, 50 * kPx, 60 * kPx, 60 * kPx);
    a.appearance.strokeColor = Qt::blue;
    a.appearance.lineWidth = 3;
    a.appearance.paths = {path};
    QVERIFY(doc->addAnnotation(a));
    auto again = reopen(*doc);
    QVERIFY(again);
    const QList<Annotation> annots = again->annotations(1);
    QCOMPARE(annots.size(), 1);
    QCOMPARE(annots[0].appearance.paths.size(), 1);
    const QPainterPath got = annots[0].appearance.paths[0];
    QCOMPARE(got.elementCount(), path.elementCount());
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element w = path.elementAt(i), g = got.elementAt(i);
        QCOMPARE(int(g.type), int(w.type));
        QVERIFY2(qAbs(g.x - w.x) < 0.0005 && qAbs(g.y - w.y) < 0.0005,
                 qPrintable(QStringLiteral("element %1: %2 %3 for %4 %5").arg(i).arg(g.x).arg(g.y).arg(w.x).arg(w.y)));
    }
    if (QByteArray(QTest::currentDataTag()) != "closed square")
        return;
    auto pdf = Document::openData(squaresPdf(50), QStringLiteral("in.pdf"));
    QVERIFY(pdf);
    auto converted = Document::convertToOfd(*pdf, {1});
    QVERIFY(converted);
    QStringList annotParts;
    for (const QString& p : again->partNames())
        if (p.contains(QLatin1String("Annot"), Qt::CaseInsensitive) && !p.endsWith(QLatin1String("Annotations.xml")))
            annotParts << p;
    QCOMPARE(annotParts.size(), 1);
    const QString drawn = pathDataOf(*again, annotParts[0], true);
    QString square;
    for (const QString& p : converted->partNames())
        if (p.endsWith(QLatin1String("/Content.xml")) && square.isEmpty())
            square = pathDataOf(*converted, p, false);
    QVERIFY(!drawn.isEmpty());
    // The same four corners and close, whichever corner each starts from.
    auto corners = [](const QString& d) {
        QStringList t = d.split(QLatin1Char(' '));
        QSet<QString> s;
        for (int i = 0; i + 2 < t.size(); ++i)
            if (t[i] == QLatin1String("M") || t[i] == QLatin1String("L"))
                s << t[i + 1] + QLatin1Char(' ') + t[i + 2];
        return s;
    };
    QCOMPARE(corners(drawn), corners(square));
    QVERIFY2(drawn.endsWith(QLatin1String(" C")) && square.endsWith(QLatin1String(" C")),
             qPrintable(drawn + " | " + square));
}

QTEST_MAIN(TestFixdocOfdValues)
#include "tst_fixdoc_ofdvalues.moc"
