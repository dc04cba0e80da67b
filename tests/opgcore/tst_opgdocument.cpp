/*
 * Tests OPGDocument as a whole: how package components map to numbered pages, what blank and
 * out-of-range pages return, and how loading, resetting, closing and saving change its state.
 * Packages are generated in memory, some of them damaged on purpose, written to a temporary folder
 * and opened. Results are checked through the public calls and, for the page map, through the
 * private object. Other tests count how many archive entries an opening inflates and make a save
 * fail to see that the target file survives.
 */
#include "ContentComponent.h"
#include "OPGComponent.h"
#include "OPGDocument.h"
#include "OPGDocumentPrivate.h"
#include "OpgDocTestUtil.h"
#include "ZipManager.h"
#include "fulldisk.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace OpgTest;
using namespace OpgDocTest;

class TestOpgDocument : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pageMapping_data();
    void pageMapping();
    void blankAndRealPages();
    void pageLoadedOncePerPageUntilReset();
    void modifiedFlagSignals();
    void resetRebuildsDerivedState();
    void closeForgetsPagesAndRoots();
    void badPackages_data();
    void badPackages();
    void entryReadOncePerPackage_data();
    void entryReadOncePerPackage();
    void componentCountBounded();
    void refusedSaveKeepsTarget_data();
    void refusedSaveKeepsTarget();
    void unitConversions();

private:
    QString write(const QString& name, const QByteArray& bytes);
    // Shared by all tests and removed with the test object. Data rows reuse a file name, so each
    // row's package replaces the one before it.
    QTemporaryDir m_dir;
};

void TestOpgDocument::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Returns the full path of the written file, or an empty string if writing failed.
QString TestOpgDocument::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    return writeFile(path, bytes) ? path : QString();
}

void TestOpgDocument::pageMapping_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QList<int>>("pages");      // page counts of a.ofd, b.ofd
    QTest::addColumn<int>("total");
    // Pages that exist only to bring the next component to an odd or even page; they belong to no
    // document.
    QTest::addColumn<QList<int>>("blanks");
    QTest::addColumn<QString>("checked");       // the component checked below
    // The first page is a position in the whole document, while the start number is what its
    // numbering begins with. They differ once a section sets its own start.
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("startNumber");

    const QString a = ofdComponent("a");
    const QString b = ofdComponent("b");
    QTest::newRow("single file") << a << QList<int>{3} << 3 << QList<int>{} << "a" << 1 << 1;
    QTest::newRow("odd section first") << section("Odd") + a << QList<int>{2} << 2 << QList<int>{} << "a" << 1 << 1;
    // Page 1 is odd, so it stays blank and a begins on page 2.
    QTest::newRow("even section first") << section("Even") + a << QList<int>{2} << 3 << QList<int>{1} << "a" << 2 << 2;
    // Component a covers pages 1 to 3 and page 4 is even, so it is left blank and b begins on page
    // 5.
    QTest::newRow("odd section after three pages")
        << a + section("Odd") + b << QList<int>{3, 2} << 6 << QList<int>{4} << "b" << 5 << 5;
    // A start number replaces the blank page: b follows directly on page 4, and the number is
    // raised from 4 to 5 to be odd.
    QTest::newRow("odd section with start 4")
        << a + section("Odd", 4) + b << QList<int>{3, 2} << 5 << QList<int>{} << "b" << 4 << 5;
    // Here 4 is already even and is kept as it is.
    QTest::newRow("even section with start 4")
        << a + section("Even", 4) + b << QList<int>{3, 2} << 5 << QList<int>{} << "b" << 4 << 4;
    // Component a covers pages 1 and 2, page 3 is blank and b begins on page 4.
    QTest::newRow("even section after two pages")
        << a + section("Even") + b << QList<int>{2, 1} << 4 << QList<int>{3} << "b" << 4 << 4;
    // A "Next" section asks for no parity, so the 10 is used unchanged.
    QTest::newRow("next section with start 10")
        << a + section("Next", 10) + b << QList<int>{3, 2} << 5 << QList<int>{} << "b" << 4 << 10;
    // In C++ the remainder of -3 divided by 2 is -1, so a parity test that compares with 1 would
    // take it for even and move it. It has to stay -3.
    QTest::newRow("odd section with negative odd start")
        << a + section("Odd", -3) + b << QList<int>{1, 1} << 2 << QList<int>{} << "b" << 2 << -3;
}

