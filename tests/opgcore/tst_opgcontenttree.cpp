/*
 * Tests the tree of content nodes that OPGDocument builds over a package: what the nodes report,
 * and what happens when a section, catalogue, component or attachment is edited through them. Test
 * packages are assembled in memory, written to a temporary folder and opened, and results are read
 * back through the nodes, the page count, the footers, the outline or the saved XML. Section,
 * catalogue and component edits replace the whole node tree, so node pointers have to be fetched
 * again from the document afterwards. Attachment edits and refused edits leave the tree as it was.
 * Several tests save and reopen to show that an edit reached the file.
 */
#include "ContentComponent.h"
#include "OPGComponent.h"
#include "OPGDocument.h"
#include "OPGDocumentPrivate.h"
#include "OpgDocTestUtil.h"
#include "SectionComponent.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace OpgTest;
using namespace OpgDocTest;

namespace {
// Describes a package inside the package. The archive has to hold an entry Component/n.opg as
// well, which the tests fill with innerPackage(); the FileLoc path has a leading slash and the
// entry name has none.
const QString NestedElement = QStringLiteral(
    "<Component ID=\"n\" Title=\"Inner\" Format=\"OPG\"><FileLoc>/Component/n.opg</FileLoc></Component>");

// Returns the bytes of a complete package with a single one-page document titled "c", ready to be
// stored as an entry of an outer package.
QByteArray innerPackage()
{
    return makePackage(ofdComponent("c"), {{"Component/c.ofd", makeOfd(1)}});
}

// Reads the description straight out of the archive on disk, without OPGDocument, so that the
// order of the written elements can be checked as text.
QByteArray storedDescription(const QString& path)
{
    return entryData(readZip(readFile(path)), "OPG.xml");
}
}

// QtTest runs the private slots in the order declared, initTestCase first, and calls a slot once
// per row where a function of the same name ending in _data exists. The slots share only m_dir, so
// each one builds its own package and document.
class TestOpgContentTree : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void namesAndKinds();
    void settingsReadFromTheTree_data();
    void settingsReadFromTheTree();
    void attachmentsByName();
    void newSectionIsPlacedBeforeItsComponent();
    void editedSectionIsSaved();
    void newCatalogueShapesTheOutline();
    void addAndDeleteComponents();
    void attachmentEditing();
    void editsBelowNestedPackagesAreRefused();

private:
    QString write(const QString& name, const QByteArray& bytes);
    // Lives as long as the test object, and the folder is removed with it. File names within it
    // must differ between tests that need their files at the same time.
    QTemporaryDir m_dir;
};

void TestOpgContentTree::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Returns the full path for use in open(), or an empty string if the file could not be written.
QString TestOpgContentTree::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    return writeFile(path, bytes) ? path : QString();
}

void TestOpgContentTree::namesAndKinds()
{
    // The description holds four elements, a catalogue, a document, a section and a nested
    // package, but only the document and the package become nodes. That is why two children are
    // expected below.
    const QString path = write("kinds.opg", makePackage(catalogue(true, true, 2) + ofdComponent("a", "First")
                                                            + section("Odd") + NestedElement,
                                                        {{"Component/a.ofd", makeOfd(1)},
                                                         {"Component/n.opg", innerPackage()}}));
    OPGDocument doc;
    QVERIFY(doc.open(path));
    ContentComponent* root = doc.getComponentRoot();
    QVERIFY(root);
    QCOMPARE(root->type(), int(ContentComponent::OPG));
    QCOMPARE(root->name(), path);
    QVERIFY(!root->parentComponent());
    const QList<ContentComponent*> top = root->childrenComponent();
    QCOMPARE(top.size(), 2);
    QCOMPARE(top[0]->type(), int(ContentComponent::OFD));
    QCOMPARE(top[0]->name(), QString("First"));
    QCOMPARE(top[0]->parentComponent(), root);
    QCOMPARE(top[1]->type(), int(ContentComponent::OPG));
    QCOMPARE(top[1]->name(), QString("Inner"));
    // The nested package is opened too, and its own document appears one level further down.
    QCOMPARE(top[1]->childrenComponent().size(), 1);
    QCOMPARE(top[1]->childrenComponent()[0]->name(), QString("c"));
    QCOMPARE(doc.pageCount(), 2);

    // Only package nodes take children.
    ContentComponent stray(&doc, nullptr, nullptr);
    // top[0] is a document node, so it refuses the child. The stray node is built with null
    // pointers and must still answer with neutral values: type Other, an empty name and no
    // attachments.
    QVERIFY(!top[0]->addComponent(&stray));
    QCOMPARE(stray.type(), int(ContentComponent::Other));
    QCOMPARE(stray.name(), QString());
    QCOMPARE(stray.attachedCount(), 0);
}

