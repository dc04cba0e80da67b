/*
 * Checks the outline tree that OPGDocument builds from the catalogue settings of a package and the
 * outlines inside its documents. Each test writes a package to a temporary folder, opens it and
 * flattens the tree into one line of text, so that shape, titles, pages and points are compared in
 * a single step. The last test covers how long a built tree is kept.
 */
#include "OPGDocument.h"
#include "OpgDocTestUtil.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace OpgTest;
using namespace OpgDocTest;

namespace {
using Item = OPGDocument::OPGOutlineItem;

// "F:" marks a file entry; title|file name for file entries; page and point; children in braces.
QString dump(const Item* item)
{
    QString text = item->fileEntry ? QStringLiteral("F:%1|%2").arg(item->title, item->fileName) : item->title;
    // Formatted apart from the title and then appended, so a percent sign in a title is not taken
    // for a placeholder.
    text += QStringLiteral("@%1(%2,%3)").arg(item->page).arg(item->x).arg(item->y);
    QStringList kids;
    for (const Item* child : item->children) {
        // The marker replaces the text of the whole item, so a broken parent link fails the
        // comparison and names the place.
        if (child->parent != item)
            return QStringLiteral("bad parent under ") + item->title;
        kids << dump(child);
    }
    if (!kids.isEmpty())
        text += QLatin1Char('{') + kids.join(QLatin1Char(' ')) + QLatin1Char('}');
    return text;
}

QString dumpRoot(Item* root)
{
    // The root is a bare holder: no title, no parent and no file entry. A null root also ends here
    // instead of crashing the test.
    if (!root || root->fileEntry || root->parent || !root->title.isEmpty())
        return QStringLiteral("bad root");
    QStringList kids;
    for (const Item* child : root->children)
        kids << dump(child);
    return kids.join(QLatin1Char(' '));
}

// Document a: three pages; Ch1 -> page 2 at 10, 20 mm with two levels below; Ch2 without target.
QByteArray ofdA()
{
    // The 10 and 20 mm come out as 38 and 76 in the expected text, which fits 96 units an inch: 10
    // / 25.4 * 96 = 37.8, rounded.
    return makeOfd(3, outlineElem("Ch1", 2, 10, 20,
                                  outlineElem("1.1", 3, 0, 0, outlineElem("1.1.1", 3)))
                          + outlineElem("Ch2", 0));
}

QByteArray ofdB()
{
    return makeOfd(2, outlineElem("B1", 1));
}
}

class TestOpgOutline : public QObject
{
    Q_OBJECT
private slots:
    void catalogueShapesEntries_data();
    void catalogueShapesEntries();
    void nestedPackageEntry();
    void builtOnceUntilReset();
};

void TestOpgOutline::catalogueShapesEntries_data()
{
    QTest::addColumn<QString>("catalogueXml");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");

    // Document b follows the three pages of a, so its page 1 is package page 4. File entries carry
    // -1,-1 as their point.
    const QString b = QStringLiteral("F:b|b.ofd@4(-1,-1){B1@4(0,0)}");
    QTest::newRow("no catalogue")
        << "" << "a"
        << "F:a|a.ofd@1(-1,-1){Ch1@2(38,76){1.1@3(0,0)} Ch2@0(0,0)} " + b;
    // Without a file entry the chapters of a move up to the root. The catalogue governs a alone,
    // so b keeps the default shape, which the first row shows to be file name plus two levels.
    QTest::newRow("outline without file name")
        << catalogue(false, true, 2) << "a"
        << "Ch1@2(38,76){1.1@3(0,0)} Ch2@0(0,0) " + b;
    QTest::newRow("file name only")
        << catalogue(true, false, 2) << "a" << "F:a|a.ofd@1(-1,-1) " + b;
    QTest::newRow("depth 1")
        << catalogue(true, true, 1) << "a" << "F:a|a.ofd@1(-1,-1){Ch1@2(38,76) Ch2@0(0,0)} " + b;
    QTest::newRow("depth 3")
        << catalogue(true, true, 3) << "a"
        << "F:a|a.ofd@1(-1,-1){Ch1@2(38,76){1.1@3(0,0){1.1.1@3(0,0)}} Ch2@0(0,0)} " + b;
    QTest::newRow("depth 0")
        << catalogue(true, true, 0) << "a" << "F:a|a.ofd@1(-1,-1) " + b;
    // With both parts off, a leaves no entry at all.
    QTest::newRow("neither")
        << catalogue(false, false, 2) << "a" << b;
    // Only the part of the title after the last slash is shown; the file name comes from the
    // stored path.
    QTest::newRow("title given as a path")
        << catalogue(true, false, 2) << QString::fromUtf8("dir/sub/报告")
        << QString::fromUtf8("F:报告|a.ofd@1(-1,-1) ") + b;
}

void TestOpgOutline::catalogueShapesEntries()
{
    QFETCH(QString, catalogueXml);
    QFETCH(QString, title);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("outline.opg");
    QVERIFY(writeFile(path, makePackage(catalogueXml + ofdComponent("a", title) + ofdComponent("b"),
                                        {{"Component/a.ofd", ofdA()}, {"Component/b.ofd", ofdB()}})));
    OPGDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(dumpRoot(doc.getOutlineRoot()), expected);
}

void TestOpgOutline::nestedPackageEntry()
{
    const QByteArray inner = makePackage(catalogue(true, true, 1) + ofdComponent("c"), {{"Component/c.ofd", ofdB()}});
    QTemporaryDir dir;
    const QString path = dir.filePath("nested.opg");
    QVERIFY(writeFile(path, makePackage(ofdComponent("a")
                                            + "<Component ID=\"n\" Title=\"inner/n\" Format=\"OPG\">"
                                              "<FileLoc>/Component/n.opg</FileLoc></Component>",
                                        {{"Component/a.ofd", makeOfd(3)}, {"Component/n.opg", inner}})));
    OPGDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.pageCount(), 5);
    // A nested package's own entry has page 0, while the document inside it points at its real
    // page, 4. The inner catalogue shapes that document's entry.
    QCOMPARE(dumpRoot(doc.getOutlineRoot()),
             QString("F:a|a.ofd@1(-1,-1) F:n|n.opg@0(-1,-1){F:c|c.ofd@4(-1,-1){B1@4(0,0)}}"));
}

void TestOpgOutline::builtOnceUntilReset()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("once.opg");
    QVERIFY(writeFile(path, makePackage(ofdComponent("a"), {{"Component/a.ofd", ofdA()}})));
    OPGDocument doc;
    QVERIFY(doc.open(path));
    Item* first = doc.getOutlineRoot();
    QCOMPARE(doc.getOutlineRoot(), first);
    // Taken as text before reset(), since the first tree may be gone afterwards. The two pointers
    // are not compared, because a new tree could land at the old address.
    const QString before = dumpRoot(first);
    doc.reset();
    Item* second = doc.getOutlineRoot();
    QVERIFY(second);
    QCOMPARE(dumpRoot(second), before);
}

QTEST_GUILESS_MAIN(TestOpgOutline)
#include "tst_opgoutline.moc"
