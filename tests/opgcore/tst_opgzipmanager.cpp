/*
 * Exercises ZipManager on archives built in memory or in a temporary folder, then reads saved
 * results back with helpers that decode entries or give the raw directory. Entities come from
 * readZipFile() or createZipFile(); pushEntity() registers one that was read, and its status then
 * decides whether a save copies, replaces or drops the entry. New bytes reach save() through a
 * Supplier set as call-back, so that object must live until the last save. Later tests cover
 * refusals: names that leave the archive, claimed sizes that cannot be true, and damaged data.
 */
#include "OpgTestUtil.h"
#include "ZipFileEntity.h"
#include "ZipFileEntityCallBack.h"
#include "ZipManager.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace OpgTest;

namespace {
// Hands out replacement bytes from memory. QMap::value() gives an empty array for an unknown path,
// so a misspelt key yields no bytes rather than an error.
struct Supplier : ZipFileEntityCallBack
{
    // Keys carry the leading slash the entity was read or created with: "/a.txt" here supplies the
    // entry that the archive lists as "a.txt".
    QMap<QString, QByteArray> data;
    QByteArray getFileData(QString path) override { return data.value(path); }
};

// Patches the sizes that the central directory and the local header claim for entry 0.
QByteArray claimSize(QByteArray zip, quint32 size)
{
    // Writes low byte first, as ZIP stores its numbers: 10 becomes 0a 00 00 00. It changes the
    // function's own by-value copy, so the caller's array stays as it was.
    auto put32 = [&zip](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // The unpacked size sits at byte 22 of a local header, and entry 0's header opens the archive,
    // so no base is added.
    put32(22, size); // local header
    // Searched from the end, because the same four bytes could also occur earlier, inside entry
    // data.
    const int eocd = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // Bytes 16 to 19 of the end record hold the offset of the central directory, whose first
    // header belongs to entry 0.
    const int cd = int(le32(zip, eocd + 16));
    // The same field lies at byte 24 here, two further than in the local header. Both copies are
    // patched so that they agree, whichever one the reader trusts.
    put32(cd + 24, size);
    return zip;
}
}

class TestOpgZipManager : public QObject
{
    Q_OBJECT
private slots:
    void statusRules_data();
    void statusRules();
    void saveOrderAndContent();
    void savedNamesAreGbkWithoutUtf8Flag();
    void namesOutsideGbkAreSavedAsUtf8();
    void saveReturnCodes_data();
    void saveReturnCodes();
    void saveOverOpenedFile();
    void failedSaveLeavesTargetIntact();
    void fileLists();
    void lookupsAreCaseSensitive();
    void unsafeEntriesAreKeptButNeverOffered();
    void absurdSizesAreRefused_data();
    void absurdSizesAreRefused();
    void entryLargerThanClaimedIsNotRead();

private:
    // One folder for the whole run, so files of earlier tests and rows are still there.
    // saveReturnCodes() checks that x.zip does not exist after a failed save; another test must
    // not create that name.
    QTemporaryDir m_dir;
};

// A row gives the origin of the entity, the setStatus() calls in order, the status reported at the
// end and whether the entry is in the saved archive. The last two are separate columns because an
// added entry goes on reporting 3 even when it is no longer written.
void TestOpgZipManager::statusRules_data()
{
    QTest::addColumn<bool>("added");
    QTest::addColumn<QList<int>>("sets");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("written");

    QTest::newRow("loose stays 0") << false << QList<int>{} << 0 << true;
    QTest::newRow("read then modified") << false << QList<int>{1} << 1 << true;
    QTest::newRow("read then removed") << false << QList<int>{2} << 2 << false;
    // After 2, neither 1 nor 0 has an effect: the status stays 2 and the entry stays out of the
    // archive.
    QTest::newRow("removed is final") << false << QList<int>{2, 1, 0} << 2 << false;
    QTest::newRow("added stays added when modified") << true << QList<int>{1} << 3 << true;
    // Added then removed: still reports added, but is not written.
    QTest::newRow("added stays added when removed") << true << QList<int>{2} << 3 << false;
    // The 2 drops the entry while the status still reads 3, and the later 1 does not bring it
    // back.
    QTest::newRow("added, removed, modified") << true << QList<int>{2, 1} << 3 << false;
}

void TestOpgZipManager::statusRules()
{
    QFETCH(bool, added);
    QFETCH(QList<int>, sets);
    QFETCH(int, expected);
    QFETCH(bool, written);

    ZipManager zip;
    // keep.txt is never touched. Finding it in the result shows that the save wrote a real
    // archive, so a missing a.txt means removal and not an empty file.
    QVERIFY(zip.openFileByStream(makeZip({{"keep.txt", "k"}, {"a.txt", "old"}})));
    Supplier supplier;
    supplier.data.insert("/a.txt", "new");
    supplier.data.insert("/n.txt", "fresh");
    ZipFileEntity* e = nullptr;
    if (added) {
        e = zip.createZipFile("/n.txt");
    } else {
        e = zip.readZipFile("/a.txt");
        // An entity that was read must be registered before its status counts in save(); one from
        // createZipFile() needs no such call.
        zip.pushEntity("/a.txt", e);
    }
    QVERIFY(e);
    QCOMPARE(e->status(), added ? 3 : 0);
    e->setCallBack(&supplier);
    for (int s : sets)
        e->setStatus(s);
    QCOMPARE(e->status(), expected);

    const QString out = m_dir.filePath("status.zip");
    QCOMPARE(zip.save(out), 0);
    const Entries saved = readZip(readFile(out));
    // Saved names have no leading slash, unlike the paths used to look entities up.
    const QString name = added ? "n.txt" : "a.txt";
    QCOMPARE(names(saved).contains(name), written);
    QVERIFY(names(saved).contains("keep.txt"));
}

void TestOpgZipManager::saveOrderAndContent()
{
    ZipManager zip;
    QVERIFY(zip.openFileByStream(makeZip({{"b/x.txt", "bx"}, {"a.txt", "a"}, {"b/y.txt", "by"},
                                          {"c/z.txt", "cz"}, {"d.txt", "d-old"}, {"e.txt", "e"}})));
    Supplier supplier;
    supplier.data.insert("/d.txt", "d-new");
    supplier.data.insert("/Attachs/n.bin", "added bytes");

    ZipFileEntity* e = zip.readZipFile("/e.txt");
    zip.pushEntity("/e.txt", e); // unchanged, but registered: written at the end
    ZipFileEntity* d = zip.readZipFile("/d.txt");
    zip.pushEntity("/d.txt", d);
    d->setCallBack(&supplier);
    d->setStatus(1);
    ZipFileEntity* y = zip.readZipFile("/b/y.txt");
    zip.pushEntity("/b/y.txt", y);
    // Status 2 on a registered entry keeps b/y.txt out of the list expected below.
    y->setStatus(2);
    ZipFileEntity* n = zip.createZipFile("/Attachs/n.bin");
    n->setCallBack(&supplier);
    ZipFileEntity* empty = zip.createZipFile("/empty.txt"); // no call-back: an empty entry
    QVERIFY(empty);

    const QString out = m_dir.filePath("order.zip");
    QCOMPARE(zip.save(out), 0);
    const QByteArray bytes = readFile(out);
    const Entries saved = readZip(bytes);
    // Two sorted groups: first the source entries nobody registered, by name although the source
    // has b/x.txt before a.txt; then registered and created ones, where the capital A sorts before
    // d.
    QCOMPARE(names(saved), QStringList({"a.txt", "b/x.txt", "c/z.txt", "Attachs/n.bin", "d.txt",
                                        "e.txt", "empty.txt"}));
    QCOMPARE(entryData(saved, "d.txt"), QByteArray("d-new"));
    QCOMPARE(entryData(saved, "e.txt"), QByteArray("e"));
    QCOMPARE(entryData(saved, "Attachs/n.bin"), QByteArray("added bytes"));
    QCOMPARE(entryData(saved, "empty.txt"), QByteArray());
    // Method 8 is deflate. It is expected for copied, replaced and added entries alike, the empty
    // one included.
    for (const RawEntry& r : rawCentralDirectory(bytes))
        QCOMPARE(int(r.method), 8);
    // Statuses and the source are untouched: a second save gives the same entries.
    const QString again = m_dir.filePath("order2.zip");
    QCOMPARE(zip.save(again), 0);
    QCOMPARE(readZip(readFile(again)), saved);
}

// Looks at the raw directory bytes, because a decoded name would no longer show which encoding was
// stored.
void TestOpgZipManager::savedNamesAreGbkWithoutUtf8Flag()
{
    ZipManager zip;
    // A source name stored with the UTF-8 flag is read as UTF-8 and written back in GBK.
    QVERIFY(zip.openFileByStream(makeZip({{QStringLiteral("资料/说明.txt"), "x"}}, true)));
    QCOMPARE(zip.getFileList(QStringLiteral("资料")), QStringList(QStringLiteral("资料/说明.txt")));
    Supplier supplier;
    supplier.data.insert(QStringLiteral("/附件/测.txt"), "attached");
    ZipFileEntity* e = zip.createZipFile(QStringLiteral("/附件/测.txt"));
    e->setCallBack(&supplier);

    const QString out = m_dir.filePath("gbk.zip");
    QCOMPARE(zip.save(out), 0);
    const QByteArray bytes = readFile(out);
    const QList<RawEntry> raw = rawCentralDirectory(bytes);
    QCOMPARE(raw.size(), 2);
    // Written out as bytes so that the check does not lean on the codec: two bytes for each
    // Chinese character, 2f for the slash, then ".txt". The added entry follows the copied one,
    // hence index 1.
    QCOMPARE(raw.at(1).name, QByteArray::fromHex("b8bdbcfe2fb2e22e747874"));
    QCOMPARE(raw.at(0).name, QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("资料/说明.txt")));
    // Bit 11 (0x0800) of the flags tells a reader that the name is UTF-8. Left set on a GBK name,
    // it would make the name unreadable.
    for (const RawEntry& r : raw)
        QCOMPARE(r.flags & 0x0800, 0);