void TestOpgDocument::pageMapping()
{
    QFETCH(QString, body);
    QFETCH(QList<int>, pages);
    QFETCH(int, total);
    QFETCH(QList<int>, blanks);
    QFETCH(QString, checked);
    QFETCH(int, firstPage);
    QFETCH(int, startNumber);

    Entries files;
    // These names pair up with the page counts by index, so a row may give at most two counts.
    const QStringList names = {"a", "b"};
    for (int i = 0; i < pages.size(); ++i)
        files.append({QStringLiteral("Component/%1.ofd").arg(names[i]), makeOfd(pages[i])});
    OPGDocument doc;
    QVERIFY(doc.open(write(QStringLiteral("map.opg"), makePackage(body, files))));
    QCOMPARE(doc.pageCount(), total);
    // Checks every page, so a blank page in the wrong place fails even when the total is right.
    for (int page = 1; page <= total; ++page)
        QCOMPARE(doc.isSectionPage(page), blanks.contains(page));

    OPGDocumentPrivate* d = doc.d_func();
    AbstractComponent* component = d->getComponentByPageNo(firstPage);
    QVERIFY(component);
    QCOMPARE(component->getAttritute("ID").toString(), checked);
    vdx_document_s* vdx = d->getVdxDoc(component);
    QVERIFY(vdx);
    int inner = 0;
    // Looking the page up must lead to the same document handle as asking for the component, with
    // page numbers inside a file counted from 1.
    QCOMPARE(d->getFileDocByPageNo(firstPage, inner), vdx);
    QCOMPARE(inner, 1);
    // This is plain offset arithmetic. Where b has a single page, as in the row with the even
    // section after two pages, the result of 5 lies past the total of 4.
    QCOMPARE(d->innerPageNoToPageNo(vdx, 2), firstPage + 1);
    // The page before is blank, belongs to the other component or is page 0, so it must not give
    // this component.
    QVERIFY(d->getComponentByPageNo(firstPage - 1) != component);
    QCOMPARE(d->pageMap.value(vdx), qMakePair(firstPage, startNumber));
}

void TestOpgDocument::blankAndRealPages()
{
    OPGDocument doc;
    // The even section leaves page 1 blank, and the two pages of a become pages 2 and 3.
    QVERIFY(doc.open(write("blank.opg", makePackage(section("Even") + ofdComponent("a"),
                                                    {{"Component/a.ofd", makeOfd(2)}}))));
    QCOMPARE(doc.pageCount(), 3);
    // An unlikely start value shows that the output argument is left untouched when the page has
    // no document.
    int inner = -7;
    QVERIFY(!doc.d_func()->getFileDocByPageNo(1, inner));
    QCOMPARE(inner, -7);
    QVERIFY(!doc.d_func()->getPageData(1));
    QCOMPARE(doc.getPageSize(1), QSizeF(-1, -1));
    QVERIFY(doc.getPixmap(1, QRectF(0, 0, 96, 192), 1, 0).isEmpty());
    QVERIFY(doc.printPage(1, QRectF(0, 0, 96, 192), 1, 0, 0).isEmpty());
    // Numbers outside the document, here 0 and 4, count as section pages, so a true result does
    // not by itself mean that the page exists.
    QVERIFY(doc.isSectionPage(0));
    QVERIFY(doc.isSectionPage(doc.pageCount() + 1));
    QCOMPARE(doc.getPageSize(0), QSizeF(-1, -1));
    QCOMPARE(doc.getPageSize(4), QSizeF(-1, -1));
    QVERIFY(doc.getPixmap(4, QRectF(0, 0, 96, 192), 1, 0).isEmpty());

    // 25.4 x 50.8 mm in the engine's units.
    QCOMPARE(doc.getPageSize(2), QSizeF(96, 192));
    // Half scale turns 96 by 192 into 48 by 96 pixels of 4 bytes each. The check of the first
    // pixel sets its top byte, since RGB32 gives that byte no meaning.
    const QByteArray pixels = doc.getPixmap(2, QRectF(0, 0, 96, 192), 0.5f, 0);
    QCOMPARE(pixels.size(), 48 * 96 * 4);
    // An empty page renders white, as RGB32 pixels.
    QCOMPARE(reinterpret_cast<const quint32*>(pixels.constData())[0] | 0xff000000u, 0xffffffffu);
    // The result is sized by the clip's width and height times the scale, 60 by 80, and not by its
    // offset.
    const QByteArray clipped = doc.getPixmap(3, QRectF(10, 20, 30, 40), 2.0f, 0);
    QCOMPARE(clipped.size(), 60 * 80 * 4);
    // An empty rectangle gives no data, even on a page that exists.
    QVERIFY(doc.getPixmap(2, QRectF(0, 0, 0, 0), 1, 0).isEmpty());
}

