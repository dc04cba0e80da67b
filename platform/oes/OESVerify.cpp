#include "OESVerify.h"

#include "OESCms.h"
#include "OESCrypto.h"
#include "OESErrors.h"
#include "OESSes.h"

#include <QDateTime>
#include <QStringList>

namespace OES {

namespace {

// Signing times without a zone may be in any zone: allow for the widest offset.
const qint64 kZoneMargin = 14 * 3600;

bool isSm2Oid(const QByteArray& oid)
{
    return oid == Crypto::kSm2SignOid || oid == "1.2.156.10197.1.301.1" || oid == "1.2.156.10197.1.301";
}

bool isSignMethod(const QByteArray& method)
{
    const QByteArray m = method.trimmed().toUpper();
    return isSm2Oid(m) || m.startsWith("SM2");
}

// Signature algorithms a digital signature may name; the key decides how it is checked.
bool isKnownSignatureOid(const QByteArray& oid)
{
    static const char* const known[] = {
        "1.2.840.113549.1.1.1", "1.2.840.113549.1.1.4", "1.2.840.113549.1.1.5", "1.2.840.113549.1.1.11",
        "1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13", "1.2.840.10045.2.1", "1.2.840.10045.4.1",
        "1.2.840.10045.4.3.2", "1.2.840.10045.4.3.3", "1.2.840.10045.4.3.4",
    };
    if (isSm2Oid(oid))
        return true;
    for (const char* k : known)
        if (oid == k)
            return true;
    return false;
}

// A signing time as text: "yyyy-MM-dd hh:mm:ss", ISO 8601 or GeneralizedTime digits, with or
// without fractions of a second (kept to the millisecond) and a zone ("Z", "+08:00", "+0800").
bool parseTime(const QByteArray& text, QDateTime& out, bool& zoned)
{
    QString t = QString::fromLatin1(text).trimmed();
    zoned = false;
    int offsetSecs = 0;
    if (t.endsWith(QLatin1Char('Z'))) {
        zoned = true;
        t.chop(1);
    } else if (t.size() > 6) {
        const QString tail = t.right(6);
        const QString tail5 = t.right(5);
        auto offsetOf = [&](const QString& z) {
            bool okH = false, okM = false;
            const int h = z.mid(1, 2).toInt(&okH), m = z.right(2).toInt(&okM);
            return okH && okM ? (h * 3600 + m * 60) * (z[0] == QLatin1Char('-') ? -1 : 1) : INT_MIN;
        };
        if ((tail[0] == QLatin1Char('+') || tail[0] == QLatin1Char('-')) && tail[3] == QLatin1Char(':')
            && offsetOf(tail) != INT_MIN) {
            zoned = true;
            offsetSecs = offsetOf(tail);
            t.chop(6);
        } else if ((tail5[0] == QLatin1Char('+') || tail5[0] == QLatin1Char('-')) && offsetOf(tail5) != INT_MIN
                   && t.size() > 14) {
            zoned = true;
            offsetSecs = offsetOf(tail5);
            t.chop(5);
        }
    }
    int millis = 0;
    const int dot = t.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString fraction = t.mid(dot + 1);
        bool ok = false;
        const int digits = fraction.left(3).toInt(&ok);
        if (ok && !fraction.isEmpty())
            millis = digits * (fraction.size() == 1 ? 100 : fraction.size() == 2 ? 10 : 1);
        t.truncate(dot);
    }
    QDateTime d;
    for (const char* f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyyMMddhhmmss", "yyyy/MM/dd hh:mm:ss"}) {
        d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid())
            break;
    }
    if (!d.isValid())
        return false;
    d.setTimeSpec(Qt::UTC);
    out = d.addSecs(-offsetSecs).addMSecs(millis);
    return true;
}

// The time a seal signature carries, to the millisecond where it is written so.
bool signedTime(const Ses::Signature& sig, QDateTime& out, bool& zoned)
{
    if (parseTime(sig.timeInfo, out, zoned))
        return true;
    out = sig.signedAt;
    zoned = out.isValid();
    return zoned;
}

