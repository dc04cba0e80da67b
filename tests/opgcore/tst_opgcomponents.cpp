/*
 * Checks the attribute interface and ownership rules shared by the catalogue, section, OFD, PDF
 * and package components. Values are set and read by key as QVariant, so the tests cover key case,
 * defaults, conversion from text and keys that belong to another kind. Two static helpers, for
 * resolving paths and matching node names, are tested without any component. Components made under
 * a package are deleted with it, which is why tests allocate them with new and never delete them
 * individually.
 */
#include "CatalogueComponent.h"
#include "OFDComponent.h"
#include "OPGComponent.h"
#include "PDFComponent.h"
#include "SectionComponent.h"

#include <QPointer>
#include <QtTest>

// Holds no fields, so rows and tests do not depend on each other or on their order.
class TestOpgComponents : public QObject
{
    Q_OBJECT
private slots:
    void absolutepath_data();
    void absolutepath();
    void compareNode_data();
    void compareNode();
    void freshComponents_data();
    void freshComponents();
    void attributeKeysIgnoreCase_data();
    void attributeKeysIgnoreCase();
    void titleFallsBackToFileBaseName();
    void sectionSettings_data();
    void sectionSettings();
    void catalogueSettings_data();
    void catalogueSettings();
    void packageDeletesEverythingMadeUnderIt();
};

void TestOpgComponents::absolutepath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty path") << "" << "/OPG.xml" << "";
    QTest::newRow("absolute unchanged") << "/Attachs/a.png" << "/OPG.xml" << "/Attachs/a.png";
    QTest::newRow("relative to root file") << "Component/a.ofd" << "/OPG.xml" << "/Component/a.ofd";
    // The base is a file, so what follows its last slash is dropped: "/Signs/Signatures.xml" gives
    // "/Signs/", and the path is appended to that.
    QTest::newRow("relative to folder file") << "Sign_1/Signature.xml" << "/Signs/Signatures.xml"
                                             << "/Signs/Sign_1/Signature.xml";
    // Without a slash the base has no folder to offer, so the path stays relative.
    QTest::newRow("base without slash") << "a.ofd" << "OPG.xml" << "a.ofd";
    // Joining is purely textual; a caller that needs a normalised path must resolve the dots
    // itself.
    QTest::newRow("dot-dot not resolved") << "../b.ofd" << "/x/OPG.xml" << "/x/../b.ofd";
    QTest::newRow("case kept") << "Docs/A.OFD" << "/OPG.xml" << "/Docs/A.OFD";
}

void TestOpgComponents::absolutepath()
{
    QFETCH(QString, path);
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QCOMPARE(AbstractComponent::absolutepath(path, base), expected);
}

void TestOpgComponents::compareNode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("match");
    QTest::newRow("plain") << "Component" << "Component" << true;
    QTest::newRow("lower case") << "component" << "Component" << true;
    QTest::newRow("prefix upper") << "OPG:COMPONENT" << "Component" << true;
    QTest::newRow("other prefix") << "x:Component" << "Component" << true;
    // Everything up to the last colon is dropped, so any number of prefixes passes. This applies
    // to the first argument only: a prefix in the expected name prevents a match, as the next row
    // shows.
    QTest::newRow("two prefixes") << "a:opg:Component" << "Component" << true;
    QTest::newRow("expected carries prefix") << "Component" << "opg:Component" << false;
    QTest::newRow("plural") << "opg:Components" << "Component" << false;
}

void TestOpgComponents::compareNode()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(bool, match);
    QCOMPARE(AbstractComponent::compareNode(name, expected), match);
}

// Fixes the number each kind reports, so reordering the kinds would show up here.
void TestOpgComponents::freshComponents_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("type");
    QTest::newRow("catalogue") << "catalogue" << 0;
    QTest::newRow("section") << "section" << 1;
    QTest::newRow("ofd") << "ofd" << 2;
    QTest::newRow("pdf") << "pdf" << 3;
    QTest::newRow("package") << "opg" << 4;
}

void TestOpgComponents::freshComponents()
{
    QFETCH(QString, kind);
    QFETCH(int, type);
    // Declared on the stack before the component, so it outlives the checks and deletes the
    // component when the row ends, even if a check returns early.
    OPGComponent root(nullptr);
    AbstractComponent* c = nullptr;
    if (kind == "catalogue")
        c = new CatalogueComponent(&root);
    else if (kind == "section")
        c = new SectionComponent(&root);
    else if (kind == "ofd")
        c = new OFDComponent(root.zipManager(), &root);
    else if (kind == "pdf")
        c = new PDFComponent(root.zipManager(), &root);
    else
        c = new OPGComponent(&root);
    QCOMPARE(c->type(), type);
    QCOMPARE(c->parentComponent(), static_cast<AbstractComponent*>(&root));
    // Known keys without a value read as empty text, while the unknown key at the end gives an
    // invalid QVariant. Converting that to text would also give an empty string, so validity has
    // to be tested to tell them apart.
    QCOMPARE(c->getAttritute("ID").toString(), QString());
    QCOMPARE(c->getAttritute("Title").toString(), QString());
    QCOMPARE(c->getAttritute("FileLoc").toString(), QString());
    // This value is never set on the component here; every kind made under a fresh package reports
    // the same root document.
    QCOMPARE(c->getAttritute("uri").toString(), QString("/OPG.xml"));
    QVERIFY(!c->getSection());
    QVERIFY(!c->getCatalogue());
    QVERIFY(!c->getAttritute("NoSuchKey").isValid());
}

void TestOpgComponents::attributeKeysIgnoreCase_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("ID") << "ID";
    QTest::newRow("id") << "id";
    QTest::newRow("Id") << "Id";
}