void TestOpgContentTree::settingsReadFromTheTree_data()
{
    // The columns are filled by position in the rows below and fetched by name in the test, so
    // their order here must match the order of the values in each row.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("noPageNumber");
    QTest::addColumn<int>("sectionType");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QString>("displayFormat");
    QTest::addColumn<bool>("includeFileName");
    QTest::addColumn<bool>("includeFileOutline");
    QTest::addColumn<int>("depth");

    // With no section or catalogue before the component the defaults are reported. Section type 1
    // is the value that "Odd" also gives below, and -1 stands for no start number.
    QTest::newRow("none") << "" << false << 1 << -1 << "" << true << true << 2;
    // A section with neither a start number nor a format reads back as having no page number.
    // Giving either one, as in the next two rows, turns that off.
    QTest::newRow("section without numbering") << section("Even") << true << 2 << -1 << "" << true << true << 2;
    QTest::newRow("section with format") << section("Next", -1, "decimal") << false << 0 << -1 << "decimal"
                                         << true << true << 2;
    QTest::newRow("section with start") << section("Odd", 3) << false << 1 << 3 << "" << true << true << 2;
    // The catalogue's three arguments come back as file name, file outline and depth, while the
    // section values stay at their defaults.
    QTest::newRow("catalogue") << catalogue(false, true, 4) << false << 1 << -1 << "" << false << true << 4;
}

void TestOpgContentTree::settingsReadFromTheTree()
{
    QFETCH(QString, settings);
    OPGDocument doc;
    QVERIFY(doc.open(write("settings.opg", makePackage(settings + ofdComponent("a"),
                                                       {{"Component/a.ofd", makeOfd(1)}}))));
    // value(0) gives null if the component was dropped on opening, so the check below fails
    // cleanly where an index would assert.
    ContentComponent* node = doc.getComponentRoot()->childrenComponent().value(0);
    QVERIFY(node);
    const ContentComponent::SectionSetting s = node->getSectionSetting();
    // QTEST compares with the named column of the current row.
    QTEST(s.noPageNumber, "noPageNumber");
    QTEST(s.sectionType, "sectionType");
    QTEST(s.startIndex, "startIndex");
    QTEST(s.displayFormat, "displayFormat");
    const ContentComponent::CatalogSetting c = node->getCatalogSetting();
    QTEST(c.includeFileName, "includeFileName");
    QTEST(c.includeFileOutline, "includeFileOutline");
    QTEST(c.fileOutlineDepth, "depth");
}

void TestOpgContentTree::attachmentsByName()
{
    // The attachments are listed as zeta, then alpha, so a result in file order would differ from
    // the sorted order expected below.
    const QString element = QStringLiteral(
        "<Component ID=\"a\" Title=\"a\" Format=\"OFD\"><Attachs>"
        "<Attach Name=\"zeta\">/Attachs/1.txt</Attach><Attach Name=\"alpha\">/Attachs/2.png</Attach>"
        "</Attachs><FileLoc>/Component/a.ofd</FileLoc></Component>");
    OPGDocument doc;
    QVERIFY(doc.open(write("attach.opg", makePackage(element, {{"Component/a.ofd", makeOfd(1)},
                                                               {"Attachs/1.txt", "text"},
                                                               {"Attachs/2.png", "png"}}))));
    ContentComponent* node = doc.getComponentRoot()->childrenComponent().value(0);
    QVERIFY(node);
    QCOMPARE(node->attachedCount(), 2);
    // Indexes follow the names in sorted order: 0 is alpha, stored as 2.png, and 1 is zeta, stored
    // as 1.txt. The suffix comes from the stored file, since the name "alpha" has none.
    QCOMPARE(node->attachedName(0), QString("alpha"));
    QCOMPARE(node->attachedSuffix(0), QString("png"));
    QCOMPARE(node->getAttachedFile(0), QByteArray("png"));
    QCOMPARE(node->attachedName(1), QString("zeta"));
    QCOMPARE(node->getAttachedFile(1), QByteArray("text"));
    // Indexes below zero or at the count give empty results.
    QCOMPARE(node->attachedName(-1), QString());
    QCOMPARE(node->attachedName(2), QString());
    QCOMPARE(node->attachedSuffix(2), QString());
    QCOMPARE(node->getAttachedFile(-1), QByteArray());
    QCOMPARE(doc.getComponentRoot()->attachedCount(), 0);
}

