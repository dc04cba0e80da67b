/*
 * Tests signing and verifying of OPG packages through OPGComponent and OPGSignature. The usual
 * path is to build a zip, open it, add a signature, save, reopen and verify, where an empty string
 * means success and other text is the error message. The signing component is passed in as a
 * table: real() serves for full round trips, while recordingTable() logs the slots called and can
 * make one fail. A second group of tests cuts the seal, its picture and the property text out of
 * signature values, taken from a sample document or assembled byte by byte.
 */
#include "OFDComponent.h"
#include "OPGASN.h"
#include "OPGComponent.h"
#include "OPGSignature.h"
#include "OpgSignTestUtil.h"
#include "OpgTestUtil.h"
#include "SignatureInfo.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include "samples.h"

using namespace OpgTest;
using namespace OpgSignTest;

namespace {
const QString SampleOfd = fvSample(QStringLiteral("ofd/archive__test-ofda.ofd"));
const QString SignedOfd = fvSample(QStringLiteral("ofd/converter__h.ofd"));
// These texts are compared with the returned messages in full, so they have to match the library's
// wording exactly.
const QString Tampered = QString::fromUtf8("验证失败，文件被篡改！");
const QString Broken = QString::fromUtf8("签名数据被破坏！");
const QString Missing = QString::fromUtf8("签章不存在！");
const QString NoPlugin = QString::fromUtf8("没有找到签章插件！");
const QString Unknown = QString::fromUtf8("未知错误");

// The keys of a QMap come out sorted, so expected lists must be written in sorted order, whatever
// the order in which the entries were digested.
QStringList referenced(OPGSignature* list, int index)
{
    return list->getAttritute(index, "References").toMap().keys();
}

bool verified(OPGSignature* list, int index)
{
    return list->getAttritute(index, "VerifyStatus").toBool();
}

// A package holding one signature whose value is given: list, description, value.
QByteArray packageWithValue(const QByteArray& value, const QString& references = QString())
{
    // The references go in as raw XML and are empty by default, which gives a signature that
    // covers nothing. Nothing is really signed here: the value is stored as given and need not
    // match the package.
    const QString description = QStringLiteral(
        "<Signature><SignedInfo><Provider ProviderName=\"p\" Company=\"c\" Version=\"1\"/>"
        "<SignatureMethod>1.2.156.10197.1.501</SignatureMethod><SignatureDateTime>2024-01-01 00:00:00</SignatureDateTime>"
        "<References CheckMethod=\"1.2.156.10197.1.401\">%1</References></SignedInfo>"
        "<SignedValue>SignedValue.dat</SignedValue></Signature>")
                                    .arg(references);
    return makeZip({{"OPG.xml", opgXml("<Components/><Signatures>/Signs</Signatures>")},
                    {"Doc/data.bin", "hello"},
                    {"Signs/Signatures.xml", "<Signatures><Signature ID=\"1\" Type=\"Seal\" "
                                             "BaseLoc=\"Sign_0/Signature.xml\"/></Signatures>"},
                    {"Signs/Sign_0/Signature.xml", description.toUtf8()},
                    {"Signs/Sign_0/SignedValue.dat", value}});
}

// Encodes one tag, length and content block. The length is a single byte, so content must stay
// below 128 bytes, or below 256 with longForm, which puts 0x81 in front of it. For example der(4,
// "img") gives 04 03 and the three letters, and with longForm 04 81 03 and the letters.
QByteArray der(unsigned char tag, const QByteArray& content, bool longForm = false)
{
    QByteArray out(1, char(tag));
    if (longForm)
        out.append(char(0x81));
    out.append(char(content.size()));
    return out + content;
}

// A small signature value: root { tbs { version, seal { info { .., .., .., picture } }, .., .., property } }.
QByteArray valueFixture(bool longSeal, unsigned char pictureType, int tbsChildren = 5)
{
    const QByteArray picture = der(0x30, der(pictureType, "PNG") + der(4, "img"));
    const QByteArray info = der(0x30, der(0x30, "") + der(22, "id") + der(0x30, "") + picture);
    const QByteArray seal = der(0x30, info, longSeal);
    // The explicit length of 2 is needed because these literals begin with a zero byte, at which a
    // plain conversion to QByteArray would stop.
    QByteArray tbs = der(2, "\x01") + seal + der(3, QByteArray("\x00t", 2)) + der(3, QByteArray("\x00h", 2))
                     + der(22, "/Signs/Sign_0/Signature.xml");
    // Any count below 5 gives the same result: just the version and the seal.
    if (tbsChildren < 5)
        tbs = der(2, "\x01") + seal;
    return der(0x30, der(0x30, tbs) + der(3, QByteArray("\x00s", 2)));
}

// In the sample the signature folders lie under Doc_0, not at the package root as in the packages
// built here. Callers that need the value must check for an empty result.
QByteArray sampleValue(int n)
{
    const Entries e = readZip(readFile(SignedOfd));
    return entryData(e, QStringLiteral("Doc_0/Signs/Sign_%1/SignedValue.dat").arg(n));
}
}

