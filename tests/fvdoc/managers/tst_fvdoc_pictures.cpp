// Pictures and first custom tags written into OFD documents by the managers: each
// must survive a save and reopen and, for pictures, show in the rendered page.
#include "FVDocAnnotManager.h"
#include "FVDocCustomTagManager.h"
#include "FVDocObjectManager_Ofd.h"
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "fvdocopen.h"
#include "ofdbuilder.h"
#include "pngbytes.h"

#include <fixdoc/fixdocument.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Two A4 pages without resources of the document's own (only PublicRes).
QByteArray fixture()
{
    // The path on page 1 spans 20 mm from (150, 250) mm, about (567, 945) px, clear of the points
    // the tests sample. It also gives the page one object before any test adds its own. Page 2
    // stays empty, so whatever a test puts there is object 0.
    OfdBuilder b;
    b.addPage(QStringLiteral("<ofd:PathObject ID=\"11\" Boundary=\"150 250 20 20\"><ofd:AbbreviatedData>M 0 0 L 20 20</ofd:AbbreviatedData></ofd:PathObject>"));
    b.addPage(QString());
    return b.build();
}

// RGB32 has no alpha, so each test picture is opaque and covers the white page completely.
QImage solid(int w, int h, const QColor& c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Each channel may be off by up to 39, which allows for rounding in drawing. The colours compared
// here differ by 255 in at least one channel, so they cannot be mistaken for each other.
bool near(QRgb a, const QColor& b)
{
    return qAbs(qRed(a) - b.red()) < 40 && qAbs(qGreen(a) - b.green()) < 40 && qAbs(qBlue(a) - b.blue()) < 40;
}

} // namespace

