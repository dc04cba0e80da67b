/*
 * Signs OFD packages in several signature layouts with keys made at run time, and checks such
 * signatures again from the package bytes alone. Signing unzips the package into a map from part
 * name to bytes, hashes the parts into a new Signature.xml, hashes that file, wraps its digest in
 * a DER value of the chosen layout and zips the map. That order is binding: a part that has been
 * hashed must keep its bytes. The checks walk the chain back, one through OpenSSL calls and one
 * through the openssl command. Keys and certificates are created once per fixture, so signatures
 * differ between fixtures.
 */
#include "sealfixture.h"

#include "ofdbuilder.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QStringList>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {

// The signer identity SM2 mixes into the hash before the message. Signing, sm2Verify() and the
// openssl command must all use the same one, or a good signature does not verify.
const char kDistId[] = "1234567812345678";
const char kSm2Sign[] = "1.2.156.10197.1.501";
const char kSm3[] = "1.2.156.10197.1.401";
const char kUnknownSign[] = "1.2.156.10197.1.599";
const char kData[] = "1.2.840.113549.1.7.1";
const char kSignedData[] = "1.2.840.113549.1.7.2";
const char kContentType[] = "1.2.840.113549.1.9.3";
const char kMessageDigest[] = "1.2.840.113549.1.9.4";
// Carries no zone. The SesV1 value stores this same text, so a variant that changes the time in
// Signature.xml makes the two differ.
const char kSignTime[] = "2025-03-04 05:06:07";
const char kNs[] = "http://www.ofdspec.org/2016";

// ---- a small DER writer, independent of the suite's ----

QByteArray tlv(unsigned char tag, const QByteArray& content)
{
    QByteArray len;
    const int n = content.size();
    if (n < 0x80) {
        len.append(char(n));
    } else {
        // Long form, which DER allows only from 128 on: a byte 0x80 plus the number of length
        // bytes, then those bytes, high one first. For n = 300 the digits are 01 2c and the header
        // after the tag is 82 01 2c.
        QByteArray digits;
        for (int v = n; v; v >>= 8)
            digits.prepend(char(v & 0xff));
        len.append(char(0x80 | digits.size())).append(digits);
    }
    return QByteArray(1, char(tag)) + len + content;
}

QByteArray seq(const QList<QByteArray>& items)
{
    QByteArray c;
    for (const QByteArray& i : items)
        c += i;
    return tlv(0x30, c);
}

// Writes the items in the order given, while DER wants a SET OF sorted by encoding, so the caller
// passes them sorted. The two CMS attributes in sign() are: one begins 30 18, the other 30 2f.
QByteArray set(const QList<QByteArray>& items)
{
    QByteArray c;
    for (const QByteArray& i : items)
        c += i;
    return tlv(0x31, c);
}

QByteArray integer(int v) // non-negative
{
    QByteArray c;
    for (; v > 0; v >>= 8)
        c.prepend(char(v & 0xff));
    // Zero leaves the loop with no byte and still needs one. A set top bit would read as a
    // negative number, so 128 becomes 00 80.
    if (c.isEmpty() || (uchar(c[0]) & 0x80))
        c.prepend('\0');
    return tlv(0x02, c);
}

QByteArray oid(const char* dotted)
{
    // Needs at least two arcs, since the first two share one number: 1.2 gives 1 * 40 + 2 = 42,
    // the byte 2a.
    const QList<QByteArray> parts = QByteArray(dotted).split('.');
    QList<quint64> arcs;
    for (const QByteArray& p : parts)
        arcs << p.toULongLong();
    QByteArray c;
    // Base 128, high group first, with the top bit set on every byte but the last: 840 is 6 * 128
    // + 72 and becomes 86 48.
    auto put = [&c](quint64 v) {
        QByteArray b(1, char(v & 0x7f));
        for (v >>= 7; v; v >>= 7)
            b.prepend(char(0x80 | (v & 0x7f)));
        c += b;
    };
    put(arcs[0] * 40 + arcs[1]);
    for (int i = 2; i < arcs.size(); ++i)
        put(arcs[i]);
    return tlv(0x06, c);
}