class TestOpgSign : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signNewPackageWithOfd();
    void secondSignatureCoversFirst();
    void folderGapAndSkippedEntries();
    void tampering_data();
    void tampering();
    void failedSigningLeavesNoTrace_data();
    void failedSigningLeavesNoTrace();
    void verificationMessages();
    void sealDataFromSample_data();
    void sealDataFromSample();
    void sealDataFromFixtures();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // A package of plain entries, signed once and saved; its path.
    QString signedPackage(const QString& name);

    QTemporaryDir m_dir;
    // The seal identifier passed to addSignature, fetched once in initTestCase; if that fails, Qt
    // Test does not run the other tests.
    QByteArray m_seal;
};

void TestOpgSign::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_seal = sealId();
    QVERIFY(!m_seal.isEmpty());
}

QString TestOpgSign::signedPackage(const QString& name)
{
    const QString file = path(name);
    writeFile(file, makeZip({{"OPG.xml", opgXml("<Components/>")}, {"Doc/data.bin", "hello"}}));
    OPGComponent root(nullptr);
    // The three calls report differently: openFile gives zero on success, addSignature an empty
    // message and save true.
    if (root.openFile(file))
        return QString();
    if (!root.addSignature("c", 1, QRectF(1, 2, 3, 4), real(), m_seal).isEmpty() || !root.save(""))
        return QString();
    return file;
}