// Two writings of one signing time, `diffMs` apart: the same instant at another precision
// (less than a second), or, when both name a zone, local time marked as UTC (a whole number
// of hours up to the widest zone offset, minutes and seconds equal).
bool sameInstantWritten(qint64 diffMs, bool bothZoned)
{
    const qint64 second = 1000, hour = 3600 * second;
    if (qAbs(diffMs) < second)
        return true;
    if (!bothZoned)
        return false;
    const qint64 hours = qRound64(double(diffMs) / double(hour));
    return hours != 0 && qAbs(hours) * 3600 <= kZoneMargin && qAbs(diffMs - hours * hour) < second;
}

// The document's signing time and the signed one name the same moment. A time that does
// not parse says nothing: the document's text is covered by the signature anyway.
bool timesAgree(const QByteArray& documentTime, const Ses::Signature& sig)
{
    if (documentTime == sig.timeInfo)
        return true;
    QDateTime a, b;
    bool zonedA = false, zonedB = false;
    if (!parseTime(documentTime, a, zonedA) || !signedTime(sig, b, zonedB))
        return true;
    if (zonedA != zonedB)
        return qAbs(a.secsTo(b)) <= kZoneMargin;
    return sameInstantWritten(a.msecsTo(b), zonedA);
}

bool withinValidity(const Ses::Seal& seal, const QDateTime& t, qint64 margin)
{
    return t >= seal.validStart.addSecs(-margin) && t <= seal.validEnd.addSecs(margin);
}

// Property texts with and without the leading slash name the same file.
bool samePath(QByteArray a, QByteArray b)
{
    while (a.startsWith('/'))
        a.remove(0, 1);
    while (b.startsWith('/'))
        b.remove(0, 1);
    return a == b;
}

int verifySes(const VerifyArgs& a)
{
    Ses::Signature sig;
    if (!Ses::parseSignature(reinterpret_cast<const unsigned char*>(a.value.constData()), a.value.size(), sig))
        return OES_ERR_SIGNATURE_FORMAT;
    if (!isSm2Oid(sig.algorithm) || !isSm2Oid(sig.seal.makerAlgorithm) || !isSignMethod(a.method))
        return OES_ERR_METHOD;
    if (a.seal != sig.seal.der && a.seal != sig.seal.esId)
        return OES_ERR_SEAL_MISMATCH;
    if (a.digest != sig.dataHash)
        return OES_ERR_HASH_MISMATCH;
    if (!samePath(a.property, sig.propertyInfo))
        return OES_ERR_PROPERTY_MISMATCH;
    if (!timesAgree(a.dateTime, sig))
        return OES_ERR_TIME_MISMATCH;

    // The signer's certificate may be issued by a CA: the signature only has to verify with its key.
    if (!Crypto::isCertificate(sig.cert))
        return OES_ERR_CERT;
    switch (Crypto::verifyWithCertificate(sig.cert, Crypto::HashAlg::Sm3, sig.tbsDer, sig.signature)) {
    case Crypto::VerifyResult::Unsupported: return OES_ERR_METHOD;
    case Crypto::VerifyResult::Invalid: return OES_ERR_SIGNATURE_INVALID;
    case Crypto::VerifyResult::Valid: break;
    }
    // Makers sign the seal information alone or together with their certificate and algorithm.
    const Ses::Seal& seal = sig.seal;
    const auto makerSigned = [&](const QByteArray& message) {
        return !message.isEmpty()
               && Crypto::verifyWithCertificate(seal.makerCert, Crypto::HashAlg::Sm3, message, seal.makerSignature)
                      == Crypto::VerifyResult::Valid;
    };
    if (!makerSigned(seal.sealInfoDer) && !makerSigned(seal.makerTbsDer))
        return OES_ERR_SEAL_INVALID;
    if (!Ses::sealAllowsCertificate(seal, sig.cert))
        return OES_ERR_CERT;
    QDateTime signedAt = sig.signedAt;
    bool zoned = signedAt.isValid();
    if (!zoned && !parseTime(sig.timeInfo, signedAt, zoned))
        return OES_OK;
    if (!withinValidity(seal, signedAt, zoned ? 0 : kZoneMargin))
        return OES_ERR_SEAL_EXPIRED;
    return OES_OK;
}

