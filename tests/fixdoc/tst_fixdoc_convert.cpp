// Converting PDF documents into OFD through Document::convertToOfd: pages as page objects, the
// document's outline, information and links carried along, pages that cannot be carried as
// pictures, progress and cancelling, fonts shared between pages.
#include "convertfixtures.h"
#include "handmadepdf.h"
#include "pngbytes.h"

#include <fixdoc/fixdocument.h>
#include <fixdoc/pageobject.h>

#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace fixdoc;

namespace {

// A PDF drawn with Qt's PDF writer: `pages` pages, each with `lines` lines of text and a few shapes.
QByteArray qtPdf(int pages, int lines, bool shapes, const QString& family = QStringLiteral("DejaVu Sans"))
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    w.setResolution(96);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&w);
    p.setFont(QFont(family, 11));
    for (int i = 0; i < pages; ++i) {
        if (i)
            w.newPage();
        for (int l = 0; l < lines; ++l)
            p.drawText(
                QPointF(60, 80 + l * 20),
                QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog").arg(i + 1).arg(l));
        if (shapes) {
            p.fillRect(QRectF(100, 600, 200, 80), QColor(200, 30, 30));
            p.fillRect(QRectF(520, 600, 30, 30), Qt::black);
            p.setPen(QPen(QColor(0, 0, 160), 3));
            p.drawLine(QPointF(60, 720), QPointF(500, 760));
            p.drawEllipse(QRectF(350, 580, 120, 120));
        }
    }
    p.end();
    return bytes;
}

std::unique_ptr<Document> openPdf(const QByteArray& bytes)
{
    QString err;
    auto d = Document::openData(bytes, QStringLiteral("in.pdf"), &err);
    if (!d)
        qWarning() << err;
    return d;
}

// The converted document written out and read back, as a user gets it.
std::unique_ptr<Document> saved(const Document& ofd)
{
    QString err;
    const QByteArray bytes = ofd.content(&err);
    auto d = Document::openData(bytes, QStringLiteral("out.ofd"), &err);
    if (!d)
        qWarning() << err;
    return d;
}

QString noSpace(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); }

QMap<PageObjectKind, int> kinds(const Document& d, int page)
{
    QMap<PageObjectKind, int> n;
    for (const PageObject& o : d.pageObjects(page))
        ++n[o.kind];
    return n;
}

QByteArray pdfObjectStream(const QByteArray& dict, const QByteArray& data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Three pages of 300 x 400 pt with a word each; page 3 links to a web address and to page 2; an
// outline names pages 1 and 3; the information dictionary has a title, an author and a date.
QByteArray linkedPdf()
{
    const QByteArray words = "BT /F1 24 Tf 20 300 Td (Hello) Tj ET";
    auto page = [](const QByteArray& annots) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 9 0 R /Resources << /Font << /F1 11 0 R "
               ">> >>"
               + annots + " >>";
    };
    return handMadePdf(
        {"<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
         page(""), page(""), page(" /Annots [12 0 R 13 0 R]"),
         "<< /Type /Outlines /First 7 0 R /Last 14 0 R /Count 3 >>",
         "<< /Title (One) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /XYZ 0 400 0] >>",
         "<< /Title (Three) /Parent 6 0 R /Prev 7 0 R /Next 14 0 R /Dest [5 0 R /XYZ 0 300 0] >>",
         pdfObjectStream("", words),
         "<< /Title (Converted title) /Author (Someone) /CreationDate (D:20240102030405Z) >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Annot /Subtype /Link /Rect [10 10 100 40] /Border [0 0 0] "
         "/A << /S /URI /URI (https://example.com/x) >> >>",
         "<< /Type /Annot /Subtype /Link /Rect [150 60 280 100] /Border [0 0 0] /Dest [4 0 R /XYZ 0 400 0] >>",
         "<< /Title (Web) /Parent 6 0 R /Prev 8 0 R /A << /S /URI /URI (https://example.com/outline) >> >>"},
        "/Info 10 0 R");
}

// Two pages: a word, then a page whose drawing repeats a many-point shape past what a page may
// carry as paths.
QByteArray heavyPdf()
{
    QByteArray shape = "0 0 m";
    for (int i = 0; i < 5000; ++i)
        shape += " 1 1 l 0 0 l";
    shape += " f";
    QByteArray many;
    for (int i = 0; i < 220; ++i)
        many += "/Fm Do\n";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
                        "/Resources << /Font << /F1 7 0 R >> >> >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R "
                        "/Resources << /XObject << /Fm 8 0 R >> >> >>",
                        pdfObjectStream("", "BT /F1 20 Tf 20 100 Td (Light) Tj ET"), pdfObjectStream("", many),
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                        pdfObjectStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", shape)});
}

// One 200 x 200 pt page with a word at its foot and one annotation, `dict` (without /Type and
// /Rect), over [60 60 140 120]; with `appearance`, its normal appearance fills the rectangle red.
QByteArray annotatedPage(const QByteArray& dict, bool appearance)
{
    QByteArray annot = "<< /Type /Annot " + dict + " /Rect [60 60 140 120]";
    if (appearance)
        annot += " /AP << /N 7 0 R >>";
    annot += " >>";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                        "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R] >>",
                        pdfObjectStream("", "BT /F1 12 Tf 10 10 Td (Foot) Tj ET"),
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", annot,
                        pdfObjectStream("/Type /XObject /Subtype /Form /BBox [0 0 80 60]", "1 0 0 rg 0 0 80 60 re f")});
}

// Three pages of 300 x 400 pt; page 1 has one link, `dict` (without /Type and /Rect), over
// [20 20 120 60]. Named destinations: "there" in the name tree (page 3, XYZ 20 300), or, for a
// link to /old, that in the catalog's Dests (page 2, XYZ 0 100): with those, readers look
// nowhere else.
QByteArray linkPdf(const QByteArray& dict)
{
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 6 0 R";
    const QByteArray names = dict.contains("/old") ? "/Dests << /old [4 0 R /XYZ 0 100 0] >>"
                                                   : "/Names << /Dests << /Names [(there) [5 0 R /XYZ 20 300 0]] >> >>";
    return handMadePdf({"<< /Type /Catalog /Pages 2 0 R " + names + " >>",
                        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", page + " /Annots [7 0 R] >>",
                        page + " >>", page + " >>", pdfObjectStream("", "0.5 g 20 20 100 40 re f"),
                        "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [20 20 120 60] " + dict + " >>"});
}

bool sameColour(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

QString paramOf(const Annotation& a, const QString& name)
{
    for (const auto& kv : a.parameters)
        if (kv.first == name)
            return kv.second;
    return QString();
}

} // namespace

class TestFixdocConvert : public QObject {
    Q_OBJECT
private slots:
    void pagesAreVector();
    void textPdfStaysSmall();
    void outlineInfoAndLinks();
    void annotationKinds_data();
    void annotationKinds();
    void manyAnnotationsBounded();
    void linkTargets_data();
    void linkTargets();
    void refusedPageComesAsPicture();
    void progress_data();
    void progress();
    void fontsStoredOnce_data();
    void fontsStoredOnce();
    void type3GlyphsDrawnOnce_data();
    void type3GlyphsDrawnOnce();
    void nonPdfSources();
    void linesAreTextCodes();
    void shadingExtend_data();
    void shadingExtend();
    void upscaledPictureSharp();
    void pictureOnEveryPageStoredOnce();
    void interleavedRunsReadInOrder();
    void unembeddedFontsNameTheirFace_data();
    void unembeddedFontsNameTheirFace();
    void gbkTextUnderABlendMode();
    void standardFontsReadBackInMetricFaces_data();
    void standardFontsReadBackInMetricFaces();
    void courierPdfDrawsMonospaced_data();
    void courierPdfDrawsMonospaced();
    void textOffThePageLeftOut();
    void largeConversionReadsBack();
    void pagesComeInListOrder_data();
    void pagesComeInListOrder();
    void twoColourPicturesStayOneBit_data();
    void twoColourPicturesStayOneBit();
    void glyphListsOnlyWhereTheFontCannotMap_data();
    void glyphListsOnlyWhereTheFontCannotMap();
    void convertedFontsKeepTheirAdvances_data();
    void convertedFontsKeepTheirAdvances();
};