void TestOpgSign::signNewPackageWithOfd()
{
    const QString file = path("new.opg");
    QString loc;
    {
        OPGComponent root(nullptr);
        QVERIFY(root.createFile(file));
        FV_REQUIRE_SAMPLES();
        AbstractComponent* ofd = root.addComponent("doc", "ofd", SampleOfd);
        if (!ofd)
            QSKIP("the fixed-document engine cannot open the sample OFD document");
        // Kept beyond the block to find the component's entry again in the saved zip.
        loc = ofd->getAttritute("FileLoc").toString();
        void* table = recordingTable();
        QCOMPARE(root.addSignature(ofd->getAttritute("ID").toString(), 5, QRectF(10, 20, 30, 30), table, m_seal),
                 QString());
        // The order of slots is part of the expectation: the calls to slot 8, the digest, are
        // finished before slot 10 makes the signature.
        QCOMPARE(recorder().calls, (QList<int>{0, 6, 5, 7, 8, 8, 8, 10}));
        OPGSignature* list = root.signature();
        QCOMPARE(list->getSignCount(), 1);
        // The signature covers the component and the package description, but none of its own
        // files under Signs. As the keys are sorted, loc has to sort before /OPG.xml.
        QCOMPARE(referenced(list, 0), (QStringList{loc, "/OPG.xml"}));
        QCOMPARE(list->getAttritute(0, "FileLoc").toString(), QString("/Signs/Sign_0/Signature.xml"));
        QCOMPARE(list->getAttritute(0, "SignedValue").toString(), QString("/Signs/Sign_0/SignedValue.dat"));

        // Called again just to clear the log, so that the next comparison sees the calls of the
        // verification alone. The table from the first call stays in use.
        recordingTable();
        QCOMPARE(list->veritySign(table, 0), QString()); // before saving
        QVERIFY(verified(list, 0));
        QCOMPARE(recorder().calls, (QList<int>{8, 8, 8, 11}));
        QVERIFY(root.save(""));
    }
    const Entries saved = readZip(readFile(file));
    for (const char* name : {"Signs/Signatures.xml", "Signs/Sign_0/Signature.xml", "Signs/Sign_0/SignedValue.dat"})
        QVERIFY2(names(saved).contains(name), name);
    QVERIFY(entryData(saved, "OPG.xml").contains("<Signatures>/Signs</Signatures>"));

    {
        OPGComponent root(nullptr);
        QVERIFY(!root.openFile(file));
        QCOMPARE(root.signature()->veritySign(real(), 0), QString());
        QVERIFY(verified(root.signature(), 0));
        QVERIFY(root.save(""));
    }
    {
        // An attachment is listed in the package description, which the signature covers.
        OPGComponent root(nullptr);
        QVERIFY(!root.openFile(file));
        auto* ofd = qobject_cast<OFDComponent*>(root.childrenComponent().value(0));
        QVERIFY(ofd);
        // The attachment is not saved. Verification must notice the changed description in the
        // open package, while the file on disk keeps its signed state for the next step.
        const QString local = path("note.txt");
        writeFile(local, "attached later");
        QVERIFY(ofd->addAttached("note.txt", local));
        QCOMPARE(root.signature()->veritySign(real(), 0), Tampered);
    }
    // One changed byte in the component.
    Entries entries = readZip(readFile(file));
    // Entry names have no leading slash but loc does, hence the added one. Flipping the lowest bit
    // of the middle byte always changes it and keeps the size, so only the digest can reveal it.
    // If no entry matched, the package would stay intact and the last checks would fail.
    for (auto& e : entries) {
        if ("/" + e.first == loc)
            e.second[e.second.size() / 2] = char(e.second.at(e.second.size() / 2) ^ 1);
    }
    writeFile(file, makeZip(entries));
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(file));
    QCOMPARE(root.signature()->veritySign(real(), 0), Tampered);
    QVERIFY(!verified(root.signature(), 0));
}

void TestOpgSign::secondSignatureCoversFirst()
{
    const QString file = signedPackage("two.opg");
    QVERIFY(!file.isEmpty());
    {
        OPGComponent root(nullptr);
        QVERIFY(!root.openFile(file));
        OPGSignature* list = root.signature();
        // Signing again must not disturb the first signature, which is verified below both before
        // and after the save.
        QCOMPARE(root.addSignature("c", 2, QRectF(5, 5, 5, 5), real(), m_seal), QString());
        QCOMPARE(list->getSignCount(), 2);
        QCOMPARE(list->getAttritute(1, "FileLoc").toString(), QString("/Signs/Sign_1/Signature.xml"));
        // The second signature covers the description and value of the first, but not
        // Signs/Signatures.xml, the list that gains an entry with each signature.
        QCOMPARE(referenced(list, 1), (QStringList{"/Doc/data.bin", "/OPG.xml", "/Signs/Sign_0/Signature.xml",
                                                  "/Signs/Sign_0/SignedValue.dat"}));
        // Both entries carry id 1, so signatures are told apart by their index, not by id.
        QCOMPARE(list->signatures().at(0)->id, 1);
        QCOMPARE(list->signatures().at(1)->id, 1);
        QCOMPARE(list->veritySign(real(), 0), QString());
        QCOMPARE(list->veritySign(real(), 1), QString());
        QVERIFY(root.save(""));
    }
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(file));
    QCOMPARE(root.signature()->getSignCount(), 2);
    QCOMPARE(root.signature()->veritySign(real(), 0), QString());
    QCOMPARE(root.signature()->veritySign(real(), 1), QString());
}