    ZipManager reread;
    QVERIFY(reread.openFile(out));
    ZipFileEntity* back = reread.readZipFile(QStringLiteral("/附件/测.txt"));
    QVERIFY(back);
    QCOMPARE(back->getFileData(true), QByteArray("attached"));
    // This entity was never registered with pushEntity(), so the test gives it back itself.
    reread.realseEntity(back);
}

void TestOpgZipManager::namesOutsideGbkAreSavedAsUtf8()
{
    // In GBK these would turn into '?' and the description would no longer find them.
    const QString copied = QString::fromUtf8("Ñandú/a.txt");
    const QString added = QString::fromUtf8("/Ärger/c.txt");
    ZipManager zip;
    QVERIFY(zip.openFileByStream(makeZip({{copied, "x"}, {QStringLiteral("资料/b.txt"), "y"}}, true)));
    Supplier supplier;
    supplier.data.insert(added, "attached");
    ZipFileEntity* e = zip.createZipFile(added);
    QVERIFY(e);
    e->setCallBack(&supplier);
    const QString out = m_dir.filePath("utf8.zip");
    QCOMPARE(zip.save(out), 0);

    const QList<RawEntry> raw = rawCentralDirectory(readFile(out));
    QCOMPARE(raw.size(), 3);
    for (const RawEntry& r : raw) {
        // The choice is made for each entry: only the name GBK can hold is stored in it, without
        // the flag, and the two others carry the flag in the same archive.
        const bool gbk = r.name == QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("资料/b.txt"));
        QCOMPARE(bool(r.flags & 0x0800), !gbk);
    }
    ZipManager reread;
    QVERIFY(reread.openFile(out));
    // The copied name gets the slash that lookups use; the other two already have it. Each must be
    // found again whatever encoding it was saved in.
    for (const QString& name : {QLatin1Char('/') + copied, added, QStringLiteral("/资料/b.txt")}) {
        ZipFileEntity* back = reread.readZipFile(name);
        QVERIFY2(back, qPrintable(name));
        QVERIFY(!back->getFileData(true).isEmpty());
        reread.realseEntity(back);
    }
}