void TestOpgComponents::attributeKeysIgnoreCase()
{
    QFETCH(QString, key);
    SectionComponent section(nullptr);
    section.setAttritute(key, "{sec-1}");
    QCOMPARE(section.getAttritute("ID").toString(), QString("{sec-1}"));
    QCOMPARE(section.getAttritute(key).toString(), QString("{sec-1}"));
    CatalogueComponent catalogue(nullptr);
    catalogue.setAttritute("fileloc", "/Component/c.ofd");
    // Only the file location was set, so the ID must still be empty whichever spelling is used.
    QCOMPARE(catalogue.getAttritute(key).toString(), QString());
    QCOMPARE(catalogue.getAttritute("FILELOC").toString(), QString("/Component/c.ofd"));
}

void TestOpgComponents::titleFallsBackToFileBaseName()
{
    CatalogueComponent c(nullptr);
    c.setAttritute("FileLoc", "/Component/report.final.ofd");
    // The fallback cuts the file name at the first dot, so "report.final.ofd" gives "report" and
    // not "report.final". An explicit title then takes precedence.
    QCOMPARE(c.getAttritute("title").toString(), QString("report"));
    c.setAttritute("Title", QString::fromUtf8("年度报告"));
    QCOMPARE(c.getAttritute("Title").toString(), QString::fromUtf8("年度报告"));
}

void TestOpgComponents::sectionSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("sectionType");
    QTest::addColumn<QString>("displayFormat");
    QTest::addColumn<int>("startIndex");
    QTest::newRow("defaults") << "" << QVariant() << 1 << "" << -1;
    QTest::newRow("type from text, any key case") << "sectiontype" << QVariant("2") << 2 << "" << -1;
    // No range check is made, so code reading the type must cope with values it does not know.
    QTest::newRow("type out of range kept") << "SectionType" << QVariant(7) << 7 << "" << -1;
    QTest::newRow("start from text") << "StartIndex" << QVariant("5") << 1 << "" << 5;
    // Failed conversion gives 0, not the default of -1, so bad text cannot be told from a real 0.
    QTest::newRow("start not a number") << "StartIndex" << QVariant("abc") << 1 << "" << 0;
    QTest::newRow("format") << "DISPLAYFORMAT" << QVariant("lower-roman") << 1 << "lower-roman" << -1;
    QTest::newRow("catalogue key ignored") << "IncludeFileName" << QVariant(false) << 1 << "" << -1;
    QTest::newRow("unknown key ignored") << "Colour" << QVariant("red") << 1 << "" << -1;
}

void TestOpgComponents::sectionSettings()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    SectionComponent s(nullptr);
    // An empty key marks the defaults row, where nothing is set.
    if (!key.isEmpty())
        s.setAttritute(key, value);
    QTEST(s.getAttritute("SectionType").toInt(), "sectionType");
    QTEST(s.getAttritute("DisplayFormat").toString(), "displayFormat");
    QTEST(s.getAttritute("StartIndex").toInt(), "startIndex");
    // A key of the other kind stays invalid even after the row that tries to set it, so such
    // values are dropped and not stored.
    QVERIFY(!s.getAttritute("IncludeFileName").isValid());
}

void TestOpgComponents::catalogueSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("includeName");
    QTest::addColumn<bool>("includeOutline");
    QTest::addColumn<int>("depth");
    QTest::newRow("defaults") << "" << QVariant() << true << true << 2;
    // Text follows the QVariant rules for bool: "false", "0" and the empty string are false, other
    // text is true.
    QTest::newRow("text false") << "IncludeFileName" << QVariant("false") << false << true << 2;
    QTest::newRow("empty text") << "includefilename" << QVariant("") << false << true << 2;
    QTest::newRow("outline off") << "IncludeFileOutline" << QVariant(false) << true << false << 2;
    QTest::newRow("depth from text") << "FileOutlineDepth" << QVariant("4") << true << true << 4;
    // As with the section start index, bad text replaces the default, here 2, with 0.
    QTest::newRow("depth not a number") << "FileOutlineDepth" << QVariant("abc") << true << true << 0;
    QTest::newRow("section key ignored") << "SectionType" << QVariant(2) << true << true << 2;
}

void TestOpgComponents::catalogueSettings()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    CatalogueComponent c(nullptr);
    if (!key.isEmpty())
        c.setAttritute(key, value);
    // QTEST compares with the named column directly, so these three need no QFETCH; the name must
    // match the column exactly.
    QTEST(c.getAttritute("IncludeFileName").toBool(), "includeName");
    QTEST(c.getAttritute("IncludeFileOutline").toBool(), "includeOutline");
    QTEST(c.getAttritute("FileOutlineDepth").toInt(), "depth");
    QVERIFY(!c.getAttritute("SectionType").isValid());
}

void TestOpgComponents::packageDeletesEverythingMadeUnderIt()
{
    auto* root = new OPGComponent(nullptr);
    // QPointer becomes null when its object is destroyed, so deletion can be checked without
    // touching freed memory. This section is never attached to anything beyond being given the
    // package as parent.
    QPointer<SectionComponent> loose = new SectionComponent(root);
    QPointer<OPGComponent> nested = new OPGComponent(root);
    // Its parent is the inner package, so it goes only if deletion passes down through both
    // levels.
    QPointer<CatalogueComponent> deep = new CatalogueComponent(nested);
    delete root;
    QVERIFY(loose.isNull());
    QVERIFY(nested.isNull());
    QVERIFY(deep.isNull());
}

QTEST_GUILESS_MAIN(TestOpgComponents)
#include "tst_opgcomponents.moc"