// Text as text objects, shapes as path objects, no picture; the words read back as the PDF's,
// and the page draws what the PDF draws where it draws it.
void TestFixdocConvert::pagesAreVector()
{
    auto pdf = openPdf(qtPdf(2, 5, true));
    QVERIFY(pdf);
    ConvertReport report;
    QString err;
    auto converted = Document::convertToOfd(*pdf, {1, 2}, {}, &report, &err);
    QVERIFY2(converted, qPrintable(err));
    QVERIFY(report.picturePages.isEmpty());
    QVERIFY(!report.cancelled);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    QCOMPARE(ofd->pageCount(), 2);
    // Nothing left of the blank page the new document started with.
    int contents = 0;
    for (const QString& n : ofd->partNames())
        contents += n.endsWith(QLatin1String("/Content.xml")) ? 1 : 0;
    QCOMPARE(contents, 2);
    // A filled path says its colour: the format's default fill is transparent, not black.
    for (const QString& n : ofd->partNames()) {
        if (!n.endsWith(QLatin1String("/Content.xml")))
            continue;
        QXmlStreamReader xml(ofd->partData(n));
        int filled = 0, coloured = 0;
        bool inFilled = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("PathObject")) {
                inFilled = xml.attributes().value(QLatin1String("Fill")) == QLatin1String("true");
                filled += inFilled;
            } else if (xml.isStartElement() && xml.name() == QLatin1String("FillColor") && inFilled) {
                ++coloured;
                inFilled = false;
            }
        }
        QVERIFY(filled > 1);
        QCOMPARE(coloured, filled);
    }
    for (int page = 1; page <= 2; ++page) {
        const auto n = kinds(*ofd, page);
        QVERIFY2(n.value(PageObjectKind::Text) > 0, qPrintable(QString::number(page)));
        QVERIFY(n.value(PageObjectKind::Path) >= 3);
        QCOMPARE(n.value(PageObjectKind::Image), 0);
        QCOMPARE(noSpace(ofd->pageString(page)), noSpace(pdf->pageString(page)));
        const QSizeF size = ofd->pageSize(page), want = pdf->pageSize(page);
        QVERIFY2(qAbs(size.width() - want.width()) < 0.5 && qAbs(size.height() - want.height()) < 0.5,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }
    // The red box: drawn, at its place.
    const QImage img = ofd->render(1, 1.0);
    QVERIFY(!img.isNull());
    const QColor inBox = img.pixelColor(200, 640);
    QVERIFY2(inBox.red() > 150 && inBox.green() < 80, qPrintable(inBox.name()));
    QCOMPARE(img.pixelColor(200, 560), QColor(Qt::white));
    // The first word's place matches the PDF's.
    const QList<TextChar> ours = ofd->pageText(1), theirs = pdf->pageText(1);
    QVERIFY(!ours.isEmpty() && !theirs.isEmpty());
    QVERIFY(qAbs(ours.first().rect.left() - theirs.first().rect.left()) < 96 / 25.4);
    QVERIFY(qAbs(ours.first().rect.center().y() - theirs.first().rect.center().y()) < 2 * 96 / 25.4);
}

// A converted text PDF is no larger than half as much again as the PDF.
void TestFixdocConvert::textPdfStaysSmall()
{
    const QByteArray bytes = qtPdf(4, 40, false);
    auto pdf = openPdf(bytes);
    QVERIFY(pdf);
    auto ofd = Document::convertToOfd(*pdf, {1, 2, 3, 4});
    QVERIFY(ofd);
    const QByteArray out = ofd->content();
    QVERIFY2(out.size() <= bytes.size() * 3 / 2,
             qPrintable(QStringLiteral("%1 > 1.5 x %2").arg(out.size()).arg(bytes.size())));
}

// Pages 2 and 3 of three: the outline keeps the item of page 3 (now page 2) and drops the one
// of page 1; the information comes along; page 3's links point at the web address and at the
// converted page 1 (source page 2), written as the OFD window writes its links.
void TestFixdocConvert::outlineInfoAndLinks()
{
    auto pdf = openPdf(linkedPdf());
    QVERIFY(pdf);
    QCOMPARE(pdf->pageCount(), 3);
    auto converted = Document::convertToOfd(*pdf, {2, 3});
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    QCOMPARE(ofd->pageCount(), 2);

    const QList<OutlineItem> outline = ofd->outline();
    QCOMPARE(outline.size(), 2);
    QCOMPARE(outline.first().title, QStringLiteral("Three"));
    QCOMPARE(outline.first().page, 2);
    // An entry that opens a web address keeps it.
    QCOMPARE(outline.last().title, QStringLiteral("Web"));
    QCOMPARE(outline.last().page, 0);
    QCOMPARE(outline.last().uri, QStringLiteral("https://example.com/outline"));

    const DocInfo info = ofd->docInfo();
    QCOMPARE(info.title, QStringLiteral("Converted title"));
    QCOMPARE(info.author, QStringLiteral("Someone"));
    QCOMPARE(info.creationDate, QStringLiteral("2024-01-02"));
    QVERIFY(!info.docId.isEmpty());

    QVERIFY(ofd->annotations(1).isEmpty());
    QMap<QString, QPair<QString, QRectF>> links; // action -> target, area
    for (const Annotation& a : ofd->annotations(2)) {
        QCOMPARE(a.type, QStringLiteral("Link"));
        // The format's own actions, none of our parameters: any OFD reader follows them.
        QVERIFY(a.parameters.isEmpty());
        QCOMPARE(a.actions.size(), 1);
        const DocAction& act = a.actions.first();
        QCOMPARE(act.event, QStringLiteral("CLICK"));
        links.insert(act.type,
                     qMakePair(act.type == QLatin1String("URI") ? act.uri : QString::number(act.page), a.boundary));
    }
    QCOMPARE(links.size(), 2);
    QCOMPARE(links.value(QStringLiteral("URI")).first, QStringLiteral("https://example.com/x"));
    QCOMPARE(links.value(QStringLiteral("Goto")).first, QStringLiteral("1"));
    // Rect [10 10 100 40] of a 400 pt high page, in page units (96 dpi) from the top-left.
    const QRectF uri = links.value(QStringLiteral("URI")).second;
    const double px = 96.0 / 72;
    QVERIFY2(qAbs(uri.left() - 10 * px) < 1 && qAbs(uri.top() - 360 * px) < 1 && qAbs(uri.width() - 90 * px) < 1,
             qPrintable(QStringLiteral("%1 %2 %3").arg(uri.left()).arg(uri.top()).arg(uri.width())));
}

void TestFixdocConvert::annotationKinds_data()
{
    QTest::addColumn<QByteArray>("dict");
    QTest::addColumn<bool>("appearance");
    QTest::addColumn<QString>("where"); // annotation, page (drawn into it), none
    QTest::addColumn<QString>("type");  // the OFD annotation's type
    QTest::addColumn<int>("number");    // the windows' annotation number; -1: none
    QTest::addColumn<QColor>("colour"); // shown in the middle

    const QByteArray who = " /T (Reviewer) /Contents (Look here) /M (D:20240102030405Z) /F 4";
    auto row = [&](const char* name, const QByteArray& dict, const char* type, int number,
                   const QColor& colour = QColor(Qt::red)) {
        QTest::newRow(name) << dict + who << true << QStringLiteral("annotation") << QString::fromLatin1(type) << number
                            << colour;
    };
    const QByteArray quads = " /QuadPoints [60 120 140 120 60 60 140 60] /C [1 1 0]";
    // Readers draw highlights of their own, multiplied over the page.
    row("highlight", "/Subtype /Highlight" + quads, "Highlight", 13, QColor(Qt::yellow));
    row("underline", "/Subtype /Underline" + quads, "Highlight", 14);
    row("squiggly", "/Subtype /Squiggly" + quads, "Highlight", 15);
    row("strike-out", "/Subtype /StrikeOut" + quads, "Highlight", 16);
    row("note", "/Subtype /Text /Name /Comment", "Path", 8);
    row("free text", "/Subtype /FreeText /DA (/Helv 12 Tf 0 g)", "Path", 7);
    row("line", "/Subtype /Line /L [60 60 140 120]", "Path", 5);
    row("square", "/Subtype /Square /C [1 0 0]", "Path", 1);
    row("circle", "/Subtype /Circle /C [1 0 0]", "Path", 4);
    row("polygon", "/Subtype /Polygon /Vertices [60 60 140 60 100 120]", "Path", 9);
    row("polyline", "/Subtype /PolyLine /Vertices [60 60 140 60 100 120]", "Path", 10);
    row("ink", "/Subtype /Ink /InkList [[60 60 100 120 140 60]]", "Path", 0);
    row("stamp", "/Subtype /Stamp /Name /Approved", "Stamp", 28);
    QTest::newRow("note drawn by the reader")
        << QByteArray("/Subtype /Text /Contents (No appearance of its own)") << false << QStringLiteral("annotation")
        << QStringLiteral("Path") << 8 << QColor();
    QTest::newRow("form field") << QByteArray("/Subtype /Widget /FT /Tx /T (field)") << true << QStringLiteral("page")
                                << QString() << -1 << QColor(Qt::red);
    QTest::newRow("hidden") << QByteArray("/Subtype /Square /F 2") << true << QStringLiteral("none") << QString() << -1
                            << QColor(Qt::white);
    QTest::newRow("not for the screen") << QByteArray("/Subtype /Square /F 32") << true << QStringLiteral("none")
                                        << QString() << -1 << QColor(Qt::white);
    QTest::newRow("popup") << QByteArray("/Subtype /Popup /Open false") << false << QStringLiteral("none") << QString()
                           << -1 << QColor(Qt::white);
}

