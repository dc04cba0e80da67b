/*
 * Checks how the OPGComponent tree reads, edits and saves packages. The tests build zip files in
 * memory, write them to a shared temporary folder, open them, and then compare both the tree and
 * the entries of the saved file. Mind the return values: openFile() gives zero or false on
 * success, while createFile(), save() and the delete calls give true. A changed description
 * reaches the file through markXmlModified() or an edit followed by save(). One test starts this
 * program again as a child, and initTestCase() does the child's work.
 */
#include "CatalogueComponent.h"
#include "OFDComponent.h"
#include "OPGAttached.h"
#include "OPGComponent.h"
#include "OPGDocument.h"
#include "OPGProperty.h"
#include "OPGSignature.h"
#include "OpgTestUtil.h"
#include "SectionComponent.h"
#include "ZipFileEntity.h"
#include "ZipManager.h"
#include "vdx.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include "samples.h"
#include <QRegularExpression>

using namespace OpgTest;

namespace {
const QString SampleOfd = fvSample(QStringLiteral("ofd/archive__test-ofda.ofd"));

// A null component gives an empty string, so a failed lookup shows up as a mismatch in QCOMPARE
// instead of a crash. An attribute that was not given reads as empty too.
QString attr(AbstractComponent* c, const char* key)
{
    return c ? c->getAttritute(QLatin1String(key)).toString() : QString();
}

// The tests below expect 0 while the description is as it was read and 1 once an edit has touched
// it. The -1 tells a missing entry apart from both.
int xmlStatus(OPGComponent& root)
{
    ZipFileEntity* e = root.zipManager()->readZipFile("/OPG.xml");
    return e ? e->status() : -1;
}

// A package with foreign content at the top level, folders given twice, a property
// file and a signature, and two nested packages governed by a section and a catalogue.
QByteArray richPackage()
{
    // Much of this input is deliberately uneven, so that an update has something to normalise:
    // formats and section types in odd case, a start index that is no number, a path without its
    // leading slash, and "1" where a boolean is expected. The section and the catalogue stand
    // before component a and so govern it, not b.
    const QByteArray description =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- made elsewhere -->\n"
        "<OPG Version=\"3.2\" Producer=\"other tool\" PackageType=\"contract\">\n"
        " <Components>\n"
        "  <Section ID=\"s1\" SectionType=\"even\"><FileLoc/><PageNumSetting DisplayFormat=\"decimal\" StartIndex=\"x\"/></Section>\n"
        "  <Catalogue ID=\"c1\" IncludeFileName=\"TRUE\" IncludeFileOutline=\"1\"><FileLoc/></Catalogue>\n"
        "  <Component ID=\"a\" Title=\"A\" Format=\"opg\" Extra=\"kept\"><Attachs/><FileLoc>Component/a.opg</FileLoc><Note>n</Note></Component>\n"
        "  <Foreign/>\n"
        "  <Component ID=\"b\" Format=\"OPG\"><FileLoc>/Component/b.opg</FileLoc></Component>\n"
        " </Components>\n"
        " <PropertyDir>/Props</PropertyDir>\n"
        " <Meta><Owner>x</Owner></Meta>\n"
        " <Signatures>/Signs</Signatures>\n"
        " <PropertyDir>/Props</PropertyDir>\n"
        " <Signatures>/Signs</Signatures>\n"
        "</OPG>\n";
    return makeZip({{"OPG.xml", description},
                    {"Component/a.opg", emptyPackage("inner-a")},
                    {"Component/b.opg", emptyPackage("inner-b")},
                    {"Props/Propert0.xml", "<Properties Type=\"Original\"><Property Name=\"k\">v</Property></Properties>"},
                    {"Signs/Signatures.xml", "<Signatures><Signature ID=\"1\" BaseLoc=\"Sign_0/Signature.xml\"/></Signatures>"},
                    {"Signs/Sign_0/Signature.xml", "<Signature><SignedInfo/></Signature>"}});
}
}

class TestOpgPackage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void newPackageSavesOnlyItsDescription();
    void readingTolerance();
    void refusedDescriptions_data();
    void refusedDescriptions();
    void unreadableComponentsAreDroppedAndKept();
    void updateKeepsForeignContent();
    void updateIsByteStableAcrossProcesses();
    void deleteComponentTakesItsSettingsAndFile();
    void nestedPackagesAreWrittenBackAsRead();
    void editsInsideNestedPackagesAreRefused();
    void findComponentById_data();
    void findComponentById();
    void attachmentsListedInTheDescription();
    void unsafePathsFromTheDescription();
    void unsafeEntriesSurviveTheDocumentsSave();
    void addedOfdComponentRoundTrip();
    void samplesArePackedAsStored_data();
    void samplesArePackedAsStored();
    void ofdAttachments();
    void packagesNestedWithoutEndAreCut();
    void unsupportedFormatIsRefused();

private:
    QString writePackage(const QString& name, const QByteArray& bytes);
    bool engineOpens();
    // One folder serves every test, so a test that writes a file name again replaces the earlier
    // file. Data rows rely on this; two different tests should not share a name unless they
    // rewrite it first.
    QTemporaryDir m_dir;
};