void TestOpgSign::folderGapAndSkippedEntries()
{
    const QString file = path("gap.opg");
    // OPG.xml names no signatures, so the number has to come from the entries present: Sign_0 and
    // Sign_2 are taken and the new one fills the gap as Sign_1.
    writeFile(file, makeZip({{"OPG.xml", opgXml("<Components/>")},
                             {"Signs/Sign_0/Signature.xml", "x"},
                             {"Signs/Sign_2/Signature.xml", "y"},
                             {"SIGNS/SIGNATURES.XML", "z"},
                             {"Doc/empty.txt", ""}}));
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(file));
    QCOMPARE(root.addSignature("c", 2, QRectF(5, 5, 5, 5), real(), m_seal), QString());
    OPGSignature* list = root.signature();
    QCOMPARE(list->getAttritute(0, "FileLoc").toString(), QString("/Signs/Sign_1/Signature.xml"));
    // The old files under Signs are covered like ordinary entries. The list file is left out
    // despite its upper-case name, and so is the empty Doc/empty.txt.
    QCOMPARE(referenced(list, 0),
             (QStringList{"/OPG.xml", "/Signs/Sign_0/Signature.xml", "/Signs/Sign_2/Signature.xml"}));
}

void TestOpgSign::tampering_data()
{
    // Each row replaces, removes or adds one entry of a signed package; an empty message means the
    // signature must still verify.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("bytes"); // empty: the entry is removed
    QTest::addColumn<QString>("message");
    QTest::newRow("changed byte") << "Doc/data.bin" << QByteArray("hellp") << Tampered;
    QTest::newRow("removed entry") << "Doc/data.bin" << QByteArray() << Tampered;
    // Verification checks the entries the signature refers to, so a later addition does not break
    // it.
    QTest::newRow("entry added after signing") << "Doc/new.bin" << QByteArray("new") << QString();
    QTest::newRow("value not a SEQUENCE") << "Signs/Sign_0/SignedValue.dat" << QByteArray("\x04\x01x", 3) << Broken;
    // The byte 0x82 announces two length bytes, but just one follows.
    QTest::newRow("value truncated") << "Signs/Sign_0/SignedValue.dat" << QByteArray("\x30\x82\x01", 3) << Broken;
    // This value is well formed and so gets past the parsing; the expected message is the
    // component's own for code 9, not the one for broken data.
    QTest::newRow("value of a small fixture") << "Signs/Sign_0/SignedValue.dat" << valueFixture(false, 22)
                                              << componentMessage(9);
}

void TestOpgSign::tampering()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // The row name without its spaces goes into the file name, giving each row its own package.
    const QString file = signedPackage(QStringLiteral("t%1.opg").arg(QTest::currentDataTag()).remove(' '));
    QVERIFY(!file.isEmpty());
    Entries entries = readZip(readFile(file));
    bool found = false;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].first == entry) {
            found = true;
            if (bytes.isEmpty())
                entries.removeAt(i);
            else
                entries[i].second = bytes;
            // The loop must stop here, as the removal has shifted the remaining entries.
            break;
        }
    }
    // A name not found in the package means the row adds a new entry.
    if (!found)
        entries.append({entry, bytes});
    writeFile(file, makeZip(entries));
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(file));
    QCOMPARE(root.signature()->veritySign(real(), 0), message);
    // The stored status has to agree with the message: true exactly when the message is empty.
    QCOMPARE(verified(root.signature(), 0), message.isEmpty());
}

void TestOpgSign::failedSigningLeavesNoTrace_data()
{
    // A slot of -1 makes no call fail. An empty seal stands for the valid m_seal, and an empty
    // message means the expected text is worked out from the code the component returned.
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("hashLength");
    QTest::addColumn<QByteArray>("seal");
    QTest::addColumn<QString>("message");
    QTest::newRow("provider fails") << 0 << 8 << -1 << QByteArray() << componentMessage(8);
    QTest::newRow("digest fails") << 8 << 20 << -1 << QByteArray() << componentMessage(20);
    QTest::newRow("sign fails") << 10 << 8 << -1 << QByteArray() << componentMessage(8);
    QTest::newRow("code without text gives unknown error (fixed)") << 10 << 424242 << -1 << QByteArray() << Unknown;
    // No call reports an error here, yet a digest of length 0 must still stop the signing.
    QTest::newRow("digest length 0 gives unknown error (fixed)") << -1 << 0 << 0 << QByteArray() << Unknown;
    QTest::newRow("no such seal") << -1 << 0 << -1 << QByteArray("no-such-seal") << QString();
}

