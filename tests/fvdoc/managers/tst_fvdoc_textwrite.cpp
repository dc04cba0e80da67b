// Text and pictures written through the page object manager must read back, after a
// save and a reopen in a new document, as they were written: text, font, weight, size,
// colour and place; a replaced picture alone shows the new picture.
#include "FVDocObjectManager_Ofd.h"
#include "FVDocTextManager.h"
#include "FVDocument.h"
#include "editfixture.h"
#include "fvdocopen.h"
#include "ofdbuilder.h"

#include <fixdoc/fixdocument.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Run = FVDocObjectManager_Ofd::FontInfo;

namespace {

// Pixels per millimetre at 96 dpi, about 3.78; 40 mm come to 151.18 px.
const double kMmToPx = 96.0 / 25.4;

// Spacing is a percentage of the normal pitch, so 120 widens it by a fifth; 0 leaves the font's
// letter spacing unset.
Run run(const QString& text, const QRectF& rect, const QString& family, double pt, const QColor& color,
        int weight = QFont::Normal, bool italic = false, double spacing = 0)
{
    Run r;
    r.text = text;
    r.rect = rect;
    r.font.setFamily(family);
    r.font.setPointSizeF(pt);
    r.font.setWeight(weight);
    r.font.setItalic(italic);
    if (spacing > 0)
        r.font.setLetterSpacing(QFont::PercentageSpacing, spacing);
    r.color = color;
    return r;
}

// The characters of one page object, in order, as the text manager reads them.
QList<FVTextInfo> charsOf(FVDocument* doc, int page, qint64 objectId)
{
    QList<FVTextInfo> r;
    for (const FVTextInfo* c = doc->getTextManager()->getPageText(page); c; c = c->next)
        if (c->objectId == objectId)
            r << *c;
    return r;
}

// Joins the characters without any separator between objects or lines, so text from neighbouring
// objects runs together and expected strings must be written that way. Each code is cut to 16
// bits, enough for the texts searched here.
QString pageText(FVDocument* doc, int page)
{
    QString s;
    for (const FVTextInfo* c = doc->getTextManager()->getPageText(page); c; c = c->next)
        s += QChar(ushort(c->charCode));
    return s;
}

// The tolerance is in pixels, applies to each axis by itself and includes the limit.
bool near(const QPointF& a, const QPointF& b, double tol = 1.0)
{
    return qAbs(a.x() - b.x()) <= tol && qAbs(a.y() - b.y()) <= tol;
}

// An unknown id gives a default resource, so a caller should compare the id before it relies on
// the other fields.
fixdoc::FontResource fontOf(fixdoc::Document* eng, qint64 id)
{
    for (const fixdoc::FontResource& f : eng->fontResources())
        if (f.id == id)
            return f;
    return fixdoc::FontResource();
}

} // namespace