void TestOpgPackage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // QTest runs initTestCase() before whichever test is named on the command line, so a child
    // started with these variables passes through here first. In an ordinary run the variable is
    // unset and only the folder is checked.
    if (!qEnvironmentVariableIsEmpty("OPG_DUMP_UPDATE")) {
        // Child run of updateIsByteStableAcrossProcesses: write the updated description.
        OPGComponent root(nullptr);
        QVERIFY(!root.openFile(qEnvironmentVariable("OPG_DUMP_UPDATE")));
        root.markXmlModified();
        // The description is read back from the open package and not from a saved file, so the
        // input package stays as the parent wrote it.
        QVERIFY(writeFile(qEnvironmentVariable("OPG_DUMP_OUT"), root.getFileData("/OPG.xml")));
    }
}

// Takes any bytes, so it also makes the plain text files that serve as attachments or as
// unsuitable input.
QString TestOpgPackage::writePackage(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    writeFile(path, bytes);
    return path;
}

// Tries the sample in a throwaway package, so that tests which depend on the document engine can
// skip where it cannot open the file, instead of failing for a reason they do not examine.
bool TestOpgPackage::engineOpens()
{
    OPGComponent root(nullptr);
    root.createFile(m_dir.filePath("probe.opg"));
    return root.addComponent("probe", "ofd", SampleOfd) != nullptr;
}

void TestOpgPackage::newPackageSavesOnlyItsDescription()
{
    const QString path = m_dir.filePath("new.opg");
    OPGComponent root(nullptr);
    QVERIFY(root.createFile(path));
    // An empty name saves to the path given to createFile() or openFile().
    QVERIFY(root.save(""));
    const Entries saved = readZip(readFile(path));
    QCOMPARE(names(saved), QStringList("OPG.xml"));
    // No property or signature folder is named in a new description, and the package type starts
    // as "other". The exact bytes are compared, so indentation, attribute order and the final line
    // break are part of the check.
    QCOMPARE(entryData(saved, "OPG.xml"),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<OPG PackageType=\"other\" Version=\"1.0\">\n"
                        " <Components/>\n"
                        "</OPG>\n"));
    OPGComponent reopened(nullptr);
    QVERIFY(!reopened.openFile(path));
    QCOMPARE(attr(&reopened, "PackageType"), QString("other"));
    QCOMPARE(attr(&reopened, "Version"), QString("1.0"));
    QVERIFY(reopened.childrenComponent().isEmpty());
}

void TestOpgPackage::readingTolerance()
{
    // Names match here despite a namespace prefix and despite lower case in section and
    // components. The second Components block also checks that children of both blocks end up in
    // one list.
    const QByteArray description =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<opg:OPG xmlns:opg=\"http://www.example.org/opg\" PackageType=\"t\">\n"
        " <opg:Components>\n"
        "  <opg:Component ID=\"n1\" Format=\"opg\"><opg:FileLoc>docs/one.opg</opg:FileLoc></opg:Component>\n"
        "  <opg:Catalogue ID=\"cat\"/>\n"
        "  <opg:section ID=\"s-end\" SectionType=\"NEXT\"/>\n"
        " </opg:Components>\n"
        " <opg:components>\n"
        "  <Component id=\"lower\" Format=\"Opg\"><FileLoc>/docs/two.opg</FileLoc></Component>\n"
        "  <Component ID=\"n3\" Format=\"OPG\"><FileLoc>/docs/three.opg</FileLoc></Component>\n"
        " </opg:components>\n"
        "</opg:OPG>\n";
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(writePackage("tolerant.opg",
                                        makeZip({{"OPG.xml", description},
                                                 {"docs/one.opg", emptyPackage()},
                                                 {"docs/two.opg", emptyPackage()},
                                                 {"docs/three.opg", emptyPackage()}}))));
    const QList<AbstractComponent*> kids = root.childrenComponent();
    // Both blocks together give n1, cat, s-end and the two components of the second block, in
    // document order. The indexes used below follow from that.
    QCOMPARE(kids.size(), 5);
    // A path given without its leading slash is read with one.
    QCOMPARE(attr(kids.at(0), "FileLoc"), QString("/docs/one.opg"));
    // A missing version stays empty when read, while a missing property folder gets a default
    // path.
    QCOMPARE(attr(&root, "Version"), QString());
    QCOMPARE(attr(&root, "PropertyDir"), QString("/Props"));
    // The section and catalogue that end one Components govern the first component of the next.
    AbstractComponent* second = kids.at(3);
    QCOMPARE(attr(second, "ID"), QString()); // an attribute "id" is not "ID"
    QCOMPARE(second->getSection(), kids.at(2));
    QCOMPARE(second->getCatalogue(), kids.at(1));
    // The value NEXT is accepted in capitals and read as the number 0.
    QCOMPARE(kids.at(2)->getAttritute("SectionType").toInt(), 0);
    QVERIFY(!kids.at(0)->getSection());
    // The settings were used up by the component before this one; they do not carry on to the rest
    // of the block.
    QVERIFY(!kids.at(4)->getSection());
    QCOMPARE(attr(kids.at(4)->parentComponent(), "PackageType"), QString("t"));
}

void TestOpgPackage::refusedDescriptions_data()
{
    QTest::addColumn<QByteArray>("package");
    const QByteArray inner = emptyPackage();
    // The file named here is a good package, so the format by itself is the reason for the
    // refusal. An unknown format refuses the whole package, whereas a component whose file cannot
    // be opened is merely dropped.
    QTest::newRow("unknown format") << makeZip({{"OPG.xml", opgXml("<Components><Component Format=\"XYZ\"><FileLoc>/a.opg</FileLoc></Component></Components>")},
                                                {"a.opg", inner}});
    QTest::newRow("no format") << makeZip({{"OPG.xml", opgXml("<Components><Component><FileLoc>/a.opg</FileLoc></Component></Components>")}});
    QTest::newRow("empty package type") << makeZip({{"OPG.xml", opgXml("<Components/>", "PackageType=\"\"")}});
    QTest::newRow("no package type") << makeZip({{"OPG.xml", opgXml("<Components/>", "Version=\"1.0\"")}});
    QTest::newRow("other root") << makeZip({{"OPG.xml", "<Package PackageType=\"x\"><Components/></Package>"}});
    QTest::newRow("malformed") << makeZip({{"OPG.xml", "<OPG PackageType=\"x\"><Components></OPG>"}});
    // The description is looked up by its exact entry name, and lower case does not count as a
    // match.
    QTest::newRow("no description") << makeZip({{"opg.xml", opgXml("<Components/>")}});
    QTest::newRow("not a zip") << QByteArray("PK not really");
}