// Expected codes: -1 when there is no target path or no archive behind the manager, 1 when the
// target cannot be written, 0 on success.
void TestOpgZipManager::saveReturnCodes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty path") << "opened" << "" << -1;
    QTest::newRow("never bound") << "none" << "x.zip" << -1;
    QTest::newRow("empty stream") << "empty" << "x.zip" << -1;
    QTest::newRow("missing folder") << "opened" << "no/such/folder/x.zip" << 1;
    QTest::newRow("new package") << "created" << "new.zip" << 0;
}

void TestOpgZipManager::saveReturnCodes()
{
    QFETCH(QString, how);
    QFETCH(QString, target);
    QFETCH(int, expected);
    ZipManager zip;
    // "none" matches no branch on purpose, which leaves the manager without any archive.
    if (how == "opened")
        QVERIFY(zip.openFileByStream(makeZip({{"a.txt", "a"}})));
    else if (how == "empty")
        QVERIFY(!zip.openFileByStream(QByteArray()));
    else if (how == "created")
        QVERIFY(zip.createFile(m_dir.filePath("new.zip")));
    // An empty target has to stay empty: filePath("") would give the folder's own path and the row
    // would test something else.
    const QString path = target.isEmpty() ? QString() : m_dir.filePath(target);
    QCOMPARE(zip.save(path), expected);
    // A save that fails must not leave a file behind at the target.
    if (expected != 0 && !path.isEmpty())
        QVERIFY(!QFile::exists(path));
}

