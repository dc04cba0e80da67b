/*
 * Feeds an in-memory zip package to OPGSignature and checks both directions: the list and its
 * signature descriptions are read into records, and records are written back as XML. The package
 * cases open the zip with ZipManager, hand it to OPGSignature and call parserSignatureXml() with
 * the folder before they query anything. getAttritute() then answers by record index and key,
 * while getFileData() answers by path, from the list object for the list and from each
 * SignatureInfo for its own description. The expected values rest on the deliberately uneven
 * fixture XML, so a change there shifts results in several cases. The text and rectangle
 * conversions are static and are tested without a package.
 */
#include "OPGSignature.h"
#include "OpgTestUtil.h"
#include "SignatureInfo.h"
#include "ZipManager.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace OpgTest;

namespace {
// Three entries are kept and the foreign element is skipped. They cover a relative and an absolute
// BaseLoc, an ID that is no number, an absent Type, and a description (Sign_9) that
// signedPackage() does not store. The opg prefix is not declared, so a reader that insists on
// namespaces would refuse the whole list.
const char* const ListXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Signatures>\n"
    " <Signature ID=\"7\" Type=\"Seal\" BaseLoc=\"Sign_0/Signature.xml\"/>\n"
    " <Other/>\n"
    " <opg:Signature ID=\"x\" Type=\"Custom\" BaseLoc=\"/Signs/Sign_1/Signature.xml\"/>\n"
    " <Signature ID=\"-3\" BaseLoc=\"Sign_9/Signature.xml\"/>\n"
    "</Signatures>\n";

// Names come with and without a prefix and in mixed case. The references hold a repeated path, an
// element with two check values and one with none, so the tests can tell which value wins. The
// second stamp has both Boundary and boundary, which are different attributes in XML.
const char* const Sign0Xml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<opg:Signature xmlns:opg=\"http://www.example.org/opg\">\n"
    " <opg:SignedInfo>\n"
    "  <Provider ProviderName=\"SoftSeal\" Company=\"某公司\" Version=\"2.1\" ProtocolVer=\"3\"/>\n"
    "  <SignatureMethod>1.2.156.10197.1.501</SignatureMethod>\n"
    "  <signaturedatetime>20240102030405Z</signaturedatetime>\n"
    "  <Parameters><Parameter>ignored</Parameter></Parameters>\n"
    "  <StampAnnot ID=\"1\" PageRef=\"12\" ComponentID=\"{c1}\" Boundary=\"1 2 3 4\" Clip=\"0 0 5 5\"/>\n"
    "  <opg:StampAnnot ID=\"2\" PageRef=\"34\" ComponentID=\"{c2}\" Boundary=\"20 30.25 42 42\" boundary=\"9 9 9 9\"/>\n"
    "  <References CheckMethod=\"1.2.156.10197.1.401\">\n"
    "   <Reference FileRef=\"/OPG.xml\"><CheckValue>AAAA</CheckValue></Reference>\n"
    "   <Reference FileRef=\"OPG.xml\"><CheckValue>BBBB</CheckValue><CheckValue>CCCC</CheckValue></Reference>\n"
    "   <Reference FileRef=\"/Component/a.ofd\"><CheckValue>DDDD</CheckValue></Reference>\n"
    "   <Reference FileRef=\"/Component/a.ofd\"><CheckValue>EEEE</CheckValue></Reference>\n"
    "   <Reference FileRef=\"/Props/Propert0.xml\"/>\n"
    "  </References>\n"
    " </opg:SignedInfo>\n"
    " <SignedValue>SignedValue.dat</SignedValue>\n"
    "</opg:Signature>\n";

// Only the list can be replaced, so a case can break it while the descriptions behind it stay
// readable.
QByteArray signedPackage(const QByteArray& list = ListXml)
{
    return makeZip({{"OPG.xml", opgXml("<Components/><Signatures>/Signs</Signatures>")},
                    {"Signs/Signatures.xml", list},
                    {"Signs/Sign_0/Signature.xml", Sign0Xml},
                    {"Signs/Sign_0/SignedValue.dat", QByteArray("\x30\x03\x02\x01\x05", 5)},
                    {"Signs/Sign_1/Signature.xml", "<Signature><SignedInfo/></Signature>"}});
}
}

