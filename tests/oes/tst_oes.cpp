/*
 * Exercises the OES function table and the seal store behind it: hashing, signing, checking,
 * reading back signature details, and creating, listing and deleting seals. One seal made at the
 * start in a shared store is signed with by most signature tests, and the values they produce are
 * then checked, taken apart or damaged. The helpers follow the table's two-call convention, where
 * a null buffer asks for the length and a second call fills the buffer. The store folder and the
 * password are global settings, so tests that need a clean store switch the folder and rely on
 * cleanup to switch it back.
 */
#include "OESCrypto.h"
#include "OESDer.h"
#include "OESErrors.h"
#include "OESFunctionTable.h"
#include "OESRecords.h"
#include "OESSealStore.h"
#include "OESSes.h"
#include "OESUtil.h"
#include "pngbytes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <sys/stat.h>

using namespace OES;

namespace {

OES_FunctionTable* table() { return FVOES_functionTable(); }

// The pointer is good only while the array lives unchanged; a temporary, as in u("abc"), lasts
// until the end of the full call expression. An empty array still gives a non-null pointer, so
// tests of null input pass nullptr themselves.
const uchar* u(const QByteArray& b) { return reinterpret_cast<const uchar*>(b.constData()); }

// Length-first call of a one-output text slot.
int textSlot(OES_GetText fn, QByteArray& out)
{
    int len = -1;
    int rc = fn(nullptr, &len);
    if (rc != 0)
        return rc;
    // One octet more than the reported length leaves room for a closing zero, while len still
    // carries the length without it: a text of 19 characters gets 20 octets and goes in as 19.
    QByteArray buf(len + 1, '\0');
    rc = fn(buf.data(), &len);
    out = buf.left(len);
    return rc;
}

// Hashes through the table with the usual length call and filling call. If the length call fails,
// its code is returned and out stays as it was.
int digest(const QByteArray& data, const QByteArray& method, QByteArray& out)
{
    int len = 0;
    int rc = table()->hashData(u(data), data.size(), method.constData(), method.size(), nullptr, &len);
    if (rc != 0)
        return rc;
    QByteArray buf(len + 1, '\0');
    rc = table()->hashData(u(data), data.size(), method.constData(), method.size(),
                           reinterpret_cast<uchar*>(buf.data()), &len);
    out = buf.left(len);
    return rc;
}

// Inputs of one signature, valid by default except for the seal, which each test fills in. Build
// it after the seal exists, because a date before the seal is expected to be refused.
struct SignArgs {
    QByteArray seal;
    QByteArray property = "/Signs/Sign_0/Signature.xml";
    // The 32-octet SM3 digest of "abc", the same value that digestVectors expects.
    QByteArray hash = QByteArray::fromHex("66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
    QByteArray method = "1.2.156.10197.1.501";
    // Evaluated anew for each instance, in local time. The value is then fixed, so signing and
    // checking with one instance use the same text.
    QByteArray time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
};

// A refusal in the length call is returned at once and leaves value alone, so bad input has to be
// reported before a buffer is even offered.
int sign(const SignArgs& a, QByteArray& value, int* firstLen = nullptr)
{
    int len = 0;
    int rc = table()->sign(u(a.seal), a.seal.size(), u(a.property), a.property.size(), u(a.hash), a.hash.size(),
                           a.method.constData(), a.method.size(), a.time.constData(), a.time.size(), nullptr, &len);
    if (rc != 0)
        return rc;
    // Kept before the filling call, which may write len again, so that the two lengths can be
    // compared.
    if (firstLen)
        *firstLen = len;
    QByteArray buf(len + 1, '\0');
    rc = table()->sign(u(a.seal), a.seal.size(), u(a.property), a.property.size(), u(a.hash), a.hash.size(),
                       a.method.constData(), a.method.size(), a.time.constData(), a.time.size(),
                       reinterpret_cast<uchar*>(buf.data()), &len);
    value = buf.left(len);
    return rc;
}

// Gives back the table's own code, 0 meaning accepted. The seal is separate from a.seal because
// signing may name it by identifier while checking is given the SES_Seal found inside the value.
int verify(const QByteArray& seal, const SignArgs& a, const QByteArray& value)
{
    return table()->verify(u(seal), seal.size(), u(a.property), a.property.size(), u(a.hash), a.hash.size(),
                           a.method.constData(), a.method.size(), a.time.constData(), a.time.size(), u(value),
                           value.size(), 0);
}

// The places a package reader takes out of a signature value, walked by child indexes.
Der::Node walk(const QByteArray& value, const QList<QPair<int, uchar>>& path)
{
    // Each step is a zero-based child index with the tag expected there: {{0, 0x30}, {4, 0x16}}
    // enters the first child, a SEQUENCE, and then takes its fifth child, an IA5String. The value
    // must be a single SEQUENCE; otherwise, or when a step finds nothing, the node returned is
    // invalid.
    Der::Node n;
    if (!Der::readWhole(value, n) || n.tag != Der::Sequence)
        return Der::Node();
    for (const auto& step : path) {
        n = Der::child(n, step.first, step.second);
        if (!n.isValid())
            break;
    }
    return n;
}

// The seal is the second child of the value's first child; signAndVerify checks that these octets
// equal the stored seal exactly.
QByteArray sealOf(const QByteArray& value) { return walk(value, {{0, 0x30}, {1, 0x30}}).bytes(); }

// The mask drops the file type and keeps the permission bits, so a regular file with mode 0100600
// gives 0600. A failed stat gives -1, which no real mode can equal.
int fileMode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray redSquarePng() { return plainPng(Qt::red, 20, 20, QImage::Format_ARGB32); }

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the rows for the slot without that ending, which then runs once for each row.
class TestOES : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Counted up before use, so the shared store is store1 and later stores never reuse a folder.
    int m_storeNo = 0;
    QString m_sealId; // a seal of the shared store
    QString m_mainStore;