void TestOpgZipManager::saveOverOpenedFile()
{
    const QString path = m_dir.filePath("self.zip");
    QVERIFY(writeFile(path, makeZip({{"a.txt", "alpha"}, {"f/b.txt", "beta"}})));
    ZipManager zip;
    QVERIFY(zip.openFile(path));
    // Source and target are one file here, so the entries must still be readable while the new
    // archive is being produced.
    QCOMPARE(zip.save(path), 0);
    QCOMPARE(readZip(readFile(path)), Entries({{"a.txt", "alpha"}, {"f/b.txt", "beta"}}));

    // A new package over an existing file reads it first, so saving over it loses nothing.
    ZipManager created;
    QVERIFY(created.createFile(path));
    Supplier supplier;
    supplier.data.insert("/c.txt", "gamma");
    created.createZipFile("/c.txt")->setCallBack(&supplier);
    QCOMPARE(created.save(path), 0);
    QCOMPARE(names(readZip(readFile(path))), QStringList({"a.txt", "f/b.txt", "c.txt"}));
}

void TestOpgZipManager::failedSaveLeavesTargetIntact()
{
    // An entry whose stored bytes are damaged cannot be copied: the save fails as a whole.
    QByteArray source = makeZip({{"good.txt", "fine"}, {"bad.txt", QByteArray(2000, 'q')}});
    // The data is taken to follow straight after the seven letters of the name. indexOf() finds
    // the local header, which comes before the directory's copy of that name.
    const int badData = source.indexOf("bad.txt") + 7;
    // XOR with a non-zero value always changes the byte, whatever it held before.
    source[badData + 3] = char(source.at(badData + 3) ^ 0x55);
    ZipManager zip;
    QVERIFY(zip.openFileByStream(source));

    const QString target = m_dir.filePath("intact.zip");
    const QByteArray before = makeZip({{"previous.txt", "p"}});
    QVERIFY(writeFile(target, before));
    QCOMPARE(zip.save(target), 1);
    QVERIFY(!zip.errorString().isEmpty());
    QCOMPARE(readFile(target), before);
    // The wildcard also catches a working file named after the target; a count of 1 means that
    // only the target itself remains.
    QCOMPARE(QDir(m_dir.path()).entryList(QStringList("intact.zip*"), QDir::Files).size(), 1);
}