void TestOpgDocument::pageLoadedOncePerPageUntilReset()
{
    OPGDocument doc;
    QVERIFY(doc.open(write("loaded.opg", makePackage(ofdComponent("a"), {{"Component/a.ofd", makeOfd(2)}}))));
    QSignalSpy spy(&doc, &OPGDocument::pageLoaded);
    doc.getPixmap(1, QRectF(0, 0, 10, 10), 1, 0);
    doc.getPixmap(1, QRectF(0, 0, 10, 10), 1, 0);
    doc.getPageSize(1);
    doc.getPageSize(2);
    // Four calls touch two pages, so the signal comes twice: rendering and asking for the size
    // share one loaded page. Its argument is the page number in the whole document.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(spy.at(1).at(0).toInt(), 2);
    // A reset drops the loaded pages, so the next use of page 1 loads it and signals again.
    doc.reset();
    doc.getPageSize(1);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).toInt(), 1);
}

void TestOpgDocument::modifiedFlagSignals()
{
    OPGDocument doc;
    QVERIFY(doc.createEmptyFile(m_dir.filePath("flag.opg")));
    QVERIFY(doc.getComponentRoot());
    QSignalSpy spy(&doc, &OPGDocument::docModifyed);
    QVERIFY(!doc.isDocModifyed());
    doc.changeDocStatus(true);
    // Setting the flag to the value it already has sends no signal.
    doc.changeDocStatus(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(doc.isDocModifyed());
    QVERIFY(doc.save(QString()));
    QVERIFY(!doc.isDocModifyed());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    // A save of an unmodified document still says so.
    QVERIFY(doc.save(QString()));
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).toBool(), false);
    // Unlike a save, clearing a flag that is already clear stays silent.
    doc.changeDocStatus(false);
    QCOMPARE(spy.count(), 3);

    // A failed save keeps the flag and says nothing.
    doc.changeDocStatus(true);
    // Clears the signal from setting the flag, so the count below covers the failed save alone.
    spy.clear();
    QVERIFY(!doc.save(m_dir.filePath("no/such/folder/x.opg")));
    QVERIFY(doc.isDocModifyed());
    QCOMPARE(spy.count(), 0);

    OPGDocument reopened;
    // A package without components is valid: it opens with a root that has no children and no
    // pages.
    QVERIFY(reopened.open(m_dir.filePath("flag.opg")));
    QCOMPARE(reopened.pageCount(), 0);
    QCOMPARE(reopened.getComponentRoot()->childrenComponent().size(), 0);
}