void TestOpgPackage::refusedDescriptions()
{
    QFETCH(QByteArray, package);
    OPGComponent root(nullptr);
    // A true result means refusal here, the reverse of the other calls. Each row overwrites the
    // same file name.
    QVERIFY(root.openFile(writePackage("refused.opg", package)));
    QVERIFY(root.openFile(m_dir.filePath("missing.opg")));
}

void TestOpgPackage::unreadableComponentsAreDroppedAndKept()
{
    // Three components fail for different reasons: a file that is no acceptable package, a file
    // that is not there, and an empty path. The section before them has to wait through all three
    // and cross into the second block.
    const QByteArray description = opgXml(
        "<Components>"
        "<Section ID=\"s\" SectionType=\"Even\"/>"
        "<Component ID=\"nopt\" Format=\"OPG\"><FileLoc>/bad.opg</FileLoc></Component>"
        "<Component ID=\"missing\" Format=\"OPG\"><FileLoc>/gone.opg</FileLoc></Component>"
        "<Component ID=\"empty\" Format=\"OPG\"><FileLoc></FileLoc></Component>"
        "</Components><Components>"
        "<Component ID=\"good\" Format=\"OPG\"><FileLoc>/good.opg</FileLoc></Component>"
        "</Components>");
    // This package has no package type, which makes it unreadable as a component just as it would
    // be on its own.
    const QByteArray bad = makeZip({{"OPG.xml", opgXml("<Components/>", "Version=\"1\"")}});
    const QString path = writePackage("dropped.opg", makeZip({{"OPG.xml", description},
                                                              {"bad.opg", bad},
                                                              {"good.opg", emptyPackage()}}));
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(path));
    // Reading goes on after a component that cannot be opened (changed from stopping the walk),
    // and the pending section waits for the next component that opens.
    const QList<AbstractComponent*> kids = root.childrenComponent();
    // The section and the good component are left; the three dropped ones do not appear in the
    // tree.
    QCOMPARE(kids.size(), 2);
    QCOMPARE(attr(kids.at(1), "ID"), QString("good"));
    QCOMPARE(kids.at(1)->getSection(), kids.at(0));

    // Without this call the description would be saved as stored and the order checks below would
    // prove nothing.
    root.markXmlModified();
    QVERIFY(root.save(""));
    const Entries saved = readZip(readFile(path));
    QVERIFY(names(saved).contains("bad.opg"));
    // The file of a dropped component is carried over byte for byte, although nothing in the tree
    // refers to it.
    QCOMPARE(entryData(saved, "bad.opg"), bad);
    const QByteArray xml = entryData(saved, "OPG.xml");
    // Elements that were not read stay where they were.
    QVERIFY(xml.indexOf("ID=\"nopt\"") > xml.indexOf("ID=\"s\""));
    QVERIFY(xml.indexOf("ID=\"missing\"") > xml.indexOf("ID=\"nopt\""));
    QVERIFY(xml.indexOf("ID=\"empty\"") > xml.indexOf("ID=\"missing\""));
    QVERIFY(xml.indexOf("ID=\"good\"") > xml.indexOf("ID=\"empty\""));
    OPGComponent again(nullptr);
    QVERIFY(!again.openFile(path));
    // A second reading of the rewritten description gives the same tree, so dropping a component
    // does not depend on how the first file was laid out.
    QCOMPARE(again.childrenComponent().size(), 2);
}