QByteArray octets(const QByteArray& b) { return tlv(0x04, b); }
// The leading zero octet says that no bits of the last byte are unused; contentOf() drops it again
// on reading.
QByteArray bits(const QByteArray& b) { return tlv(0x03, QByteArray(1, '\0') + b); }
QByteArray ia5(const QByteArray& t) { return tlv(0x16, t); }
QByteArray utf8(const QString& t) { return tlv(0x0c, t.toUtf8()); }
QByteArray gtime(const char* t) { return tlv(0x18, t); }
QByteArray utctime(const char* t) { return tlv(0x17, t); }

// ---- OpenSSL helpers ----

struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key newSm2Key()
{
    // A failed step leaves `key` null and so gives an empty Key; freeing a null context is
    // allowed.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
    EVP_PKEY* key = nullptr;
    if (ctx && EVP_PKEY_keygen_init(ctx) > 0)
        EVP_PKEY_generate(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    return Key(key);
}

bool initSm2(EVP_MD_CTX* md, EVP_PKEY* key, bool sign)
{
    const int r = sign ? EVP_DigestSignInit_ex(md, nullptr, "SM3", nullptr, nullptr, key, nullptr)
                       : EVP_DigestVerifyInit_ex(md, nullptr, "SM3", nullptr, nullptr, key, nullptr);
    // The identity has to be set after the init call, which creates the key context, and before
    // any data is hashed. That context belongs to `md` and is not freed on its own.
    return r > 0 && EVP_PKEY_CTX_set1_id(EVP_MD_CTX_get_pkey_ctx(md), kDistId, sizeof(kDistId) - 1) > 0;
}

QByteArray sm2Sign(EVP_PKEY* key, const QByteArray& message)
{
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    size_t len = 0;
    QByteArray sig;
    const auto* m = reinterpret_cast<const unsigned char*>(message.constData());
    // The call without a buffer only asks for the largest possible length. A DER signature is
    // often shorter than that, as its integers drop leading zeros, hence the truncate after the
    // real call. The result is empty on failure.
    if (md && initSm2(md, key, true) && EVP_DigestSign(md, nullptr, &len, m, size_t(message.size())) > 0) {
        sig.resize(int(len));
        if (EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len, m, size_t(message.size())) > 0)
            sig.truncate(int(len));
        else
            sig.clear();
    }
    EVP_MD_CTX_free(md);
    return sig;
}

// The DER signature as the two 32-byte integers side by side.
QByteArray rawRS(const QByteArray& derSig)
{
    // Parsing moves this pointer forward, so it is a copy and not the array's own.
    const auto* p = reinterpret_cast<const unsigned char*>(derSig.constData());
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, derSig.size());
    QByteArray out(64, '\0');
    if (!sig)
        return QByteArray();
    // Padding to 32 bytes keeps s at offset 32. In DER either integer may be shorter, or 33 bytes
    // long with a leading zero.
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(out.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(out.data()) + 32, 32);
    ECDSA_SIG_free(sig);
    return out;
}

bool sm2Verify(EVP_PKEY* key, const QByteArray& message, const QByteArray& sig)
{
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // Only 1 means a match: 0 is a wrong signature and a negative value an error, so a plain test
    // for non-zero would accept errors.
    const bool ok = md && initSm2(md, key, false)
                    && EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(sig.constData()), size_t(sig.size()),
                                        reinterpret_cast<const unsigned char*>(message.constData()),
                                        size_t(message.size())) == 1;
    EVP_MD_CTX_free(md);
    return ok;
}

QByteArray digest(const char* name, const QByteArray& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.constData(), size_t(data.size()), out, &n, EVP_get_digestbyname(name), nullptr);
    return QByteArray(reinterpret_cast<const char*>(out), int(n));
}

QByteArray der(X509* x)
{
    unsigned char* out = nullptr;
    // With a null pointer passed in, OpenSSL allocates the buffer. QByteArray copies it, and it
    // must go back through OPENSSL_free.
    const int len = i2d_X509(x, &out);
    QByteArray d(reinterpret_cast<const char*>(out), len);
    OPENSSL_free(out);
    return d;
}