// A PDF annotation of a kind OFD carries becomes an OFD annotation of that kind over the same
// area, its appearance what the PDF shows and not part of the page; other kinds stay drawn into
// the page, hidden ones stay out.
void TestFixdocConvert::annotationKinds()
{
    QFETCH(QByteArray, dict);
    QFETCH(bool, appearance);
    QFETCH(QString, where);
    QFETCH(QString, type);
    QFETCH(int, number);
    QFETCH(QColor, colour);
    auto pdf = openPdf(annotatedPage(dict, appearance));
    QVERIFY(pdf);
    QString err;
    auto converted = Document::convertToOfd(*pdf, {1}, {}, nullptr, &err);
    QVERIFY2(converted, qPrintable(err));
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    const QList<Annotation> annots = ofd->annotations(1);
    // [60 60 140 120] of a 200 pt page, in page units from the top-left.
    const double px = 96.0 / 72;
    const QRectF area(60 * px, 80 * px, 80 * px, 60 * px);
    const QPoint centre = area.center().toPoint();
    const QImage shown = ofd->render(1, 1.0);
    const QImage page = ofd->render(1, 1.0, 0, QRectF(), RenderContent);
    if (where == QLatin1String("annotation")) {
        QCOMPARE(annots.size(), 1);
        const Annotation& a = annots.first();
        QCOMPARE(a.type, type);
        QCOMPARE(paramOf(a, QStringLiteral("FV.AnnotType")), QString::number(number));
        QVERIFY2(qAbs(a.boundary.left() - area.left()) < 0.5 && qAbs(a.boundary.top() - area.top()) < 0.5
                     && qAbs(a.boundary.width() - area.width()) < 0.5
                     && qAbs(a.boundary.height() - area.height()) < 0.5,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(a.boundary.left())
                                .arg(a.boundary.top())
                                .arg(a.boundary.width())
                                .arg(a.boundary.height())));
        QVERIFY(!a.appearanceXml.isEmpty());
        QCOMPARE(a.print, appearance); // the rows with an appearance say /F 4
        if (appearance) {
            QCOMPARE(a.remark, QStringLiteral("Look here"));
            QCOMPARE(a.creator, QStringLiteral("Reviewer"));
            QVERIFY2(a.lastModDate.startsWith(QLatin1String("2024-01-02")), qPrintable(a.lastModDate));
        }
        // Shown as the PDF shows it, and by the annotation, not the page.
        if (colour.isValid())
            QVERIFY2(sameColour(shown.pixelColor(centre), colour), qPrintable(shown.pixelColor(centre).name()));
        else
            QVERIFY(shown != page);
        QCOMPARE(page.pixelColor(centre), QColor(Qt::white));
    } else {
        QVERIFY(annots.isEmpty());
        QVERIFY2(sameColour((where == QLatin1String("page") ? page : shown).pixelColor(centre), colour),
                 qPrintable(page.pixelColor(centre).name()));
    }
    // The page's own word stays the page's.
    QVERIFY(noSpace(ofd->pageString(1)).contains(QStringLiteral("Foot")));
}

// A page of more annotations than a page carries: the first ones become annotations, the rest
// are drawn into the page, none lost.
void TestFixdocConvert::manyAnnotationsBounded()
{
    const int count = 1200, perRow = 40; // 5 x 5 pt squares on a 200 x 200 pt page
    QByteArray refs;
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", QByteArray(),
        pdfObjectStream("", ""),
        pdfObjectStream("/Type /XObject /Subtype /Form /BBox [0 0 5 5]", "1 0 0 rg 0 0 5 5 re f")};
    for (int i = 0; i < count; ++i) {
        const int x = (i % perRow) * 5, y = (i / perRow) * 5;
        objects << "<< /Type /Annot /Subtype /Square /F 4 /Rect [" + QByteArray::number(x) + ' ' + QByteArray::number(y)
                       + ' ' + QByteArray::number(x + 5) + ' ' + QByteArray::number(y + 5) + "] /AP << /N 5 0 R >> >>";
        refs += QByteArray::number(objects.size()) + " 0 R ";
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [" + refs + "] >>";
    auto pdf = openPdf(handMadePdf(objects));
    QVERIFY(pdf);
    auto converted = Document::convertToOfd(*pdf, {1});
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    QCOMPARE(ofd->annotations(1).size(), 1000);
    // The last square, [195 145 200 150], is the page's; the first, [0 0 5 5], an annotation.
    const double px = 96.0 / 72;
    const QImage page = ofd->render(1, 1.0, 0, QRectF(), RenderContent), shown = ofd->render(1, 1.0);
    QCOMPARE(page.pixelColor(QPointF(197.5 * px, 52.5 * px).toPoint()), QColor(Qt::red));
    QCOMPARE(page.pixelColor(QPointF(2.5 * px, 197.5 * px).toPoint()), QColor(Qt::white));
    QCOMPARE(shown.pixelColor(QPointF(2.5 * px, 197.5 * px).toPoint()), QColor(Qt::red));
}

void TestFixdocConvert::linkTargets_data()
{
    QTest::addColumn<QByteArray>("dict");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QString>("type"); // the action; empty: no link
    QTest::addColumn<int>("page");     // converted page
    QTest::addColumn<QString>("destType");
    QTest::addColumn<QPointF>("pos"); // points from the page's top-left
    QTest::addColumn<QPointF>("endPos");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("uri");

    const QList<int> all{1, 2, 3};
    QTest::newRow("address") << QByteArray("/A << /S /URI /URI (https://example.com/y?a=1&b=2) >>") << all
                             << QStringLiteral("URI") << 0 << QString() << QPointF() << QPointF() << 0.0
                             << QStringLiteral("https://example.com/y?a=1&b=2");
    QTest::newRow("position") << QByteArray("/Dest [4 0 R /XYZ 30 250 0]") << all << QStringLiteral("Goto") << 2
                              << QStringLiteral("XYZ") << QPointF(30, 150) << QPointF() << 0.0 << QString();
    QTest::newRow("position and zoom") << QByteArray("/Dest [5 0 R /XYZ 0 400 2]") << all << QStringLiteral("Goto") << 3
                                       << QStringLiteral("XYZ") << QPointF(0, 0) << QPointF() << 2.0 << QString();
    QTest::newRow("whole page") << QByteArray("/Dest [4 0 R /Fit]") << all << QStringLiteral("Goto") << 2
                                << QStringLiteral("Fit") << QPointF() << QPointF() << 0.0 << QString();
    QTest::newRow("page width") << QByteArray("/A << /S /GoTo /D [5 0 R /FitH 100] >>") << all << QStringLiteral("Goto")
                                << 3 << QStringLiteral("FitH") << QPointF(0, 300) << QPointF() << 0.0 << QString();
    QTest::newRow("area") << QByteArray("/Dest [4 0 R /FitR 10 20 110 220]") << all << QStringLiteral("Goto") << 2
                          << QStringLiteral("FitR") << QPointF(10, 180) << QPointF(110, 380) << 0.0 << QString();
    QTest::newRow("named in the name tree")
        << QByteArray("/Dest (there)") << all << QStringLiteral("Goto") << 3 << QStringLiteral("XYZ")
        << QPointF(20, 100) << QPointF() << 0.0 << QString();
    QTest::newRow("named in the catalog") << QByteArray("/Dest /old") << all << QStringLiteral("Goto") << 2
                                          << QStringLiteral("XYZ") << QPointF(0, 300) << QPointF() << 0.0 << QString();
    QTest::newRow("named by an action") << QByteArray("/A << /S /GoTo /D (there) >>") << all << QStringLiteral("Goto")
                                        << 3 << QStringLiteral("XYZ") << QPointF(20, 100) << QPointF() << 0.0
                                        << QString();
    QTest::newRow("to a page left out") << QByteArray("/Dest [4 0 R /XYZ 0 400 0]") << QList<int>{1, 3} << QString()
                                        << 0 << QString() << QPointF() << QPointF() << 0.0 << QString();
    QTest::newRow("to a later page of the selection")
        << QByteArray("/Dest (there)") << QList<int>{3, 1} << QStringLiteral("Goto") << 1 << QStringLiteral("XYZ")
        << QPointF(20, 100) << QPointF() << 0.0 << QString();
}