void TestOpgPackage::updateKeepsForeignContent()
{
    const QString path = writePackage("rich.opg", richPackage());
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(path));
    // The property and signature folders are each listed twice, but their content is counted once.
    QCOMPARE(root.properties().size(), 1);
    QCOMPARE(root.signature()->getSignCount(), 1);
    // Section, catalogue, a and b make four; the Foreign element is not a child component.
    QCOMPARE(root.childrenComponent().size(), 4);
    QCOMPARE(xmlStatus(root), 0);

    // An unchanged description is saved as stored.
    QVERIFY(root.save(""));
    QCOMPARE(entryData(readZip(readFile(path)), "OPG.xml"), entryData(readZip(richPackage()), "OPG.xml"));

    root.markXmlModified();
    // Known attributes come first in a fixed order and foreign ones follow, so Extra and Producer
    // move to the end. Missing titles are written empty, the start index "x" is dropped, "TRUE"
    // becomes true, "1" becomes false, and the outline depth appears as 2. The repeated folder
    // elements shrink to one each, after Meta.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- made elsewhere -->\n"
        "<OPG PackageType=\"contract\" Version=\"3.2\" Producer=\"other tool\">\n"
        " <Components>\n"
        "  <Section ID=\"s1\" Title=\"\" SectionType=\"Even\">\n"
        "   <FileLoc></FileLoc>\n"
        "   <PageNumSetting DisplayFormat=\"decimal\"/>\n"
        "  </Section>\n"
        "  <Catalogue ID=\"c1\" Title=\"\" IncludeFileName=\"true\" IncludeFileOutline=\"false\" FileOutlineDepth=\"2\">\n"
        "   <FileLoc></FileLoc>\n"
        "  </Catalogue>\n"
        "  <Component ID=\"a\" Title=\"A\" Format=\"OPG\" Extra=\"kept\">\n"
        "   <Attachs/>\n"
        "   <FileLoc>/Component/a.opg</FileLoc>\n"
        "   <Note>n</Note>\n"
        "  </Component>\n"
        "  <Foreign/>\n"
        "  <Component ID=\"b\" Title=\"\" Format=\"OPG\">\n"
        "   <Attachs/>\n"
        "   <FileLoc>/Component/b.opg</FileLoc>\n"
        "  </Component>\n"
        " </Components>\n"
        " <Meta>\n"
        "  <Owner>x</Owner>\n"
        " </Meta>\n"
        " <PropertyDir>/Props</PropertyDir>\n"
        " <Signatures>/Signs</Signatures>\n"
        "</OPG>\n";
    // The description is found here under a lower-case path, unlike the exact entry name needed to
    // open a package.
    QCOMPARE(root.getFileData("/opg.xml"), expected);
    QVERIFY(root.save(""));
    // The first result is kept as bytes, because the next save goes to another file and both are
    // compared below.
    const QByteArray first = readFile(path);
    QVERIFY(root.save(m_dir.filePath("rich2.opg")));
    QCOMPARE(entryData(readZip(readFile(m_dir.filePath("rich2.opg"))), "OPG.xml"), expected);
    QCOMPARE(entryData(readZip(first), "OPG.xml"), expected);
    // Saving under another name makes that file the current one, so a later save("") would write
    // there.
    QCOMPARE(attr(&root, "FileName"), m_dir.filePath("rich2.opg"));
    // Property and signature files are written back unchanged.
    for (const auto& e : readZip(richPackage())) {
        if (e.first != "OPG.xml")
            QCOMPARE(entryData(readZip(first), e.first), e.second);
    }
}

void TestOpgPackage::updateIsByteStableAcrossProcesses()
{
    // The child is started with this test's name, so it gets here after initTestCase() has written
    // the dump. Without the skip each child would start two more.
    if (!qEnvironmentVariableIsEmpty("OPG_DUMP_UPDATE"))
        QSKIP("child run");
    const QString path = writePackage("stable.opg", richPackage());
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(path));
    root.markXmlModified();
    const QByteArray mine = root.getFileData("/OPG.xml");
    // Two runs are made because the hash seed is chosen per process. Output that followed the
    // order of a hash container could match once by luck.
    for (int run = 0; run < 2; ++run) {
        const QString out = m_dir.filePath(QStringLiteral("dump%1.xml").arg(run));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OPG_DUMP_UPDATE", path);
        env.insert("OPG_DUMP_OUT", out);
        // An inherited QT_HASH_SEED would give the children a fixed order and hide the very
        // difference this test looks for.
        env.remove("QT_HASH_SEED");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"updateIsByteStableAcrossProcesses"});
        QVERIFY(child.waitForFinished(60000));
        // A skipped test does not count as a failure, so 0 means that the child's initTestCase()
        // passed too.
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(readFile(out), mine);
    }
}

void TestOpgPackage::deleteComponentTakesItsSettingsAndFile()
{
    const QString path = writePackage("delete.opg", richPackage());
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(path));
    QList<AbstractComponent*> kids = root.childrenComponent();
    // The children are section, catalogue, a and b, so index 2 is a and index 3 is b.
    AbstractComponent* a = kids.at(2);
    QCOMPARE(a->getSection(), kids.at(0));
    // Sections and catalogues cannot be deleted on their own; they go with the component they
    // govern. A null pointer is refused as well, and none of these refusals marks the description
    // as changed.
    QVERIFY(!root.deleteComponent(kids.at(0)));
    QVERIFY(!root.deleteComponent(kids.at(1)));
    QVERIFY(!root.deleteComponent(nullptr));
    QCOMPARE(xmlStatus(root), 0);

    QVERIFY(root.deleteComponent(a));
    // Deleting a takes its section and catalogue along, which leaves b as the one child.
    QCOMPARE(root.childrenComponent(), QList<AbstractComponent*>{kids.at(3)});
    QCOMPARE(xmlStatus(root), 1);
    QVERIFY(root.save(""));
    const Entries saved = readZip(readFile(path));
    // The stored file goes as well, while the other component's file remains.
    QVERIFY(!names(saved).contains("Component/a.opg"));
    QVERIFY(names(saved).contains("Component/b.opg"));
    const QByteArray xml = entryData(saved, "OPG.xml");
    QVERIFY(!xml.contains("ID=\"s1\""));
    QVERIFY(!xml.contains("ID=\"c1\""));
    QVERIFY(!xml.contains("ID=\"a\""));
    // Foreign content next to the deleted elements is not touched.
    QVERIFY(xml.contains("<Foreign/>"));

    OPGComponent reopened(nullptr);
    QVERIFY(!reopened.openFile(path));
    QCOMPARE(reopened.childrenComponent().size(), 1);
    QCOMPARE(attr(reopened.childrenComponent().at(0), "ID"), QString("b"));
}