// A certificate for `key` named `cn`, signed by `issuerKey` under `issuerCn` (itself when null).
QByteArray certificate(EVP_PKEY* key, const char* cn, EVP_PKEY* issuerKey, const char* issuerCn, long serial)
{
    X509* x = X509_new();
    // X.509 counts versions from zero, so 2 is version 3.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    X509_NAME* subject = X509_NAME_new();
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_NAME* issuer = X509_NAME_new();
    X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(issuerCn), -1,
                               -1, 0);
    // The setters copy the names, so both are freed here. For a self-signed certificate the caller
    // passes the same key and name twice, as the constructor does for the root and for `self`.
    X509_set_subject_name(x, subject);
    X509_set_issuer_name(x, issuer);
    X509_NAME_free(subject);
    X509_NAME_free(issuer);
    // Fixed dates wide enough to hold the signing time in kSignTime.
    ASN1_TIME_set_string(X509_getm_notBefore(x), "20200101000000Z");
    ASN1_TIME_set_string(X509_getm_notAfter(x), "20491231000000Z");
    X509_set_pubkey(x, key);
    // Signing goes through a prepared context because the SM2 identity must be set on it, which
    // signing with the key alone leaves no place for. It comes last, as the signature covers every
    // field set above.
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    initSm2(md, issuerKey, true);
    X509_sign_ctx(x, md);
    EVP_MD_CTX_free(md);
    const QByteArray d = der(x);
    X509_free(x);
    return d;
}

Key publicKeyOf(const QByteArray& certDer)
{
    const auto* p = reinterpret_cast<const unsigned char*>(certDer.constData());
    X509* x = d2i_X509(nullptr, &p, certDer.size());
    // X509_get_pubkey hands out its own reference, so the key outlives the certificate. Input that
    // does not parse gives an empty Key, which independentCheck() reports.
    Key k(x ? X509_get_pubkey(x) : nullptr);
    X509_free(x);
    return k;
}

// The DER of the certificate's issuer name and serial number.
QByteArray issuerAndSerial(const QByteArray& certDer)
{
    // Expects a certificate that parses, as certificate() makes them. Name and serial are written
    // from the certificate itself, so the CMS signer identifier matches it exactly.
    const auto* p = reinterpret_cast<const unsigned char*>(certDer.constData());
    X509* x = d2i_X509(nullptr, &p, certDer.size());
    unsigned char* name = nullptr;
    unsigned char* serial = nullptr;
    const int nl = i2d_X509_NAME(X509_get_issuer_name(x), &name);
    const int sl = i2d_ASN1_INTEGER(X509_get_serialNumber(x), &serial);
    const QByteArray out = seq({QByteArray(reinterpret_cast<char*>(name), nl), QByteArray(reinterpret_cast<char*>(serial), sl)});
    OPENSSL_free(name);
    OPENSSL_free(serial);
    X509_free(x);
    return out;
}

QByteArray png()
{
    static const char data[] =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    return QByteArray::fromBase64(data);
}

// Quotes are escaped too, which matters because part names go into a quoted attribute.
QString xmlEscape(const QString& s)
{
    return QString(s).toHtmlEscaped();
}

} // namespace

// `ca` issues the certificates of `signer`, `other` and `maker`, while `self` issues its own.
// `maker` signs seals, `signer` and `self` sign documents, and `other` never signs: its
// certificate is put where it does not match the signing key.
struct SealFixture::Keys {
    Key ca, signer, other, self, maker;
    QByteArray caCert, signerCert, otherCert, selfCert, makerCert;
};

SealFixture::SealFixture() : k(new Keys)
{
    // The root key has to exist before the certificates it signs. Serial numbers differ, since CMS
    // names a signer by issuer and serial.
    k->ca = newSm2Key();
    k->signer = newSm2Key();
    k->other = newSm2Key();
    k->self = newSm2Key();
    k->maker = newSm2Key();
    k->caCert = certificate(k->ca.get(), "Fixture Root CA", k->ca.get(), "Fixture Root CA", 1);
    k->signerCert = certificate(k->signer.get(), "张三", k->ca.get(), "Fixture Root CA", 2);
    k->otherCert = certificate(k->other.get(), "李四", k->ca.get(), "Fixture Root CA", 3);
    k->makerCert = certificate(k->maker.get(), "Fixture Seal Maker", k->ca.get(), "Fixture Root CA", 4);
    k->selfCert = certificate(k->self.get(), "王五", k->self.get(), "王五", 5);
}

SealFixture::~SealFixture() = default;

QByteArray SealFixture::caCertificate() const { return k->caCert; }

QMap<QString, QByteArray> SealFixture::unzip(const QByteArray& zipData)
{
    // The map sorts by name, so the package's entry order is lost, and of two entries with one
    // name the later stays.
    QMap<QString, QByteArray> out;
    for (const auto& entry : OfdBuilder::unzip(zipData))
        out.insert(entry.first, entry.second);
    return out;
}