// A converted link is the format's own: a Goto to the converted target page with the PDF
// destination's kind and position, or a URI, as the stored file says it.
void TestFixdocConvert::linkTargets()
{
    QFETCH(QByteArray, dict);
    QFETCH(QList<int>, pages);
    QFETCH(QString, type);
    QFETCH(int, page);
    QFETCH(QString, destType);
    QFETCH(QPointF, pos);
    QFETCH(QPointF, endPos);
    QFETCH(double, zoom);
    QFETCH(QString, uri);
    auto pdf = openPdf(linkPdf(dict));
    QVERIFY(pdf);
    auto converted = Document::convertToOfd(*pdf, pages);
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    const int linkPage = pages.indexOf(1) + 1;
    const QList<Annotation> annots = ofd->annotations(linkPage);
    if (type.isEmpty()) {
        QVERIFY(annots.isEmpty());
        return;
    }
    QCOMPARE(annots.size(), 1);
    const Annotation& a = annots.first();
    QCOMPARE(a.type, QStringLiteral("Link"));
    QVERIFY(paramOf(a, QStringLiteral("FV.LinkKind")).isEmpty());
    QCOMPARE(a.actions.size(), 1);
    const DocAction& act = a.actions.first();
    QCOMPARE(act.type, type);
    QCOMPARE(act.uri, uri);
    QCOMPARE(act.page, page);
    QCOMPARE(act.destType, destType);
    // Positions within the whole point the PDF reader measures them in.
    const double px = 96.0 / 72;
    auto near = [&](const QPointF& got, const QPointF& wantPt) {
        return qAbs(got.x() - wantPt.x() * px) < 1.5 && qAbs(got.y() - wantPt.y() * px) < 1.5;
    };
    QVERIFY2(near(act.pos, pos), qPrintable(QStringLiteral("%1 %2").arg(act.pos.x()).arg(act.pos.y())));
    if (destType == QLatin1String("FitR"))
        QVERIFY2(near(act.endPos, endPos), qPrintable(QStringLiteral("%1 %2").arg(act.endPos.x()).arg(act.endPos.y())));
    QCOMPARE(act.zoom, zoom);
    // Changed as the windows change annotations, it keeps one area with its action.
    Annotation changed = a;
    changed.remark = QStringLiteral("changed");
    QVERIFY(ofd->replaceAnnotation(changed));
    const QList<Annotation> after = ofd->annotations(linkPage);
    QCOMPARE(after.size(), 1);
    QCOMPARE(after.first().remark, QStringLiteral("changed"));
    QCOMPARE(after.first().actions.size(), 1);
    QCOMPARE(after.first().actions.first().page, page);
    QCOMPARE(after.first().appearanceXml.count(QStringLiteral("<ofd:Actions")), 1);
    // In the stored file: a Dest naming the target page's ID with its position in millimetres.
    if (type == QLatin1String("Goto")) {
        QByteArray xml;
        for (const QString& n : ofd->partNames())
            if (ofd->partData(n).contains("<ofd:PageAnnot"))
                xml += ofd->partData(n);
        const QRegularExpression dest(QStringLiteral("<ofd:Dest [^>]*PageID=\"%1\"").arg(ofd->pageId(page)));
        QVERIFY2(QString::fromUtf8(xml).contains(dest), xml.constData());
        if (destType == QLatin1String("XYZ")) {
            const QRegularExpression top(QStringLiteral("Top=\"([0-9.]+)\""));
            const auto m = top.match(QString::fromUtf8(xml));
            QVERIFY(m.hasMatch());
            QVERIFY2(qAbs(m.captured(1).toDouble() - pos.y() * 25.4 / 72) < 0.4, qPrintable(m.captured(1)));
        }
    }
}

// A page the PDF reader will not read as drawing objects comes in as a picture, its words still
// findable, and the report names it; the other page stays vector.
void TestFixdocConvert::refusedPageComesAsPicture()
{
    auto pdf = openPdf(heavyPdf());
    QVERIFY(pdf);
    ConvertReport report;
    auto converted = Document::convertToOfd(*pdf, {1, 2}, {}, &report);
    QVERIFY(converted);
    QCOMPARE(report.picturePages, QList<int>{2});
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    QCOMPARE(kinds(*ofd, 1).value(PageObjectKind::Image), 0);
    QVERIFY(noSpace(ofd->pageString(1)).contains(QStringLiteral("Light")));
    const auto two = kinds(*ofd, 2);
    QCOMPARE(two.value(PageObjectKind::Image), 1);
    QCOMPARE(two.value(PageObjectKind::Path), 0);
}

void TestFixdocConvert::progress_data()
{
    QTest::addColumn<int>("stopAfter"); // 0: never
    QTest::addColumn<int>("calls");
    QTest::newRow("to the end") << 0 << 3;
    QTest::newRow("stopped after the first") << 1 << 1;
    QTest::newRow("stopped after the last") << 3 << 3;
}

// Progress is told after each page, with the pages done and the total; a false answer gives
// no document and a report that says so.
void TestFixdocConvert::progress()
{
    QFETCH(int, stopAfter);
    QFETCH(int, calls);
    auto pdf = openPdf(qtPdf(3, 2, false));
    QVERIFY(pdf);
    QList<QPair<int, int>> seen;
    ConvertReport report;
    auto ofd = Document::convertToOfd(
        *pdf, {1, 2, 3},
        [&](int done, int total) {
            // A long page is asked about again with the same count (a loaded machine makes any
            // page long): only a page done is one more.
            if (seen.isEmpty() ? done > 0 : done != seen.last().first)
                seen << qMakePair(done, total);
            return stopAfter == 0 || done != stopAfter;
        },
        &report);
    QCOMPARE(seen.size(), calls);
    for (int i = 0; i < seen.size(); ++i)
        QCOMPARE(seen[i], qMakePair(i + 1, 3));
    QCOMPARE(bool(ofd), stopAfter == 0);
    QCOMPARE(report.cancelled, stopAfter != 0);
    if (ofd)
        QCOMPARE(ofd->pageCount(), 3);
}

// One font used on three pages is stored once, in the document's own resources, and every
// page's text names that one resource.
void TestFixdocConvert::fontsStoredOnce_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<int>("sources"); // copies of it made into one document
    QTest::addColumn<int>("programs");
    QTest::newRow("pages of one document") << qtPdf(3, 3, false) << 1 << 1;
    // Whole programs, large enough to be cut down to the glyphs drawn.
    QTest::newRow("two documents with the same fonts")
        << convfix::fontLinesPdf({"(Same words) Tj"}, {"F1", "F2", "F3"}, 20) << 2 << 3;
}

void TestFixdocConvert::fontsStoredOnce()
{
    QFETCH(QByteArray, pdf);
    QFETCH(int, sources);
    QFETCH(int, programs);
    if (pdf.isEmpty())
        QSKIP("a URW or DejaVu font file is missing");
    std::vector<std::unique_ptr<Document>> docs;
    QList<const Document*> list;
    for (int i = 0; i < sources; ++i) {
        docs.push_back(openPdf(pdf));
        QVERIFY(docs.back());
        list << docs.back().get();
    }
    QList<int> pages;
    for (int p = 1; p <= list.first()->pageCount(); ++p)
        pages << p;
    auto converted = sources == 1 ? Document::convertToOfd(*list.first(), pages) : Document::convertToOfd(list);
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    int files = 0;
    for (const QString& n : ofd->partNames())
        if (n.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive)
            || n.endsWith(QLatin1String(".otf"), Qt::CaseInsensitive))
            ++files;
    QCOMPARE(files, programs);
    QSet<qint64> fonts;
    for (int page = 1; page <= ofd->pageCount(); ++page)
        for (const PageObject& o : ofd->pageObjects(page))
            if (o.kind == PageObjectKind::Text)
                fonts.insert(o.fontId);
    QCOMPARE(fonts.size(), programs);
    int embedded = 0;
    for (const FontResource& f : ofd->fontResources())
        embedded += f.embedded ? 1 : 0;
    QCOMPARE(embedded, programs);
}

void TestFixdocConvert::type3GlyphsDrawnOnce_data()
{
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<int>("render"); // text render mode
    QTest::addColumn<int>("units");  // composite graphic units in the document
    QTest::addColumn<int>("uses");   // composite objects on the page
    QTest::newRow("letters drawn once each") << QByteArray("ABCDABCD") << 0 << 4 << 8;
    QTest::newRow("one letter repeated") << QByteArray("AAAAAA") << 0 << 1 << 6;
    QTest::newRow("invisible") << QByteArray("AAAAAA") << 3 << 0 << 0;
    QTest::newRow("clip only") << QByteArray("AAAAAA") << 7 << 0 << 0;
}

// A Type 3 glyph's drawing is stored once and placed at each use; its text reads back whole,
// and text the PDF does not paint paints nothing.
void TestFixdocConvert::type3GlyphsDrawnOnce()
{
    QFETCH(QByteArray, shown);
    QFETCH(int, render);
    QFETCH(int, units);
    QFETCH(int, uses);
    // In a scaled user space, as TeX's drivers write: 36 pt glyphs from (250, 50) pt.
    auto pdf = openPdf(convfix::type3Pdf("0.05 0 0 0.05 0 0 cm BT " + QByteArray::number(render)
                                         + " Tr /T3 720 Tf 5000 1000 Td (" + shown + ") Tj ET"));
    QVERIFY(pdf);
    auto converted = Document::convertToOfd(*pdf, {1});
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    QCOMPARE(ofd->pageString(1).trimmed(), QString::fromLatin1(shown));
    int stored = 0;
    for (const QString& n : ofd->partNames())
        stored += ofd->partData(n).count("<ofd:CompositeGraphicUnit ");
    QCOMPARE(stored, units);
    QCOMPARE(kinds(*ofd, 1).value(PageObjectKind::Composite), uses);
    QCOMPARE(kinds(*ofd, 1).value(PageObjectKind::Path), 0);
    // The glyphs' row, 40 to 80 pt above the page's foot.
    const QImage page = ofd->render(1, 1.0).convertToFormat(QImage::Format_RGB32);
    int inked = 0;
    for (int y = page.height() * 762 / 842; y < page.height() * 802 / 842; ++y)
        for (int x = 0; x < page.width(); ++x)
            inked += qGray(page.pixel(x, y)) < 128;
    QVERIFY2((inked > 0) == (render == 0), qPrintable(QStringLiteral("%1 pixels inked").arg(inked)));
}