class TestOpgSignatureFiles : public QObject
{
    Q_OBJECT
private slots:
    void readsTheList();
    void readsOneSignature();
    void answersOnlyValidIndexes_data();
    void answersOnlyValidIndexes();
    void boundaryText_data();
    void boundaryText();
    void numbersAreWrittenAsShortG_data();
    void numbersAreWrittenAsShortG();
    void writesSignatureInOrder();
    void writesRecordWithoutAppearance();
    void writesTheList();
    void brokenOrMissingList_data();
    void brokenOrMissingList();
    void savedPackageKeepsSignatureFilesByteForByte();
};

void TestOpgSignatureFiles::readsTheList()
{
    ZipManager zip;
    QVERIFY(zip.openFileByStream(signedPackage()));
    OPGSignature sign(&zip);
    QVERIFY(sign.parserSignatureXml("/Signs"));
    QCOMPARE(sign.getSignCount(), 3);
    // The list path belongs to the whole object, so even index -1 gets an answer. The lower-case
    // key shows that keys are matched without regard to case.
    QCOMPARE(sign.getAttritute(-1, "signatures").toString(), QString("/Signs/Signatures.xml"));
    // A relative BaseLoc is joined to the folder of the list; the next entry starts with a slash
    // and is kept as it stands.
    QCOMPARE(sign.getAttritute(0, "FileLoc").toString(), QString("/Signs/Sign_0/Signature.xml"));
    QCOMPARE(sign.getAttritute(1, "FileLoc").toString(), QString("/Signs/Sign_1/Signature.xml"));
    const QList<SignatureInfo*> infos = sign.signatures();
    QCOMPARE(infos.at(0)->id, 7);
    // The ID "x" does not parse and becomes 0, yet the entry is kept and holds its place in the
    // numbering.
    QCOMPARE(infos.at(1)->id, 0);
    QCOMPARE(infos.at(1)->type, QString("Custom"));
    QCOMPARE(infos.at(2)->id, -3);
    // Nothing has been verified at this point: the status starts out true once a description has
    // been read, even the second one, whose SignedInfo is empty.
    QVERIFY(sign.getAttritute(0, "VerifyStatus").toBool());
    QVERIFY(sign.getAttritute(1, "VerifyStatus").toBool());
    // Changed from the format's default: a signature whose description is missing is not shown valid.
    QVERIFY(!sign.getAttritute(2, "VerifyStatus").toBool());
    // A record without a description still answers, with empty text.
    QCOMPARE(sign.getAttritute(2, "Company").toString(), QString());
}