void TestOpgDocument::resetRebuildsDerivedState()
{
    OPGDocument doc;
    QVERIFY(doc.open(write("reset.opg", makePackage(ofdComponent("a") + section("Odd") + ofdComponent("b"),
                                                    {{"Component/a.ofd", makeOfd(1)},
                                                     {"Component/b.ofd", makeOfd(2)}}))));
    // Set beforehand to show that a reset keeps the modified flag.
    doc.changeDocStatus(true);
    ContentComponent* before = doc.getComponentRoot();
    OPGDocument::OPGOutlineItem* outline = doc.getOutlineRoot();
    // Asking twice gives the same item, so the outline is built once and then kept.
    QCOMPARE(doc.getOutlineRoot(), outline);
    // A QPointer turns null when its object is deleted, which makes the moment of deletion visible
    // below.
    QPointer<ContentComponent> guard(before);
    doc.reset();
    QVERIFY(doc.getComponentRoot());
    QVERIFY(doc.getComponentRoot() != before);
    // The old tree stays readable until the event loop runs.
    QVERIFY(guard);
    QCOMPARE(before->childrenComponent().size(), 2);
    QCOMPARE(doc.getComponentRoot()->childrenComponent().size(), 2);
    // One page of a, the blank page 2 and two pages of b.
    QCOMPARE(doc.pageCount(), 4);
    QVERIFY(doc.isSectionPage(2));
    QVERIFY(doc.isDocModifyed());
    QVERIFY(doc.getOutlineRoot());
    // No event loop runs inside a test, so the deferred deletions are delivered by hand. Only now
    // may the old tree be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

void TestOpgDocument::closeForgetsPagesAndRoots()
{
    // Mended: close also resets the page count and the roots, so nothing points
    // into the deleted component tree.
    OPGDocument doc;
    QVERIFY(doc.open(write("close.opg", makePackage(ofdComponent("a"), {{"Component/a.ofd", makeOfd(2)}}))));
    // Rendering a page and building the outline first gives close() loaded state to discard.
    QVERIFY(!doc.getPixmap(1, QRectF(0, 0, 10, 10), 1, 0).isEmpty());
    doc.getOutlineRoot();
    QVERIFY(doc.close());
    QCOMPARE(doc.pageCount(), 0);
    QVERIFY(!doc.getComponentRoot());
    QVERIFY(!doc.signManager());
    QVERIFY(doc.isSectionPage(1));
    QVERIFY(doc.getPixmap(1, QRectF(0, 0, 10, 10), 1, 0).isEmpty());
    QCOMPARE(doc.getPageFooter(1), QString());
    // The outline root is never null here; after closing it is merely empty, so callers can read
    // its children without a check.
    QVERIFY(doc.getOutlineRoot()->children.isEmpty());
    QVERIFY(doc.getProperty(0).isEmpty());
    // With nothing open this must simply return. The save below then fails, as there is no package
    // to write.
    doc.setProperty(0, "k", "v");
    QVERIFY(!doc.save(QString()));
    // Closing a document that is already closed succeeds as well.
    QVERIFY(doc.close());
}

void TestOpgDocument::badPackages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("pages");
    // Counts the root's direct children that were kept; it is 0 where the package does not open.
    QTest::addColumn<int>("nodes");

    QTest::newRow("not a zip") << QByteArray("plain text, no archive") << false << 0 << 0;
    QTest::newRow("empty file") << QByteArray() << false << 0 << 0;
    QTest::newRow("no description") << makeZip({{"Component/a.ofd", makeOfd(1)}}) << false << 0 << 0;
    QTest::newRow("broken description")
        << makeZip({{"OPG.xml", "<?xml version=\"1.0\"?><OPG PackageType=\"x\"><Components><Comp"},
                    {"Component/a.ofd", makeOfd(1)}})
        << false << 0 << 0;
    // An unknown format makes the whole package fail to open, whereas the rows below only lose the
    // component whose file is missing or damaged.
    QTest::newRow("unknown component format")
        << makePackage("<Component ID=\"w\" Format=\"DOC\"><FileLoc>/w.doc</FileLoc></Component>", {{"w.doc", "x"}})
        << false << 0 << 0;
    // Component a has no file and is dropped, so b alone supplies both pages and the one node.
    QTest::newRow("missing component file")
        << makePackage(ofdComponent("a") + ofdComponent("b"), {{"Component/b.ofd", makeOfd(2)}}) << true << 2 << 1;
    QTest::newRow("unreadable component file")
        << makePackage(ofdComponent("a") + ofdComponent("b"),
                       {{"Component/a.ofd", "not an ofd"}, {"Component/b.ofd", makeOfd(3)}})
        << true << 3 << 1;
    // Only the first component gets the file; the others are dropped without reading it again.
    QTest::newRow("one file named by many components")
        << makePackage(ofdComponent("a")
                           + QString("<Component ID=\"b\" Format=\"OFD\"><FileLoc>/Component/a.ofd"
                                     "</FileLoc></Component>")
                                 .repeated(3)
                           + "<Component ID=\"n\" Format=\"OPG\"><FileLoc>/Component/a.ofd</FileLoc></Component>",
                       {{"Component/a.ofd", makeOfd(2)}})
        << true << 2 << 1;
    // A damaged nested package is dropped in the same way, and b keeps its page.
    QTest::newRow("broken nested package")
        << makePackage("<Component ID=\"n\" Format=\"OPG\"><FileLoc>/n.opg</FileLoc></Component>" + ofdComponent("b"),
                       {{"n.opg", "garbage"}, {"Component/b.ofd", makeOfd(1)}})
        << true << 1 << 1;
}

