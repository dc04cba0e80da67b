/*
 * Checks the property groups of OPGDocument by round trip. A package is created or built by hand
 * in a temporary folder, changed through setProperty and delProperty and saved, then read back as
 * raw zip entries and, in some tests, through a second document. The inner blocks end the writing
 * document's life before its file is examined, so what is compared comes from the disk. Test
 * functions share only the temporary folder and use different file names, so they do not depend on
 * each other's results.
 */
#include "OPGDocument.h"
#include "OpgDocTestUtil.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace OpgTest;
using namespace OpgDocTest;

namespace {
using Props = QMap<QString, QString>;

// The body goes in as raw XML, so callers must pass well-formed markup. Both placeholders are
// filled in one pass, so a percent sign in the body is not expanded again. The layout differs from
// what a save writes (no line breaks, no DataType), which lets a test tell an untouched file from
// a rewritten one.
QByteArray propertyFile(const QString& type, const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Properties Type=\"%1\">%2</Properties>\n")
        .arg(type, body)
        .toUtf8();
}
}

class TestOpgProperties : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void newPackageNumbersItsFiles();
    void readingAndWritingBack();
    void groupsOutsideTheTableAreIgnored();
    void deletingMarksTheDocument();
    void setPropertiesSurviveTheSave_data();
    void setPropertiesSurviveTheSave();

private:
    // Returns the full path, or an empty string when the file could not be written.
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_dir;
};

void TestOpgProperties::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestOpgProperties::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    return writeFile(path, bytes) ? path : QString();
}

void TestOpgProperties::newPackageNumbersItsFiles()
{
    const QString path = m_dir.filePath("new.opg");
    {
        OPGDocument doc;
        QVERIFY(doc.createEmptyFile(path));
        QSignalSpy spy(&doc, &OPGDocument::docModifyed);
        // Files are numbered in the order the groups are created, not by group index: group 3
        // comes first and gets Propert0.xml, group 0 follows in Propert1.xml.
        doc.setProperty(3, "Keyword", QString::fromUtf8("合同"));
        doc.setProperty(0, "", "ignored");
        doc.setProperty(0, "Author", "Li");
        // The call with the empty name counts as a change too, although its value never shows up
        // in the group.
        QCOMPARE(spy.count(), 3);
        QVERIFY(doc.isDocModifyed());
        QCOMPARE(doc.getProperty(3), (Props{{"Keyword", QString::fromUtf8("合同")}}));
        QCOMPARE(doc.getProperty(0), (Props{{"Author", "Li"}}));
        QVERIFY(doc.save(QString()));
    }
    const Entries stored = readZip(readFile(path));
    QVERIFY(names(stored).contains("Props/Propert0.xml"));
    QVERIFY(names(stored).contains("Props/Propert1.xml"));
    QVERIFY(entryData(stored, "OPG.xml").contains("<PropertyDir>/Props</PropertyDir>"));
    // Comparing whole bytes pins the declaration, the one-space indent, the DataType attribute and
    // the text being stored as plain UTF-8.
    QCOMPARE(entryData(stored, "Props/Propert0.xml"),
             QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Properties Type=\"Subject\">\n"
                               " <Property Name=\"Keyword\" DataType=\"String\">合同</Property>\n</Properties>\n")
                 .toUtf8());

    OPGDocument reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(reopened.getProperty(0), (Props{{"Author", "Li"}}));
    QCOMPARE(reopened.getProperty(3).value("Keyword"), QString::fromUtf8("合同"));
    QVERIFY(reopened.getProperty(1).isEmpty());
}

void TestOpgProperties::readingAndWritingBack()
{
    // Propert1.xml is left out to make a gap, and two files claim the same group in different
    // letter case. Within the first, the repeated A takes its last value, Other is skipped, and N
    // joins the text around and inside its child: a, x and c give axc.
    const QString path = write("props.opg",
                               makePackage("", {{"Props/Propert0.xml", propertyFile("original",
                                                    "<Property Name=\"A\">1</Property><Property Name=\"C\">3</Property>"
                                                    "<Property Name=\"B\">2</Property><Other/>"
                                                    "<Property Name=\"N\">a<b>x</b>c</Property>"
                                                    "<Property Name=\"A\">late</Property>")},
                                                {"Props/Propert2.xml", propertyFile("Environment", "")},
                                                {"Props/Propert3.xml", propertyFile("Original",
                                                    "<Property Name=\"second\">file</Property>")},
                                                {"Props/bad.xml", "<NotProperties/>"}}));
    // Taken before the document opens the package, as the reference for the entry that has to
    // survive the save.
    const QByteArray badBefore = entryData(readZip(readFile(path)), "Props/bad.xml");
    {
        OPGDocument doc;
        QVERIFY(doc.open(path));
        // Letter case of the group name does not matter; the first file listed serves.
        QCOMPARE(doc.getProperty(0), (Props{{"A", "late"}, {"B", "2"}, {"C", "3"}, {"N", "axc"}}));
        QVERIFY(doc.getProperty(1).isEmpty());
        doc.setProperty(0, "D", "4");
        // The free number between the stored files is taken.
        doc.setProperty(2, "Mood", "calm");
        QVERIFY(doc.save(QString()));
    }
    const Entries stored = readZip(readFile(path));
    // A changed group is written anew from its properties: they come out sorted by name, the
    // earlier A and the Other element are gone, and the nested markup is flattened. The group
    // keeps the spelling of its Type.
    QCOMPARE(entryData(stored, "Props/Propert0.xml"),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Properties Type=\"original\">\n"
                        " <Property Name=\"A\" DataType=\"String\">late</Property>\n"
                        " <Property Name=\"B\" DataType=\"String\">2</Property>\n"
                        " <Property Name=\"C\" DataType=\"String\">3</Property>\n"
                        " <Property Name=\"D\" DataType=\"String\">4</Property>\n"
                        " <Property Name=\"N\" DataType=\"String\">axc</Property>\n"
                        "</Properties>\n"));
    QVERIFY(entryData(stored, "Props/Propert1.xml").contains("Type=\"Behaviour\""));
    // The second file of the same group got neither the new property D nor a new layout; it stays
    // byte for byte.
    QCOMPARE(entryData(stored, "Props/Propert3.xml"),
             propertyFile("Original", "<Property Name=\"second\">file</Property>"));
    QCOMPARE(entryData(stored, "Props/bad.xml"), badBefore);
}