void TestOpgSign::failedSigningLeavesNoTrace()
{
    QFETCH(int, slot);
    QFETCH(int, code);
    QFETCH(int, hashLength);
    QFETCH(QByteArray, seal);
    QFETCH(QString, message);
    const QString file = path("fail.opg");
    writeFile(file, makeZip({{"OPG.xml", opgXml("<Components/>")}, {"Doc/data.bin", "hello"}}));
    {
        OPGComponent root(nullptr);
        QVERIFY(!root.openFile(file));
        void* table = recordingTable();
        // The failure has to be armed before addSignature, which calls the provider slot first of
        // all.
        recorder().failSlot = slot;
        recorder().failCode = code;
        recorder().hashLength = hashLength;
        const QString result = root.addSignature("c", 1, QRectF(1, 1, 1, 1), table, seal.isEmpty() ? m_seal : seal);
        // For the unknown seal the code is not fixed in advance. It is taken from the recorder
        // after the call and must be nonzero, since zero would mean that nothing failed.
        if (message.isEmpty()) {
            QVERIFY(recorder().lastCode != 0);
            message = componentMessage(recorder().lastCode);
        }
        QVERIFY(!message.isEmpty());
        QCOMPARE(result, message);
        // The entry in the list has to be gone as well, not just the files.
        QCOMPARE(root.signature()->getSignCount(), 0);
        QVERIFY(root.save(""));
    }
    const Entries saved = readZip(readFile(file));
    QStringList stored = names(saved);
    // Sorted because the order of entries in the zip is not what is tested.
    stored.sort();
    QCOMPARE(stored, (QStringList{"Doc/data.bin", "OPG.xml"}));
    // The failed attempt must not leave a link to a signature folder in the package description
    // either.
    QVERIFY(!entryData(saved, "OPG.xml").contains("Signatures"));
}

void TestOpgSign::verificationMessages()
{
    const QString file = signedPackage("messages.opg");
    QVERIFY(!file.isEmpty());
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(file));
    OPGSignature* list = root.signature();
    // The package holds one signature, so 0 is the only valid index and -1 and 1 are its nearest
    // neighbours on either side.
    QCOMPARE(list->veritySign(real(), -1), Missing);
    QCOMPARE(list->veritySign(real(), 1), Missing);
    QCOMPARE(list->veritySign(nullptr, 0), NoPlugin);
    QVERIFY(verified(list, 0)); // unknown without the component, not invalid
    QCOMPARE(root.addSignature("c", 1, QRectF(), nullptr, m_seal), NoPlugin);
    // The refused signing without a component must not have added an entry.
    QCOMPARE(list->getSignCount(), 1);
    // For an index out of range these getters return empty data instead of a message.
    QVERIFY(list->getSignData(-1).isEmpty());
    QVERIFY(list->getSealData(1).isEmpty());
    QVERIFY(list->getSignPixmap(-1).isEmpty());

    // A signature without references: broken, and the component is not asked.
    const QString bare = path("bare.opg");
    writeFile(bare, packageWithValue(sampleValue(0)));
    OPGComponent other(nullptr);
    QVERIFY(!other.openFile(bare));
    // The recorder shows how far the check gets: its empty log proves that the signature is
    // rejected before any slot is called.
    void* table = recordingTable();
    QCOMPARE(other.signature()->veritySign(table, 0), Broken);
    QVERIFY(!verified(other.signature(), 0));
    QCOMPARE(recorder().calls, QList<int>());

    // A forged reference out of the package is a missing entry.
    const QString forged = path("forged.opg");
    writeFile(forged, packageWithValue(sampleValue(0), "<Reference FileRef=\"../../../etc/passwd\">"
                                                       "<CheckValue>AAAA</CheckValue></Reference>"));
    OPGComponent third(nullptr);
    QVERIFY(!third.openFile(forged));
    QCOMPARE(third.signature()->veritySign(real(), 0), Tampered);
}