void TestOpgContentTree::newSectionIsPlacedBeforeItsComponent()
{
    const QString path = write("newsection.opg",
                               makePackage(ofdComponent("a") + ofdComponent("b"),
                                           {{"Component/a.ofd", makeOfd(3)}, {"Component/b.ofd", makeOfd(2)}}));
    {
        // The inner scope ends the document's life before the saved file is read again below.
        OPGDocument doc;
        QVERIFY(doc.open(path));
        QSignalSpy modified(&doc, &OPGDocument::docModifyed);
        ContentComponent* root = doc.getComponentRoot();
        ContentComponent::SectionSetting setting;
        setting.noPageNumber = true; // not read: the format below still counts
        setting.sectionType = SectionComponent::Odd;
        setting.startIndex = -1;
        setting.displayFormat = QStringLiteral("upper-roman");
        setting.title = QStringLiteral("Part B");
        // The edit goes to b, the second node. As b has no section yet, a new one has to be
        // inserted between a and b in the package.
        root->childrenComponent()[1]->setSectionSetting(setting);

        // The edit has rebuilt the tree, so root now points to the old one and is not used again.
        QVERIFY(doc.getComponentRoot() != root);
        QCOMPARE(modified.count(), 1);
        // Pages 1 to 3 belong to a. Page 4 is even, so the odd section leaves it blank, and b
        // takes pages 5 and 6, which makes six; page 5 shows "V".
        QCOMPARE(doc.pageCount(), 6);
        QCOMPARE(doc.getPageFooter(5), QString("V"));
        // Unlike the content nodes, this package object stays in use across the edits below, so it
        // is fetched once.
        OPGComponent* package = doc.d_func()->getOPGComponent();
        const QList<AbstractComponent*> children = package->childrenComponent();
        QCOMPARE(children.size(), 3);
        QCOMPARE(children[1]->type(), int(AbstractComponent::Section));
        QCOMPARE(children[2]->getSection(), children[1]);
        // The new section gets a generated ID in the form of a lower-case UUID in braces.
        const QString id = children[1]->getAttritute("ID").toString();
        QVERIFY2(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                     .match(id).hasMatch(), qPrintable(id));

        // A second edit changes the same section.
        ContentComponent* b = doc.getComponentRoot()->childrenComponent()[1];
        QCOMPARE(b->getSectionSetting().displayFormat, QString("upper-roman"));
        // The setting was passed with noPageNumber true, but it is derived from the format when
        // read back, so it is now false.
        QCOMPARE(b->getSectionSetting().noPageNumber, false);
        // A start of 9 is already odd, so no blank page is needed: b begins on page 4, numbered
        // IX, and the document shrinks to 3 + 2 = 5 pages.
        setting.startIndex = 9;
        b->setSectionSetting(setting);
        QCOMPARE(package->childrenComponent().size(), 3);
        QCOMPARE(doc.pageCount(), 5);
        QCOMPARE(doc.getPageFooter(4), QString("IX"));
        // Taking the start number away brings the blank page back, which the reopened file shows
        // with six pages.
        setting.startIndex = -1;
        // The node is fetched anew because the previous edit replaced the tree that b belongs to.
        doc.getComponentRoot()->childrenComponent()[1]->setSectionSetting(setting);
        // An empty name saves to the file the document was opened from.
        QVERIFY(doc.save(QString()));
    }
    const QByteArray description = storedDescription(path);
    QVERIFY(description.indexOf("<Section ID=\"{") >= 0);
    // The section has to stand after a and before b in the file, because it applies to what
    // follows it.
    QVERIFY(description.indexOf("<Section") < description.indexOf("ID=\"b\""));
    QVERIFY(description.indexOf("ID=\"a\"") < description.indexOf("<Section"));

    OPGDocument reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(reopened.pageCount(), 6);
    QVERIFY(reopened.isSectionPage(4));
    // Component a has no section before it and page 4 is blank, so neither shows a footer;
    // numbering begins with b.
    QCOMPARE(reopened.getPageFooter(3), QString());
    QCOMPARE(reopened.getPageFooter(4), QString());
    QCOMPARE(reopened.getPageFooter(5), QString("V"));
    QCOMPARE(reopened.getPageFooter(6), QString("VI"));
    QCOMPARE(reopened.getComponentRoot()->childrenComponent()[1]->getSectionSetting().title, QString("Part B"));
}