// The write tests follow one path: write a fixture, change it through a manager in an inner block,
// save, let the document go, then open the file again. Only what reached the file can pass the
// second half.
class TestPictures : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files written by one test stay on disk until the whole
    // run ends.
    QTemporaryDir m_dir;
    int m_n = 0;

    // The counter gives each call, and so each data row, a file of its own. The file is flushed
    // and closed when f goes out of scope, before the caller opens the path.
    QString writeFixture()
    {
        const QString path = m_dir.filePath(QStringLiteral("doc%1.ofd").arg(++m_n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(fixture());
        return path;
    }
    std::unique_ptr<FVDocument> open(const QString& path) { return fvOpenDocument(path); }
    // At scale 1.0 a pixel equals a page unit of 1/96 inch, so the coordinates given to the
    // managers can be sampled directly in the image.
    static QImage render(FVDocument* doc, int page)
    {
        return doc->engine()->render(page, 1.0);
    }

private slots:
    // Works on the engine alone, without saving. The refused picture has to come first, because
    // the resource part can be proved absent only until the first picture is accepted.
    void imageResources()
    {
        auto doc = open(writeFixture());
        fixdoc::Document* eng = doc->engine();
        QString err;
        QCOMPARE(eng->addImageResource("not an image", &err), qint64(0));
        QVERIFY(!err.isEmpty());
        // The fixture brings no DocumentRes.xml, so finding one here would mean that a refused
        // picture still changed the package.
        QVERIFY(!eng->partNames().contains(QStringLiteral("Doc_0/DocumentRes.xml")));
        const qint64 a = eng->addImageResource(pngBytes(solid(4, 4, Qt::red)));
        // A format outside the kept ones is stored as PNG.
        QByteArray ppm;
        {
            QBuffer buf(&ppm);
            buf.open(QIODevice::WriteOnly);
            solid(4, 4, Qt::blue).save(&buf, "PPM");
        }
        const qint64 b = eng->addImageResource(ppm);
        QVERIFY(a > 0 && b > a);
        const QByteArray res = eng->partData(QStringLiteral("Doc_0/DocumentRes.xml"));
        // The space after the tag name keeps the enclosing MultiMedias element and the
        // MultiMediaFile elements out of the count.
        QCOMPARE(res.count("<ofd:MultiMedia "), 2);
        QVERIFY(res.contains("Format=\"PNG\""));
        QVERIFY(eng->partData(QStringLiteral("Doc_0/Document.xml")).contains("<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>"));
        // The highest id in use must follow the last resource. The "<" after the number stops a
        // longer one from matching: 12 would otherwise be found in 123.
        QVERIFY(eng->partData(QStringLiteral("Doc_0/Document.xml")).contains(QStringLiteral("<ofd:MaxUnitID>%1<").arg(b).toUtf8()));
        // Ids are shared by resources and page objects, so the next object id must lie beyond the
        // resource just added.
        QVERIFY(eng->newObjectId() > b);
    }

    // The points inside and outside are page pixels at scale 1.0, chosen so that a picture with
    // its width and height swapped fails both checks.
    void pictureWatermark_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<float>("angle");
        QTest::addColumn<QPointF>("inside");
        QTest::addColumn<QPointF>("outside");
        // The centre of an A4 page in pixels: 210 mm gives 793.7 and half of that 396.85; 297 mm
        // gives 561.26.
        const QPointF c(210 * 96 / 25.4 / 2, 297 * 96 / 25.4 / 2);
        // A 60 x 30 picture in the corner covers (50, 15) but ends above (15, 50).
        QTest::newRow("top-left") << 5 << 0.0f << QPointF(50, 15) << QPointF(15, 50);
        // 60 x 30 turned a quarter: 30 wide, 60 high about the centre.
        QTest::newRow("centre turned") << 0 << 90.0f << c + QPointF(0, 25) << c + QPointF(25, 0);
    }

    void pictureWatermark()
    {
        QFETCH(int, position);
        QFETCH(float, angle);
        QFETCH(QPointF, inside);
        QFETCH(QPointF, outside);
        const QString path = writeFixture();
        {
            auto doc = open(path);
            stWatermarkParam p;
            p.kind = 1;
            p.position = position;
            p.angle = angle;
            p.scale = 1;
            p.opacity = 1;
            p.pages = QStringLiteral("all");
            QVERIFY(!doc->getWatermarkManager()->addWatermark(p, 0)); // no picture
            p.image = QPixmap::fromImage(solid(60, 30, Qt::blue));
            // Target 0 puts the mark into the document itself, which is why the save below carries
            // it.
            QVERIFY(doc->getWatermarkManager()->addWatermark(p, 0));
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        for (int page = 1; page <= 2; ++page) {
            const QImage img = render(doc.get(), page);
            QVERIFY(near(img.pixel(inside.toPoint()), Qt::blue));
            QVERIFY(near(img.pixel(outside.toPoint()), Qt::white));
        }
        // Here the manager removes marks it read from the file, not ones added in this session;
        // the point that was blue must be white again.
        QVERIFY(doc->getWatermarkManager()->deleteWatermark());
        QVERIFY(near(render(doc.get(), 1).pixel(inside.toPoint()), Qt::white));
    }

    void stampPicture()
    {
        const QString path = writeFixture();
        const QRectF rect(100, 120, 80, 40);
        {
            auto doc = open(path);
            FVDocAnnotManager* m = doc->getAnnotManager();
            // Bytes that do not decode are refused. The single mark counted after the reopen shows
            // that this call left no annotation behind.
            QVERIFY(!m->addStampAnnot(1, rect, QByteArray("broken"), QStringLiteral("seal-1")));
            QVERIFY(m->addStampAnnot(1, rect, pngBytes(solid(20, 10, Qt::red)), QStringLiteral("seal-1")));
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        FVDocAnnotManager* m = doc->getAnnotManager();
        const QList<stAnnotMark> marks = m->getPageAnnots(1);
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks[0].type, 28);
        QCOMPARE(m->getSealIdAtPos(rect.center(), 1), QStringLiteral("seal-1"));
        QRectF found, unused;
        m->getAnnotRectAtPos(rect.center(), 1, found, unused);
        // Half a pixel is allowed because OFD stores positions in millimetres, so the rectangle is
        // converted on the way out and back.
        QVERIFY(qAbs(found.left() - rect.left()) < 0.5 && qAbs(found.width() - rect.width()) < 0.5);
        const QImage img = render(doc.get(), 1);
        // The picture is stretched over the whole rectangle.
        QVERIFY(near(img.pixel(103, 123), Qt::red));
        // The rectangle runs from (100, 120) to (180, 160). The two red points lie 3 px inside
        // opposite corners, the two white ones 5 px beyond the left and right edges.
        QVERIFY(near(img.pixel(177, 157), Qt::red));
        QVERIFY(near(img.pixel(95, 140), Qt::white));
        QVERIFY(near(img.pixel(185, 140), Qt::white));
    }

    void imageObject()
    {
        const QString path = writeFixture();
        const QString picture = m_dir.filePath(QStringLiteral("green.png"));
        QVERIFY(solid(50, 30, Qt::green).save(picture));
        const QString big = m_dir.filePath(QStringLiteral("big.png"));
        QVERIFY(solid(1600, 400, Qt::green).save(big));
        {
            auto doc = open(path);
            QObject* om = doc->getObjectManager();
            auto* m = qobject_cast<FVDocObjectManager_Ofd*>(om);
            QVERIFY(m);
            // The page already holds the path object, so the test compares with this count instead
            // of a fixed number.
            const int before = m->getGroupCount(1);
            // The page view calls it by name.
            QVERIFY(om->metaObject()->indexOfMethod("addImageObject(int,QPointF,QString)") >= 0);
            // A call by name works only while the method stays invokable with exactly these
            // argument types. Its own result is not fetched here; the group count below shows that
            // the picture was added.
            QVERIFY(QMetaObject::invokeMethod(om, "addImageObject", Q_ARG(int, 1), Q_ARG(QPointF, QPointF(200, 300)),
                                              Q_ARG(QString, picture)));
            QVERIFY(!m->addImageObject(1, QPointF(10, 10), m_dir.filePath(QStringLiteral("missing.png"))));
            QVERIFY(!m->addImageObject(1, QPointF(10, 10), path)); // not an image
            QVERIFY(!m->addImageObject(3, QPointF(10, 10), picture));
            // Larger than the page: shrunk to its width, kept on the page.
            QVERIFY(m->addImageObject(2, QPointF(100, 900), big));
            // One more than before: the missing file and the file that is no image added nothing
            // to page 1.
            QCOMPARE(m->getGroupCount(1), before + 1);
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        auto* m = qobject_cast<FVDocObjectManager_Ofd*>(doc->getObjectManager());
        // Groups count from 0 and pages from 1. A new object goes to the end, so the picture is
        // the last group.
        const int last = m->getGroupCount(1) - 1;
        QCOMPARE(m->getGroupType(1, last), 1);
        const QRectF r = m->getGroupRect(1, last);
        QVERIFY(qAbs(r.x() - 200) < 0.5 && qAbs(r.y() - 300) < 0.5);
        // One picture pixel becomes one page unit, so 50 x 30 pixels give a 50 x 30 rectangle.
        QVERIFY(qAbs(r.width() - 50) < 0.5 && qAbs(r.height() - 30) < 0.5);
        QVERIFY(near(render(doc.get(), 1).pixel(225, 315), Qt::green));
        QVERIFY(near(render(doc.get(), 1).pixel(255, 315), Qt::white));
        const QSizeF ps = doc->engine()->pageSize(2);
        const QRectF b = m->getGroupRect(2, 0);
        QVERIFY(qAbs(b.left()) < 0.5 && qAbs(b.width() - ps.width()) < 0.5);
        // The picture is four times as wide as high. Shrunk from 1600 to the page width of about
        // 794, it is about 198 high, and its left edge moves from 100 to 0.
        QVERIFY(qAbs(b.height() - ps.width() / 4) < 0.5 && b.bottom() <= ps.height() + 0.5);
    }

    void firstCustomTag()
    {
        const QString path = writeFixture();
        const QString tags = m_dir.filePath(QStringLiteral("tags.xml"));
        {
            QFile f(tags);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Contract xmlns=\"urn:test\"><Party/></Contract>");
        }
        {
            auto doc = open(path);
            FVDocCustomTagManager* m = doc->getCustomTagManager();
            // Without a tag file there is no root, so callers have to test for null before the
            // first import.
            QVERIFY(!m->getCustomTagRoot());
            QVERIFY(!m->importCustomTag(path)); // not XML
            QVERIFY(doc->engine()->customTags().isEmpty());
            QVERIFY(m->importCustomTag(tags));
            // Changes the tree after the import, so the save must write the tree as it stands in
            // memory and not a copy of the imported file.
            QVERIFY(m->getCustomTagRoot()->child(0)->addChild(QStringLiteral("Name")));
            QVERIFY(doc->save());
        }
        auto doc = open(path);
        const QList<fixdoc::CustomTag> list = doc->engine()->customTags();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].nameSpace, QStringLiteral("urn:test"));
        // Only the first two path steps are compared, which leaves the name of the tag file open.
        QCOMPARE(list[0].fileLoc.section(QLatin1Char('/'), 0, 1), QStringLiteral("Doc_0/Tags"));
        // The entry is relative to Document.xml, while the list above gives the location from the
        // package root.
        QVERIFY(doc->engine()->partData(QStringLiteral("Doc_0/Document.xml"))
                    .contains("<ofd:CustomTags>Tags/CustomTags.xml</ofd:CustomTags>"));
        FVDocCustomTag* root = doc->getCustomTagManager()->getCustomTagRoot();
        QVERIFY(root);
        QCOMPARE(root->getName(), QStringLiteral("Contract"));
        QCOMPARE(root->childCount(), 1);
        QCOMPARE(root->child(0)->getName(), QStringLiteral("Party"));
        QCOMPARE(root->child(0)->child(0)->getName(), QStringLiteral("Name"));
    }
};

// QTEST_MAIN creates the application object that QPixmap needs. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestPictures)
#include "tst_fvdoc_pictures.moc"