void TestOpgDocument::badPackages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opens);
    QFETCH(int, pages);
    QFETCH(int, nodes);

    OPGDocument doc;
    QCOMPARE(doc.open(write("bad.opg", bytes)), opens);
    QCOMPARE(doc.pageCount(), pages);
    if (opens) {
        QVERIFY(doc.getComponentRoot());
        QCOMPARE(doc.getComponentRoot()->childrenComponent().size(), nodes);
    } else {
        QVERIFY(!doc.getComponentRoot());
    }
    // Runs from 0 to one past the last page to cover both ends of the range. The results are not
    // compared; the calls only have to return for such a package.
    for (int page = 0; page <= pages + 1; ++page) {
        doc.getPageSize(page);
        doc.getPixmap(page, QRectF(0, 0, 5, 5), 1, 0);
        doc.getPageFooter(page);
    }
    // Holds for packages that failed to open too.
    QVERIFY(doc.getOutlineRoot());

    OPGDocument missing;
    QVERIFY(!missing.open(m_dir.filePath("does-not-exist.opg")));
    QCOMPARE(missing.pageCount(), 0);
}

void TestOpgDocument::entryReadOncePerPackage_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("file"); // Component/a.ofd
    QTest::addColumn<bool>("badCrc");
    // The description can name this entry many times, and a read that fails its checksum must be
    // remembered just like one that succeeds.
    QTest::newRow("document failing its CRC") << "OFD" << QByteArray(1 << 20, '\0') << true;
    QTest::newRow("not a document") << "OFD" << QByteArray("not an ofd").repeated(1000) << false;
    QTest::newRow("not a package") << "OPG" << QByteArray("garbage").repeated(1000) << false;
    QTest::newRow("a good document") << "OFD" << makeOfd(1) << false;
}

// A description naming one entry many times reads it as often as one naming it once,
// also when the read or the document fails.
void TestOpgDocument::entryReadOncePerPackage()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, file);
    QFETCH(bool, badCrc);
    const QString component = QStringLiteral("<Component ID=\"a\" Format=\"%1\"><FileLoc>/Component/a.ofd</FileLoc>"
                                             "</Component>")
                                  .arg(format);
    // Returns how many entries were inflated while opening a package that names a.ofd the given
    // number of times, or -1 if the package did not open properly.
    const auto inflatedOpening = [&](int times) {
        QByteArray bytes = makePackage(component.repeated(times) + ofdComponent("b"),
                                       {{"Component/a.ofd", file}, {"Component/b.ofd", makeOfd(2)}});
        if (badCrc)
            bytes = breakCrc(bytes, "Component/a.ofd");
        const QString path = write(QStringLiteral("many%1.opg").arg(times), bytes);
        // The counter is shared by all archives and keeps running, so only the difference before
        // and after counts.
        const qint64 before = ZipManager::entriesInflated();
        OPGDocument doc;
        // Component b always supplies two pages. Fewer means that it was lost among the repeated
        // ones, and the count would then prove nothing.
        if (!doc.open(path) || doc.pageCount() < 2)
            return qint64(-1);
        return ZipManager::entriesInflated() - before;
    };
    const qint64 once = inflatedOpening(1);
    // Needed because two failed openings would both return -1 and the comparison below would pass.
    QVERIFY(once > 0);
    QCOMPARE(inflatedOpening(200), once);
}

// Components past the bound are not read (the description keeps them).
void TestOpgDocument::componentCountBounded()
{
    // This component's file does not exist, so it gives no node and no pages, but it still counts
    // towards the bound.
    const QString missing = QStringLiteral("<Component ID=\"m\" Format=\"OFD\"><FileLoc>/none.ofd</FileLoc></Component>");
    OPGDocument doc;
    // Component b is number 10001 here, past the bound, so it is not read although its file is
    // good.
    QVERIFY(doc.open(write("bounded.opg", makePackage(missing.repeated(10000) + ofdComponent("b"),
                                                      {{"Component/b.ofd", makeOfd(2)}}))));
    QCOMPARE(doc.getComponentRoot()->childrenComponent().size(), 0);
    QCOMPARE(doc.pageCount(), 0);
    OPGDocument few;
    // With one missing component fewer, b is number 10000 and is still read.
    QVERIFY(few.open(write("few.opg", makePackage(missing.repeated(9999) + ofdComponent("b"),
                                                  {{"Component/b.ofd", makeOfd(2)}}))));
    QCOMPARE(few.pageCount(), 2);
}