// The document's digest is the message digest of a detached value, or the embedded content
// itself (or that content's digest).
int verifyCms(const VerifyArgs& a)
{
    Cms::SignedData sd;
    if (!Cms::parse(reinterpret_cast<const unsigned char*>(a.value.constData()), a.value.size(), sd))
        return OES_ERR_SIGNATURE_FORMAT;
    const Crypto::HashAlg alg = Crypto::hashAlgFromName(sd.digestOid);
    if (alg == Crypto::HashAlg::None || !isKnownSignatureOid(sd.signatureOid))
        return OES_ERR_METHOD;
    if (sd.signerCert.isEmpty())
        return OES_ERR_NO_CERT;
    const auto digestOf = [alg](const QByteArray& data) {
        QByteArray d;
        Crypto::hash(alg, reinterpret_cast<const unsigned char*>(data.constData()), data.size(), d);
        return d;
    };
    QByteArray message;
    if (sd.hasContent) {
        if (sd.content != a.digest && digestOf(sd.content) != a.digest)
            return OES_ERR_HASH_MISMATCH;
        if (sd.hasSignedAttrs && sd.messageDigest != digestOf(sd.content))
            return OES_ERR_SIGNATURE_INVALID;
        message = sd.hasSignedAttrs ? sd.signedAttrsDer : sd.content;
    } else if (sd.hasSignedAttrs) {
        if (sd.messageDigest.isEmpty())
            return OES_ERR_SIGNATURE_FORMAT;
        if (sd.messageDigest != a.digest)
            return OES_ERR_HASH_MISMATCH;
        message = sd.signedAttrsDer;
    } else {
        message = a.digest; // detached without attributes: signed over the digest itself
    }
    if (!Crypto::isCertificate(sd.signerCert))
        return OES_ERR_CERT;
    switch (Crypto::verifyWithCertificate(sd.signerCert, alg, message, sd.signature)) {
    case Crypto::VerifyResult::Unsupported: return OES_ERR_METHOD;
    case Crypto::VerifyResult::Invalid: return OES_ERR_SIGNATURE_INVALID;
    case Crypto::VerifyResult::Valid: break;
    }
    return OES_OK;
}

} // namespace

QString signedTimeText(const Ses::Signature& sig)
{
    QDateTime t;
    bool zoned = false;
    if (!signedTime(sig, t, zoned))
        return QString::fromLatin1(sig.timeInfo).trimmed();
    const QString text = t.toString(QLatin1String(t.time().msec() ? "yyyy-MM-dd hh:mm:ss.zzz" : "yyyy-MM-dd hh:mm:ss"));
    return zoned ? text + QStringLiteral(" UTC") : text;
}

bool timesDiffer(const QByteArray& documentTime, const Ses::Signature& sig)
{
    if (documentTime.trimmed() == sig.timeInfo.trimmed())
        return false;
    QDateTime a, b;
    bool zonedA = false, zonedB = false;
    return !parseTime(documentTime, a, zonedA) || !signedTime(sig, b, zonedB) || a != b;
}

int verifyValue(const VerifyArgs& a)
{
    const auto* data = reinterpret_cast<const unsigned char*>(a.value.constData());
    if (Cms::isSignedData(data, a.value.size()))
        return verifyCms(a);
    if (Cms::isBareSignature(data, a.value.size()))
        return OES_ERR_NO_CERT;
    return verifySes(a);
}

} // namespace OES