// Each test writes a fixture, edits it through the object manager, saves and drops the document,
// then reads the file in a new one. Engine objects give format and order, the text manager gives
// the place of the characters.
class TestTextWrite : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_n = 0;

    // Each call takes a new number, so no test or data row opens a file that another has changed.
    // The file closes on return, before it is read.
    QString write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("doc%1.ofd").arg(++m_n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // The cast is needed because the document hands out its object manager under a general type,
    // while the calls tested here belong to the OFD one.
    static FVDocObjectManager_Ofd* manager(FVDocument* doc)
    {
        return qobject_cast<FVDocObjectManager_Ofd*>(doc->getObjectManager());
    }
    // Looks on page 1 only and compares the whole text of an object, so text split over two
    // objects is not found. Without a match the result is a default object, which the caller
    // recognises by its id.
    static fixdoc::PageObject objectWithText(FVDocument* doc, const QString& text)
    {
        for (const fixdoc::PageObject& o : doc->engine()->pageObjects(1))
            if (o.text() == text)
                return o;
        return fixdoc::PageObject();
    }

private slots:
    // A skip in initTestCase skips all the tests of the class, so none of them runs against a
    // fixture without its font.
    void initTestCase()
    {
        if (editFixtureFontProgram().isEmpty())
            QSKIP("DejaVu Sans (fonts-dejavu-core) is not installed");
    }

    void newTextReadsBackAsTyped_data()
    {
        QTest::addColumn<bool>("blank");
        QTest::addColumn<Run>("typed");
        QTest::addColumn<int>("embedded"); // 1 the embedded program, 0 a system font, -1 either
        // In page pixels. The first character's box must come back with its top left corner at
        // (120, 700).
        const QRectF at(120, 700, 200, 30);
        QTest::newRow("bold red 18 pt") << false << run("新增粗体", at, "宋体", 18, Qt::red, QFont::Bold) << 0;
        QTest::newRow("document without fonts")
            << true << run("空白文档", at, "黑体", 10.5, Qt::blue, QFont::Normal, true) << 0;
        // The family is embedded in the fixture and has all these characters, so the text should
        // use that program and not bring in a system font.
        QTest::newRow("embedded family, characters it has")
            << false << run("Total 42", at, "DejaVu Sans", 12, Qt::black) << 1;
        // Two characters missing from the embedded program are enough to move the whole run to a
        // system font, although the family name stays the same.
        QTest::newRow("embedded family, characters it lacks")
            << false << run("Total 合计", at, "DejaVu Sans", 12, QColor(0, 128, 0)) << 0;
        // Only bold or not bold comes back, so any weight from DemiBold up reads as bold. The
        // embedded regular program does not serve for it, hence a system font.
        QTest::newRow("black weight counts as bold")
            << false << run("Heavy", at, "DejaVu Sans", 9, Qt::black, QFont::Black) << 0;
    }

    void newTextReadsBackAsTyped()
    {
        QFETCH(bool, blank);
        QFETCH(Run, typed);
        QFETCH(int, embedded);
        OfdBuilder b;
        b.addPage(QString());
        const QString path = write(blank ? b.build() : editFixture());
        {
            auto doc = fvOpenDocument(path);
            manager(doc.get())->createTextBlock(1, typed);
            // Checked before the save, since the flag tells whether the edit itself was noticed.
            QVERIFY(doc->isDocModifyed());
            QVERIFY(doc->save());
        }
        auto doc = fvOpenDocument(path);
        const fixdoc::PageObject o = objectWithText(doc.get(), typed.text);
        QVERIFY2(o.id, "the typed text is not on the page");
        QCOMPARE(o.fontFamily.toLower(), typed.font.family().toLower());
        QCOMPARE(o.bold, typed.font.weight() >= QFont::DemiBold);
        QCOMPARE(o.italic, typed.font.italic());
        // Font sizes are in millimetres in the engine: 18 pt are stored as 6.35, and 6.35 * 72 /
        // 25.4 gives 18 again.
        QVERIFY2(qAbs(o.fontSize * 72 / 25.4 - typed.font.pointSizeF()) < 1e-3, qPrintable(QString::number(o.fontSize)));
        QCOMPARE(o.fillColor, typed.color);
        const fixdoc::FontResource f = fontOf(doc->engine(), o.fontId);
        // Fails when the object names a font that is not among the resources, because the lookup
        // then returns a default entry.
        QCOMPARE(f.id, o.fontId);
        if (embedded >= 0)
            QCOMPARE(!f.file.isEmpty(), embedded == 1);
        QCOMPARE(f.bold, o.bold); // a resource of the run's own weight and style
        QCOMPARE(f.italic, o.italic);
        const QList<FVTextInfo> chars = charsOf(doc.get(), 1, o.id);
        // The lengths must agree, so no character was lost and none was added in writing.
        QCOMPARE(chars.size(), typed.text.size());
        QVERIFY2(near(chars.first().rect.topLeft(), typed.rect.topLeft()),
                 qPrintable(QStringLiteral("%1,%2").arg(chars.first().rect.x()).arg(chars.first().rect.y())));
    }

    // Advances the editor keeps from the page place the characters exactly; the others
    // stand at the font's own.
    void ownAdvancesPlaceTheCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<double>>("advances"); // page units, NaN: the font's own
        // NaN marks a distance left to the font. It never equals itself, so it has to be tested
        // with qIsNaN and not by comparison.
        const double own = qQNaN();
        // The last entry is never compared, as no character follows it; three characters give two
        // distances, 30.25 and 45.5.
        QTest::newRow("every distance given") << "甲乙丙" << QVector<double>{30.25, 45.5, own};
        QTest::newRow("some given") << "Ai合B" << QVector<double>{own, 40.0, 22.75, own};
        // One advance per character: U+20BB7 is two UTF-16 units.
        QTest::newRow("a character outside the BMP") << "甲\U00020BB7乙丙" << QVector<double>{30.25, 45.5, 28.0, own};
        // The tab takes an entry like any other character: it starts 20 px after A, and B follows
        // 33.5 px after the tab.
        QTest::newRow("a tab") << "A\tB" << QVector<double>{20.0, 33.5, own};
    }

    void ownAdvancesPlaceTheCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QVector<double>, advances);
        const QString path = write(editFixture());
        Run typed = run(text, QRectF(120, 700, 200, 30), "宋体", 12, Qt::black);
        typed.advances = advances;
        {
            auto doc = fvOpenDocument(path);
            manager(doc.get())->createTextBlock(1, typed);
            QVERIFY(doc->save());
        }
        auto doc = fvOpenDocument(path);
        const qint64 id = objectWithText(doc.get(), text).id;
        QList<fixdoc::TextChar> chars;
        // Read from the engine, which gives one entry for each code point; this is why the count
        // below is taken from toUcs4 and not from the string's size.
        for (const fixdoc::TextChar& ch : doc->engine()->pageText(1))
            if (ch.objectId == id)
                chars << ch;
        QCOMPARE(chars.size(), text.toUcs4().size());
        for (int i = 0; i + 1 < chars.size(); ++i) {
            const double got = chars[i + 1].rect.x() - chars[i].rect.x();
            // A given distance must hold to a hundredth of a pixel. For one left to the font, the
            // test asks only that the next character moves on by more than 1 px, as the width
            // depends on the font found.
            QVERIFY2(qIsNaN(advances[i]) ? got > 1 : qAbs(got - advances[i]) < 0.01,
                     qPrintable(QStringLiteral("character %1: %2").arg(i).arg(got)));
        }
    }

    void groupContentKeepsEachRunsFormat()
    {
        const QString path = write(editFixture());
        const QColor navy(0, 0, 128);
        // In pixels: top is 151.18 and left 75.59. The second line starts 26 px below the first,
        // and the second run 32 px to the right of the first.
        const double top = 40 * kMmToPx, left = 20 * kMmToPx, line = 26;
        qint64 groupId = 0;
        {
            auto doc = fvOpenDocument(path);
            FVDocObjectManager_Ofd* m = manager(doc.get());
            QCOMPARE(m->getGroupCount(1), 5);
            groupId = doc->engine()->pageObjects(1)[1].id;
            // Hidden first, so the check for visibility after the reopen proves that writing
            // content shows the group again.
            m->setGroupVisible(1, 1, false);
            // Four runs go in but three objects must come out: the third run has no text.
            m->setGroupContent(1, 1,
                               {run("合同", QRectF(left, top, 32, 17), "宋体", 12, navy),
                                run("编号", QRectF(left + 32, top, 40, 21), "宋体", 14, Qt::red, QFont::Bold),
                                run("", QRectF(left + 72, top, 1, 17), "宋体", 12, navy), // a soft break's tail
                                run("甲方乙方", QRectF(left, top + line, 80, 17), "宋体", 12, navy, QFont::Normal,
                                    false, 120)});
            QVERIFY(doc->save());
        }
        auto doc = fvOpenDocument(path);
        const QList<fixdoc::PageObject> objs = doc->engine()->pageObjects(1);
        QStringList texts;
        for (const fixdoc::PageObject& o : objs)
            texts << o.text();
        // Each format a text object of its own, in the group's place; no empty objects.
        QCOMPARE(texts, QStringList({"Invoice 2026", "合同", "编号", "甲方乙方", "", "", ""}));
        // The first run takes over the id of the object it replaces, and the other runs follow it
        // directly, ahead of the pictures and the path.
        QCOMPARE(objs[1].id, groupId);
        QVERIFY(objs[1].visible);
        QVERIFY(pageText(doc.get(), 1).startsWith(QStringLiteral("Invoice 2026合同编号甲方乙方")));
        QVERIFY(!objs[1].bold && objs[2].bold && !objs[3].bold);
        QCOMPARE(objs[1].fillColor, navy);
        QCOMPARE(objs[2].fillColor, QColor(Qt::red));
        QVERIFY(qAbs(objs[2].fontSize * 72 / 25.4 - 14) < 1e-3);
        QVERIFY(qAbs(objs[3].fontSize * 72 / 25.4 - 12) < 1e-3);
        // Start points of the three runs that have text; run i is page object i + 1, since object
        // 0 is the untouched heading.
        const QPointF starts[] = {{left, top}, {left + 32, top}, {left, top + line}};
        QList<FVTextInfo> chars[3];
        for (int i = 0; i < 3; ++i) {
            chars[i] = charsOf(doc.get(), 1, objs[i + 1].id);
            QVERIFY(!chars[i].isEmpty());
            QVERIFY2(near(chars[i].first().rect.topLeft(), starts[i]),
                     qPrintable(QStringLiteral("run %1 at %2,%3").arg(i).arg(chars[i].first().rect.x())
                                    .arg(chars[i].first().rect.y())));
        }
        // Letter spacing kept: 120 % of the plain run's pitch (both full-width characters, same size).
        const double plain = chars[0][1].rect.x() - chars[0][0].rect.x();
        // A full-width character at 12 pt is 16 px wide, so the pitch should go from about 16 to
        // 19.2. Comparing the ratio keeps the check independent of the font's exact widths.
        const double spaced = chars[2][1].rect.x() - chars[2][0].rect.x();
        QVERIFY2(qAbs(spaced / plain - 1.2) < 0.02, qPrintable(QStringLiteral("%1 / %2").arg(spaced).arg(plain)));
        // The untouched neighbours are as they were.
        QCOMPARE(objs[6].kind, fixdoc::PageObjectKind::Path);
        // The path stood at 150 mm, about 566.93 px. With three objects where there was one, it
        // has moved from index 4 to 6 but not on the page.
        QVERIFY(qAbs(objs[6].boundary.y() - 150 * kMmToPx) < 1e-6);
    }

    void groupWithoutTextGoesAway_data()
    {
        QTest::addColumn<QList<Run>>("runs");
        QTest::newRow("no runs") << QList<Run>();
        // A list that holds only empty text has to act like an empty list, or an invisible object
        // would stay on the page.
        QTest::newRow("only empty pieces") << QList<Run>{run("", QRectF(80, 150, 1, 17), "宋体", 12, Qt::black)};
    }

    void groupWithoutTextGoesAway()
    {
        QFETCH(QList<Run>, runs);
        const QString path = write(editFixture());
        {
            auto doc = fvOpenDocument(path);
            manager(doc.get())->setGroupContent(1, 1, runs);
            QVERIFY(doc->save());
        }
        auto doc = fvOpenDocument(path);
        // The fixture starts with five groups; the whole group is gone, not just its text.
        QCOMPARE(manager(doc.get())->getGroupCount(1), 4);
        QVERIFY(!pageText(doc.get(), 1).contains(QStringLiteral("合同")));
    }

    void replacedPictureHasItsOwnResource()
    {
        const QString path = write(editFixture());
        const QString blue = m_dir.filePath(QStringLiteral("blue.png"));
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(blue));
        {
            auto doc = fvOpenDocument(path);
            FVDocObjectManager_Ofd* m = manager(doc.get());
            // Replaces the picture in group 2 of page 1. Group 3 is the neighbouring picture,
            // which must keep its look.
            m->replaceImageObject(m->getObject(1, 2), 1, blue, 0, 0);
            QVERIFY(doc->save());
        }
        auto doc = fvOpenDocument(path);
        const QList<fixdoc::PageObject> objs = doc->engine()->pageObjects(1);
        // Separate resources matter because a picture changed in place would change in every
        // object that refers to it.
        QVERIFY(objs[2].resourceId != objs[3].resourceId);
        const QImage page = doc->engine()->render(1, 1.0);
        const QPointF mid2 = objs[2].boundary.center(), mid3 = objs[3].boundary.center();
        // Exact colours can be compared: PNG keeps them without loss, and the centre of a plain
        // picture is away from the blended edges.
        QCOMPARE(QColor(page.pixel(mid2.toPoint())), QColor(Qt::blue));
        QCOMPARE(QColor(page.pixel(mid3.toPoint())), editFixtureColor());
    }
};

QTEST_MAIN(TestTextWrite)
#include "tst_fvdoc_textwrite.moc"