void TestOpgDocument::refusedSaveKeepsTarget_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // The expected texts are the system messages for EFBIG and EACCES, so the error has to carry
    // the operating system's reason and not a general one.
    QTest::newRow("full disk, nothing fits") << "nothing" << "File too large";
    QTest::newRow("full disk, all but the end fits") << "end" << "File too large";
    QTest::newRow("read-only folder") << "readonly" << "Permission denied";
}

// The package save, on a full disk or into a folder it may not write: refused with the
// system's reason, the file it would replace byte for byte, nothing left beside it.
void TestOpgDocument::refusedSaveKeepsTarget()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // Random bytes hardly compress, so the package stays large and there is plenty to write before
    // the end. The fixed seed makes every run use the same bytes.
    QByteArray noise(200000, Qt::Uninitialized);
    QRandomGenerator gen(11);
    for (char& c : noise)
        c = char(gen.generate() & 0xff);
    OPGDocument doc;
    QVERIFY(doc.open(write("big.opg", makePackage(ofdComponent("a"), {{"Component/a.ofd", makeOfd(1)},
                                                                      {"Attachs/noise.bin", noise}}))));
    // Gives the document a change that can be looked for in the file once a save succeeds.
    doc.setProperty(1, QStringLiteral("k"), QStringLiteral("v"));
    const QString folder = m_dir.filePath(QStringLiteral("out-") + kind);
    QVERIFY(QDir().mkpath(folder));
    const QString roomy = folder + QStringLiteral("/roomy.opg");
    // A first save with enough room measures the size of the package. It is removed again so that
    // the target is the only file in the folder.
    QVERIFY(doc.save(roomy));
    const qint64 size = QFileInfo(roomy).size();
    QVERIFY(QFile::remove(roomy));
    const QString target = folder + QStringLiteral("/target.opg");
    const QByteArray original("the file as it was before the save\n");
    QVERIFY(writeFile(target, original));

    // Takes the error text right after the save, while it still belongs to that attempt.
    const auto save = [&](QString* error) {
        const bool ok = doc.save(target);
        *error = doc.d_func()->getOPGComponent()->errorString();
        return ok;
    };
    // A limit of 64 bytes stops the save almost at once, while size - 100 lets nearly everything
    // through and fails near the end, when most of the package has already been written.
    const FullDiskResult r = kind == QLatin1String("readonly")
                                 ? saveInReadOnlyFolder(folder, save)
                                 : saveOnFullDisk(kind == QLatin1String("end") ? size - 100 : 64, save);
    QVERIFY(r.ran);
    QVERIFY2(!r.ok, "the save reported success");
    QVERIFY2(r.error.contains(reason), qPrintable(r.error));
    QCOMPARE(readFile(target), original);
    // Hidden files are listed too, so a temporary file with a leading dot would also be found.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"target.opg"});
    // The failed attempt must leave the document usable, so the same object saves to the same
    // target.
    QVERIFY(doc.save(target)); // with room again it saves
    OPGDocument reread;
    QVERIFY(reread.open(target));
    QCOMPARE(reread.getProperty(1).value(QStringLiteral("k")), QStringLiteral("v"));
}

void TestOpgDocument::unitConversions()
{
    // The conversions need no open file.
    OPGDocument doc;
    // The engine's page units: 96 per inch.
    QCOMPARE(doc.mmConvertToPx(25.4f), 96.0f);
    QCOMPARE(doc.pxConvertToMM(96.0f), 25.4f);
    // Compared with a tolerance because 10 mm is about 37.795 units, which a float cannot hold
    // exactly on the way there and back.
    QVERIFY(qAbs(doc.pxConvertToMM(doc.mmConvertToPx(10.0f)) - 10.0f) < 1e-5f);
}

// Starts the tests on a QCoreApplication, so the rendering tests above run without a GUI
// application.
QTEST_GUILESS_MAIN(TestOpgDocument)
#include "tst_opgdocument.moc"
