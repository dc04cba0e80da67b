// Typed page objects and annotation appearances: each edit, after a save and a reopen
// in a new engine, reads back as intended with every other attribute as it was.
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"
#include "pngbytes.h"

#include <QImage>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QtTest>
#include <cstring>

using namespace fixdoc;

namespace {

// A solid 4 by 3 picture, so two pictures of different colours differ in every pixel. The bytes
// serve as an image resource and, opened on their own, as a document that is not an OFD.
QByteArray png(const QColor& c)
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(c);
    return pngBytes(img);
}

// One page with five objects, IDs 10 to 14, over font 3, image 5 and graphic unit 7. The tests
// name these IDs directly, so a change here must be carried through to them. The path with ID 8
// lies inside the unit, in the resources, and does not count among the page's objects.
QByteArray fixture()
{
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addImage(5, png(Qt::red));
    b.addResourceXml(QStringLiteral(
        "<ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"7\" Width=\"20\" Height=\"20\"><ofd:Content>"
        "<ofd:PathObject ID=\"8\" Boundary=\"0 0 20 20\"><ofd:AbbreviatedData>M 0 0 L 20 20</ofd:AbbreviatedData>"
        "</ofd:PathObject></ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>"));
    // HScale has no typed field, which makes object 10 the probe for attributes that an edit has
    // to carry along unread. Objects 12 and 14 share image 5, so replacing the picture of one can
    // be seen to spare the other.
    b.addPage(QStringLiteral(
        "<ofd:TextObject ID=\"10\" Boundary=\"10 20 100 10\" Font=\"3\" Size=\"5\" HScale=\"0.9\" Alpha=\"200\">"
        "<ofd:FillColor Value=\"200 0 0\"/><ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 3 5\">合同编号</ofd:TextCode>"
        "</ofd:TextObject>"
        "<ofd:PathObject ID=\"11\" Boundary=\"10 60 50 20\" LineWidth=\"0.5\"><ofd:StrokeColor Value=\"0 0 255\"/>"
        "<ofd:AbbreviatedData>M 0 0 L 50 20</ofd:AbbreviatedData></ofd:PathObject>"
        "<ofd:ImageObject ID=\"12\" Boundary=\"10 100 40 30\" CTM=\"40 0 0 30 0 0\" ResourceID=\"5\"/>"
        "<ofd:CompositeObject ID=\"13\" Boundary=\"60 100 20 20\" ResourceID=\"7\"/>"
        "<ofd:ImageObject ID=\"14\" Boundary=\"10 140 40 30\" CTM=\"40 0 0 30 0 0\" ResourceID=\"5\"/>"));
    return b.build();
}

// Goes through the saved bytes instead of asking the edited document, so what comes back was
// really written and not just held in memory.
std::unique_ptr<Document> reopen(const Document& doc)
{
    QString err;
    const QByteArray bytes = doc.content(&err);
    return Document::openData(bytes, QStringLiteral("x.ofd"), &err);
}

// Files keep lengths to 0.0001 mm, 0.0004 page units; a size read from two rounded ends may be
// off by twice that.
bool near(double a, double b) { return qAbs(a - b) < 0.001; }

// Compares origin and size, not the far corner. The tolerance is absolute and in page units, and
// applies to each of the four numbers separately.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
}

// Covers the six numbers a CTM can hold in the file; the projective column of QTransform has no
// counterpart there.
bool sameCtm(const QTransform& a, const QTransform& b)
{
    return near(a.m11(), b.m11()) && near(a.m12(), b.m12()) && near(a.m21(), b.m21()) && near(a.m22(), b.m22())
           && near(a.dx(), b.dx()) && near(a.dy(), b.dy());
}