// A picture comes in as a picture; an OFD keeps its objects.
void TestFixdocConvert::nonPdfSources()
{
    const QByteArray png = plainPng(Qt::darkGreen, 64, 32);
    QVERIFY(!png.isEmpty());
    auto picture = Document::openData(png, QStringLiteral("in.png"));
    QVERIFY(picture);
    ConvertReport report;
    auto fromPicture = Document::convertToOfd(*picture, {1}, {}, &report);
    QVERIFY(fromPicture);
    QCOMPARE(kinds(*fromPicture, 1).value(PageObjectKind::Image), 1);
    QVERIFY(report.picturePages.isEmpty());

    auto pdf = openPdf(qtPdf(1, 2, true));
    QVERIFY(pdf);
    auto first = Document::convertToOfd(*pdf, {1});
    QVERIFY(first);
    auto again = Document::convertToOfd(*saved(*first), {1});
    QVERIFY(again);
    QCOMPARE(kinds(*again, 1), kinds(*first, 1));
    QCOMPARE(noSpace(again->pageString(1)), noSpace(pdf->pageString(1)));
}

// Each line of a page becomes a TextCode of its own: inside one, glyphs only step forwards along
// one baseline; the words still read back as the PDF's.
void TestFixdocConvert::linesAreTextCodes()
{
    auto pdf = openPdf(qtPdf(1, 6, false));
    QVERIFY(pdf);
    auto ofd = Document::convertToOfd(*pdf, {1});
    QVERIFY(ofd);
    QString content;
    for (const QString& n : ofd->partNames())
        if (n.endsWith(QLatin1String("/Content.xml")))
            content = QString::fromUtf8(ofd->partData(n));
    QVERIFY(!content.isEmpty());
    const QRegularExpression code(QStringLiteral("<ofd:TextCode([^>]*)>"));
    int codes = 0;
    for (auto m = code.globalMatch(content); m.hasNext();) {
        const QString attrs = m.next().captured(1);
        ++codes;
        QVERIFY2(!attrs.contains(QLatin1String("DeltaY")), qPrintable(attrs));
        const QRegularExpression dx(QStringLiteral("DeltaX=\"([^\"]*)\""));
        for (const QString& v : dx.match(attrs).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(v == QLatin1String("g") || v.toDouble() >= 0, qPrintable(attrs));
    }
    QVERIFY2(codes >= 6, qPrintable(QString::number(codes)));
    QCOMPARE(noSpace(ofd->pageString(1)), noSpace(pdf->pageString(1)));
}

namespace {

// One page of 200 x 100 pt that `content` draws with the resources given.
QByteArray onePagePdf(const QByteArray& resources, const QByteArray& content, const QList<QByteArray>& more = {})
{
    QList<QByteArray> objs{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << "
                               + resources + " >> >>",
                           pdfObjectStream("", content)};
    return handMadePdf(objs + more);
}

// The converted page rendered at 96 dpi.
QImage convertedLook(const QByteArray& pdfBytes)
{
    auto pdf = openPdf(pdfBytes);
    if (!pdf)
        return QImage();
    auto ofd = Document::convertToOfd(*pdf, {1});
    auto back = ofd ? saved(*ofd) : nullptr;
    return back ? back->render(1, 1.0).convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace

void TestFixdocConvert::shadingExtend_data()
{
    // Three points across the page's middle (x in pt) and whether the shading paints there.
    QTest::addColumn<QByteArray>("shading");
    QTest::addColumn<QVector<int>>("xs");
    QTest::addColumn<QVector<bool>>("painted");
    const QByteArray fn = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
    const QByteArray axial = "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [60 0 140 0] " + fn;
    const QByteArray radial = "/ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 50 10 100 50 40] " + fn;
    const QVector<int> across{20, 100, 180}, out{100, 125, 160};
    QTest::newRow("axial, neither side") << axial + " /Extend [false false]" << across << QVector<bool>{0, 1, 0};
    QTest::newRow("axial, before start") << axial + " /Extend [true false]" << across << QVector<bool>{1, 1, 0};
    QTest::newRow("axial, after end") << axial + " /Extend [false true]" << across << QVector<bool>{0, 1, 1};
    QTest::newRow("axial, both") << axial + " /Extend [true true]" << across << QVector<bool>{1, 1, 1};
    QTest::newRow("radial, neither side") << radial + " /Extend [false false]" << out << QVector<bool>{0, 1, 0};
    QTest::newRow("radial, inwards") << radial + " /Extend [true false]" << out << QVector<bool>{1, 1, 0};
    QTest::newRow("radial, outwards") << radial + " /Extend [false true]" << out << QVector<bool>{0, 1, 1};
}

// A shading paints past its start and end only where the PDF extends it, as PDF viewers show it.
void TestFixdocConvert::shadingExtend()
{
    QFETCH(QByteArray, shading);
    QFETCH(QVector<int>, xs);
    QFETCH(QVector<bool>, painted);
    const QImage img = convertedLook(onePagePdf("/Shading << /Sh0 5 0 R >>", "/Sh0 sh", {"<< " + shading + " >>"}));
    QVERIFY(!img.isNull());
    for (int i = 0; i < xs.size(); ++i) {
        const QColor c = img.pixelColor(qRound(xs[i] * 96 / 72.0), qRound(50 * 96 / 72.0));
        QVERIFY2((c != QColor(Qt::white)) == painted[i],
                 qPrintable(QStringLiteral("x %1 pt: %2").arg(xs[i]).arg(c.name())));
    }
}

// A 2 x 2 picture drawn 80 times its size keeps sharp squares, as poppler draws it, rather than a blur.
void TestFixdocConvert::upscaledPictureSharp()
{
    const QImage img = convertedLook(
        onePagePdf("/XObject << /Im0 5 0 R >>", "q 80 0 0 80 20 10 cm /Im0 Do Q",
                   {pdfObjectStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                    "/BitsPerComponent 8 /Filter /ASCIIHexDecode",
                                    "00ffff00>")}));
    QVERIFY(!img.isNull());
    const QRect area(qRound(20 * 96 / 72.0) + 2, qRound(10 * 96 / 72.0) + 2, qRound(80 * 96 / 72.0) - 4,
                     qRound(80 * 96 / 72.0) - 4);
    int grey = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            grey += qGray(img.pixel(x, y)) > 30 && qGray(img.pixel(x, y)) < 225 ? 1 : 0;
    QVERIFY2(grey < area.width() * 3, qPrintable(QStringLiteral("%1 grey pixels").arg(grey)));
    QCOMPARE(qGray(img.pixel(area.left() + 5, area.top() + 5)), 0);
    QCOMPARE(qGray(img.pixel(area.right() - 5, area.top() + 5)), 255);
}

// A picture the PDF draws on each of its three pages (one object, as a letterhead's logo) is one
// picture of the converted document, which every page draws.
void TestFixdocConvert::pictureOnEveryPageStoredOnce()
{
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R"
                            " /Resources << /XObject << /Im0 7 0 R >> >> >>";
    auto pdf = openPdf(handMadePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", page, page,
         page, pdfObjectStream("", "q 80 0 0 80 20 10 cm /Im0 Do Q"),
         pdfObjectStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Filter /ASCIIHexDecode",
                         "00ffff00>")}));
    QVERIFY(pdf);
    auto converted = Document::convertToOfd(*pdf, {1, 2, 3});
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    QCOMPARE(ofd->pageCount(), 3);
    int pictures = 0, stored = 0;
    const QRegularExpression picture(QStringLiteral("<ofd:MultiMedia [^>]*Type=\"Image\""));
    for (const QString& n : ofd->partNames()) {
        if (n.endsWith(QLatin1String("Res.xml")))
            for (auto m = picture.globalMatch(QString::fromUtf8(ofd->partData(n))); m.hasNext(); m.next())
                ++pictures;
        stored += n.contains(QLatin1String("/image_")) ? 1 : 0;
    }
    QCOMPARE(pictures, 1);
    QCOMPARE(stored, 1);
    // Every page still draws it: black at its top left corner.
    for (int p = 1; p <= 3; ++p) {
        const QImage img = ofd->render(p, 1);
        QVERIFY(!img.isNull());
        // 30 pt from the left, 80 pt from the foot of the 200 pt page.
        const QPoint inside(img.width() * 30 / 200, img.height() * (200 - 80) / 200);
        QVERIFY2(qGray(img.pixel(inside)) < 60, qPrintable(QStringLiteral("page %1").arg(p)));
    }
}

// Two runs of text on one line, the second's letters between and far after the first's: the
// words read back in the order they stand, as pdftotext reads them.
void TestFixdocConvert::interleavedRunsReadInOrder()
{
    auto pdf = openPdf(onePagePdf("/Font << /F1 5 0 R /F2 6 0 R >>",
                                  "BT /F1 10 Tf 20 50 Td (A) Tj 16 0 Td (C) Tj ET "
                                  "BT /F2 10 Tf 30 50 Td (B) Tj 120 0 Td (D) Tj ET",
                                  {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}));
    QVERIFY(pdf);
    QCOMPARE(noSpace(pdf->pageString(1)), QStringLiteral("ABCD"));
    auto ofd = Document::convertToOfd(*pdf, {1});
    QVERIFY(ofd);
    auto back = saved(*ofd);
    QVERIFY(back);
    QCOMPARE(noSpace(back->pageString(1)), QStringLiteral("ABCD"));
}