    // A new, never used store folder; existing = true skips the demo seal.
    QString freshStore(bool existing)
    {
        // Whether the folder is already there decides about the demo seal, so with existing =
        // false it must stay uncreated here. The new folder remains in force until cleanup.
        const QString dir = m_tmp.path() + QStringLiteral("/store%1").arg(++m_storeNo);
        if (existing)
            QDir().mkpath(dir);
        SealStore::setFolder(dir);
        return dir;
    }

private slots:
    // A failure here makes Qt Test skip the test functions, which suits them, as they need
    // m_sealId.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_mainStore = freshStore(true);
        QCOMPARE(SealStore::createSeal(QStringLiteral("财务专用章"), redSquarePng(), 42, 42, &m_sealId), 0);
    }
    // Runs after each test function and data row, even a failed one, so neither a password from
    // keyProtection nor a temporary store reaches the next test.
    void cleanup()
    {
        SealStore::clearPassword();
        SealStore::setFolder(m_mainStore);
    }

    // Reads the table as a plain array of pointers, since signatureInfo fetches an entry by its
    // index. Inserting, removing or moving a member breaks such callers even though the code still
    // compiles.
    void tableLayout()
    {
        // The signature-information entry is the tenth pointer (index 9), sign the eleventh.
        void* const* entries = reinterpret_cast<void* const*>(table());
        // Fifteen pointers and no padding: 120 octets where a pointer takes 8.
        QCOMPARE(sizeof(OES_FunctionTable), 15 * sizeof(void*));
        QCOMPARE(entries[9], reinterpret_cast<void*>(table()->getSignatureInfo));
        QCOMPARE(entries[10], reinterpret_cast<void*>(table()->sign));
        // The null entries here and the filled ones below together cover indexes 0 to 14, so
        // filling a further entry means moving its index to the other list.
        for (int i : {1, 2, 3, 4, 12, 14})
            QVERIFY(!entries[i]);
        for (int i : {0, 5, 6, 7, 8, 9, 10, 11, 13})
            QVERIFY(entries[i]);
    }

    void providerInfo()
    {
        // Starting at -1 lets the check for n > 0 show that each length was really written.
        int l[4] = {-1, -1, -1, -1};
        QCOMPARE(table()->getProviderInfo(nullptr, &l[0], nullptr, &l[1], nullptr, &l[2], nullptr, &l[3]), 0);
        for (int n : l)
            QVERIFY(n > 0);
        QByteArray b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = QByteArray(l[i] + 1, '\0');
        QCOMPARE(table()->getProviderInfo(b[0].data(), &l[0], b[1].data(), &l[1], b[2].data(), &l[2], b[3].data(),
                                          &l[3]),
                 0);
        QCOMPARE(QByteArray(b[0].constData()), QByteArray("Brantel")); // the host's default provider
        // The reported length leaves out the closing zero; the zero-filled spare octet ends the
        // string for qstrlen.
        QCOMPARE(int(qstrlen(b[1].constData())), l[1]);
        QCOMPARE(int(qstrlen(b[2].constData())), l[2]);

        // A buffer that is too small is refused, not overrun.
        char small[4] = {};
        // Announces 3 of the 4 octets, while the name needs 7. The call must fail and still report
        // 7, so that a caller can allocate and try again.
        int smallLen = 3;
        QVERIFY(table()->getProviderInfo(small, &smallLen, nullptr, &l[1], nullptr, &l[2], nullptr, &l[3]) != 0);
        QCOMPARE(smallLen, int(qstrlen("Brantel")));
        QVERIFY(table()->getProviderInfo(nullptr, nullptr, nullptr, &l[1], nullptr, &l[2], nullptr, &l[3]) != 0);
    }