void TestOpgSignatureFiles::readsOneSignature()
{
    ZipManager zip;
    QVERIFY(zip.openFileByStream(signedPackage()));
    OPGSignature sign(&zip);
    QVERIFY(sign.parserSignatureXml("/Signs"));
    QCOMPARE(sign.getAttritute(0, "ProviderName").toString(), QString("SoftSeal"));
    QCOMPARE(sign.getAttritute(0, "company").toString(), QString::fromUtf8("某公司"));
    QCOMPARE(sign.getAttritute(0, "Version").toString(), QString("2.1"));
    QCOMPARE(sign.getAttritute(0, "ProtocolVer").toString(), QString("3"));
    QCOMPARE(sign.getAttritute(0, "SignatureMethod").toString(), QString("1.2.156.10197.1.501"));
    QCOMPARE(sign.getAttritute(0, "SignatureDateTime").toString(), QString("20240102030405Z"));
    QCOMPARE(sign.getAttritute(0, "CheckMethod").toString(), QString("1.2.156.10197.1.401"));
    // The description gives only a file name, which is resolved against the folder of the
    // description itself, not that of the list.
    QCOMPARE(sign.getAttritute(0, "SignedValue").toString(), QString("/Signs/Sign_0/SignedValue.dat"));
    // An element that is read past is not offered as a key, so the variant is invalid rather than
    // empty.
    QVERIFY(!sign.getAttritute(0, "Parameters").isValid());

    const QVariantMap refs = sign.getAttritute(0, "References").toMap();
    // QVariantMap sorts its keys, so this order is not document order. "OPG.xml" without a slash
    // resolves into Sign_0 and so stays apart from "/OPG.xml". The Propert0.xml reference has no
    // check value and gets no entry.
    QCOMPARE(refs.keys(), QStringList({"/Component/a.ofd", "/OPG.xml", "/Signs/Sign_0/OPG.xml"}));
    // When a path is repeated, the later reference replaces the earlier one: DDDD gives way to
    // EEEE.
    QCOMPARE(refs.value("/Component/a.ofd").toString(), QString("EEEE"));
    // Within one reference it is the other way round: the first CheckValue counts, and CCCC is
    // dropped.
    QCOMPARE(refs.value("/Signs/Sign_0/OPG.xml").toString(), QString("BBBB"));

    const QVariant stamps = sign.getAttritute(0, "StampAnnot");
    // value() returns an empty list when the stored type differs, so the type name is checked
    // first to make such a mismatch visible.
    QCOMPARE(QString(stamps.typeName()), QString("QList<OPGSignature::SignAppearance>"));
    const auto list = stamps.value<QList<OPGSignature::SignAppearance>>();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).id, 1);
    QCOMPARE(list.at(0).pageRef, qint64(12));
    QCOMPARE(list.at(0).componentId, QString("{c1}"));
    QCOMPARE(list.at(0).clip, QRectF(0, 0, 5, 5));
    // The exact-case Boundary is used; a reader that ignored case could have taken 9 9 9 9 from
    // the second attribute.
    QCOMPARE(list.at(1).boundary, QRectF(20, 30.25, 42, 42));
    // A stamp without a Clip attribute has a null rectangle, and does not inherit the clip of the
    // stamp before it.
    QCOMPARE(list.at(1).clip, QRectF());
    QCOMPARE(list.at(1).componentId, QString("{c2}"));
}

void TestOpgSignatureFiles::answersOnlyValidIndexes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("list path any index") << 99 << "Signatures" << true;
    QTest::newRow("negative") << -1 << "Company" << false;
    // The list has three records, 0 to 2, so 3 is the first index past the end.
    QTest::newRow("past the end") << 3 << "Company" << false;
    QTest::newRow("ID is not a key") << 0 << "ID" << false;
    QTest::newRow("ExtendData") << 0 << "ExtendData" << false;
    // A known key without a value gives a valid variant holding empty text, unlike an unknown key,
    // which gives an invalid one.
    QTest::newRow("Seal is empty text") << 0 << "Seal" << true;
}

void TestOpgSignatureFiles::answersOnlyValidIndexes()
{
    QFETCH(int, index);
    QFETCH(QString, key);
    QFETCH(bool, valid);
    ZipManager zip;
    QVERIFY(zip.openFileByStream(signedPackage()));
    OPGSignature sign(&zip);
    sign.parserSignatureXml("/Signs");
    QCOMPARE(sign.getAttritute(index, key).isValid(), valid);
}

void TestOpgSignatureFiles::boundaryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("four numbers") << "20 30.25 42 42" << QRectF(20, 30.25, 42, 42);
    QTest::newRow("three numbers") << "1 2 3" << QRectF();
    // Splitting at single spaces keeps the empty part between two of them: 1, 2, nothing, 3, 4.
    // Five parts are refused, as three are.
    QTest::newRow("double space makes five parts") << "1 2  3 4" << QRectF();
    QTest::newRow("not numbers") << "a b c d" << QRectF(0, 0, 0, 0);
    QTest::newRow("empty") << "" << QRectF();
    QTest::newRow("negative and exponent") << "-1.5 2e1 3 4" << QRectF(-1.5, 20, 3, 4);
    QTest::newRow("infinite") << "1 inf 3 4" << QRectF();
    QTest::newRow("not a number") << "nan 2 3 4" << QRectF();
}

void TestOpgSignatureFiles::boundaryText()
{
    QFETCH(QString, text);
    QFETCH(QRectF, rect);
    QCOMPARE(OPGSignature::textToRect(text), rect);
}