// Every typed field; the first difference by name, empty when equal.
QString difference(const PageObject& a, const PageObject& b)
{
    // The ID goes first because byId() answers a miss with a default object, whose ID is 0. An
    // object lost in the save is thus reported as "id" and not as a puzzling difference further
    // down.
    if (a.id != b.id)
        return QStringLiteral("id");
    if (a.kind != b.kind)
        return QStringLiteral("kind");
    if (a.layerId != b.layerId)
        return QStringLiteral("layer");
    // Lengths and matrices get the tolerance because they are rounded on the way to the file. IDs,
    // flags, colours, alpha and path data have to match exactly.
    if (!sameRect(a.boundary, b.boundary))
        return QStringLiteral("boundary");
    if (!sameCtm(a.ctm, b.ctm))
        return QStringLiteral("ctm");
    if (a.alpha != b.alpha)
        return QStringLiteral("alpha");
    if (a.visible != b.visible)
        return QStringLiteral("visible");
    if (a.fontId != b.fontId || a.fontFamily != b.fontFamily)
        return QStringLiteral("font");
    if (!near(a.fontSize, b.fontSize))
        return QStringLiteral("size");
    if (a.bold != b.bold || a.italic != b.italic)
        return QStringLiteral("weight");
    if (a.readDirection != b.readDirection)
        return QStringLiteral("reading direction");
    // The sizes have to agree before the loop below, which indexes both lists by the length of the
    // first.
    if (a.codes.size() != b.codes.size())
        return QStringLiteral("codes");
    // Advances are compared as whole vectors without the tolerance, so a list of a different
    // length is a difference too, even when the text is the same.
    for (int i = 0; i < a.codes.size(); ++i)
        if (a.codes[i].text != b.codes[i].text || a.codes[i].pos != b.codes[i].pos
            || a.codes[i].deltaX != b.codes[i].deltaX || a.codes[i].deltaY != b.codes[i].deltaY)
            return QStringLiteral("code %1").arg(i);
    if (a.fillColor != b.fillColor)
        return QStringLiteral("fill colour");
    if (a.strokeColor != b.strokeColor)
        return QStringLiteral("stroke colour");
    if (a.stroke != b.stroke || a.fill != b.fill || !near(a.lineWidth, b.lineWidth))
        return QStringLiteral("paint");
    if (a.pathData != b.pathData)
        return QStringLiteral("path");
    if (a.resourceId != b.resourceId)
        return QStringLiteral("resource");
    // Callers test the result with isEmpty() and put any other value into the failure message.
    return QString();
}

// Returns a copy, and a default object with ID 0 when nothing matches. Callers use that 0 as "not
// found", both to check their starting object and to confirm a deletion.
PageObject byId(const QList<PageObject>& all, qint64 id)
{
    for (const PageObject& o : all)
        if (o.id == id)
            return o;
    return PageObject();
}

} // namespace

// Each test opens its own document from bytes built in memory, so no test depends on the edits or
// the order of another. A slot ending in _data fills the table of rows for the test of the same
// name, which QtTest runs once per row.
class TestFixDocObjects : public QObject {
    Q_OBJECT

private slots:
    void readsEveryField()
    {
        auto doc = Document::openData(fixture(), QStringLiteral("x.ofd"));
        QVERIFY(doc);
        QVERIFY(doc->supports(Feature::PageObjects));
        const QList<PageObject> all = doc->pageObjects(1);
        QCOMPARE(all.size(), 5);
        const PageObject t = all[0];
        QCOMPARE(t.kind, PageObjectKind::Text);
        QCOMPARE(t.fontFamily, QStringLiteral("宋体"));
        QCOMPARE(t.fontSize, 5.0);
        QCOMPARE(t.alpha, 200);
        QCOMPARE(t.fillColor, QColor(200, 0, 0));
        QCOMPARE(t.text(), QStringLiteral("合同编号"));
        // "g 3 5" is the file's short form for the value 5 repeated three times: one advance for
        // each gap between the four characters.
        QCOMPARE(t.codes[0].deltaX, QVector<double>({5, 5, 5}));
        // Page units per millimetre: 96 to the inch, 25.4 mm to the inch. The boundary's 10 mm
        // thus reads as about 37.8. Font size, line width and path data are not scaled and read as
        // the numbers in the file.
        const double k = 96 / 25.4;
        QVERIFY(sameRect(t.boundary, QRectF(10 * k, 20 * k, 100 * k, 10 * k)));
        QCOMPARE(all[1].kind, PageObjectKind::Path);
        QCOMPARE(all[1].strokeColor, QColor(0, 0, 255));
        QCOMPARE(all[1].lineWidth, 0.5);
        QCOMPARE(all[1].pathData, QStringLiteral("M 0 0 L 50 20"));
        QCOMPARE(all[2].kind, PageObjectKind::Image);
        QCOMPARE(all[2].resourceId, 5);
        QCOMPARE(all[3].kind, PageObjectKind::Composite);
        QCOMPARE(all[3].resourceId, 7);

        // Other formats have no page objects to edit.
        auto image = Document::openData(png(Qt::green), QStringLiteral("x.png"));
        QVERIFY(image);
        QVERIFY(!image->supports(Feature::PageObjects));
        QVERIFY(image->pageObjects(1).isEmpty());
        QString err;
        // A refused edit has to return false and also fill in the message, since that is all a
        // caller can show.
        QVERIFY(!image->removePageObject(1, 1, &err));
        QVERIFY(!err.isEmpty());
    }