void TestOpgPackage::nestedPackagesAreWrittenBackAsRead()
{
    // Built once: zip time stamps would differ between two builds.
    const QByteArray sourceBytes = richPackage();
    const QByteArray innerBytes = emptyPackage("added-one");
    const QString path = writePackage("nested.opg", sourceBytes);
    // The nested package to add comes from a file on disk, whose bytes are kept in innerBytes for
    // the comparison after saving.
    const QString localInner = writePackage("local-inner.opg", innerBytes);
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(path));
    AbstractComponent* added = root.addComponent(QString::fromUtf8("附加包"), "OPG", localInner);
    QVERIFY(added);
    // Type 4 marks a nested package; an OFD document reports 2 in the round-trip test further
    // down.
    QCOMPARE(added->type(), 4);
    const QString loc = attr(added, "FileLoc");
    QVERIFY(loc.startsWith("/Component/{") && loc.endsWith("}.opg"));
    QVERIFY(attr(added, "ID").startsWith("{"));
    // The file name and the ID are two separate identifiers, so one cannot be derived from the
    // other.
    QVERIFY(!loc.contains(attr(added, "ID")));
    QVERIFY(root.save(""));

    const Entries saved = readZip(readFile(path));
    const Entries source = readZip(sourceBytes);
    // A nested package is stored again with the bytes it was read from and is not packed anew,
    // which would alter its time stamps.
    QCOMPARE(entryData(saved, "Component/a.opg"), entryData(source, "Component/a.opg"));
    QCOMPARE(entryData(saved, "Component/b.opg"), entryData(source, "Component/b.opg"));
    QCOMPARE(entryData(saved, loc.mid(1)), innerBytes);

    OPGComponent reopened(nullptr);
    QVERIFY(!reopened.openFile(path));
    // The ID written at the first save must lead to the same component after reopening.
    AbstractComponent* back = reopened.findComponentById(attr(added, "ID"));
    QVERIFY(back);
    QCOMPARE(attr(back, "PackageType"), QString("added-one"));
    QCOMPARE(attr(back, "Title"), QString::fromUtf8("附加包"));
}

void TestOpgPackage::editsInsideNestedPackagesAreRefused()
{
    // Zip bytes would not survive the conversion to QString, so they are carried as base64 text
    // and decoded again when the outer package is built.
    const QString inner = makeZip({{"OPG.xml", opgXml("<Components><Section ID=\"deep\"/>"
                                                      "<Component ID=\"leaf\" Format=\"OPG\"><FileLoc>/l.opg</FileLoc></Component>"
                                                      "</Components>")},
                                   {"l.opg", emptyPackage()}}).toBase64();
    const QString path = writePackage("locked.opg",
                                      makeZip({{"OPG.xml", opgXml("<Components><Component ID=\"n\" Format=\"OPG\"><FileLoc>/n.opg</FileLoc></Component></Components>")},
                                               {"n.opg", QByteArray::fromBase64(inner.toLatin1())}}));
    const QString local = writePackage("local.opg", emptyPackage());
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(path));
    // The component is a full package object of its own, so its editing calls exist and have to
    // refuse by themselves.
    auto* nested = qobject_cast<OPGComponent*>(root.childrenComponent().at(0));
    QVERIFY(nested);
    // Changed from reporting success: such edits would be dropped at save.
    QVERIFY(!nested->addComponent("x", "OPG", local));
    // The leaf is a real child found by the nested package, so the refusal concerns the place of
    // the edit and not a missing component.
    QVERIFY(!nested->deleteComponent(nested->findComponentById("leaf")));
    // The outermost package takes no attachment either.
    QVERIFY(!root.addAttached("note", local));
    // The children are still deep and leaf, and the outer description still counts as unchanged
    // after the refused calls.
    QCOMPARE(nested->childrenComponent().size(), 2);
    QCOMPARE(xmlStatus(root), 0);
}

void TestOpgPackage::findComponentById_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("found");
    QTest::newRow("direct child") << "b" << "root" << "b";
    QTest::newRow("section by id") << "s1" << "root" << "s1";
    // The search goes down into nested packages, and the first row shows that it also carries on
    // to siblings after one.
    QTest::newRow("inside nested") << "leaf" << "root" << "leaf";
    QTest::newRow("case counts") << "LEAF" << "root" << "";
    // A component searching from itself looks at what lies below it, so its own ID gives nothing.
    QTest::newRow("not the node itself") << "n" << "n" << "";
    QTest::newRow("nobody") << "zzz" << "root" << "";
}

void TestOpgPackage::findComponentById()
{
    QFETCH(QString, id);
    QFETCH(QString, from);
    QFETCH(QString, found);
    const QByteArray inner = makeZip({{"OPG.xml", opgXml("<Components><Component ID=\"leaf\" Format=\"OPG\"><FileLoc>/l.opg</FileLoc></Component></Components>")},
                                      {"l.opg", emptyPackage()}});
    const QString path = writePackage("find.opg",
                                      makeZip({{"OPG.xml", opgXml("<Components><Section ID=\"s1\"/>"
                                                                  "<Component ID=\"n\" Format=\"OPG\"><FileLoc>/n.opg</FileLoc></Component>"
                                                                  "<Component ID=\"b\" Format=\"OPG\"><FileLoc>/b.opg</FileLoc></Component>"
                                                                  "</Components>")},
                                               {"n.opg", inner}, {"b.opg", emptyPackage()}}));
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(path));
    // A start other than root is itself looked up by ID, and the cast gives null unless it is a
    // nested package.
    OPGComponent* start = from == "root" ? &root : qobject_cast<OPGComponent*>(root.findComponentById(from));
    QVERIFY(start);
    AbstractComponent* hit = start->findComponentById(id);
    QCOMPARE(hit ? attr(hit, "ID") : QString(), found);
    QVERIFY(hit != start);
}