void TestOpgSignatureFiles::numbersAreWrittenAsShortG_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QRectF(20, 30.25, 42, 42) << "20 30.25 42 42";
    // Six significant digits are kept, not six decimals: 12.3456789 becomes 12.3457, while 100000
    // has exactly six digits and stays plain.
    QTest::newRow("six digits") << QRectF(12.3456789, 0, 0.5, 100000) << "12.3457 0 0.5 100000";
    // The exponent form starts below 0.0001 and from a million upwards. -0.0001 is still plain,
    // and 999999.7 first rounds to 1000000 and so becomes 1e+06.
    QTest::newRow("exponents") << QRectF(0.00001, 1234567, -0.0001, 999999.7) << "1e-05 1.23457e+06 -0.0001 1e+06";
}

void TestOpgSignatureFiles::numbersAreWrittenAsShortG()
{
    QFETCH(QRectF, rect);
    QFETCH(QString, text);
    QCOMPARE(OPGSignature::rectToText(rect), text);
}

void TestOpgSignatureFiles::writesSignatureInOrder()
{
    ZipManager zip;
    QVERIFY(zip.openFileByStream(signedPackage()));
    OPGSignature sign(&zip);
    sign.parserSignatureXml("/Signs");
    SignatureInfo* info = sign.signatures().at(0);
    // The output is a normalised form, not a copy of the input. Only the last stamp is written,
    // without its Clip; ProtocolVer, Parameters and the prefixes are gone, references are sorted
    // by path, and relative paths have become absolute. The company name is spelled as UTF-8 bytes
    // to pin the encoding.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Signature>\n"
        " <SignedInfo>\n"
        "  <Provider ProviderName=\"SoftSeal\" Company=\"\xe6\x9f\x90\xe5\x85\xac\xe5\x8f\xb8\" Version=\"2.1\"/>\n"
        "  <SignatureMethod>1.2.156.10197.1.501</SignatureMethod>\n"
        "  <SignatureDateTime>20240102030405Z</SignatureDateTime>\n"
        "  <StampAnnot ID=\"2\" PageRef=\"34\" ComponentID=\"{c2}\" Boundary=\"20 30.25 42 42\"/>\n"
        "  <References CheckMethod=\"1.2.156.10197.1.401\">\n"
        "   <Reference FileRef=\"/Component/a.ofd\">\n"
        "    <CheckValue>EEEE</CheckValue>\n"
        "   </Reference>\n"
        "   <Reference FileRef=\"/OPG.xml\">\n"
        "    <CheckValue>AAAA</CheckValue>\n"
        "   </Reference>\n"
        "   <Reference FileRef=\"/Signs/Sign_0/OPG.xml\">\n"
        "    <CheckValue>BBBB</CheckValue>\n"
        "   </Reference>\n"
        "  </References>\n"
        " </SignedInfo>\n"
        " <SignedValue>/Signs/Sign_0/SignedValue.dat</SignedValue>\n"
        "</Signature>\n";
    // The path is compared without regard to case, so the lower-case form finds the same record.
    QCOMPARE(info->getFileData("/signs/sign_0/signature.xml"), expected);
    QCOMPARE(info->getFileData(info->fileLoc), expected);
    // A stored signature value is saved from the package, not from the record.
    QCOMPARE(info->getFileData("/Signs/Sign_0/SignedValue.dat"), QByteArray());
    // A record answers for its own description only; another path gives an empty array.
    QCOMPARE(info->getFileData("/OPG.xml"), QByteArray());
}