void TestOpgZipManager::fileLists()
{
    ZipManager zip;
    QVERIFY(zip.openFileByStream(makeZip({{"OPG.xml", "x"}, {"Props/Propert0.xml", "p"},
                                          {"Props/sub/deep.xml", "d"}, {"Component/a.ofd", "a"}})));
    // A folder listing has only the direct children: the root gives OPG.xml alone, and "/Props"
    // leaves out Props/sub/deep.xml.
    QCOMPARE(zip.getFileList(""), QStringList("OPG.xml"));
    QCOMPARE(zip.getFileList("/Props"), QStringList("Props/Propert0.xml"));
    QCOMPARE(zip.getFileList("Nowhere"), QStringList());

    zip.pushEntity("/Component/a.ofd", zip.readZipFile("/Component/a.ofd"));
    // Reading a registered path again returns the registered entity, so this status is the one the
    // listing below sees.
    zip.readZipFile("/Component/a.ofd")->setStatus(2);
    zip.createZipFile("/Attachs/n.png");
    zip.createZipFile("/gone.png")->setStatus(2);
    // Source names come first and without a slash, created ones keep the slash they were given.
    // The entry removed from the source and the one created and then removed are both left out.
    QCOMPARE(zip.getAllFileList("", false),
             QStringList({"OPG.xml", "Props/Propert0.xml", "Props/sub/deep.xml", "/Attachs/n.png"}));
}

void TestOpgZipManager::lookupsAreCaseSensitive()
{
    ZipManager zip;
    QVERIFY(zip.openFileByStream(makeZip({{"OPG.xml", "x"}})));
    QVERIFY(!zip.readZipFile("/opg.xml"));
    ZipFileEntity* e = zip.readZipFile("/OPG.xml");
    QVERIFY(e);
    zip.pushEntity("/OPG.xml", e);
    QCOMPARE(zip.readZipFile("/OPG.xml"), e);
    zip.realseEntity(e); // registered: untouched
    QCOMPARE(zip.readZipFile("/OPG.xml"), e);
    // A path that differs only in case is a different entry: a new entity with status 3, not the
    // registered one.
    ZipFileEntity* other = zip.createZipFile("/opg.xml");
    QVERIFY(other && other != e);
    QCOMPARE(other->status(), 3);
}