void TestOpgContentTree::editedSectionIsSaved()
{
    // Mended: an edit of a section read from the file is written on save, not lost.
    const QString path = write("editsection.opg", makePackage(section("Odd", -1, "decimal") + ofdComponent("a"),
                                                              {{"Component/a.ofd", makeOfd(2)}}));
    {
        OPGDocument doc;
        QVERIFY(doc.open(path));
        ContentComponent::SectionSetting setting;
        setting.sectionType = SectionComponent::Next;
        setting.startIndex = 7;
        setting.displayFormat = QStringLiteral("cardinal-text");
        // The node already has a section, so its values are changed in place and the package keeps
        // two children, the section and the component.
        doc.getComponentRoot()->childrenComponent()[0]->setSectionSetting(setting);
        QCOMPARE(doc.d_func()->getOPGComponent()->childrenComponent().size(), 2);
        QVERIFY(doc.save(QString()));
    }
    OPGDocument reopened;
    QVERIFY(reopened.open(path));
    // The start of 7 gives 7 on the first page and 8 on the second, both in the cardinal-text
    // form.
    QCOMPARE(reopened.getPageFooter(1), QString::fromUtf8("第7页"));
    QCOMPARE(reopened.getPageFooter(2), QString::fromUtf8("第8页"));
}

void TestOpgContentTree::newCatalogueShapesTheOutline()
{
    const QString path = write("newcatalogue.opg",
                               makePackage(ofdComponent("a"), {{"Component/a.ofd", makeOfd(1, outlineElem("T", 1))}}));
    OPGDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(doc.getOutlineRoot()->children.size(), 1);
    // Without a catalogue the document is represented by an entry for the file itself.
    QVERIFY(doc.getOutlineRoot()->children[0]->fileEntry);
    ContentComponent::CatalogSetting setting;
    // With the file name left out, the file's entry disappears and its own heading "T" moves up to
    // the top level, so the count stays at one while the item changes.
    setting.includeFileName = false;
    setting.title = QStringLiteral("cat");
    doc.getComponentRoot()->childrenComponent()[0]->setCatalogSetting(setting);
    QVERIFY(doc.isDocModifyed());
    QCOMPARE(doc.getOutlineRoot()->children.size(), 1);
    QVERIFY(!doc.getOutlineRoot()->children[0]->fileEntry);
    QCOMPARE(doc.getOutlineRoot()->children[0]->title, QString("T"));
    const ContentComponent::CatalogSetting back = doc.getComponentRoot()->childrenComponent()[0]->getCatalogSetting();
    QCOMPARE(back.includeFileName, false);
    QCOMPARE(back.title, QString("cat"));
    // The new catalogue is put in front of the component, where it takes effect on it.
    QCOMPARE(doc.d_func()->getOPGComponent()->childrenComponent()[0]->type(), int(AbstractComponent::Catalogue));
}

void TestOpgContentTree::addAndDeleteComponents()
{
    const QString ofdPath = write("extra.ofd", makeOfd(2));
    const QString path = write("adddel.opg", makePackage(ofdComponent("a"), {{"Component/a.ofd", makeOfd(3)}}));
    OPGDocument doc;
    QVERIFY(doc.open(path));
    ContentComponent* root = doc.getComponentRoot();
    // Only the root may take the new component here; the node for a is a document and refuses even
    // a good file.
    QVERIFY(!root->childrenComponent()[0]->addComponent("x", ofdPath));
    QVERIFY(!doc.isDocModifyed());
    // The root refuses a file that cannot be read as a document. The same root pointer afterwards
    // shows that nothing was rebuilt.
    QVERIFY(!root->addComponent("bad", write("bad.ofd", "not an ofd")));
    QVERIFY(!doc.isDocModifyed());
    QCOMPARE(doc.getComponentRoot(), root);

    // The new component goes last: 3 pages of a plus 2 of the added file make 5.
    QVERIFY(root->addComponent("Extra", ofdPath));
    QVERIFY(doc.isDocModifyed());
    QCOMPARE(doc.pageCount(), 5);
    // The successful addition replaced the tree, so root is fetched again before it is used.
    root = doc.getComponentRoot();
    QCOMPARE(root->childrenComponent().size(), 2);
    QCOMPARE(root->childrenComponent()[1]->name(), QString("Extra"));

    // There are two children, so 2 is one past the end. Neither bad index may rebuild the tree.
    QVERIFY(!root->deleteComponent(2));
    QVERIFY(!root->deleteComponent(-1));
    QCOMPARE(doc.getComponentRoot(), root);
    QVERIFY(root->deleteComponent(0));
    QCOMPARE(doc.pageCount(), 2);
    QCOMPARE(doc.getComponentRoot()->childrenComponent().size(), 1);
    QCOMPARE(doc.getComponentRoot()->childrenComponent()[0]->name(), QString("Extra"));
    QVERIFY(doc.save(QString()));

    OPGDocument reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(reopened.pageCount(), 2);
    // Saving must also leave the deleted component's file out of the archive, not just its element
    // out of the description.
    QCOMPARE(names(readZip(readFile(path))).filter("a.ofd").size(), 0);
}