    void textSlots_data()
    {
        // Only picks the function in textSlots: 5 and 6 have their own, any other number falls
        // through to getCheckMethod.
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("pattern");
        // UTC with its zone.
        QTest::newRow("date-time") << 5 << QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$");
        QTest::newRow("sign method") << 6 << QStringLiteral("^1\\.2\\.156\\.10197\\.1\\.501$");
        QTest::newRow("check method") << 7 << QStringLiteral("^1\\.2\\.156\\.10197\\.1\\.401$");
    }
    void textSlots()
    {
        QFETCH(int, slot);
        QFETCH(QString, pattern);
        OES_GetText fn = slot == 5 ? table()->getSignDateTime : slot == 6 ? table()->getSignMethod
                                                                           : table()->getCheckMethod;
        QByteArray text;
        QCOMPARE(textSlot(fn, text), 0);
        QVERIFY2(QRegularExpression(pattern).match(QString::fromLatin1(text)).hasMatch(), text.constData());
        // Without a place for the length the call has nothing to report and must fail.
        QVERIFY(fn(nullptr, nullptr) != 0);
    }

    void digestVectors_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("hex");
        const QByteArray sm3abc = "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0";
        // The method may be given as an OID or as a name, and the rows "sm3" and "SM3" require
        // that case does not matter.
        QTest::newRow("SM3 OID abc") << QByteArray("1.2.156.10197.1.401") << QByteArray("abc") << sm3abc;
        QTest::newRow("SM3 name abc") << QByteArray("sm3") << QByteArray("abc") << sm3abc;
        // Sixteen times four octets fills one 64-octet SM3 block exactly, so the padding has to go
        // into a second block.
        QTest::newRow("SM3 64 octets") << QByteArray("SM3") << QByteArray("abcd").repeated(16)
                                       << QByteArray("debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732");
        // Empty data is valid input with a digest of its own. It arrives as a non-null pointer
        // with size 0, unlike the null pointer with size 3 in digestErrors.
        QTest::newRow("SM3 empty") << QByteArray("SM3") << QByteArray()
                                   << QByteArray("1ab21d8355cfa17f8e61194831e81a8f22bec8c728fefb747ed035eb5082aa2b");
        const QByteArray sha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        QTest::newRow("SHA256 name") << QByteArray("SHA256") << QByteArray("abc") << sha;
        QTest::newRow("SHA256 OID") << QByteArray("2.16.840.1.101.3.4.2.1") << QByteArray("abc") << sha;
    }
    void digestVectors()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, hex);
        QByteArray out;
        QCOMPARE(digest(data, method, out), 0);
        QCOMPARE(out.toHex(), hex);
    }

    void digestErrors()
    {
        QByteArray out;
        // An unsupported or empty method is an error; it must not fall back to a default digest.
        QCOMPARE(digest("abc", "MD5", out), int(OES_ERR_METHOD));
        QCOMPARE(digest("abc", "", out), int(OES_ERR_METHOD));
        int len = 0;
        // The parameter checks have to work in the length call too, as no output buffer is given
        // here.
        QCOMPARE(table()->hashData(u("abc"), -1, "SM3", 3, nullptr, &len), int(OES_ERR_PARAM));
        QCOMPARE(table()->hashData(nullptr, 3, "SM3", 3, nullptr, &len), int(OES_ERR_PARAM));
        QCOMPARE(table()->hashData(u("abc"), 3, "SM3", 3, nullptr, nullptr), int(OES_ERR_PARAM));
    }

    // Document encryption's cipher: a key of the wrong size or a changed tag never gives text.
    void gcmRejects_data()
    {
        // The tag columns matter only when sealing worked. Rows with a key other than 32 octets
        // end at the refused sealing and never reach the opening step.
        QTest::addColumn<int>("keySize");
        QTest::addColumn<int>("tagCut");
        QTest::addColumn<bool>("tagFlipped");
        QTest::addColumn<bool>("opens");
        QTest::newRow("AES-256 key, tag kept") << 32 << 0 << false << true;
        QTest::newRow("16-byte key") << 16 << 0 << false << false;
        QTest::newRow("empty key") << 0 << 0 << false << false;
        // Cutting 12 of the 16 tag octets leaves 4, whose values are still right; a shortened tag
        // has to be refused for its size.
        QTest::newRow("tag cut to 4 bytes") << 32 << 12 << false << false;
        QTest::newRow("tag changed") << 32 << 0 << true << false;
    }
    void gcmRejects()
    {
        QFETCH(int, keySize);
        QFETCH(int, tagCut);
        QFETCH(bool, tagFlipped);
        QFETCH(bool, opens);
        const QByteArray key(keySize, 'k'), nonce(12, 'n'), aad("header"), plain("page text");
        QByteArray cipher, tag;
        const bool sealed = Crypto::aes256Gcm(true, key, nonce, aad, plain, &cipher, &tag);
        QCOMPARE(sealed, keySize == 32);
        if (!sealed) {
            QVERIFY(cipher.isEmpty());
            return;
        }
        QCOMPARE(tag.size(), 16);
        tag.chop(tagCut);
        // Flips one bit and keeps the length, so only the comparison of the tag can fail.
        if (tagFlipped)
            tag[0] = char(tag[0] ^ 1);
        // Filled beforehand so that the last comparison shows a failed opening empties the output
        // instead of leaving old text in it.
        QByteArray out("stale");
        // The tag goes through the same pointer in both directions: written when sealing, read
        // when opening.
        QCOMPARE(Crypto::aes256Gcm(false, key, nonce, aad, cipher, &out, &tag), opens);
        QCOMPARE(out, opens ? plain : QByteArray());
    }

    void signAndVerify_data()
    {
        QTest::addColumn<bool>("bySealData");
        QTest::newRow("seal identifier") << false;
        QTest::newRow("SES_Seal") << true;
    }
    void signAndVerify()
    {
        QFETCH(bool, bySealData);
        const QByteArray storedSeal = SealStore::sealData(m_sealId);
        QVERIFY(!storedSeal.isEmpty());
        SignArgs a;
        // Signing takes either the short identifier or the complete SES_Seal in the same argument.
        a.seal = bySealData ? storedSeal : m_sealId.toLatin1();
        QByteArray value;
        int firstLen = 0;
        QCOMPARE(sign(a, value, &firstLen), 0);
        // An SM2 signature contains a fresh random number, and its DER integers vary in length, so
        // two independent signings could differ in size and overrun a buffer sized by the first
        // call.
        QCOMPARE(value.size(), firstLen); // same value for the length call and the filling call

        // What a package reader takes out: the seal, the property text and the picture.
        QCOMPARE(sealOf(value), storedSeal);
        QCOMPARE(walk(value, {{0, 0x30}, {4, 0x16}}).value(), a.property);
        // Goes from the seal to its first child, then to the fourth child of that, the picture:
        // its type is an IA5String at index 0 and its data an OCTET STRING at index 1.
        const Der::Node picType = walk(value, {{0, 0x30}, {1, 0x30}, {0, 0x30}, {3, 0x30}, {0, 0x16}});
        const Der::Node pic = walk(value, {{0, 0x30}, {1, 0x30}, {0, 0x30}, {3, 0x30}, {1, 0x04}});
        QVERIFY(picType.isValid());
        QCOMPARE(pic.value(), SealStore::sealImage(m_sealId));

        // Checking accepts the seal in both forms as well, whichever one was used for signing.
        QCOMPARE(verify(sealOf(value), a, value), 0);
        QCOMPARE(verify(m_sealId.toLatin1(), a, value), 0);
    }

    // Each row spoils one thing after a good signing, and the code tells which check noticed it.
    // Reordering the checks in the verifier can therefore change these results.
    void verifyRejects_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("code");
        QTest::newRow("changed digest") << "digest" << int(OES_ERR_HASH_MISMATCH);
        QTest::newRow("changed date") << "date" << int(OES_ERR_TIME_MISMATCH);
        QTest::newRow("changed property") << "property" << int(OES_ERR_PROPERTY_MISMATCH);
        QTest::newRow("other method") << "method" << int(OES_ERR_METHOD);
        QTest::newRow("other seal") << "seal" << int(OES_ERR_SEAL_MISMATCH);
        QTest::newRow("changed signature byte") << "signature" << int(OES_ERR_SIGNATURE_INVALID);
        QTest::newRow("forged digest inside") << "forged" << int(OES_ERR_SIGNATURE_INVALID);
        QTest::newRow("truncated value") << "truncated" << int(OES_ERR_SIGNATURE_FORMAT);
        QTest::newRow("trailing bytes") << "trailing" << int(OES_ERR_SIGNATURE_FORMAT);
        QTest::newRow("empty value") << "empty" << int(OES_ERR_PARAM);
    }
    void verifyRejects()
    {
        QFETCH(QString, change);
        QFETCH(int, code);
        SignArgs a;
        a.seal = m_sealId.toLatin1();
        QByteArray value;
        QCOMPARE(sign(a, value), 0);
        // Taken before the value is damaged, so the seal argument stays good and cannot cause the
        // refusal itself.
        QByteArray seal = sealOf(value);
        if (change == "digest") {
            a.hash[0] = char(a.hash[0] ^ 1);
        } else if (change == "date") {
            // An hour back makes the text differ from the signed one however quickly the test
            // runs.
            a.time = QDateTime::currentDateTime().addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
        } else if (change == "property") {
            a.property = "/Signs/Sign_1/Signature.xml";
        } else if (change == "method") {
            a.method = "1.2.840.10045.4.3.2";
        } else if (change == "seal") {
            seal = "FVSOMEOTHERSEAL";
        } else if (change == "signature") {
            // The length stays the same, so the value still parses and the result has to be an
            // invalid signature, not a format error.
            value[value.size() - 1] = char(value[value.size() - 1] ^ 0x01);
        } else if (change == "forged") {
            // Replace the recorded digest and claim the new one: only the signature can tell.
            const int at = value.indexOf(a.hash);
            QVERIFY(at > 0);
            a.hash[5] = char(a.hash[5] ^ 0x40);
            // The replacement has the same 32 octets, so the enclosing DER lengths stay right.
            // Recorded and claimed digests now agree, which gets past the digest comparison and
            // leaves the refusal to the signature check.
            value.replace(at, a.hash.size(), a.hash);
        } else if (change == "truncated") {
            value.chop(1);
        } else if (change == "trailing") {
            // The outer SEQUENCE must end where the value ends; even one zero octet after it is a
            // format error.
            value.append('\0');
        } else if (change == "empty") {
            value.clear();
        }
        QCOMPARE(verify(seal, a, value), code);
        // Every failure code has a text.
        int len = 0;
        QCOMPARE(table()->getErrMessage(code, nullptr, &len), 0);
        QVERIFY(len > 0);
    }

    void hostileValues()
    {
        SignArgs a;
        a.seal = m_sealId.toLatin1();
        QByteArray value;
        QCOMPARE(sign(a, value), 0);
        const QByteArray seal = sealOf(value);
        char b1[128];
        int l1 = 0;
        // Every prefix, and values with random octets changed, fail cleanly.
        for (int n = 0; n < value.size(); ++n) {
            // Runs from the empty value to one octet short of the full one; the complete value is
            // left out because it would verify.
            const QByteArray cut = value.left(n);
            QVERIFY(verify(seal, a, cut) != 0);
            QVERIFY(table()->getSignatureInfo(u(cut), cut.size(), b1, &l1, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
                    != 0);
        }
        // The fixed seed repeats the same changes on each run, so a failure can be reproduced.
        QRandomGenerator rng(4711);
        for (int i = 0; i < 300; ++i) {
            QByteArray bad = value;
            for (int k = 0; k < 3; ++k)
                bad[int(rng.bounded(bad.size()))] = char(rng.bounded(256));
            // The three changes may write back the octets that were there, leaving a good value
            // that rightly verifies; such a round is skipped.
            if (bad != value)
                QVERIFY(verify(seal, a, bad) != 0);
        }
        // Lengths that claim more than is there.
        const QByteArray huge = QByteArray::fromHex("3084ffffffff30");
        // A SEQUENCE with four length octets claims 4294967295 octets but only one follows. The
        // number does not fit a signed 32-bit int, so the length check must not wrap.
        QCOMPARE(verify(seal, a, huge), int(OES_ERR_SIGNATURE_FORMAT));
        // Length octet 0x80 is the indefinite form, closed by two zero octets; BER allows it, DER
        // does not.
        const QByteArray indefinite = QByteArray::fromHex("30800000");
        QCOMPARE(verify(seal, a, indefinite), int(OES_ERR_SIGNATURE_FORMAT));
    }

    void signRejects_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown seal id") << "unknown" << int(OES_ERR_SEAL_NOT_FOUND);
        // An identifier names a folder inside the store, so one with "../" must be refused as
        // malformed before it is used as a path.
        QTest::newRow("path in seal id") << "path" << int(OES_ERR_SEAL_DATA);
        QTest::newRow("altered SES_Seal") << "altered" << int(OES_ERR_SEAL_MISMATCH);
        QTest::newRow("garbage seal") << "garbage" << int(OES_ERR_SEAL_DATA);
        QTest::newRow("empty digest") << "nohash" << int(OES_ERR_PARAM);
        QTest::newRow("empty date") << "notime" << int(OES_ERR_PARAM);
        QTest::newRow("other method") << "method" << int(OES_ERR_METHOD);
        QTest::newRow("date before the seal") << "olddate" << int(OES_ERR_SEAL_EXPIRED);
    }
    void signRejects()
    {
        QFETCH(QString, change);
        QFETCH(int, code);
        SignArgs a;
        a.seal = m_sealId.toLatin1();
        if (change == "unknown") {
            a.seal = "FV00000000000000000000000000000000";
        } else if (change == "path") {
            a.seal = "../" + m_sealId.toLatin1();
        } else if (change == "altered") {
            a.seal = SealStore::sealData(m_sealId);
            const int at = a.seal.indexOf(QStringLiteral("财务专用章").toUtf8());
            QVERIFY(at > 0);
            // Changes the last octet of the name's first character, from A2 to A3. The text is
            // still valid UTF-8 and the lengths still fit, so the altered seal parses and only
            // comparison with the stored one can expose it.
            a.seal[at + 2] = char(a.seal[at + 2] ^ 1);
        } else if (change == "garbage") {
            // The SEQUENCE claims 5 octets where 2 follow, and the OCTET STRING in it claims 1
            // where none is left.
            a.seal = QByteArray::fromHex("30050401");
        } else if (change == "nohash") {
            a.hash.clear();
        } else if (change == "notime") {
            a.time.clear();
        } else if (change == "method") {
            a.method = "RSA";
        } else if (change == "olddate") {
            a.time = "2001-01-01 00:00:00";
        }
        QByteArray value;
        QCOMPARE(sign(a, value), code);
    }

    void signatureInfo()
    {
        SignArgs a;
        a.seal = m_sealId.toLatin1();
        QByteArray value;
        QCOMPARE(sign(a, value), 0);
        // The buffers a document window hands over.
        const int sizes[11] = {128, 64, 128, 64, 256, 0, 64, 64, 64, 256, 64};
        QByteArray bufs[11];
        int lens[11];
        char* p[11];
        for (int i = 0; i < 11; ++i) {
            bufs[i] = QByteArray(sizes[i], '\0');
            // A size of 0 becomes a null pointer, which asks for the sixth text's length only.
            p[i] = sizes[i] ? bufs[i].data() : nullptr;
            // The lengths go in as -1, not as buffer sizes, unlike in getProviderInfo; a buffer
            // must therefore be big enough for its text.
            lens[i] = -1;
        }
        auto fn = reinterpret_cast<OES_GetSignatureInfo>(reinterpret_cast<void* const*>(table())[9]);
        QCOMPARE(fn(u(value), value.size(), p[0], &lens[0], p[1], &lens[1], p[2], &lens[2], p[3], &lens[3], p[4],
                    &lens[4], p[5], &lens[5], p[6], &lens[6], p[7], &lens[7], p[8], &lens[8], p[9], &lens[9], p[10],
                    &lens[10]),
                 0);
        // Texts are counted from 1 and the arrays from 0: text(10) reads bufs[9].
        const auto text = [&](int n) { return QByteArray(bufs[n - 1].constData()); };
        QCOMPARE(text(1), m_sealId.toLatin1());
        QCOMPARE(text(4), QByteArray("1"));
        QCOMPARE(QString::fromUtf8(text(5)), QStringLiteral("财务专用章"));
        QCOMPARE(QString::fromUtf8(text(10)), QStringLiteral("财务专用章"));
        QCOMPARE(text(9), a.time);
        QVERIFY(lens[5] > 0); // sixth text: length only, no buffer
        for (int i : {0, 3, 4, 9})
            QCOMPARE(lens[i], int(qstrlen(bufs[i].constData())));
        // Offers only the first 10 octets, so the outer SEQUENCE is cut off and the call must
        // report a format error.
        QCOMPARE(fn(u(value), 10, p[0], &lens[0], p[1], &lens[1], p[2], &lens[2], p[3], &lens[3], p[4], &lens[4],
                    p[5], &lens[5], p[6], &lens[6], p[7], &lens[7], p[8], &lens[8], p[9], &lens[9], p[10], &lens[10]),
                 int(OES_ERR_SIGNATURE_FORMAT));
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("password") << int(OES_ERR_PASSWORD) << QStringLiteral("印章密码错误");
        QTest::newRow("not found") << int(OES_ERR_SEAL_NOT_FOUND) << QStringLiteral("印章不存在");
        QTest::newRow("invalid") << int(OES_ERR_SIGNATURE_INVALID) << QStringLiteral("签名值验证失败");
    }
    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        int len = 0;
        QCOMPARE(table()->getErrMessage(code, nullptr, &len), 0);
        QByteArray buf(len + 1, '\0');
        QCOMPARE(table()->getErrMessage(code, buf.data(), &len), 0);
        QCOMPARE(QString::fromUtf8(buf.constData()), text);
    }
    void unknownErrorCode()
    {
        int len = 0;
        // A code without a text must fail, whether positive or negative, rather than return a
        // made-up message.
        QVERIFY(table()->getErrMessage(98765, nullptr, &len) != 0);
        QVERIFY(table()->getErrMessage(-1, nullptr, &len) != 0);
    }

    void defaultFolder()
    {
        // An empty folder name goes back to the default place. The expected path is built from
        // FV_DATA_DIR, so the result depends on that variable in the test's environment.
        SealStore::setFolder(QString());
        QCOMPARE(SealStore::folder(), QDir::cleanPath(qEnvironmentVariable("FV_DATA_DIR")) + QStringLiteral("/oes/"));
    }

    void storeLifecycle()
    {
        freshStore(true);
        QVERIFY(SealStore::listSeals().isEmpty());
        QString a, b;
        QCOMPARE(SealStore::createSeal(QStringLiteral("合同专用章"), redSquarePng(), 40, 40, &a), 0);
        QCOMPARE(SealStore::createSeal(QStringLiteral("张三"), redSquarePng(), 20.5, 10, &b), 0);
        const QList<SealEntry> list = SealStore::listSeals();
        QCOMPARE(list.size(), 2);
        // The list keeps the order of creation, and getSealAt counts from 0 in the same order.
        QCOMPARE(list[0].id, a);
        QCOMPARE(list[1].id, b);
        QCOMPARE(list[1].name, QStringLiteral("张三"));

        stSeal* s = SealStore::getSealAt(1);
        QVERIFY(s);
        QCOMPARE(QString::fromStdString(s->sealId), b);
        QCOMPARE(QString::fromUtf8(s->sealName.c_str()), QStringLiteral("张三"));
        QCOMPARE(s->widthMM, 20.5f);
        QCOMPARE(s->heightMM, 10.0f);
        QVERIFY(!QImage::fromData(s->imageData, s->imageLength).isNull());
        Ses::Seal parsed;
        QVERIFY(Ses::parseSeal(s->sealData, s->sealDataLen, parsed));
        QCOMPARE(QString::fromLatin1(parsed.esId), b);
        QCOMPARE(QString::fromUtf8(parsed.nameUtf8), QStringLiteral("张三"));
        // The caller owns the structure and gives it back through freeSeal; picture and seal data
        // have to be read before this.
        freeSeal(s);

        QCOMPARE(SealStore::deleteSeal(a), 0);
        QCOMPARE(SealStore::listSeals().size(), 1);
        int err = 0;
        QVERIFY(!SealStore::getSeal(a, &err));
        QCOMPARE(err, int(OES_ERR_SEAL_NOT_FOUND));
        QCOMPARE(SealStore::deleteSeal(a), int(OES_ERR_SEAL_NOT_FOUND));
        // Taken as a path, ".." would be the folder above the store; it has to count as an unknown
        // seal so that nothing outside is deleted.
        QCOMPARE(SealStore::deleteSeal(QStringLiteral("..")), int(OES_ERR_SEAL_NOT_FOUND));
        QVERIFY(!SealStore::getSealAt(5));
    }

    void createRejects_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("code");
        // A name made of blanks alone counts as empty.
        QTest::newRow("empty name") << "  " << redSquarePng() << 40.0 << int(OES_ERR_PARAM);
        QTest::newRow("not a picture") << "章" << QByteArray("not an image") << 40.0 << int(OES_ERR_PICTURE);
        QTest::newRow("zero size") << "章" << redSquarePng() << 0.0 << int(OES_ERR_PARAM);
        QTest::newRow("absurd size") << "章" << redSquarePng() << 1e9 << int(OES_ERR_PARAM);
    }
    void createRejects()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, picture);
        QFETCH(double, width);
        QFETCH(int, code);
        // An existing folder brings no demo seal, so the empty list below proves that a refused
        // creation leaves no partial entry behind.
        freshStore(true);
        QCOMPARE(SealStore::createSeal(name, picture, width, 40), code);
        QVERIFY(SealStore::listSeals().isEmpty());
    }

    void demoSealOnFirstUse()
    {
        // The folder does not exist yet; listing the seals is what has to create it along with the
        // demo seal.
        freshStore(false);
        const QList<SealEntry> list = SealStore::listSeals();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].name, QStringLiteral("测试印章"));
        QCOMPARE(list[0].widthMM, 40.0);
        QCOMPARE(list[0].heightMM, 40.0);
        const QImage img = QImage::fromData(SealStore::sealImage(list[0].id), "PNG");
        QVERIFY(!img.isNull());
        const QColor centre = img.pixelColor(img.width() / 2, img.height() / 2);
        // Limits instead of an exact colour leave room for changes in how the picture is drawn.
        QVERIFY(centre.red() > 150 && centre.green() < 80); // the red star

        // The demo seal signs at once.
        SignArgs a;
        a.seal = list[0].id.toLatin1();
        QByteArray value;
        QCOMPARE(sign(a, value), 0);
        QCOMPARE(verify(sealOf(value), a, value), 0);

        // A user who deleted it does not get it back.
        QCOMPARE(SealStore::deleteSeal(list[0].id), 0);
        // The store folder is still there after the deletion, so this listing is no longer a first
        // use.
        QVERIFY(SealStore::listSeals().isEmpty());
    }

    void keyProtection()
    {
        const QString dir = freshStore(true);
        SealStore::setPassword(QStringLiteral("s3cret-口令"));
        QString id;
        QCOMPARE(SealStore::createSeal(QStringLiteral("人事章"), redSquarePng(), 30, 30, &id), 0);
        const QString keyPath = dir + QLatin1Char('/') + id + QStringLiteral("/key.pem");
        QCOMPARE(fileMode(keyPath), 0600);
        QFile f(keyPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pem = f.readAll();
        // The plain header is not a part of the encrypted one, so the two checks are independent:
        // the first wants the encrypted form, the second rules out an additional open key.
        QVERIFY(pem.contains("BEGIN ENCRYPTED PRIVATE KEY"));
        QVERIFY(!pem.contains("BEGIN PRIVATE KEY"));

        SignArgs a;
        a.seal = id.toLatin1();
        QByteArray value;
        QCOMPARE(sign(a, value), 0);
        SealStore::setPassword(QStringLiteral("wrong"));
        // Signing may hand back the value kept from an identical call without opening the key. A
        // new property forces a real signing, which needs the password.
        a.property = "/Signs/Sign_1/Signature.xml"; // not the cached call
        QCOMPARE(sign(a, value), int(OES_ERR_PASSWORD));
        SealStore::clearPassword();
        // A missing password gives the same code as a wrong one when the key is encrypted.
        QCOMPARE(sign(a, value), int(OES_ERR_PASSWORD));

        // Without a password the key is still private to the user.
        QString plain;
        QCOMPARE(SealStore::createSeal(QStringLiteral("无口令章"), redSquarePng(), 30, 30, &plain), 0);
        QCOMPARE(fileMode(dir + QLatin1Char('/') + plain + QStringLiteral("/key.pem")), 0600);
    }

    void utf8Detection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("ascii") << QByteArray("Seal 1") << true;
        QTest::newRow("chinese utf-8") << QStringLiteral("测试印章").toUtf8() << true;
        QTest::newRow("chinese gbk") << QByteArray("\xb2\xe2\xca\xd4\xd3\xa1\xd5\xc2") << false;
        // The two octets decode to 0x2F, a slash, which UTF-8 allows only as a single octet.
        // Accepting the long form would let one character be spelled two ways.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
        // Decodes to U+D800, half of a UTF-16 pair and not a character that UTF-8 may carry.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        // The lead octet E6 announces three octets, but only two are there.
        QTest::newRow("cut off") << QByteArray("\xe6\xb5") << false;
        QTest::newRow("empty") << QByteArray() << true;
    }
    void utf8Detection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        QCOMPARE(util_is_utf8(bytes), utf8);
        // The pointer form finds the end by the closing zero; none of the rows contains a zero
        // octet, so both forms see the same text.
        if (!bytes.isEmpty())
            QCOMPARE(util_is_utf8(bytes.constData()), utf8);
    }

    void nameDecoding()
    {
        QVERIFY(QTextCodec::codecForName("GBK"));
        const QString name = QStringLiteral("测试印章");
        const QByteArray gbk("\xb2\xe2\xca\xd4\xd3\xa1\xd5\xc2");
        QCOMPARE(util_utf8_to_gbk(name.toUtf8()), gbk);
        QByteArray in = name.toUtf8();
        const QByteArray before = in;
        QCOMPARE(QByteArray(util_utf8_to_gbk(in.data())), gbk);
        // The conversion must not work in place: the caller's text has to be unchanged afterwards.
        QCOMPARE(in, before);
        // The cast picks the char* overload; a null text gives null back.
        QVERIFY(!util_utf8_to_gbk(static_cast<char*>(nullptr)));

        // Both spellings of a component's seal name read back the same.
        stSeal* s = SealStore::getSeal(m_sealId);
        QVERIFY(s);
        // A copy of the octets by their size, still usable once freeSeal has released the
        // structure.
        const QByteArray raw(s->sealName.data(), int(s->sealName.size()));
        QCOMPARE(util_decode_text(raw), QStringLiteral("财务专用章"));
        // Decoding has to tell the encodings apart by content: these six characters take 18 octets
        // in UTF-8 and 12 in GBK.
        QCOMPARE(util_decode_text(util_utf8_to_gbk(raw)), QStringLiteral("财务专用章"));
        freeSeal(s);
        QCOMPARE(util_decode_text(gbk), name);
    }
};

// As the class with Q_OBJECT is defined in this source file, its generated moc code has to be
// included after the definition, or its meta-object would be missing at link time.
QTEST_MAIN(TestOES)
#include "tst_oes.moc"