    // A column's reading direction reads as the page draws it, and a text edit keeps it.
    void readDirectionIsKept_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("read");
        // An empty string stands for the attribute being left out altogether, which has to read as
        // 0.
        QTest::newRow("none") << QString() << 0;
        QTest::newRow("down") << "90" << 90;
        // Angles are brought into one turn from 0 up: -90 + 360 gives 270, and 450 - 360 gives 90.
        // The same normalised value is expected again after the save.
        QTest::newRow("up, written negative") << "-90" << 270;
        QTest::newRow("past a full turn") << "450" << 90;
    }

    void readDirectionIsKept()
    {
        QFETCH(QString, written);
        QFETCH(int, read);
        OfdBuilder b;
        b.addFont(3, QStringLiteral("宋体"));
        b.addPage(
            QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 20 10 100\" Font=\"3\" Size=\"5\" %1>"
                           "<ofd:TextCode X=\"0\" Y=\"5\" DeltaY=\"g 3 8\">合同编号</ofd:TextCode></ofd:TextObject>")
                .arg(written.isEmpty() ? QString() : QStringLiteral("ReadDirection=\"%1\"").arg(written)));
        auto doc = Document::openData(b.build(), QStringLiteral("x.ofd"));
        QVERIFY(doc);
        PageObject t = doc->pageObjects(1).value(0);
        QCOMPARE(t.readDirection, read);
        // Four characters replace four, so the three advances of 8 in DeltaY still fit the text
        // and only the characters change.
        t.codes[0].text = QStringLiteral("合同号码");
        // The mask names the text alone. The direction is not part of the edit, so the checks
        // after reopening show whether rewriting the text dropped it.
        QVERIFY(doc->updatePageObject(1, t, ObjectText));
        auto again = reopen(*doc);
        QVERIFY(again);
        QCOMPARE(again->pageObjects(1).value(0).text(), QStringLiteral("合同号码"));
        QCOMPARE(again->pageObjects(1).value(0).readDirection, read);
    }

    // Crosses each kind of object with the four edits common to all, then adds those that make
    // sense for one kind: 8 rows for text, 5 for path, 5 for image and 4 for composite, 22 in all.
    void edits_data()
    {
        QTest::addColumn<int>("objectId");
        QTest::addColumn<QString>("edit");
        const QList<QPair<int, QString>> kinds = {{10, QStringLiteral("text")},
                                                  {11, QStringLiteral("path")},
                                                  {12, QStringLiteral("image")},
                                                  {13, QStringLiteral("composite")}};
        for (const auto& k : kinds) {
            QStringList edits = {QStringLiteral("move"), QStringLiteral("resize"), QStringLiteral("delete"),
                                 QStringLiteral("add")};
            if (k.second == QLatin1String("text"))
                edits << QStringLiteral("text") << QStringLiteral("font") << QStringLiteral("size")
                      << QStringLiteral("colour");
            if (k.second == QLatin1String("path"))
                edits << QStringLiteral("colour");
            if (k.second == QLatin1String("image"))
                edits << QStringLiteral("image");
            // The row name joins kind and edit, such as "text move", so a failure names both. The
            // edit string selects the branch in edits(); a new string here needs a branch there,
            // or the row would check an unedited document.
            for (const QString& e : edits)
                QTest::newRow(qPrintable(k.second + QLatin1Char(' ') + e)) << k.first << e;
        }
    }

    // Builds the expected object in "want" while editing: a branch changes "want", passes it to
    // the document with a mask, and the reopened object is compared with it field by field. Where
    // the document picks a value itself, such as a new ID, "want" takes it over afterwards.
    void edits()
    {
        QFETCH(int, objectId);
        QFETCH(QString, edit);
        auto doc = Document::openData(fixture(), QStringLiteral("x.ofd"));
        QVERIFY(doc);
        const QList<PageObject> before = doc->pageObjects(1);
        PageObject want = byId(before, objectId);
        // Stops the row if the starting object was not found, before a default object is sent as
        // an edit.
        QVERIFY(want.id);
        bool gone = false;
        qint64 added = 0;
        QString err;
        if (edit == QLatin1String("move")) {
            want.boundary.translate(10, 20);
            QVERIFY2(doc->updatePageObject(1, want, ObjectBoundary, &err), qPrintable(err));
        } else if (edit == QLatin1String("resize")) {
            want.boundary.setWidth(want.boundary.width() * 2);
            QVERIFY(doc->updatePageObject(1, want, ObjectBoundary));
            // Set after the call on purpose: the mask covers the boundary alone, and the document
            // is expected to scale the CTM by itself. For image 12 the matrix 40 0 0 30 0 0 has to
            // become 80 0 0 30 0 0 once the width is doubled.
            want.ctm = want.ctm * QTransform::fromScale(2, 1); // the content follows the boundary
        } else if (edit == QLatin1String("text")) {
            TextCode c;
            c.pos = QPointF(1, 4);
            c.text = QStringLiteral("改过的");
            // Two advances for three characters, one per gap. Position, text and advances are all
            // replaced together, since the whole list of codes is.
            c.deltaX = {4.5, 4.5};
            want.codes = {c};
            QVERIFY(doc->updatePageObject(1, want, ObjectText));
        } else if (edit == QLatin1String("font")) {
            // The font ID in "want" is still the old one here. The family, bold and italic
            // describe the font wanted, and the document decides which ID stands for it.
            want.fontFamily = QStringLiteral("黑体");
            want.bold = true;
            want.italic = true;
            QVERIFY(doc->updatePageObject(1, want, ObjectFont));
        } else if (edit == QLatin1String("size")) {
            want.fontSize = 7.25;
            QVERIFY(doc->updatePageObject(1, want, ObjectFontSize));
        } else if (edit == QLatin1String("colour")) {
            // Both colours are sent for text and path alike and both have to read back. The stroke
            // and fill flags are compared as well, so setting a colour must not switch on painting
            // that was off before.
            want.fillColor = QColor(0, 128, 255);
            want.strokeColor = QColor(10, 20, 30);
            QVERIFY(doc->updatePageObject(1, want, ObjectFillColor | ObjectStrokeColor));
        } else if (edit == QLatin1String("image")) {
            // The document assigns the new picture's resource ID, so "want" keeps the old one
            // until the reopened object is at hand.
            QVERIFY2(doc->replaceObjectImage(1, objectId, png(Qt::blue), &err), qPrintable(err));
        } else if (edit == QLatin1String("delete")) {
            QVERIFY(doc->removePageObject(1, objectId));
            gone = true;
        } else if (edit == QLatin1String("add")) {
            // The new object is a shifted copy of an existing one. An ID of 0 leaves the numbering
            // to the document, which returns the ID it gave.
            PageObject n = want;
            n.id = 0;
            n.boundary.translate(5, 300);
            if (n.kind == PageObjectKind::Text)
                n.fontId = 0; // chosen by family
            added = doc->addPageObject(1, n, &err);
            QVERIFY2(added > 0, qPrintable(err));
            want = n;
            want.id = added;
        }

        auto again = reopen(*doc);
        QVERIFY(again);
        const QList<PageObject> after = again->pageObjects(1);
        // Starting from five objects, a deletion leaves four, an addition makes six and the other
        // edits keep five. This also catches an edit that writes its object twice.
        QCOMPARE(after.size(), before.size() - (gone ? 1 : 0) + (added ? 1 : 0));
        for (const PageObject& o : before) {
            // The edited object is left out here because it is compared with "want" below. After
            // an addition it is compared too, as the copy's source must stay as it was.
            if (o.id == objectId && !added)
                continue;
            const QString diff = difference(byId(after, o.id), o);
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("object %1 changed: %2").arg(o.id).arg(diff)));
        }
        if (gone) {
            QCOMPARE(byId(after, objectId).id, 0);
            // Nothing is left to compare with "want" once the object is deleted.
            return;
        }
        PageObject got = byId(after, want.id);
        if (edit == QLatin1String("font")) {
            // A new family and weight must not go on using font 3, which belongs to the original
            // text. Which ID replaces it is not fixed, so it is accepted as read, while family,
            // bold and italic are still compared below.
            QVERIFY(got.fontId != 3);
            want.fontId = got.fontId;
        }
        if (edit == QLatin1String("add") && want.kind == PageObjectKind::Text)
            want.fontId = got.fontId; // the document's font of that family
        if (edit == QLatin1String("add"))
            QCOMPARE(got.fontId, want.fontId);
        if (edit == QLatin1String("image")) {
            // The picture has to arrive under a new resource ID. Overwriting image 5 in place
            // would also have changed object 14.
            QVERIFY(got.resourceId != 5);
            want.resourceId = got.resourceId;
            QCOMPARE(byId(after, 14).resourceId, 5); // the other user of the old picture keeps it
        }
        const QString diff = difference(got, want);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("edited object differs: ") + diff));
        // Attributes without a typed field stay as written.
        if (objectId == 10 && edit != QLatin1String("add"))
            QVERIFY(again->partData(QStringLiteral("Doc_0/Pages/Page_0/Content.xml")).contains("HScale=\"0.9\""));
    }

    void zOrderAndClip()
    {
        auto doc = Document::openData(fixture(), QStringLiteral("x.ofd"));
        // Object 10 comes first in the fixture, so true has to move it to the end of the list and
        // false back to the start. Both calls are needed to see each direction take effect.
        QVERIFY(doc->setPageObjectOrder(1, 10, true));
        QCOMPARE(doc->pageObjects(1).last().id, 10);
        QVERIFY(doc->setPageObjectOrder(1, 10, false));
        QCOMPARE(doc->pageObjects(1).first().id, 10);
        const QRectF b = doc->pageObjects(1).first().boundary;
        // The clip is given in page coordinates like the boundary. Object 10 starts near (37.8,
        // 75.6), so the 1 by 1 box at the page origin in the next call misses it and is refused.
        QVERIFY(doc->setPageObjectClip(1, 10, QRectF(b.topLeft(), QSizeF(20, 20))));
        QVERIFY(!doc->setPageObjectClip(1, 10, QRectF(0, 0, 1, 1)));   // outside the object
        QVERIFY(!doc->updatePageObject(1, PageObject(), ObjectAlpha)); // no such object
        // The fixture has no clip of its own, so the element in the saved page comes from the
        // accepted call, and the refused calls after it did not remove it.
        QVERIFY(reopen(*doc)->partData(QStringLiteral("Doc_0/Pages/Page_0/Content.xml")).contains("Clips"));
    }

    // The field flags travel as int because the column is declared that way; the same number later
    // selects the change and serves as the edit mask.
    void appearance_data()
    {
        QTest::addColumn<int>("field");
        QTest::newRow("line width") << int(AppearanceLineWidth);
        QTest::newRow("stroke colour") << int(AppearanceStrokeColor);
        QTest::newRow("fill colour") << int(AppearanceFillColor);
        QTest::newRow("alpha") << int(AppearanceAlpha);
        QTest::newRow("paths") << int(AppearancePaths);
    }

    // Saves twice: once after adding the annotation, so the edit starts from an appearance read
    // from a file, and once after the edit. Each row changes one field, and the other fields have
    // to come back as first stored.
    void appearance()
    {
        QFETCH(int, field);
        auto doc = Document::openData(fixture(), QStringLiteral("x.ofd"));
        Annotation a;
        a.page = 1;
        a.type = QStringLiteral("Path");
        a.boundary = QRectF(100, 100, 80, 40);
        a.appearance.lineWidth = 2;
        a.appearance.strokeColor = QColor(255, 0, 0);
        a.appearance.alpha = 200;
        QPainterPath p;
        p.moveTo(0, 0);
        // Path coordinates count from the top left of the annotation's boundary, so this line runs
        // from corner to corner of the 80 by 40 box.
        p.lineTo(80, 40);
        a.appearance.paths = {p};
        const qint64 id = doc->addAnnotation(a);
        QVERIFY(id);
        auto mid = reopen(*doc);
        const Annotation stored = mid->annotations(1).value(0);
        QCOMPARE(stored.id, id);
        AnnotAppearance want = stored.appearance;
        QVERIFY(near(want.lineWidth, 2));
        QCOMPARE(want.strokeColor, QColor(255, 0, 0));
        QCOMPARE(want.alpha, 200);
        QCOMPARE(want.paths.size(), 1);

        switch (field) {
        case AppearanceLineWidth: want.lineWidth = 5; break;
        case AppearanceStrokeColor: want.strokeColor = QColor(0, 0, 255); break;
        case AppearanceFillColor: want.fillColor = QColor(0, 255, 0); break;
        case AppearanceAlpha: want.alpha = 64; break;
        // Goes from one path to two, with the old one second, so both the number of paths and
        // their order have to survive.
        case AppearancePaths: {
            QPainterPath r;
            r.addRect(10, 10, 20, 10);
            want.paths = {r, p};
            break;
        }
        }
        QVERIFY(mid->setAnnotationAppearance(1, id, want, field));
        auto after = reopen(*mid);
        const Annotation got = after->annotations(1).value(0);
        QVERIFY(near(got.appearance.lineWidth, want.lineWidth));
        QCOMPARE(got.appearance.strokeColor, want.strokeColor);
        QCOMPARE(got.appearance.fillColor, want.fillColor);
        QCOMPARE(got.appearance.alpha, want.alpha);
        QCOMPARE(got.appearance.paths.size(), want.paths.size());
        // The sizes were compared just before, so the index is valid in both lists. Bounding boxes
        // are compared rather than elements, as the file may describe the same outline
        // differently.
        for (int i = 0; i < want.paths.size(); ++i)
            QVERIFY(sameRect(got.appearance.paths[i].boundingRect(), want.paths[i].boundingRect()));
        // Neither belongs to the appearance, so an appearance edit must leave both alone.
        QCOMPARE(got.remark, stored.remark);
        QVERIFY(sameRect(got.boundary, stored.boundary));
    }

    // A new box for an annotation moves nothing of it on the page: a path over the whole box
    // (as written here) comes to cover the whole new box, other objects keep their place.
    void boundaryKeepsDrawingInPlace()
    {
        auto doc = Document::openData(fixture(), QStringLiteral("x.ofd"));
        Annotation a;
        a.page = 1;
        a.type = QStringLiteral("Path");
        a.boundary = QRectF(100, 100, 80, 40);
        a.appearance.lineWidth = 3;
        a.appearance.strokeColor = QColor(255, 0, 0);
        QPainterPath p;
        // The points stay 5 units inside the box, which leaves room for the line of width 3 drawn
        // around them.
        p.moveTo(5, 5);
        p.lineTo(40, 35);
        p.lineTo(75, 5);
        a.appearance.paths = {p};
        const qint64 id = doc->addAnnotation(a);
        QVERIFY(id);
        // Another writer's object placed by a CTM inside the box.
        Annotation other;
        other.page = 1;
        other.type = QStringLiteral("Stamp");
        other.boundary = QRectF(300, 300, 80, 80);
        // This appearance is given as raw XML in millimetres, not as typed fields. The picture
        // reaches to 12 by 11 mm, inside a box of 80 units, about 21 mm, a side.
        other.appearanceXml =
            QStringLiteral("<ofd:ImageObject ID=\"0\" Boundary=\"2 3 10 8\" CTM=\"10 0 0 8 0 0\" ResourceID=\"5\"/>");
        const qint64 otherId = doc->addAnnotation(other);
        QVERIFY(otherId);
        const QImage before = doc->render(1, 2, 0, QRectF(), RenderAnnotations);
        // Naming an annotation in the last argument has to change the picture. This shows that
        // both annotations really paint something, so the pixel comparison at the end cannot
        // succeed on an empty page.
        QVERIFY(before != doc->render(1, 2, 0, QRectF(), RenderAnnotations, {id}));
        QVERIFY(before != doc->render(1, 2, 0, QRectF(), RenderAnnotations, {otherId}));
        // Moves box coordinates to page coordinates. The point (5, 5) in the box at (100, 100)
        // lies at (105, 105) on the page; with the box at (90, 95) it has to be stored as (15, 10)
        // to stay there.
        const auto onPage = [](const Annotation& x) {
            QPainterPath all;
            for (const QPainterPath& part : x.appearance.paths)
                all.addPath(part.translated(x.boundary.topLeft()));
            return all;
        };
        const QPainterPath drawn = onPage(doc->annotations(1).value(0));

        // The new box, 90 to 190 across and 95 to 155 down, encloses the old one, so nothing drawn
        // falls outside it.
        const QRectF grown(90, 95, 100, 60);
        QVERIFY(doc->setAnnotationBoundary(1, id, grown));
        QVERIFY(doc->setAnnotationBoundary(1, otherId, QRectF(290, 280, 100, 110)));
        QVERIFY(!doc->setAnnotationBoundary(1, id, QRectF(90, 95, 0, 60))); // no box
        QVERIFY(!doc->setAnnotationBoundary(1, 999, grown));                // no such annotation
        auto after = reopen(*doc);
        const Annotation got = after->annotations(1).value(0);
        // Also shows that the refused empty box left the accepted boundary in place.
        QVERIFY(sameRect(got.boundary, grown));
        QVERIFY(near(got.appearance.lineWidth, 3));
        const QPainterPath moved = onPage(got);
        // Equal counts are needed before the loop reads both paths by the same index.
        QCOMPARE(moved.elementCount(), drawn.elementCount());
        for (int i = 0; i < drawn.elementCount(); ++i)
            QVERIFY(near(moved.elementAt(i).x, drawn.elementAt(i).x)
                    && near(moved.elementAt(i).y, drawn.elementAt(i).y));
        QVERIFY(after->annotations(1).value(0).appearanceXml.contains(QStringLiteral("Boundary=\"0 0 ")));
        // The same pixels as before, within the antialiasing of lengths rounded to the file's.
        const QImage now = after->render(1, 2, 0, QRectF(), RenderAnnotations);
        // The loop reads both images at the same coordinates, so their sizes have to match first.
        QCOMPARE(now.size(), before.size());
        int differ = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x) {
                const QRgb u = before.pixel(x, y), v = now.pixel(x, y);
                // Adds up the differences of the three channels: 8 in each gives 24 and passes,
                // one more counts as a changed pixel. Counting them all, instead of stopping at
                // the first, lets a failure show how much moved.
                if (qAbs(qRed(u) - qRed(v)) + qAbs(qGreen(u) - qGreen(v)) + qAbs(qBlue(u) - qBlue(v)) > 24)
                    ++differ;
            }
        QCOMPARE(differ, 0);
    }

    // Pictures and graphic units placed by their own CTM (how watermarks are drawn) are
    // written and read back as typed placements, after the whole-boundary picture.
    void placementsSurviveReopen()
    {
        auto doc = Document::openData(fixture(), QStringLiteral("x.ofd"));
        QPainterPath square;
        square.addRect(0, 0, 20, 20);
        QRectF unitBox;
        const qint64 unit = doc->addGraphicUnit(square, QColor(0, 0, 200), &unitBox);
        QVERIFY(unit);
        Annotation a;
        a.page = 1;
        a.type = QStringLiteral("Watermark");
        a.boundary = QRectF(0, 0, 300, 300);
        // Image 5 is used twice, here over the whole boundary and below as a placement. The reader
        // has to tell them apart, giving one imageId and two placements, not three.
        a.appearance.imageId = 5;
        AnnotPlacement pic;
        pic.resourceId = 5;
        pic.ctm = QTransform(10, 0, 0, 10, 20, 30);
        pic.alpha = 128;
        AnnotPlacement comp;
        comp.resourceId = unit;
        comp.composite = true;
        // A quarter turn followed by a shift, so the matrix has no diagonal: (20, 0) goes to (50,
        // 25) and (0, 20) to (30, 5). Swapping m12 and m21 when writing or reading would show
        // here.
        comp.ctm = QTransform(0, 1, -1, 0, 50, 5);
        a.appearance.placements = {pic, comp};
        const qint64 id = doc->addAnnotation(a);
        QVERIFY(id);
        auto after = reopen(*doc);
        const Annotation got = after->annotations(1).value(0);
        QCOMPARE(got.id, id);
        QCOMPARE(got.appearance.imageId, qint64(5));
        QCOMPARE(got.appearance.placements.size(), 2);
        // Placements are compared by position, since their order is part of what has to be kept.
        for (int i = 0; i < 2; ++i) {
            const AnnotPlacement& w = a.appearance.placements[i];
            const AnnotPlacement& g = got.appearance.placements[i];
            QCOMPARE(g.resourceId, w.resourceId);
            QCOMPARE(g.composite, w.composite);
            QVERIFY(sameCtm(g.ctm, w.ctm));
            QCOMPARE(g.alpha, w.alpha);
        }
    }

    // Edits that add a document resource read the resources again; pages drawn before,
    // still held by the engine, keep finding what they use there (pictures, units).
    void resourceEditsKeepPagesDrawn_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("font for new text") << "font";
        QTest::newRow("picture") << "image";
        QTest::newRow("graphic unit") << "unit";
    }
    void resourceEditsKeepPagesDrawn()
    {
        QFETCH(QString, edit);
        auto doc = Document::openData(fixture(), QStringLiteral("x.ofd"));
        QVERIFY(doc);
        // The page has to be drawn before the edit, so that the engine already holds it when the
        // resources are read again.
        const QImage before = doc->render(1, 0.5);
        QVERIFY(!before.isNull());
        QString err;
        qint64 id = 0;
        if (edit == QLatin1String("font"))
            id = doc->textFont(1, QStringLiteral("黑体"), true, false, QStringLiteral("新"), &err);
        else if (edit == QLatin1String("image"))
            id = doc->addImageResource(png(Qt::blue), &err);
        else {
            QPainterPath square;
            square.addRect(0, 0, 10, 10);
            id = doc->addGraphicUnit(square, Qt::green, nullptr, &err);
        }
        QVERIFY2(id > 0, qPrintable(err));
        // The added resource is not used by the page, so the picture has to be identical, with no
        // tolerance. A lost picture or unit would leave a gap in it.
        QCOMPARE(doc->render(1, 0.5), before);
    }

    void exportPdfKeepsText()
    {
        // 言 shares its glyph with the radical U+2F94 in common CJK fonts; the text layer must say 言.
        OfdBuilder b;
        b.addFont(3, QStringLiteral("宋体"));
        b.addPage(
            QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"10 20 100 10\" Font=\"3\" Size=\"5\">"
                           "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 3 5\">言语长见</ofd:TextCode></ofd:TextObject>"));
        // An empty second page, so exporting one page and exporting all give different page
        // counts.
        b.addPage(QString());
        auto doc = Document::openData(b.build(), QStringLiteral("x.ofd"));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        QString err;
        QVERIFY2(doc->exportPdf(pdf, {1}, &err), qPrintable(err));
        auto back = Document::open(pdf);
        QVERIFY(back);
        QCOMPARE(back->format(), Format::Pdf);
        QCOMPARE(back->pageCount(), 1);
        // Spaces are removed because text read from a PDF may have them put in where characters
        // are set apart; the characters themselves have to match exactly.
        QCOMPARE(back->pageString(1).remove(QLatin1Char(' ')).trimmed(), QStringLiteral("言语长见"));
        // Without a list of pages the whole document is exported, over the file from the first
        // export. Its two pages are what the check after the failed export looks for.
        QVERIFY(doc->exportPdf(pdf));
        QCOMPARE(Document::open(pdf)->pageCount(), 2);
        QVERIFY(!doc->exportPdf(pdf, {3}, &err));
        QVERIFY(!err.isEmpty());
        QCOMPARE(Document::open(pdf)->pageCount(), 2); // a failed export leaves the old file
        QVERIFY(!doc->exportPdf(dir.filePath(QStringLiteral("missing/out.pdf")), {1}, &err));
    }

    // Numbers are read as Qt reads them, to the last bit, in every form a producer writes: each
    // row's numbers are the CTMs of a page's objects, six to an object.
    void numbersReadToTheBit_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("plain") << QStringList{"0", "1", "-1", "0.1", "-0.1", "210", "297.0", "0.3", "-12.75", "3.14159", "1", "2"};
        // The sign of zero counts: the test compares bits, so "-0" read as plain 0 fails, although
        // the two are equal as numbers.
        QTest::newRow("signs and zeros") << QStringList{"-0", "-0.0", "+3", "007", "0.000", "00.25"};
        // Numbers around 15 and 16 digits, where a double stops holding every decimal exactly
        // enough to give it back and rounding begins to matter.
        QTest::newRow("digits at the edge") << QStringList{"1234567.12345678", "1234567.123456789", "0.123456789012345",
                                                           "0.1234567890123456", "999999.999999999", "9999999.99999999"};
        QTest::newRow("other forms") << QStringList{"1e3", "2.5E-2", ".5", "5.", "-.75", "0.1e1"};
        // Random decimals of 1 to 17 digits with the point anywhere: a wrongly rounded one
        // differs in its last bit.
        QRandomGenerator random(41);
        QStringList many;
        // The fixed seed repeats the same 1200 numbers in each run, so a failure can be
        // reproduced. They fill the CTMs of 200 objects.
        for (int i = 0; i < 1200; ++i) {
            const int digits = 1 + int(random.bounded(17));
            QString n;
            for (int d = 0; d < digits; ++d)
                n += QChar(QLatin1Char(char('0' + random.bounded(10))));
            const int point = int(random.bounded(digits + 1));
            // Keeps at most 7 digits before the point. With 12 digits and the point drawn at 9,
            // the second branch puts it at 7; with 5 digits and the point at 0 or 5, the number
            // stays whole.
            if (point > 0 && point < digits && point <= 7)
                n.insert(point, QLatin1Char('.'));
            else if (digits > 7)
                n.insert(qMin(7, digits - 1), QLatin1Char('.'));
            many << (random.bounded(2) ? n : QLatin1Char('-') + n);
        }
        QTest::newRow("random") << many;
    }
    void numbersReadToTheBit()
    {
        QFETCH(QStringList, numbers);
        // A CTM takes six numbers. Without the padding, a row whose length is not a multiple of
        // six would lose its last numbers in the division below.
        while (numbers.size() % 6)
            numbers << QStringLiteral("1");
        QString objects;
        for (int i = 0; i < numbers.size() / 6; ++i)
            objects += QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"0 0 10 10\" CTM=\"%2\">"
                                      "<ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData></ofd:PathObject>")
                           .arg(100 + i)
                           .arg(numbers.mid(i * 6, 6).join(QLatin1Char(' ')));
        OfdBuilder b;
        b.addPage(objects);
        auto doc = Document::openData(b.build(), QStringLiteral("n.ofd"));
        QVERIFY(doc);
        const QList<PageObject> all = doc->pageObjects(1);
        QCOMPARE(all.size(), numbers.size() / 6);
        for (int i = 0; i < all.size(); ++i) {
            const QTransform& m = all[i].ctm;
            // The order in which the file lists a CTM. Number i * 6 + k belongs to object i: in
            // the "plain" row, number 8 is -12.75 and has to be m21 of the second object.
            const double got[6] = {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()};
            for (int k = 0; k < 6; ++k) {
                const QString text = numbers[i * 6 + k];
                bool ok = false;
                const double want = text.toDouble(&ok);
                QVERIFY2(ok, qPrintable(text));
                // Compares bits because == would accept 0 for -0. The message prints 17 digits,
                // enough to tell any two different doubles apart.
                QVERIFY2(std::memcmp(&got[k], &want, sizeof want) == 0,
                         qPrintable(QStringLiteral("%1 read as %2, not %3").arg(text).arg(got[k], 0, 'g', 17).arg(want, 0, 'g', 17)));
            }
        }
    }
};

// Supplies main() with the application object that fonts and painting need. The moc file is
// included after the class because Q_OBJECT is used in a .cpp file here.
QTEST_MAIN(TestFixDocObjects)
#include "tst_fixdoc_objects.moc"