void TestOpgProperties::groupsOutsideTheTableAreIgnored()
{
    OPGDocument doc;
    QVERIFY(doc.createEmptyFile(m_dir.filePath("groups.opg")));
    QSignalSpy spy(&doc, &OPGDocument::docModifyed);
    // Indices 0 to 3 are used as groups in these tests; 4 and -1 lie just outside. Such calls must
    // neither signal nor set the modified flag.
    doc.setProperty(4, "k", "v");
    doc.setProperty(-1, "k", "v");
    doc.delProperty(4, "k");
    QVERIFY(doc.getProperty(4).isEmpty());
    QVERIFY(doc.getProperty(-1).isEmpty());
    QCOMPARE(spy.count(), 0);
    QVERIFY(!doc.isDocModifyed());

    // An empty name on a missing group still creates the group's file.
    doc.setProperty(0, "", "v");
    QCOMPARE(spy.count(), 1);
    QVERIFY(doc.save(QString()));
    QCOMPARE(entryData(readZip(readFile(m_dir.filePath("groups.opg"))), "Props/Propert0.xml"),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Properties Type=\"Original\"/>\n"));
}

void TestOpgProperties::deletingMarksTheDocument()
{
    const QString path = write("del.opg", makePackage("", {{"Props/Propert0.xml", propertyFile("Original",
                                                              "<Property Name=\"k\">v</Property>")}}));
    {
        OPGDocument doc;
        QVERIFY(doc.open(path));
        QSignalSpy spy(&doc, &OPGDocument::docModifyed);
        // Group 1 has no file here, so there is nothing to delete from and no signal is sent.
        doc.delProperty(1, "k");
        QCOMPARE(spy.count(), 0);
        // Once the group exists, a delete signals even when the name is not in it.
        doc.delProperty(0, "absent");
        QCOMPARE(spy.count(), 1);
        doc.delProperty(0, "k");
        QCOMPARE(spy.count(), 2);
        QVERIFY(doc.getProperty(0).isEmpty());
        QVERIFY(doc.save(QString()));
    }
    const Entries stored = readZip(readFile(path));
    // Removing the last property keeps the group's file, now with an empty root element.
    QCOMPARE(entryData(stored, "Props/Propert0.xml"),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Properties Type=\"Original\"/>\n"));
    // The delete on the missing group 1 must not have created a file for it.
    QCOMPARE(names(stored).filter("Props/").size(), 1);
}

void TestOpgProperties::setPropertiesSurviveTheSave_data()
{
    // The first column is the text of PropertyDir in OPG.xml, the second the zip entry where the
    // new group must land. Entry names carry no leading slash.
    QTest::addColumn<QString>("propertyDir");
    QTest::addColumn<QString>("stored");
    // Folders no entry may lie in: the usual one takes the new files.
    QTest::newRow("outside the package") << "../up"
                                         << "Props/Propert0.xml";
    QTest::newRow("control character") << "P\x04"
                                       << "Props/Propert0.xml";
    // Names the package's code page cannot hold are stored as UTF-8.
    QTest::newRow("outside the code page") << QString::fromUtf8("/Ñandú") << QString::fromUtf8("Ñandú/Propert0.xml");
    QTest::newRow("the root") << "/"
                              << "Propert0.xml";
    QTest::newRow("doubled slashes") << "//Props//"
                                     << "Props/Propert0.xml";
}

void TestOpgProperties::setPropertiesSurviveTheSave()
{
    QFETCH(QString, propertyDir);
    QFETCH(QString, stored);
    // Each row overwrites the same file. The folder is inserted without escaping, so a row must
    // not contain XML markup characters.
    const QString path = write("dir.opg", makePackage("", {}, "<PropertyDir>" + propertyDir + "</PropertyDir>"));
    {
        OPGDocument doc;
        QVERIFY(doc.open(path));
        doc.setProperty(1, "k", "v");
        QVERIFY(doc.save(QString()));
    }
    QVERIFY(names(readZip(readFile(path))).contains(stored));
    // Finding the entry is not enough: a fresh document must also reach it, including where the
    // save used another folder than the one first named.
    OPGDocument reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(reopened.getProperty(1), (Props{{"k", "v"}}));
}

QTEST_GUILESS_MAIN(TestOpgProperties)
#include "tst_opgproperties.moc"