void TestOpgSign::sealDataFromSample_data()
{
    QTest::addColumn<int>("sign");
    QTest::newRow("Sign_0") << 0;
    QTest::newRow("Sign_1") << 1;
}

void TestOpgSign::sealDataFromSample()
{
    QFETCH(int, sign);
    FV_REQUIRE_SAMPLES();
    const QByteArray value = sampleValue(sign);
    if (value.isEmpty())
        QSKIP("sample not available");
    QByteArray seal;
    // This static form works on the raw value alone; the form taking an index, used further down,
    // reads the value from an open package.
    QVERIFY(OPGSignature::getSealData(value, seal));
    QCOMPARE(int(uchar(seal.at(0))), 0x30);
    // The length computed from the seal's own header must equal its size, so the block is complete
    // and has no bytes after it.
    QCOMPARE(OPGASNCalcBlockLength(reinterpret_cast<const unsigned char*>(seal.constData()), seal.size()),
             long(seal.size()));
    QVERIFY(value.contains(seal));
    QVERIFY(seal.contains("OFDR&WTest"));
    QByteArray info;
    QVERIFY(OPGSignature::getPropertyInfo(value, info));
    // The property text is the path of the signature's own description, for example
    // /Doc_0/Signs/Sign_1/Signature.xml for the second row.
    QCOMPARE(info, QStringLiteral("/Doc_0/Signs/Sign_%1/Signature.xml").arg(sign).toLatin1());

    // Either value is stored as the single signature of a new package, so the index is 0 whichever
    // sample signature is tested.
    const QString file = path(QStringLiteral("sample%1.opg").arg(sign));
    writeFile(file, packageWithValue(value));
    OPGComponent root(nullptr);
    QVERIFY(!root.openFile(file));
    QCOMPARE(root.signature()->getSignData(0), value);
    QCOMPARE(root.signature()->getSealData(0), seal);
    const QByteArray picture = root.signature()->getSignPixmap(0);
    // The picture must come out without its surrounding block, starting directly with the PNG
    // signature.
    QVERIFY(picture.startsWith("\x89PNG"));
    QVERIFY(!QImage::fromData(picture).isNull());
}

void TestOpgSign::sealDataFromFixtures()
{
    QByteArray seal;
    QVERIFY(OPGSignature::getSealData(valueFixture(true, 22), seal));
    // The seal is not copied as it stood: its header is written anew in the short form. The
    // content is 22 bytes, so 30 81 16 in the value becomes 30 16 in the result.
    QCOMPARE(seal, der(0x30, der(0x30, der(0x30, "") + der(22, "id") + der(0x30, "")
                                            + der(0x30, der(22, "PNG") + der(4, "img")))));
    QByteArray info;
    // With two children the property is absent, which must give false rather than some other
    // child's content.
    QVERIFY(!OPGSignature::getPropertyInfo(valueFixture(false, 22, 2), info));
    QVERIFY(!OPGSignature::getSealData(QByteArray(), seal));
    QVERIFY(!OPGSignature::getSealData("\x04\x01x", seal));

    // Both values contain the same picture bytes and differ in the tag of the type text. Tag 22
    // yields the picture, tag 12 an empty result.
    for (unsigned char type : {uchar(22), uchar(12)}) {
        const QString file = path(QStringLiteral("fixture%1.opg").arg(type));
        writeFile(file, packageWithValue(valueFixture(false, type)));
        OPGComponent root(nullptr);
        QVERIFY(!root.openFile(file));
        QCOMPARE(root.signature()->getSignPixmap(0), type == 22 ? QByteArray("img") : QByteArray());
    }
}

// Runs without a GUI application object, which is enough because QImage, unlike QPixmap, does not
// need one.
QTEST_GUILESS_MAIN(TestOpgSign)
#include "tst_opgsign.moc"