namespace {

// The <ofd:Font> elements of a converted document's resources.
QStringList fontElements(const Document& ofd)
{
    QStringList out;
    const QRegularExpression font(QStringLiteral("<ofd:Font [^>]*>"));
    for (const QString& n : ofd.partNames())
        if (n.endsWith(QLatin1String("Res.xml")))
            for (auto m = font.globalMatch(QString::fromUtf8(ofd.partData(n))); m.hasNext();)
                out << m.next().captured(0);
    return out;
}

QString attr(const QString& element, const QString& name)
{
    return QRegularExpression(QStringLiteral(" %1=\"([^\"]*)\"").arg(name)).match(element).captured(1);
}

} // namespace

void TestFixdocConvert::unembeddedFontsNameTheirFace_data()
{
    QTest::addColumn<QByteArray>("font");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("serif"); // Serif as written: "true" or empty
    QTest::addColumn<QString>("fixed"); // FixedWidth as written
    QTest::addColumn<QByteArray>("shown"); // the string operand shown; empty: (Named face)
    QTest::newRow("base 14 without descriptor")
        << QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>") << "Helvetica"
        << "Helvetica" << QString() << QString() << QByteArray();
    QTest::newRow("serif base 14 without descriptor")
        << QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>") << "Times-Roman"
        << "Times"
        << "true" << QString() << QByteArray();
    QTest::newRow("descriptor flags say serif")
        << QByteArray("<< /Type /Font /Subtype /TrueType /BaseFont /SomeUnknownFace /FirstChar 32 /LastChar 126 "
                      "/Encoding /WinAnsiEncoding /FontDescriptor << /Type /FontDescriptor /FontName /SomeUnknownFace "
                      "/Flags 34 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                      "/CapHeight 700 /StemV 80 >> >>")
        << "SomeUnknownFace"
        << "SomeUnknownFace"
        << "true" << QString() << QByteArray();
    // Chinese producers name fonts in GBK; the face's pitch is the PDF's, not the local face's.
    const QByteArray descriptor = " /FontDescriptor << /Type /FontDescriptor /FontName /%1 /FontBBox [0 -200 1000 900] "
                                  "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /Flags %2 >>";
    QTest::newRow("GBK name") << QByteArray(
        "<< /Type /Font /Subtype /TrueType /BaseFont /#CB#CE#CC#E5 /FirstChar 32 /LastChar 126 "
        "/Encoding /WinAnsiEncoding"
        + QByteArray(descriptor).replace("%1", "#CB#CE#CC#E5").replace("%2", "34") + " >>")
                              << QStringLiteral("宋体") << QStringLiteral("宋体") << "true" << QString()
                              << QByteArray();
    QTest::newRow("GBK name, fixed pitch")
        << QByteArray("<< /Type /Font /Subtype /TrueType /BaseFont /#B7#C2#CB#CE_GB2312 /FirstChar 32 "
                      "/LastChar 126 /Encoding /WinAnsiEncoding"
                      + QByteArray(descriptor).replace("%1", "#B7#C2#CB#CE_GB2312").replace("%2", "33") + " >>")
        << QStringLiteral("仿宋_GB2312") << QStringLiteral("仿宋_GB2312") << QString() << "true" << QByteArray();
    // Its text in GBK bytes, as those producers write it: read and drawn as the Chinese it is.
    QTest::newRow("GBK name, GBK text")
        << QByteArray("<< /Type /Font /Subtype /TrueType /BaseFont /#CB#CE#CC#E5 /FirstChar 32 /LastChar 255 "
                      "/Encoding /WinAnsiEncoding"
                      + QByteArray(descriptor).replace("%1", "#CB#CE#CC#E5").replace("%2", "34") + " >>")
        << QStringLiteral("宋体") << QStringLiteral("宋体") << "true" << QString() << QByteArray("<D2BB>");
    QTest::newRow("GBK name without descriptor")
        << QByteArray("<< /Type /Font /Subtype /TrueType /BaseFont /#CB#CE#CC#E5 >>") << QStringLiteral("宋体")
        << QStringLiteral("宋体") << "any" << QString() << QByteArray();
    // Chinese text in a CID font the PDF does not carry: shown as "一", a single stroke.
    const QByteArray cid = "<< /Type /Font /Subtype /Type0 /BaseFont /%1 /Encoding /UniGB-UCS2-H /DescendantFonts "
                           "[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%1 /CIDSystemInfo << /Registry (Adobe) "
                           "/Ordering (GB1) /Supplement 2 >> /DW 1000"
                           + QByteArray(descriptor).replace("%2", "6") + " >>] >>";
    QTest::newRow("GBK-named CID font, Chinese text")
        << QByteArray(cid).replace("%1", "#CB#CE#CC#E5") << QStringLiteral("宋体") << QStringLiteral("宋体") << "true"
        << QString() << QByteArray("<4E00>");
    QTest::newRow("SimSun CID font, Chinese text") << QByteArray(cid).replace("%1", "SimSun") << "SimSun"
                                                   << "SimSun"
                                                   << "true" << QString() << QByteArray("<4E00>");
}

// A font the PDF carries no program for keeps its name and family as the PDF gives them, not a
// face of this machine; serifs only as its descriptor or that face says. Its text still draws in
// a face that has its characters.
void TestFixdocConvert::unembeddedFontsNameTheirFace()
{
    QFETCH(QByteArray, font);
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(QString, serif);
    QFETCH(QString, fixed);
    QFETCH(QByteArray, shown);
    const QByteArray text = shown.isEmpty() ? QByteArray("(Named face)") : shown;
    auto pdf = openPdf(onePagePdf("/Font << /F1 5 0 R >>", "BT /F1 20 Tf 20 50 Td " + text + " Tj ET", {font}));
    QVERIFY(pdf);
    auto converted = Document::convertToOfd(*pdf, {1});
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    const QStringList fonts = fontElements(*ofd);
    QCOMPARE(fonts.size(), 1);
    QCOMPARE(attr(fonts[0], QStringLiteral("FontName")), name);
    QCOMPARE(attr(fonts[0], QStringLiteral("FamilyName")), family);
    // Without flags in the PDF, serifs are the local face's: any answer.
    if (serif != QLatin1String("any"))
        QCOMPARE(attr(fonts[0], QStringLiteral("Serif")), serif);
    QCOMPARE(attr(fonts[0], QStringLiteral("FixedWidth")), fixed);
    if (shown.isEmpty()) {
        QCOMPARE(noSpace(ofd->pageString(1)), QStringLiteral("Namedface"));
        return;
    }
    QCOMPARE(noSpace(ofd->pageString(1)), QStringLiteral("一"));
    // "一" drawn is a flat stroke; a face without it draws a box as tall as the line.
    const QImage page = ofd->render(1, 1.0).convertToFormat(QImage::Format_RGB32);
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    QVERIFY2(ink.width() > 10, qPrintable(QStringLiteral("ink %1x%2").arg(ink.width()).arg(ink.height())));
    QVERIFY2(ink.height() * 4 < ink.width(),
             qPrintable(QStringLiteral("ink %1x%2").arg(ink.width()).arg(ink.height())));
}

// GBK text in a simple font named in Chinese under a blend mode, which becomes a picture of the
// page there, shows its Chinese in the picture as in its words.
void TestFixdocConvert::gbkTextUnderABlendMode()
{
    const QByteArray font = "<< /Type /Font /Subtype /TrueType /BaseFont /#CB#CE#CC#E5 /FirstChar 32 /LastChar 255 "
                            "/Encoding /WinAnsiEncoding >>";
    auto pdf = openPdf(onePagePdf("/Font << /F1 5 0 R >> /ExtGState << /G1 6 0 R >>",
                                  "/G1 gs BT /F1 20 Tf 20 50 Td <D2BB> Tj ET",
                                  {font, "<< /Type /ExtGState /BM /Multiply >>"}));
    QVERIFY(pdf);
    auto converted = Document::convertToOfd(*pdf, {1});
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    QCOMPARE(noSpace(ofd->pageString(1)), QStringLiteral("一"));
    QVERIFY(kinds(*ofd, 1).value(PageObjectKind::Image) > 0); // drawn as a picture
    // "一" drawn is a flat stroke; Latin letters stand as tall as the line.
    const QImage page = ofd->render(1, 1.0).convertToFormat(QImage::Format_RGB32);
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    QVERIFY2(ink.width() > 10, qPrintable(QStringLiteral("ink %1x%2").arg(ink.width()).arg(ink.height())));
    QVERIFY2(ink.height() * 4 < ink.width(),
             qPrintable(QStringLiteral("ink %1x%2").arg(ink.width()).arg(ink.height())));
}

void TestFixdocConvert::standardFontsReadBackInMetricFaces_data()
{
    QTest::addColumn<QByteArray>("baseFont");
    QTest::addColumn<QString>("face"); // the installed metric-compatible face
    QTest::addColumn<bool>("bold");
    QTest::newRow("Courier") << QByteArray("Courier") << QStringLiteral("Nimbus Mono PS") << false;
    QTest::newRow("Courier-Oblique") << QByteArray("Courier-Oblique") << QStringLiteral("Nimbus Mono PS") << false;
    QTest::newRow("CourierNew") << QByteArray("CourierNew") << QStringLiteral("Nimbus Mono PS") << false;
    QTest::newRow("Helvetica-Bold") << QByteArray("Helvetica-Bold") << QStringLiteral("Nimbus Sans") << true;
    QTest::newRow("Arial") << QByteArray("Arial") << QStringLiteral("Nimbus Sans") << false;
    QTest::newRow("Times-Roman") << QByteArray("Times-Roman") << QStringLiteral("Nimbus Roman") << false;
    QTest::newRow("TimesNewRoman,Bold") << QByteArray("TimesNewRoman,Bold") << QStringLiteral("Nimbus Roman") << true;
}

// A standard PDF font without its program converts to an OFD font that the converted document
// draws in the installed metric-compatible face: Courier text stays monospaced.
void TestFixdocConvert::standardFontsReadBackInMetricFaces()
{
    QFETCH(QByteArray, baseFont);
    QFETCH(QString, face);
    QFETCH(bool, bold);
    QFont qf(face);
    qf.setPixelSize(100);
    qf.setBold(bold);
    qf.setHintingPreference(QFont::PreferNoHinting);
    qf.setStyleStrategy(QFont::NoFontMerging);
    QRawFont raw = QRawFont::fromFont(qf);
    // Qt names the foundry after the family: "Nimbus Sans [urw]".
    if (!raw.familyName().startsWith(face))
        QSKIP(qPrintable(face + QStringLiteral(" is not installed (fonts-urw-base35)")));
    raw.setPixelSize(100);
    const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " >>";
    auto pdf = openPdf(onePagePdf("/Font << /F1 5 0 R >>", "BT /F1 12 Tf 20 50 Td (il.WMm) Tj ET", {font}));
    QVERIFY(pdf);
    auto converted = Document::convertToOfd(*pdf, {1});
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    QCOMPARE(ofd->fontResources().size(), 1);
    const FontResource res = ofd->fontResources().first();
    QVERIFY(!res.embedded);
    QCOMPARE(res.bold, bold);
    const QString latin = QStringLiteral("il.WMm");
    const TextMetrics m = ofd->textMetrics(1, res.id, latin);
    QCOMPARE(m.advances.size(), latin.size());
    const QVector<QPointF> adv = raw.advancesForGlyphIndexes(raw.glyphIndexesForString(latin));
    for (int i = 0; i < latin.size(); ++i)
        QVERIFY2(qAbs(m.advances[i] - adv[i].x() / 100) < 1e-3, qPrintable(QStringLiteral("'%1': %2 em, %3 has %4 em")
                                                                               .arg(latin[i])
                                                                               .arg(m.advances[i])
                                                                               .arg(face)
                                                                               .arg(adv[i].x() / 100)));
    if (face == QLatin1String("Nimbus Mono PS"))
        for (int i = 1; i < latin.size(); ++i)
            QCOMPARE(m.advances[i], m.advances[0]);
}

void TestFixdocConvert::courierPdfDrawsMonospaced_data()
{
    QTest::addColumn<QByteArray>("baseFont");
    QTest::newRow("Courier") << QByteArray("Courier");
    QTest::newRow("Courier-Bold") << QByteArray("Courier-Bold");
    QTest::newRow("CourierNew") << QByteArray("CourierNew");
}

// A PDF's Courier without its program is drawn in a monospaced face: its "i" is drawn as wide
// as a typewriter's, with serifs, not as the narrow stroke of a proportional face.
void TestFixdocConvert::courierPdfDrawsMonospaced()
{
    QFETCH(QByteArray, baseFont);
    const QByteArray font = "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont + " >>";
    auto pdf = openPdf(onePagePdf("/Font << /F1 5 0 R >>",
                                  "BT /F1 40 Tf 20 40 Td (i) Tj ET BT /F1 40 Tf 120 40 Td (W) Tj ET", {font}));
    QVERIFY(pdf);
    const QImage page = pdf->render(1, 2.0).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!page.isNull());
    QRect left, right;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                (x < page.width() / 2 ? left : right) |= QRect(x, y, 1, 1);
    QVERIFY2(!left.isEmpty() && !right.isEmpty(), "nothing drawn");
    QVERIFY2(left.width() * 2 > right.width(),
             qPrintable(QStringLiteral("i %1 px wide, W %2 px").arg(left.width()).arg(right.width())));
}