void TestOpgPackage::attachmentsListedInTheDescription()
{
    // The name a.txt is listed twice with different paths, and lost.txt names an entry that is not
    // in the zip.
    const QString path = writePackage("attached.opg",
                                      makeZip({{"OPG.xml", opgXml("<Components><Component ID=\"n\" Format=\"OPG\"><Attachs>"
                                                                  "<Attach Name=\"z.txt\">/Attachs/z.txt</Attach>"
                                                                  "<Attach Name=\"a.txt\">Attachs/old.txt</Attach>"
                                                                  "<Attach Name=\"a.txt\">/Attachs/a.txt</Attach>"
                                                                  "<Attach Name=\"lost.txt\">/Attachs/lost.txt</Attach>"
                                                                  "</Attachs><FileLoc>/n.opg</FileLoc></Component></Components>")},
                                               {"n.opg", emptyPackage()},
                                               {"Attachs/a.txt", "alpha"}, {"Attachs/old.txt", "old"},
                                               {"Attachs/z.txt", "zulu"}}));
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(path));
    AbstractComponent* nested = root.childrenComponent().at(0);
    // The attribute is asked for in lower case here and as "Attachs" elsewhere; both give the map.
    const QVariantMap map = nested->getAttritute("attachs").toMap();
    // The map holds one attachment per name in sorted order. The later a.txt has replaced the
    // earlier one, so the path below is /Attachs/a.txt and the data is "alpha".
    QCOMPARE(map.keys(), QStringList({"a.txt", "lost.txt", "z.txt"}));
    OPGAttached* a = map.value("a.txt").value<OPGAttached*>();
    QCOMPARE(a->getFilePath(), QString("/Attachs/a.txt"));
    QCOMPARE(a->getFileData(QString()), QByteArray("alpha"));
    QVERIFY(!a->addAttached(SampleOfd)); // a stored attachment is not refilled
    QCOMPARE(a->getFileData(QString()), QByteArray("alpha"));

    // Changed from making an empty entry: a listed attachment whose entry is missing stays a reference.
    root.markXmlModified();
    QVERIFY(root.save(""));
    const Entries saved = readZip(readFile(path));
    QVERIFY(!names(saved).contains("Attachs/lost.txt"));
    QVERIFY(entryData(saved, "OPG.xml").contains("<Attach Name=\"lost.txt\">/Attachs/lost.txt</Attach>"));

    auto* package = qobject_cast<OPGComponent*>(nested);
    // Attachments of a nested package are listed in the outer description, so they can be removed
    // although edits inside that package are refused.
    QVERIFY(package->delAttached("z.txt"));
    // The name is already gone, so a second removal reports failure.
    QVERIFY(!package->delAttached("z.txt"));
    QVERIFY(root.save(""));
    const Entries after = readZip(readFile(path));
    // After saving, both the stored file and its element in the description are gone.
    QVERIFY(!names(after).contains("Attachs/z.txt"));
    QVERIFY(!entryData(after, "OPG.xml").contains("z.txt"));
}

void TestOpgPackage::unsafePathsFromTheDescription()
{
    const QString path = writePackage("unsafe.opg",
                                      makeZip({{"OPG.xml", opgXml("<Components>"
                                                                  "<Component ID=\"up\" Format=\"OPG\"><FileLoc>/x/../n.opg</FileLoc></Component>"
                                                                  "<Component ID=\"n\" Format=\"OPG\"><Attachs>"
                                                                  "<Attach Name=\"../../etc/passwd\">/Attachs/../../../etc/passwd</Attach>"
                                                                  "<Attach Name=\"desc\">/OPG.xml</Attach>"
                                                                  "</Attachs><FileLoc>/n.opg</FileLoc></Component>"
                                                                  "</Components>")},
                                               {"n.opg", emptyPackage()}}));
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(path));
    // The path /x/../n.opg would lead to an existing file once shortened, but a path with a parent
    // step is not followed, so that component is dropped.
    QCOMPARE(root.childrenComponent().size(), 1);
    auto* nested = qobject_cast<OPGComponent*>(root.childrenComponent().at(0));
    const QVariantMap map = nested->getAttritute("Attachs").toMap();
    // An attachment whose path climbs out of the package is listed under its name but gives no
    // bytes.
    QCOMPARE(map.value("../../etc/passwd").value<OPGAttached*>()->getFileData(QString()), QByteArray());
    // An attachment naming the package description cannot remove it.
    QVERIFY(nested->delAttached("desc"));
    // Removing such an entry succeeds as far as the list is concerned.
    QVERIFY(nested->delAttached("../../etc/passwd"));
    QVERIFY(root.save(""));
    const Entries saved = readZip(readFile(path));
    // The description and the nested package are both still there, so neither removal reached
    // beyond the list of attachments.
    QCOMPARE(names(saved), QStringList({"OPG.xml", "n.opg"}));
    // The element of the dropped component keeps its path as written, like other elements that
    // were not read.
    QVERIFY(entryData(saved, "OPG.xml").contains("/x/../n.opg"));
    OPGComponent reopened(nullptr);
    QVERIFY(!reopened.openFile(path));
}

