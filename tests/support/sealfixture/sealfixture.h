// Signatures on OFD packages the way other producers write them, made in the test with
// OpenSSL alone (SM2 keys, a small CA): seal signatures of both layouts (GM/T 0031 v1,
// GB/T 38540 v4) and PKCS#7 signed data. Also a checker for signed packages that uses
// only OpenSSL calls, to judge what the suite writes.
#ifndef FV_SEALFIXTURE_H
#define FV_SEALFIXTURE_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <memory>

class SealFixture {
public:
    enum class Layout {
        SesV4,              // seal signature, GB/T 38540
        SesV1,              // seal signature, GM/T 0031-2014
        CmsDetached,        // "Sign": detached signed data, message digest = digest of Signature.xml
        CmsEmbeddedDigest,  // "Sign": that digest as the embedded content
        BareSignature       // "Sign": a bare SM2 value without any certificate
    };
    enum class Variant {
        Normal,             // signed by a certificate the CA issued
        SelfSigned,         // signed by a self-signed certificate
        UnknownAlgorithm,   // the value names a signature algorithm nobody knows
        WrongCertificate,   // the value carries another (valid) certificate than the signing key's
        CertDigestList,     // v4 seal listing its certificate by SM3 digest (certListType 2)
        WithTimeStamp,      // v4 value with the optional time stamp after the signature
        ForgedSeal,         // the seal's maker signature is over other seal information
        CertNotInSeal,      // the seal lists another certificate than the signer's
        RawSignature,       // every SM2 value in it written as the 64 bytes r || s, not DER
        RawWithoutAttributes, // "Sign": no signed attributes (signed over the content itself), r || s
        TimeWithMilliseconds, // Signature.xml's time 20250304050606.923Z, signed 20250304050607Z
        TimeZoneSlip,       // Signature.xml's time 8 hours off (local time marked as UTC)
        TimeOffFiveMinutes  // Signature.xml's time 5 minutes off
    };

    // Generates the keys and certificates: a CA, two signers it issues, one self-signed.
    SealFixture();
    ~SealFixture();

    // Adds one signature to the first document of the OFD package `ofd` (zip bytes): every
    // file but the signature files is protected with `checkMethod` (empty: attribute left out).
    // Seal signatures get a stamp on the first page; digital signatures none.
    QByteArray sign(const QByteArray& ofd, Layout layout, Variant variant = Variant::Normal,
                    const QString& checkMethod = QStringLiteral("SM3")) const;

    // The package's entries by name, and a package of entries.
    static QMap<QString, QByteArray> unzip(const QByteArray& zip);
    static QByteArray zip(const QMap<QString, QByteArray>& entries);

    // Checks signature `index` of Doc_0 in a package written by the suite (seal signature
    // of the layout the suite writes) with OpenSSL only: references, dataHash, propertyInfo
    // and the SM2 signature. Empty when everything holds, else what failed.
    static QString independentCheck(const QByteArray& ofd, int index);
    // The same signature's SM2 value checked by the `openssl` program in another process
    // (which reads DER only). Empty when it says "Verified OK", else what it said.
    static QString opensslToolCheck(const QByteArray& ofd, int index);

    QByteArray caCertificate() const;

private:
    struct Keys;
    std::unique_ptr<Keys> k;
};

#endif