// Lines set above a landscape page's top show nothing: they are left out, and the page's text
// begins with its first line that shows, as pdftotext reads it.
void TestFixdocConvert::textOffThePageLeftOut()
{
    QByteArray content = "BT /F1 12 Tf ";
    for (int line = 1; line <= 6; ++line)
        content +=
            "1 0 0 1 20 " + QByteArray::number(160 - line * 24) + " Tm (Line" + QByteArray::number(line) + ") Tj ";
    content += "ET";
    auto pdf = openPdf(
        onePagePdf("/Font << /F1 5 0 R >>", content, {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    QVERIFY(pdf);
    QCOMPARE(noSpace(pdf->pageString(1)), QStringLiteral("Line3Line4Line5Line6"));
    auto converted = Document::convertToOfd(*pdf, {1});
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    QCOMPARE(noSpace(ofd->pageString(1)), QStringLiteral("Line3Line4Line5Line6"));
}

// Pages whose written parts together pass what the package keeps as written (they are then
// kept deflated): every part reads back the same before and after saving, and the text is whole.
void TestFixdocConvert::largeConversionReadsBack()
{
    QByteArray content = "BT /F1 4 Tf ";
    const int lines = 60000;
    for (int i = 0; i < lines; ++i)
        content += "1 0 0 1 " + QByteArray::number(5 + (i / 90) % 150) + ' ' + QByteArray::number(5 + i % 90) + " Tm (Q"
                   + QByteArray::number(i) + ") Tj\n";
    content += "ET";
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R "
                            "/Resources << /Font << /F1 6 0 R >> >> >>";
    auto pdf = openPdf(
        handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page, page,
                     pdfObjectStream("", content), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    QVERIFY(pdf);
    auto converted = Document::convertToOfd(*pdf, {1, 2});
    QVERIFY(converted);
    qint64 written = 0;
    for (const QString& n : converted->partNames())
        written += converted->partData(n).size();
    QVERIFY2(written > 9 * 1024 * 1024, qPrintable(QString::number(written)));
    auto back = saved(*converted);
    QVERIFY(back);
    for (const QString& n : converted->partNames())
        QVERIFY2(back->partData(n) == converted->partData(n), qPrintable(n));
    for (int p = 1; p <= 2; ++p) {
        const QString text = back->pageString(p);
        QCOMPARE(text.count(QLatin1Char('Q')), lines);
        QCOMPARE(text, converted->pageString(p));
    }
}

void TestFixdocConvert::pagesComeInListOrder_data()
{
    QTest::addColumn<int>("source"); // 0: twelve text pages, 1: a word, then a page carried as a picture
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QList<int>>("pictures"); // source pages the report names
    QTest::newRow("in order") << 0 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12} << QList<int>();
    QTest::newRow("shuffled, one twice") << 0 << QList<int>{7, 2, 12, 1, 5, 5, 9, 3, 11, 4, 6, 8, 10} << QList<int>();
    QTest::newRow("pictures between") << 1 << QList<int>{2, 1, 2, 1, 1, 2} << QList<int>{2, 2, 2};
}

// Pages are read ahead on other threads: each page of a whole conversion is what converting
// that page alone gives (text, objects of each kind), in the order listed, and the report
// names the pictures in that order.
void TestFixdocConvert::pagesComeInListOrder()
{
    QFETCH(int, source);
    QFETCH(QList<int>, pages);
    QFETCH(QList<int>, pictures);
    auto pdf = openPdf(source == 0 ? qtPdf(12, 4, true) : heavyPdf());
    QVERIFY(pdf);
    ConvertReport report;
    auto whole = Document::convertToOfd(*pdf, pages, {}, &report);
    QVERIFY(whole);
    QCOMPARE(report.picturePages, pictures);
    QCOMPARE(whole->pageCount(), pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        auto alone = Document::convertToOfd(*pdf, {pages[i]});
        QVERIFY(alone);
        QCOMPARE(whole->pageString(i + 1), alone->pageString(1));
        QCOMPARE(kinds(*whole, i + 1), kinds(*alone, 1));
    }
}

QTEST_MAIN(TestFixdocConvert)
namespace {

// 1-bit rows of a scanned page's look: `w` x `h` pixels, blocks of ink like words on lines.
QByteArray faxRows(int w, int h)
{
    const int stride = (w + 7) / 8;
    QByteArray rows(stride * h, '\0');
    quint32 seed = 99;
    for (int line = 20; line + 14 < h; line += 24)
        for (int x = 20; x + 40 < w;) {
            seed = seed * 1103515245u + 12345u;
            const int word = 12 + int((seed >> 16) % 40);
            for (int y = line; y < line + 14; ++y)
                for (int k = x; k < x + word && k < w - 20; ++k)
                    rows[y * stride + k / 8] = char(rows[y * stride + k / 8] | (0x80 >> (k % 8)));
            x += word + 8;
        }
    return rows;
}

// The one picture part of `ofd`'s package.
QByteArray onlyPicture(const Document& ofd)
{
    QByteArray data;
    for (const QString& n : ofd.partNames())
        if (n.contains(QLatin1String("/image_")))
            data = ofd.partData(n);
    return data;
}

} // namespace

void TestFixdocConvert::twoColourPicturesStayOneBit_data()
{
    QTest::addColumn<QByteArray>("image"); // the XObject's dictionary entries besides its size and data
    QTest::addColumn<QByteArray>("paint"); // set before the picture is drawn
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("paper"); // transparent: nothing is drawn there
    QTest::newRow("black and white scan") << QByteArray("/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]")
                                          << QByteArray() << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("stencil mask in red") << QByteArray("/ImageMask true /Decode [1 0]") << QByteArray("1 0 0 rg")
                                         << QColor(Qt::red) << QColor(Qt::transparent);
    QTest::newRow("two indexed colours") << QByteArray(
        "/ColorSpace [/Indexed /DeviceRGB 1 <FFFF00 0000C0>] /BitsPerComponent 1")
                                         << QByteArray() << QColor(0, 0, 0xc0) << QColor(Qt::yellow);
}

// A black and white scan, a stencil mask and a two-colour picture come in as 1-bit pictures no
// larger than the PDF's, and look as they did.
void TestFixdocConvert::twoColourPicturesStayOneBit()
{
    QFETCH(QByteArray, image);
    QFETCH(QByteArray, paint);
    QFETCH(QColor, ink);
    QFETCH(QColor, paper);
    const int w = 800, h = 600;
    const QByteArray data = convfix::flate(faxRows(w, h));
    const QByteArray pdfBytes =
        onePagePdf("/XObject << /Im0 5 0 R >>", paint + " q 200 0 0 100 0 0 cm /Im0 Do Q",
                   {pdfObjectStream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(w) + " /Height "
                                        + QByteArray::number(h) + " " + image + " /Filter /FlateDecode",
                                    data)});
    auto pdf = openPdf(pdfBytes);
    QVERIFY(pdf);
    auto converted = Document::convertToOfd(*pdf, {1});
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    const QByteArray png = onlyPicture(*ofd);
    QVERIFY(png.startsWith("\x89PNG"));
    // IHDR: bit depth at byte 24, colour type at 25 (3: a palette).
    QCOMPARE(int(quint8(png[24])), 1);
    QCOMPARE(int(quint8(png[25])), 3);
    QVERIFY2(png.size() <= data.size() * 11 / 10 + 200,
             qPrintable(QStringLiteral("picture %1 bytes, the PDF's %2").arg(png.size()).arg(data.size())));
    // Pixel for pixel the PDF's picture: ink where its bits say, paper (or nothing) elsewhere.
    const QImage picture = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(picture.size(), QSize(w, h));
    const QByteArray rows = faxRows(w, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool set = quint8(rows[y * ((w + 7) / 8) + x / 8]) & (0x80 >> (x % 8));
            const QColor want = set ? ink : paper, got = picture.pixelColor(x, y);
            wrong += got.alpha() != want.alpha() || (want.alpha() && !sameColour(got, want)) ? 1 : 0;
        }
    QCOMPARE(wrong, 0);
    // The page shows it as the PDF does: alike in every 16-pixel square.
    const QImage ours = ofd->render(1, 1.0).convertToFormat(QImage::Format_RGB32);
    const QImage theirs = pdf->render(1, 1.0).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(ours.size(), theirs.size());
    auto mean = [](const QImage& img, int x0, int y0) {
        int r = 0, g = 0, b = 0, n = 0;
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 16; ++x, ++n) {
                const QRgb p = img.pixel(x, y);
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
        return QColor(r / n, g / n, b / n);
    };
    for (int y = 0; y + 16 <= ours.height(); y += 16)
        for (int x = 0; x + 16 <= ours.width(); x += 16)
            QVERIFY2(sameColour(mean(ours, x, y), mean(theirs, x, y)),
                     qPrintable(QStringLiteral("at %1,%2: %3, the PDF %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(mean(ours, x, y).name(), mean(theirs, x, y).name())));
}

void TestFixdocConvert::glyphListsOnlyWhereTheFontCannotMap_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("skip");
    QTest::newRow("TrueType cut by Qt without a character map") << qtPdf(2, 20, false) << QString();
    const QByteArray paper = convfix::paperPdf(1);
    QTest::newRow("Type 1 as TeX sets it")
        << paper << (paper.isEmpty() ? QStringLiteral("a URW font file is missing") : QString());
    const QByteArray trueType = convfix::fontLinesPdf(convfix::positionedWordLines(), {"F1"}, 12);
    QTest::newRow("whole TrueType program")
        << trueType << (trueType.isEmpty() ? QStringLiteral("DejaVu Sans is missing") : QString());
}

// Text whose characters the written font maps to the glyphs the PDF draws carries no glyph
// lists: readers find the glyphs through the font. It reads and draws as the PDF does.
void TestFixdocConvert::glyphListsOnlyWhereTheFontCannotMap()
{
    QFETCH(QByteArray, pdf);
    QFETCH(QString, skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    auto source = openPdf(pdf);
    QVERIFY(source);
    QList<int> pages;
    for (int i = 1; i <= source->pageCount(); ++i)
        pages << i;
    auto converted = Document::convertToOfd(*source, pages);
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    int codes = 0, lists = 0;
    for (const QString& n : ofd->partNames()) {
        if (!n.endsWith(QLatin1String("/Content.xml")))
            continue;
        const QByteArray xml = ofd->partData(n);
        codes += xml.count("<ofd:TextCode");
        lists += xml.count("<ofd:CGTransform");
    }
    QVERIFY(codes > 0);
    QCOMPARE(lists, 0);
    for (int page : pages) {
        QCOMPARE(noSpace(ofd->pageString(page)), noSpace(source->pageString(page)));
        const QImage ours = ofd->render(page, 2.0).convertToFormat(QImage::Format_Grayscale8);
        const QImage theirs = source->render(page, 2.0).convertToFormat(QImage::Format_Grayscale8);
        QCOMPARE(ours.size(), theirs.size());
        // Each image's ink has the other's within a pixel: every glyph at its place.
        auto stray = [](const QImage& a, const QImage& b, int* dark) {
            int n = 0;
            for (int y = 1; y + 1 < a.height(); ++y)
                for (int x = 1; x + 1 < a.width(); ++x) {
                    if (a.constScanLine(y)[x] >= 64)
                        continue;
                    ++*dark;
                    bool near = false;
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx)
                            near = b.constScanLine(y + dy)[x + dx] < 160;
                    n += near ? 0 : 1;
                }
            return n;
        };
        int dark[2] = {0, 0};
        const int strays[2] = {stray(ours, theirs, &dark[0]), stray(theirs, ours, &dark[1])};
        QVERIFY2(dark[1] > 500 && strays[0] < dark[0] / 50 && strays[1] < dark[1] / 50,
                 qPrintable(QStringLiteral("page %1: ink %2 and %3 pixels, %4 and %5 with none near in the other")
                                .arg(page)
                                .arg(dark[0])
                                .arg(dark[1])
                                .arg(strays[0])
                                .arg(strays[1])));
    }
}

void TestFixdocConvert::convertedFontsKeepTheirAdvances_data()
{
    QTest::addColumn<QByteArray>("font"); // in convfix::fontLinesPdf
    QTest::addColumn<QString>("metrics"); // the same face as an OpenType file
    QTest::newRow("Type 1") << QByteArray("F2") << QString::fromLatin1(convfix::kType1Metrics);
    QTest::newRow("bare CFF") << QByteArray("F3") << QString::fromLatin1(convfix::kOpenTypeCff);
}

// A Type 1 or bare CFF program made into OpenType, and cut down to the glyphs drawn, still gives
// each glyph its advance: readers place text without DeltaX by it.
void TestFixdocConvert::convertedFontsKeepTheirAdvances()
{
    QFETCH(QByteArray, font);
    QFETCH(QString, metrics);
    const QByteArray bytes = convfix::fontLinesPdf(convfix::positionedWordLines(), {font}, 12);
    if (bytes.isEmpty() || !QFile::exists(metrics))
        QSKIP("a URW font file is missing");
    auto pdf = openPdf(bytes);
    QVERIFY(pdf);
    auto converted = Document::convertToOfd(*pdf, {1});
    QVERIFY(converted);
    auto ofd = saved(*converted);
    QVERIFY(ofd);
    QByteArray program;
    for (const QString& n : ofd->partNames())
        if (n.contains(QLatin1String("/font_")))
            program = ofd->partData(n);
    QVERIFY(!program.isEmpty());
    const QRawFont ours(program, 100), theirs(metrics, 100);
    QVERIFY(ours.isValid() && theirs.isValid());
    const QString text = QStringLiteral("Dynamiclanguages");
    const QVector<QPointF> a = ours.advancesForGlyphIndexes(ours.glyphIndexesForString(text));
    const QVector<QPointF> b = theirs.advancesForGlyphIndexes(theirs.glyphIndexesForString(text));
    QCOMPARE(a.size(), text.size());
    QCOMPARE(b.size(), text.size());
    for (int i = 0; i < text.size(); ++i)
        QVERIFY2(qAbs(a[i].x() - b[i].x()) < 0.2,
                 qPrintable(QStringLiteral("%1: %2, the face's %3").arg(text[i]).arg(a[i].x()).arg(b[i].x())));
}

#include "tst_fixdoc_convert.moc"