void TestOpgPackage::addedOfdComponentRoundTrip()
{
    FV_REQUIRE_SAMPLES();
    if (!engineOpens())
        QSKIP("the fixed-document engine cannot open the sample OFD document");
    const QString path = m_dir.filePath("withofd.opg");
    QString id, loc;
    QByteArray content;
    {
        OPGComponent root(nullptr);
        QVERIFY(root.createFile(path));
        auto* ofd = qobject_cast<OFDComponent*>(root.addComponent(QString::fromUtf8("样例"), "Ofd", SampleOfd));
        QVERIFY(ofd);
        QVERIFY(ofd->getDoc());
        id = attr(ofd, "ID");
        loc = attr(ofd, "FileLoc");
        // The pattern allows lower-case hexadecimal digits and dashes, 36 characters between
        // braces. Anchoring makes the whole text count, not just a part of it.
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern("\\{[0-9a-f-]{36}\\}")).match(id).hasMatch());
        QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern("/Component/\\{[0-9a-f-]{36}\\}\\.ofd")).match(loc).hasMatch());
        QVERIFY(!loc.contains(id));
        // A new component goes to the end of the list.
        QCOMPARE(root.childrenComponent().last(), static_cast<AbstractComponent*>(ofd));
        content = ofd->getFileData(loc);
        QVERIFY(!content.isEmpty());
        // A document component answers for its own path in exact case, and it gives nothing for
        // another entry of the package, such as the description.
        QCOMPARE(ofd->getFileData(loc.toUpper()), QByteArray());
        QCOMPARE(ofd->getFileData("/OPG.xml"), QByteArray());
        QVERIFY(root.save(""));
    }
    const Entries saved = readZip(readFile(path));
    // The sample is stored once and nothing else is added beside the description.
    QCOMPARE(names(saved), QStringList({loc.mid(1), "OPG.xml"}));
    QCOMPARE(entryData(saved, loc.mid(1)), content);

    OPGComponent reopened(nullptr);
    QVERIFY(!reopened.openFile(path));
    QCOMPARE(reopened.childrenComponent().size(), 1);
    auto* back = qobject_cast<OFDComponent*>(reopened.childrenComponent().at(0));
    QVERIFY(back && back->getDoc());
    QCOMPARE(back->type(), 2);
    QCOMPARE(attr(back, "ID"), id);
    QCOMPARE(attr(back, "Title"), QString::fromUtf8("样例"));
    QCOMPARE(attr(back, "FileLoc"), loc);
    // A component read from the package gives back its stored bytes unchanged.
    QCOMPARE(back->getFileData(loc), content);

    QVERIFY(reopened.deleteComponent(back));
    // After the delete and this save the package is back to its description alone.
    QVERIFY(reopened.save(""));
    QCOMPARE(names(readZip(readFile(path))), QStringList("OPG.xml"));
}

void TestOpgPackage::samplesArePackedAsStored_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pages");
    // Pages and signatures are counted in the reopened package, so they show that the engine can
    // read the document from the stored bytes. The seals row is the one with signatures to lose.
    QTest::addColumn<int>("signs");
    QTest::newRow("ofda") << "archive__test-ofda.ofd" << 1 << 0;
    QTest::newRow("ano") << "converter__ano.ofd" << 3 << 0;
    QTest::newRow("seals") << "converter__h.ofd" << 5 << 2;
    QTest::newRow("signout") << "converter__signout.ofd" << 1 << 0;
    QTest::newRow("integrity") << "crypto__hello-integrity.ofd" << 2 << 0;
    QTest::newRow("watermark") << "layout__AddWatermarkAnnot.ofd" << 6 << 0;
    QTest::newRow("bookmarks") << "layout__Page5.ofd" << 5 << 0;
    QTest::newRow("attachment") << "reader__AddAttachment.ofd" << 1 << 0;
    QTest::newRow("chineseDir") << "reader__chineseDir.ofd" << 1 << 0;
}

// A document put into a package travels as its file was: what its signatures and integrity
// entries protect, and its Chinese entry names, stay as they were.
void TestOpgPackage::samplesArePackedAsStored()
{
    QFETCH(QString, file);
    QFETCH(int, pages);
    QFETCH(int, signs);
    FV_REQUIRE_SAMPLES();
    const QString source = fvSample("ofd/" + file);
    const QString path = m_dir.filePath(file + ".opg");
    QString loc;
    {
        OPGComponent root(nullptr);
        QVERIFY(root.createFile(path));
        auto* ofd = qobject_cast<OFDComponent*>(root.addComponent(file, "OFD", source));
        QVERIFY(ofd && ofd->getDoc());
        loc = attr(ofd, "FileLoc");
        QVERIFY(root.save(""));
    }
    // The comparison is with the file on disk and not with what the component returns, so packing
    // the document anew on its way in would show up here.
    QCOMPARE(entryData(readZip(readFile(path)), loc.mid(1)), readFile(source));

    OPGComponent reopened(nullptr);
    QVERIFY(!reopened.openFile(path));
    QCOMPARE(reopened.childrenComponent().size(), 1);
    auto* back = qobject_cast<OFDComponent*>(reopened.childrenComponent().at(0));
    QVERIFY(back && back->getDoc());
    QCOMPARE(vdx_count_pages(back->getDoc()), pages);
    QCOMPARE(vdx_count_signs(back->getDoc()), signs);
    QCOMPARE(back->getFileData(loc), readFile(source));
}