void TestOpgSignatureFiles::writesRecordWithoutAppearance()
{
    // Writing a record needs no package: everything comes from its fields, so the null zip is not
    // touched here.
    OPGSignature sign(nullptr);
    SignatureInfo info(&sign, nullptr);
    info.fileLoc = "/Signs/Sign_0/Signature.xml";
    info.signedValue = "/Signs/Sign_0/SignedValue.dat";
    // Inserted against path order, so the check on positions below cannot pass through insertion
    // order.
    info.references.insert("/Props/Propert0.xml", QByteArray("UA=="));
    info.references.insert("/OPG.xml", QByteArray("TQ=="));
    const QByteArray bytes = info.getFileData(info.fileLoc);
    // With no appearance at all, one stamp element filled with zeros is still written.
    QVERIFY(bytes.contains("<StampAnnot ID=\"0\" PageRef=\"0\" ComponentID=\"\" Boundary=\"0 0 0 0\"/>"));
    QVERIFY(bytes.indexOf("FileRef=\"/OPG.xml\"") < bytes.indexOf("FileRef=\"/Props/Propert0.xml\""));
    QVERIFY(bytes.contains("<CheckValue>TQ==</CheckValue>"));
    // Writing leaves no trace in the record, so a second call gives identical bytes.
    QCOMPARE(info.getFileData(info.fileLoc), bytes);
}

void TestOpgSignatureFiles::writesTheList()
{
    ZipManager zip;
    QVERIFY(zip.openFileByStream(signedPackage()));
    OPGSignature sign(&zip);
    sign.parserSignatureXml("/Signs");
    // Each entry is written with Type "Seal", even the one read as "Custom" and the one without a
    // Type. The ID "x" comes back as 0, and the unknown element is lost.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Signatures>\n"
        " <Signature ID=\"7\" Type=\"Seal\" BaseLoc=\"/Signs/Sign_0/Signature.xml\"/>\n"
        " <Signature ID=\"0\" Type=\"Seal\" BaseLoc=\"/Signs/Sign_1/Signature.xml\"/>\n"
        " <Signature ID=\"-3\" Type=\"Seal\" BaseLoc=\"/Signs/Sign_9/Signature.xml\"/>\n"
        "</Signatures>\n";
    QCOMPARE(sign.getFileData("/SIGNS/signatures.xml"), expected);
    // The list object does not pass the request on to its records; a description has to be asked
    // for from its SignatureInfo.
    QCOMPARE(sign.getFileData("/Signs/Sign_0/Signature.xml"), QByteArray());
}

void TestOpgSignatureFiles::brokenOrMissingList_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("dir");
    QTest::newRow("not well-formed") << QByteArray("<Signatures><Signature") << "/Signs";
    QTest::newRow("other root") << QByteArray("<Signs><Signature BaseLoc=\"Sign_0/Signature.xml\"/></Signs>") << "/Signs";
    // The list itself is good here, but nothing is stored under this folder.
    QTest::newRow("missing list") << QByteArray(ListXml) << "/Elsewhere";
    QTest::newRow("no folder") << QByteArray(ListXml) << "";
}

void TestOpgSignatureFiles::brokenOrMissingList()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, dir);
    ZipManager zip;
    QVERIFY(zip.openFileByStream(signedPackage(list)));
    OPGSignature sign(&zip);
    QVERIFY(!sign.parserSignatureXml(dir));
    QCOMPARE(sign.getSignCount(), 0);
    // The path is remembered even though reading failed, and index 0 gets it with no records
    // present. Only an empty folder gives an empty path.
    QCOMPARE(sign.getAttritute(0, "Signatures").toString(),
             dir.isEmpty() ? QString() : dir + "/Signatures.xml");
}

// getFileData() would rewrite the XML in another form, so equal bytes show that parsing followed
// by a save passes the stored files through unchanged.
void TestOpgSignatureFiles::savedPackageKeepsSignatureFilesByteForByte()
{
    QTemporaryDir dir;
    const QByteArray source = signedPackage();
    ZipManager zip;
    QVERIFY(zip.openFileByStream(source));
    {
        OPGSignature sign(&zip);
        QVERIFY(sign.parserSignatureXml("/Signs"));
        QCOMPARE(zip.save(dir.filePath("out.opg")), 0);
    }
    const Entries before = readZip(source);
    const Entries after = readZip(readFile(dir.filePath("out.opg")));
    // The loop looks only at entries of the source, so the sizes are compared first to catch an
    // extra entry in the saved package.
    QCOMPARE(after.size(), before.size());
    for (const auto& e : before)
        QCOMPARE(entryData(after, e.first), e.second);
}

QTEST_GUILESS_MAIN(TestOpgSignatureFiles)
#include "tst_opgsignaturefiles.moc"