QByteArray SealFixture::zip(const QMap<QString, QByteArray>& entries)
{
    QByteArray out;
    QBuffer buf(&out);
    QuaZip z(&buf);
    if (!z.open(QuaZip::mdCreate))
        return QByteArray();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        QuaZipFile f(&z);
        QuaZipNewInfo info(it.key());
        // A fixed time keeps the clock out of the package bytes.
        info.dateTime = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        if (!f.open(QIODevice::WriteOnly, info))
            return QByteArray();
        f.write(it.value());
        f.close();
    }
    // Closing writes the zip directory into `out`, so it has to come before the return.
    z.close();
    return out;
}

QByteArray SealFixture::sign(const QByteArray& ofd, Layout layout, Variant variant, const QString& checkMethod) const
{
    QMap<QString, QByteArray> e = unzip(ofd);
    const QString listPath = QStringLiteral("Doc_0/Signs/Signatures.xml");
    // The first signature adds the list and its entry in OFD.xml. This happens before hashing
    // because OFD.xml is itself referenced. A later signature finds the list and leaves OFD.xml
    // alone, so the digests of earlier ones still hold.
    if (!e.contains(listPath)) {
        QByteArray root = e.value(QStringLiteral("OFD.xml"));
        root.replace("</ofd:DocBody>", "<ofd:Signatures>/Doc_0/Signs/Signatures.xml</ofd:Signatures></ofd:DocBody>");
        e.insert(QStringLiteral("OFD.xml"), root);
        e.insert(listPath, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Signatures xmlns:ofd=\"")
                               + kNs + "\"></ofd:Signatures>");
    }
    // Takes the first free number, so signing the result again gives Sign_1 after Sign_0. The ids
    // 9000 + n and 9100 + n below follow it.
    int n = 0;
    while (e.contains(QStringLiteral("Doc_0/Signs/Sign_%1/Signature.xml").arg(n)))
        ++n;
    const QString dir = QStringLiteral("Doc_0/Signs/Sign_%1/").arg(n);
    const QString sigPath = dir + QStringLiteral("Signature.xml");
    const QString valuePath = dir + QStringLiteral("SignedValue.dat");
    const bool seal = layout == Layout::SesV1 || layout == Layout::SesV4;

    // References: everything but the signature files, with the named digest.
    static const QMap<QString, const char*> mds = {
        {QStringLiteral("SM3"), "SM3"}, {QString::fromLatin1(kSm3), "SM3"}, {QStringLiteral("SHA1"), "SHA1"},
        {QStringLiteral("SHA-1"), "SHA1"}, {QStringLiteral("SHA256"), "SHA256"}, {QStringLiteral("MD5"), "MD5"},
        {QStringLiteral("1.2.840.113549.2.5"), "MD5"}, {QStringLiteral(""), "MD5"},
    };
    // Several spellings share one digest, and a name outside the table is hashed with SM3. The
    // CheckMethod attribute keeps the caller's spelling all the same.
    const char* md = mds.value(checkMethod, "SM3");
    QString refs;
    for (auto it = e.constBegin(); it != e.constEnd(); ++it) {
        // A signature cannot hold the digest of its own files, and Signatures.xml grows with each
        // new signature, so a reference to it would break the earlier ones.
        if (it.key().startsWith(QLatin1String("Doc_0/Signs/")))
            continue;
        refs += QStringLiteral("<ofd:Reference FileRef=\"/%1\"><ofd:CheckValue>%2</ofd:CheckValue></ofd:Reference>")
                    .arg(xmlEscape(it.key()), QString::fromLatin1(digest(md, it.value()).toBase64()));
    }
    // Expects ID as the first attribute of the page element; without a match the stamp's PageRef
    // is empty.
    const QRegularExpression pageId(QStringLiteral("<ofd:Page ID=\"(\\d+)\""));
    const QString firstPage = pageId.match(QString::fromUtf8(e.value(QStringLiteral("Doc_0/Document.xml")))).captured(1);
    const QString stamp = seal ? QStringLiteral("<ofd:StampAnnot ID=\"%1\" PageRef=\"%2\" Boundary=\"20 20 40 40\"/>")
                                     .arg(9000 + n).arg(firstPage)
                               : QString();
    // The time variants change only the XML text. Against 05:06:07 they are 77 milliseconds early,
    // eight hours late and five minutes late.
    const char* xmlTime = variant == Variant::TimeWithMilliseconds ? "20250304050606.923Z"
                        : variant == Variant::TimeZoneSlip         ? "20250304130607Z"
                        : variant == Variant::TimeOffFiveMinutes   ? "20250304051107Z"
                                                                   : kSignTime;
    const QString methodAttr = checkMethod.isEmpty() ? QString() : QStringLiteral(" CheckMethod=\"%1\"").arg(checkMethod);
    // Passing all values in one arg() call replaces the markers in a single pass, so a percent
    // sign in a part name is not taken for another marker.
    const QByteArray sigXml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Signature xmlns:ofd=\"%1\"><ofd:SignedInfo>"
                       "<ofd:Provider ProviderName=\"FixtureSigner\" Company=\"测试厂商\" Version=\"2.0\"/>"
                       "<ofd:SignatureMethod>%2</ofd:SignatureMethod><ofd:SignatureDateTime>%3</ofd:SignatureDateTime>"
                       "<ofd:References%4>%5</ofd:References>%6</ofd:SignedInfo>"
                       "<ofd:SignedValue>/%7</ofd:SignedValue></ofd:Signature>")
            .arg(QLatin1String(kNs), QLatin1String(kSm2Sign), QLatin1String(xmlTime), methodAttr, refs, stamp,
                 valuePath)
            .toUtf8();
    // Always SM3, whatever digest the references use. These bytes are stored unchanged at the end;
    // reformatting the XML after this point would invalidate the value.
    const QByteArray docDigest = digest("SM3", sigXml);

    // SelfSigned changes key and certificate together, so its signature still verifies.
    // WrongCertificate keeps the signer's key but embeds the other certificate, so verifying with
    // the embedded one fails.
    EVP_PKEY* key = variant == Variant::SelfSigned ? k->self.get() : k->signer.get();
    QByteArray cert = variant == Variant::SelfSigned ? k->selfCert
                    : variant == Variant::WrongCertificate ? k->otherCert
                                                           : k->signerCert;
    // Only the stored identifier changes for UnknownAlgorithm; the signature is still made with
    // SM2.
    const char* signAlg = variant == Variant::UnknownAlgorithm ? kUnknownSign : kSm2Sign;
    const QByteArray property = "/" + sigPath.toUtf8();
    const bool raw = variant == Variant::RawSignature || variant == Variant::RawWithoutAttributes;
    // The raw variants turn the DER signature into 64 bytes of r and s. In the seal layouts this
    // also applies to the maker's signature on the seal.
    const auto signValue = [raw](EVP_PKEY* signer, const QByteArray& message) {
        const QByteArray der = sm2Sign(signer, message);
        return raw ? rawRS(der) : der;
    };

    QByteArray value;
    if (layout == Layout::SesV4) {
        const bool byDigest = variant == Variant::CertDigestList;
        // For CertNotInSeal the document signature itself verifies, but the seal lists someone
        // else's certificate. With CertDigestList the entry is an algorithm name and a digest, and
        // the type number before the list becomes 2.
        const QByteArray listed = variant == Variant::CertNotInSeal ? k->otherCert : cert;
        const QByteArray certList = byDigest ? seq({seq({tlv(0x13, "SM3"), octets(digest("SM3", cert))})})
                                             : seq({octets(listed)});
        const QByteArray info = seq({seq({ia5("ES"), integer(4), ia5("FixtureVid")}), ia5("FIXTURE-SEAL-V4"),
                                     seq({integer(1), utf8(QStringLiteral("测试专用章")), integer(byDigest ? 2 : 1),
                                          certList, gtime("20200101000000Z"), gtime("20200101000000Z"),
                                          gtime("20991231000000Z")}),
                                     seq({ia5("PNG"), octets(png()), integer(40), integer(40)})});
        // This maker signs the seal information together with its certificate and algorithm.
        QByteArray makerTbs = seq({info, octets(k->makerCert), oid(kSm2Sign)});
        // The maker signs a text that differs from the seal stored below. Both ids have the same
        // length, so the DER lengths stay right and only the maker's signature fails.
        if (variant == Variant::ForgedSeal)
            makerTbs.replace("FIXTURE-SEAL-V4", "FIXTURE-SEAL-V5");
        const QByteArray sealDer = seq({info, octets(k->makerCert), oid(kSm2Sign), bits(signValue(k->maker.get(), makerTbs))});
        // The document signature covers the finished seal along with the digest and the path, so
        // the seal has to be complete first.
        const QByteArray tbs = seq({integer(4), sealDer, gtime("20250304050607Z"), bits(docDigest), ia5(property)});
        QList<QByteArray> top = {tbs, octets(cert), oid(signAlg), bits(signValue(key, tbs))};
        // Added as a fifth element outside `tbs`, so the signature does not cover it.
        if (variant == Variant::WithTimeStamp)
            top << tlv(0xa0, octets("time stamp token"));
        value = seq(top);
    } else if (layout == Layout::SesV1) {
        // UTCTime has two year digits, and 49 is the last that means 20xx; the V4 seal reaches
        // 2099 with GeneralizedTime.
        const QByteArray info = seq({seq({ia5("ES"), integer(1), ia5("FixtureVid")}), ia5("FIXTURE-SEAL-V1"),
                                     seq({integer(1), utf8(QStringLiteral("测试合同章")), seq({octets(cert)}),
                                          utctime("200101000000Z"), utctime("200101000000Z"), utctime("491231000000Z")}),
                                     seq({ia5("PNG"), octets(png()), integer(40), integer(40)})});
        // Here the maker signs the seal information alone, unlike in the V4 layout.
        const QByteArray sealDer =
            seq({info, seq({octets(k->makerCert), oid(kSm2Sign), bits(signValue(k->maker.get(), info))})});
        // Certificate and algorithm sit inside the signed part, which gives seven members.
        // independentCheck() reads digest, path and certificate at positions 3, 4 and 5, so the
        // order here and there must agree.
        const QByteArray tbs = seq({integer(1), sealDer, bits(kSignTime), bits(docDigest), ia5(property), octets(cert),
                                    oid(signAlg)});
        value = seq({tbs, bits(signValue(key, tbs))});
    } else if (layout == Layout::BareSignature) {
        // The 32-byte digest is the message, so SM3 runs over it once more inside the signature.
        // It stays DER in the raw variants too.
        value = sm2Sign(key, docDigest);
    } else {
        // Embedded, the content is the digest of Signature.xml and the message digest attribute is
        // the digest of that digest. Detached, there is no content and the attribute holds the
        // digest of Signature.xml itself.
        const bool embedded = layout == Layout::CmsEmbeddedDigest;
        const QByteArray content = embedded ? docDigest : QByteArray();
        const QByteArray attrs =
            set({seq({oid(kContentType), set({oid(kData)})}),
                 seq({oid(kMessageDigest), set({octets(embedded ? digest("SM3", content) : docDigest)})})});
        QByteArray stored = attrs;
        // CMS signs the attributes with the SET tag 31 but stores them with tag a0. Only the first
        // byte differs, and the signature below is therefore made over `attrs`, not `stored`.
        stored[0] = char(0xa0); // [0] IMPLICIT
        // Without attributes the signature is over the content (a detached one: the digest).
        const bool noAttrs = variant == Variant::RawWithoutAttributes;
        const QByteArray signerInfo =
            noAttrs ? seq({integer(1), issuerAndSerial(cert), seq({oid(kSm3)}), seq({oid(signAlg)}),
                           octets(signValue(key, embedded ? content : docDigest))})
                    : seq({integer(1), issuerAndSerial(cert), seq({oid(kSm3)}), stored, seq({oid(signAlg)}),
                           octets(signValue(key, attrs))});
        const QByteArray encap = embedded ? seq({oid(kData), tlv(0xa0, octets(content))}) : seq({oid(kData)});
        const QByteArray signedData = seq({integer(1), set({seq({oid(kSm3)})}), encap, tlv(0xa0, cert),
                                           set({signerInfo})});
        value = seq({oid(kSignedData), tlv(0xa0, signedData)});
    }

    QByteArray list = e.value(listPath);
    // The entry goes in before the closing tag, so the list keeps signing order, and the `index`
    // of the check functions counts in it. No reference covers this file, so changing it last
    // disturbs no digest.
    list.replace("</ofd:Signatures>", QStringLiteral("<ofd:Signature ID=\"%1\" Type=\"%2\" BaseLoc=\"/%3\"/></ofd:Signatures>")
                                          .arg(9100 + n)
                                          .arg(seal ? QStringLiteral("Seal") : QStringLiteral("Sign"), sigPath)
                                          .toUtf8());
    e.insert(listPath, list);
    e.insert(sigPath, sigXml);
    e.insert(valuePath, value);
    return zip(e);
}