void TestOpgPackage::packagesNestedWithoutEndAreCut()
{
    // Each level holds the one below; a package holding itself would never end.
    QByteArray level = emptyPackage("bottom");
    for (int i = 0; i < 24; ++i)
        level = makeZip({{"OPG.xml", opgXml("<Components><Component ID=\"n\" Format=\"OPG\"><FileLoc>/n.opg</FileLoc></Component></Components>")},
                         {"n.opg", level}});
    OPGComponent root(nullptr);
    // Cutting the chain does not fail the opening; the outer levels stay usable.
    QVERIFY(!root.openFile(writePackage("deep.opg", level)));
    int depth = 0;
    // Uncut, the walk would count 24: each wrapped package has one child, and the bottom ends it.
    // A smaller count means that a level was dropped for its depth. The exact limit is left open
    // between 8 and 24.
    for (OPGComponent* p = &root; p && !p->childrenComponent().isEmpty(); ++depth)
        p = qobject_cast<OPGComponent*>(p->childrenComponent().at(0));
    QVERIFY(depth > 8);
    QVERIFY(depth < 24);
}

void TestOpgPackage::ofdAttachments()
{
    FV_REQUIRE_SAMPLES();
    if (!engineOpens())
        QSKIP("the fixed-document engine cannot open the sample OFD document");
    const QString path = m_dir.filePath("ofdattach.opg");
    const QString first = writePackage("first.txt", "first");
    const QString second = writePackage("second.TXT", "second");
    OPGComponent root(nullptr);
    QVERIFY(root.createFile(path));
    auto* ofd = qobject_cast<OFDComponent*>(root.addComponent("doc", "OFD", SampleOfd));
    QVERIFY(ofd);
    OPGAttached* a1 = ofd->addAttached("note.txt", first);
    QVERIFY(a1);
    // Copied before the second add, which replaces the attachment of the same name; a1 is not used
    // after that.
    const QString p1 = a1->getFilePath();
    OPGAttached* a2 = ofd->addAttached("note.txt", second);
    QVERIFY(a2);
    // The stored name is newly made, and the suffix is taken from the source file with its case
    // kept, here .TXT.
    QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern("/Attachs/\\{[0-9a-f-]{36}\\}\\.TXT")).match(a2->getFilePath()).hasMatch());
    QCOMPARE(ofd->getAttritute("Attachs").toMap().size(), 1);
    // A source file that does not exist is refused, so no empty attachment is made.
    QVERIFY(!ofd->addAttached("missing", m_dir.filePath("no-such-file.txt")));
    QVERIFY(ofd->addAttached("gone", first));
    QVERIFY(ofd->delAttached("gone"));
    QVERIFY(!ofd->delAttached("gone"));
    QVERIFY(root.save(""));

    const Entries saved = readZip(readFile(path));
    QCOMPARE(entryData(saved, a2->getFilePath().mid(1)), QByteArray("second"));
    // Changed from keeping orphans: replaced and removed attachments leave no entry.
    QCOMPARE(saved.size(), 3);
    QVERIFY(!names(saved).contains(p1.mid(1)));

    OPGComponent reopened(nullptr);
    QVERIFY(!reopened.openFile(path));
    const QVariantMap map = reopened.childrenComponent().at(0)->getAttritute("Attachs").toMap();
    QCOMPARE(map.keys(), QStringList("note.txt"));
    OPGAttached* back = map.value("note.txt").value<OPGAttached*>();
    QCOMPARE(back->getFileData(QString()), QByteArray("second"));
    // The attachment came from the stored package, so it cannot be filled again from a file.
    QVERIFY(!back->addAttached(first));
}

void TestOpgPackage::unsupportedFormatIsRefused()
{
    const QString path = writePackage("plain.opg", richPackage());
    const QString text = writePackage("note.txt", "text");
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(path));
    // Three refusals for different reasons: a format that is not supported, a file that is
    // missing, and a file that exists but is no package.
    QVERIFY(!root.addComponent("t", "txt", text));
    QVERIFY(!root.addComponent("t", "OPG", m_dir.filePath("no-such.opg")));
    QVERIFY(!root.addComponent("t", "OPG", text));
    QCOMPARE(root.childrenComponent().size(), 4);
    // A refused add must leave no half-made component behind and must not mark the description as
    // changed.
    QCOMPARE(xmlStatus(root), 0);
    QVERIFY(root.save(""));
    QCOMPARE(readZip(readFile(path)).size(), readZip(richPackage()).size());
}

// The package document reports entries it will not extract, and its save keeps them.
void TestOpgPackage::unsafeEntriesSurviveTheDocumentsSave()
{
    // One name climbs above the package folder and the other is absolute, the two forms that
    // extraction would place elsewhere.
    const QString path = writePackage("entries.opg", makeZip({{"OPG.xml", opgXml("<Components/>")},
                                                              {"../outside.txt", "kept"},
                                                              {"/etc/abs.txt", "also kept"}}));
    OPGDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.unsafeEntryNames(), QStringList({"../outside.txt", "/etc/abs.txt"}));
    const QString copy = m_dir.filePath("entries-copy.opg");
    QVERIFY(doc.save(copy));
    const Entries saved = readZip(readFile(copy));
    // The saved copy carries both entries under their original names and with their original data.
    QCOMPARE(entryData(saved, "../outside.txt"), QByteArray("kept"));
    QCOMPARE(entryData(saved, "/etc/abs.txt"), QByteArray("also kept"));
    // A file would turn up here if the first entry had been extracted relative to a folder
    // directly below this one.
    QVERIFY(!QFile::exists(m_dir.filePath("outside.txt")));
    OPGDocument again;
    QVERIFY(again.open(copy));
    // The copy is reported the same way, so saving does not rename the entries into something
    // harmless.
    QCOMPARE(again.unsafeEntryNames(), doc.unsafeEntryNames());
}

QTEST_GUILESS_MAIN(TestOpgPackage)
#include "tst_opgpackage.moc"