// Unsafe names are never offered nor extracted, but a save keeps them byte for byte
// (names that are not even valid GBK included) and they are reported.
void TestOpgZipManager::unsafeEntriesAreKeptButNeverOffered()
{
    // Nine entries, of which only ok.txt has an acceptable name. The other eight try parent steps,
    // a leading slash, a backslash, an empty part, a control character, a drive letter and, after
    // the patch below, undecodable bytes.
    QByteArray source = makeZip({{"ok.txt", "ok"}, {"../evil.txt", "e"}, {"a/../../b.txt", "b"},
                                 {"/abs.txt", "a"}, {"dir\\win.txt", "w"}, {"a//b.txt", "2"},
                                 {QString::fromLatin1("c\x01trl.txt"), "c"}, {"C:/drive.txt", "d"},
                                 {"../XX.bin", QByteArray(5000, 'x')}});
    // Two bytes replace two bytes, so the name lengths and all offsets in the archive remain
    // right.
    source.replace("../XX.bin", QByteArray("../\xff\xfe.bin"));   // local header and directory
    ZipManager zip;
    QVERIFY(zip.openFileByStream(source));
    QCOMPARE(zip.getAllFileList("", false), QStringList("ok.txt"));
    QCOMPARE(zip.unsafeEntryNames().size(), 8);
    QVERIFY(zip.unsafeEntryNames().contains("../evil.txt"));
    QVERIFY(!zip.readZipFile("/../evil.txt"));
    QVERIFY(!zip.createZipFile("/../made.txt"));
    QVERIFY(!zip.createZipFile("/Attachs/../../made.txt"));
    // Two dots inside a longer name are allowed; only a part that is exactly ".." climbs a folder.
    QVERIFY(ZipManager::isSafeEntryName(QStringLiteral("附件/a..b.txt")));

    // An edit elsewhere does not disturb them.
    Supplier supplier;
    supplier.data.insert("/new.txt", "new");
    ZipFileEntity* added = zip.createZipFile("/new.txt");
    QVERIFY(added);
    added->setCallBack(&supplier);

    // A folder of its own, so that the listing further down shows just what this save wrote.
    QDir(m_dir.path()).mkpath("out");
    const QString out = m_dir.filePath("out/kept.zip");
    QCOMPARE(zip.save(out), 0);
    const QByteArray saved = readFile(out);
    QList<QByteArray> before, after;
    for (const RawEntry& e : rawCentralDirectory(source))
        before << e.name;
    for (const RawEntry& e : rawCentralDirectory(saved))
        after << e.name;
    // Compared as raw bytes, since one of the names cannot be decoded and encoded back without
    // change.
    for (const QByteArray& name : before)
        QVERIFY2(after.contains(name), name.constData());
    QVERIFY(after.contains("new.txt"));
    const Entries was = readZip(source), is = readZip(saved);
    for (const auto& e : was)
        QCOMPARE(entryData(is, e.first), e.second);
    QCOMPARE(entryData(is, "new.txt"), QByteArray("new"));
    // Nothing was written beside the archive.
    QCOMPARE(QDir(m_dir.filePath("out")).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList("kept.zip"));

    // Opened again, the saved package reports the same entries.
    ZipManager again;
    QVERIFY(again.openFileByStream(saved));
    QCOMPARE(again.unsafeEntryNames(), zip.unsafeEntryNames());
}

// Each claim is checked against an entry of only 100 bytes. Deflate expands at most about 1032
// times, so even 100 packed bytes could give only some 100 KB, far below 200 MiB. The first value
// would also turn negative in a signed 32-bit integer.
void TestOpgZipManager::absurdSizesAreRefused_data()
{
    QTest::addColumn<quint32>("claimed");
    QTest::newRow("4 GiB") << quint32(0xFFFFFFF0u);
    QTest::newRow("1.5 GiB") << quint32(1536u * 1024 * 1024);
    QTest::newRow("beyond any deflate ratio") << quint32(200u * 1024 * 1024);
}

void TestOpgZipManager::absurdSizesAreRefused()
{
    QFETCH(quint32, claimed);
    ZipManager zip;
    // The refusal comes at open, from the claimed size alone, before any entry is unpacked.
    QVERIFY(!zip.openFileByStream(claimSize(makeZip({{"bomb.bin", QByteArray(100, 'z')}}), claimed)));
    QVERIFY(!zip.errorString().isEmpty());
    QVERIFY(!zip.readZipFile("/bomb.bin"));
}

void TestOpgZipManager::entryLargerThanClaimedIsNotRead()
{
    ZipManager zip;
    // A claim of 10 bytes is modest enough to pass the open; that the entry really holds 5000
    // shows only when it is unpacked.
    QVERIFY(zip.openFileByStream(claimSize(makeZip({{"liar.bin", QByteArray(5000, 'z')}}), 10)));
    ZipFileEntity* e = zip.readZipFile("/liar.bin");
    QVERIFY(e);
    // Starts as true so that the check below proves the call cleared it. The result is empty, not
    // the first 10 bytes.
    bool ok = true;
    QCOMPARE(e->getFileData(true, &ok), QByteArray());
    QVERIFY(!ok);
    zip.realseEntity(e);
    // The entry cannot be copied either, so the whole save reports 1 instead of writing a
    // shortened entry.
    QCOMPARE(zip.save(m_dir.filePath("liar.zip")), 1);
}

QTEST_GUILESS_MAIN(TestOpgZipManager)
#include "tst_opgzipmanager.moc"