namespace {

// The elements of a DER SEQUENCE, each as its whole encoding; empty on failure.
QList<QByteArray> elements(const QByteArray& derSeq)
{
    QList<QByteArray> out;
    const auto* p = reinterpret_cast<const unsigned char*>(derSeq.constData());
    // Members come back as whole encodings, header included, since a signed member such as
    // `top[0]` has to be verified over exactly those bytes.
    ASN1_SEQUENCE_ANY* items = d2i_ASN1_SEQUENCE_ANY(nullptr, &p, derSeq.size());
    if (!items)
        return out;
    for (int i = 0; i < sk_ASN1_TYPE_num(items); ++i) {
        unsigned char* enc = nullptr;
        const int len = i2d_ASN1_TYPE(sk_ASN1_TYPE_value(items, i), &enc);
        out << QByteArray(reinterpret_cast<const char*>(enc), len);
        OPENSSL_free(enc);
    }
    // Frees the stack and the members in it.
    sk_ASN1_TYPE_pop_free(items, ASN1_TYPE_free);
    return out;
}

// The content octets of a primitive element (a BIT STRING loses its unused-bits octet).
QByteArray contentOf(const QByteArray& element)
{
    const auto* p = reinterpret_cast<const unsigned char*>(element.constData());
    long len = 0;
    int tag = 0, cls = 0;
    // Moves `p` past the header; bit 0x80 of the result marks a header that is broken or runs past
    // the input. The bit string 03 03 00 aa bb thus yields aa bb.
    if (ASN1_get_object(&p, &len, &tag, &cls, element.size()) & 0x80)
        return QByteArray();
    QByteArray c(reinterpret_cast<const char*>(p), int(len));
    return tag == V_ASN1_BIT_STRING ? c.mid(1) : c;
}

QString attr(const QByteArray& xml, const QString& element, const QString& name)
{
    // The white space before the name stops a match on the tail of a longer attribute name. An
    // absent attribute and an empty one both give an empty string.
    const QRegularExpression re(QStringLiteral("<ofd:%1[^>]*\\s%2=\"([^\"]*)\"").arg(element, name));
    return re.match(QString::fromUtf8(xml)).captured(1);
}

// The path of Signature.xml of signature `index` of Doc_0; empty when there is none.
QString signaturePath(const QMap<QString, QByteArray>& e, int index)
{
    const QByteArray list = e.value(QStringLiteral("Doc_0/Signs/Signatures.xml"));
    // The space after the element name passes over the enclosing Signatures element. A leading
    // slash is dropped because the map's names have none.
    const QRegularExpression baseLoc(QStringLiteral("<ofd:Signature [^>]*BaseLoc=\"/?([^\"]+)\""));
    QStringList sigPaths;
    for (auto it = baseLoc.globalMatch(QString::fromUtf8(list)); it.hasNext();) {
        QString p = it.next().captured(1);
        // A relative location counts from the list's folder: Sign_0/Signature.xml becomes
        // Doc_0/Signs/Sign_0/Signature.xml.
        sigPaths << (p.startsWith(QLatin1String("Doc_0/")) ? p : QStringLiteral("Doc_0/Signs/") + p);
    }
    return index >= 0 && index < sigPaths.size() ? sigPaths[index] : QString();
}

QByteArray signedValueOf(const QMap<QString, QByteArray>& e, const QByteArray& sigXml)
{
    const QRegularExpression valueRe(QStringLiteral("<ofd:SignedValue>/?([^<]+)</ofd:SignedValue>"));
    // Empty when the element or the file it names is absent. elements() then finds no members, and
    // the callers report that.
    return e.value(valueRe.match(QString::fromUtf8(sigXml)).captured(1));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The file is closed when this goes out of scope, so its bytes are on disk before openssl
    // reads them.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

QString SealFixture::independentCheck(const QByteArray& ofd, int index)
{
    // Works from the outside in and returns the first failure as text, or an empty string when
    // every step holds. It does not look at the maker's signature on the seal or at who issued the
    // certificate.
    const QMap<QString, QByteArray> e = unzip(ofd);
    const QString sigPath = signaturePath(e, index);
    if (sigPath.isEmpty())
        return QStringLiteral("no signature %1").arg(index);
    const QByteArray sigXml = e.value(sigPath);
    // Only the dotted SM3 identifier passes; a package signed with the check method spelled "SM3"
    // is turned down here.
    if (attr(sigXml, QStringLiteral("References"), QStringLiteral("CheckMethod")) != QLatin1String(kSm3))
        return QStringLiteral("check method is not SM3");
    const QRegularExpression ref(
        QStringLiteral("<ofd:Reference FileRef=\"/?([^\"]+)\">\\s*<ofd:CheckValue>([^<]+)</ofd:CheckValue>"));
    int refs = 0;
    for (auto it = ref.globalMatch(QString::fromUtf8(sigXml)); it.hasNext(); ++refs) {
        const auto m = it.next();
        if (!e.contains(m.captured(1)))
            return QStringLiteral("reference to a missing file %1").arg(m.captured(1));
        if (digest("SM3", e.value(m.captured(1))).toBase64() != m.captured(2).toLatin1())
            return QStringLiteral("digest of %1 differs").arg(m.captured(1));
    }
    // Without this a signature that covers no part would pass, as the loop above finds nothing to
    // object to.
    if (refs == 0)
        return QStringLiteral("no references");
    const QByteArray value = signedValueOf(e, sigXml);

    // Only the SesV1 layout fits. A V4 value has four or five elements. A CMS value also has two,
    // but the first is an identifier and no sequence, so it ends in the next message with 0
    // members.
    const QList<QByteArray> top = elements(value);
    if (top.size() != 2)
        return QStringLiteral("signature value is not SEQUENCE { TBS_Sign, signature }");
    const QList<QByteArray> tbs = elements(top[0]);
    if (tbs.size() != 7)
        return QStringLiteral("TBS_Sign has %1 members").arg(tbs.size());
    if (contentOf(tbs[3]) != digest("SM3", sigXml))
        return QStringLiteral("dataHash is not the SM3 digest of Signature.xml");
    if (contentOf(tbs[4]) != "/" + sigPath.toUtf8())
        return QStringLiteral("propertyInfo %1 does not name Signature.xml").arg(QString::fromLatin1(contentOf(tbs[4])));
    Key signer = publicKeyOf(contentOf(tbs[5]));
    if (!signer)
        return QStringLiteral("no signer certificate");
    if (!sm2Verify(signer.get(), top[0], contentOf(top[1])))
        return QStringLiteral("SM2 signature does not verify");
    return QString();
}

QString SealFixture::opensslToolCheck(const QByteArray& ofd, int index)
{
    // Tests the signature value alone; the digests of the parts and of Signature.xml are left to
    // independentCheck().
    const QMap<QString, QByteArray> e = unzip(ofd);
    const QString sigPath = signaturePath(e, index);
    const QList<QByteArray> top = elements(signedValueOf(e, e.value(sigPath)));
    const QList<QByteArray> tbs = top.size() == 2 ? elements(top[0]) : QList<QByteArray>();
    if (tbs.size() != 7)
        return QStringLiteral("not a seal signature value of the suite's layout");
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.der")), pub = dir.filePath(QStringLiteral("pub.pem"));
    const QString tbsFile = dir.filePath(QStringLiteral("tbs.der")), sig = dir.filePath(QStringLiteral("sig.der"));
    if (!dir.isValid() || !writeFile(cert, contentOf(tbs[5])) || !writeFile(tbsFile, top[0])
        || !writeFile(sig, contentOf(top[1])))
        return QStringLiteral("cannot write the parts");
    const auto run = [](const QStringList& args, QString* output) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        // Also false when the program cannot be started or runs longer than 30 seconds.
        const bool done = p.waitForFinished(30000);
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QString out;
    // The dgst command takes a public key and no certificate, so the key is extracted first.
    if (!run({"x509", "-inform", "DER", "-in", cert, "-pubkey", "-noout", "-out", pub}, &out))
        return QStringLiteral("openssl x509: ") + out;
    if (!run({"dgst", "-sm3", "-verify", pub, "-sigopt", QString::fromLatin1("distid:") + kDistId, "-signature", sig,
              tbsFile},
             &out))
        return QStringLiteral("openssl dgst: ") + out;
    // Both output channels are merged, so even a warning beside the success line counts as a
    // failure and is returned as its text.
    return out == QLatin1String("Verified OK") ? QString() : out;
}