void TestOpgContentTree::attachmentEditing()
{
    // Several dots in the name show that the full file name is kept, while the suffix is only the
    // part after the last dot.
    const QString local = write("report.v2.final.txt", "body");
    const QString other = write("b.png", "png");
    OPGDocument doc;
    QVERIFY(doc.open(write("attachedit.opg", makePackage(ofdComponent("a"), {{"Component/a.ofd", makeOfd(1)}}))));
    ContentComponent* root = doc.getComponentRoot();
    ContentComponent* node = root->childrenComponent()[0];
    // The root package node takes no attachments.
    QVERIFY(!root->addAttachedFile(local));
    QVERIFY(!doc.isDocModifyed());

    QVERIFY(node->addAttachedFile(local));
    QVERIFY(node->addAttachedFile(other));
    // Adding attachments does not rebuild the tree, so root and node remain valid for the rest of
    // this test.
    QCOMPARE(doc.getComponentRoot(), root);
    QVERIFY(doc.isDocModifyed());
    QCOMPARE(node->attachedCount(), 2);
    // The list is sorted by name, so b.png comes first although it was added second.
    QCOMPARE(node->attachedName(0), QString("b.png"));
    QCOMPARE(node->attachedName(1), QString("report.v2.final.txt"));
    QCOMPARE(node->attachedSuffix(1), QString("txt"));
    QCOMPARE(node->getAttachedFile(1), QByteArray("body"));

    // A failed addition still marks the document.
    doc.changeDocStatus(false);
    QVERIFY(!node->addAttachedFile(m_dir.filePath("missing.bin")));
    QVERIFY(doc.isDocModifyed());

    QVERIFY(!node->delAttachedFile(2));
    // Deletion uses the same sorted index, so 0 removes b.png and leaves the report.
    QVERIFY(node->delAttachedFile(0));
    QCOMPARE(node->attachedCount(), 1);
    QCOMPARE(node->attachedName(0), QString("report.v2.final.txt"));
}

void TestOpgContentTree::editsBelowNestedPackagesAreRefused()
{
    // Components and attachments below a nested package are refused without marking the document.
    const QString ofdPath = write("more.ofd", makeOfd(1));
    OPGDocument doc;
    QVERIFY(doc.open(write("nestededit.opg", makePackage(NestedElement, {{"Component/n.opg", innerPackage()}}))));
    ContentComponent* nested = doc.getComponentRoot()->childrenComponent()[0];
    ContentComponent* inner = nested->childrenComponent()[0];
    // The file is a valid document, so the refusal comes from the place in the tree and not from
    // the file.
    QVERIFY(!nested->addComponent("more", ofdPath));
    QVERIFY(!nested->deleteComponent(0));
    QVERIFY(!inner->addAttachedFile(ofdPath));
    QVERIFY(!doc.isDocModifyed());
    QCOMPARE(doc.getComponentRoot()->childrenComponent()[0], nested);

    // The nested package itself is a child of the root and can be given a section.
    ContentComponent::SectionSetting setting;
    setting.displayFormat = QStringLiteral("decimal");
    // The section is inserted into the root package, next to the nested one and not inside it, so
    // the package goes from one child to two.
    nested->setSectionSetting(setting);
    QVERIFY(doc.isDocModifyed());
    QCOMPARE(doc.d_func()->getOPGComponent()->childrenComponent().size(), 2);
}

// Runs the tests on a QCoreApplication, without a GUI. The moc file included below is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestOpgContentTree)
#include "tst_opgcontenttree.moc"
