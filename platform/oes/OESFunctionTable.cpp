/*
 * Implements the C function table through which a host signs and verifies with stored seals. Each
 * slot checks its pointer and length pairs, copies them into byte arrays and passes the work to
 * the seal store, the seal and CMS formats, the crypto layer or the verifier. Signing takes one of
 * two paths, chosen by the document property: a seal signature, or a detached CMS for PDF. Most
 * outputs follow a two-call protocol, first a null buffer for the length and then a buffer to
 * fill. Because signatures differ each time, sign keeps state between those two calls.
 */
#include "OESFunctionTable.h"

#include "OESCms.h"
#include "OESCrypto.h"
#include "OESErrors.h"
#include "OESSealStore.h"
#include "OESSes.h"
#include "OESVerify.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <cstring>

using namespace OES;

namespace {

const char kCompany[] = "Folvane";
const char kVersion[] = "1.0";
const char kExtension[] = "SM2/SM3";
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";
const char kUtcTimeFormat[] = "yyyy-MM-ddThh:mm:ssZ";
const int kMaxHash = 64;
const int kMaxText = 1024;

// Length-first output: null buffer → length only; buffer → exactly that many octets.
int putOutput(const QByteArray& value, void* out, int* outLen)
{
    if (!outLen)
        return OES_ERR_PARAM;
    if (!out) {
        *outLen = value.size();
        return OES_OK;
    }
    // A short buffer still learns the size it needs: 32 octets of output with *outLen at 20 set it
    // to 32 and nothing is copied. No terminator is added in any case.
    if (*outLen < value.size()) {
        *outLen = value.size();
        return OES_ERR_BUFFER;
    }
    if (!value.isEmpty())
        std::memcpy(out, value.constData(), size_t(value.size()));
    *outLen = value.size();
    return OES_OK;
}

// An input (pointer, length) pair; null only with length 0.
bool input(const void* p, int len, QByteArray& out, int maxLen = INT_MAX)
{
    // With len 0 the pointer is not read, and out becomes empty.
    if (len < 0 || len > maxLen || (!p && len > 0))
        return false;
    out = len ? QByteArray(static_cast<const char*>(p), len) : QByteArray();
    return true;
}

// A document property naming this value makes the signature a detached CMS SignedData, as a
// PDF signature field holds it (its /SubFilter), rather than a seal signature.
const char kPdfProperty[] = "adbe.pkcs7.detached";
const char kEcdsaSha256Oid[] = "1.2.840.10045.4.3.2";

// Takes the OID or the short name, ignoring case and outer blanks, so " sm2 " matches.
bool isSignMethod(const QByteArray& method)
{
    const QByteArray m = method.trimmed().toUpper();
    return m == Crypto::kSm2SignOid || m == "SM2";
}

bool isEcdsaMethod(const QByteArray& method)
{
    const QByteArray m = method.trimmed().toUpper();
    return m == kEcdsaSha256Oid || m == "ECDSA" || m == "P-256";
}

// The first format has no zone and is read as local time; the ISO form can carry one, such as the
// Z that getSignDateTime writes. Both come back in UTC, and text that fits neither gives an
// invalid time.
QDateTime parseSignTime(const QByteArray& text)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), QLatin1String(kTimeFormat));
    if (!t.isValid())
        t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    return t.isValid() ? t.toUTC() : QDateTime();
}

// Both ends count as valid, and the margin widens the period on each side.
bool withinValidity(const Ses::Seal& seal, const QDateTime& t, qint64 marginSecs = 0)
{
    return t >= seal.validStart.addSecs(-marginSecs) && t <= seal.validEnd.addSecs(marginSecs);
}

// Signing time texts carry no zone: allow for the widest zone offset.
const qint64 kZoneMargin = 14 * 3600;

// The seal a sign call names: its identifier's bytes or its SES_Seal.
int resolveSeal(const QByteArray& sealData, QString& id)
{
    // The terminator is stripped only from this copy. The DER attempt below uses sealData
    // unchanged, since an encoding may properly end in a zero octet.
    QByteArray idBytes = sealData;
    while (idBytes.endsWith('\0'))
        idBytes.chop(1); // callers may count a C string's terminator
    const QString asId = QString::fromLatin1(idBytes);
    if (SealStore::isValidId(asId) && !SealStore::sealData(asId).isEmpty()) {
        id = asId;
        return OES_OK;
    }
    Ses::Seal seal;
    // Neither a stored identifier nor a readable seal: text that could be an identifier is
    // reported as not found, anything else as bad data.
    if (!Ses::parseSeal(reinterpret_cast<const unsigned char*>(sealData.constData()), sealData.size(), seal))
        return SealStore::isValidId(asId) ? OES_ERR_SEAL_NOT_FOUND : OES_ERR_SEAL_DATA;
    const QString sealId = QString::fromLatin1(seal.esId);
    const QByteArray stored = SealStore::sealData(sealId);
    if (stored.isEmpty())
        return OES_ERR_SEAL_NOT_FOUND;
    // The identifier inside the passed seal only locates the stored one; the two have to agree
    // octet for octet before the stored key is used.
    if (stored != sealData)
        return OES_ERR_SEAL_MISMATCH;
    id = sealId;
    return OES_OK;
}

// The seal a sign call names, checked for use at `dateTime`: its SES_Seal, certificate and key.
int signingSeal(const QByteArray& sealArg, const QByteArray& dateTime, QByteArray& sealDer, QByteArray& cert,
                Crypto::PKey& key)
{
    QString id;
    int rc = resolveSeal(sealArg, id);
    if (rc != OES_OK)
        return rc;
    stSeal* record = SealStore::getSeal(id, &rc); // also creates the demo seal on first use
    if (!record)
        return rc;
    // Copies the octets, because the record is released on the next line.
    sealDer = QByteArray(reinterpret_cast<const char*>(record->sealData), record->sealDataLen);
    freeSeal(record);
    Ses::Seal seal;
    if (!Ses::parseSeal(reinterpret_cast<const unsigned char*>(sealDer.constData()), sealDer.size(), seal))
        return OES_ERR_SEAL_DATA;
    const QDateTime claimed = parseSignTime(dateTime);
    // The clock has to lie strictly within the period, while the claimed time gets 14 hours either
    // way: a seal ending at 00:00 UTC still accepts a claimed 14:00 UTC that day.
    if (!withinValidity(seal, QDateTime::currentDateTimeUtc())
        || (claimed.isValid() && !withinValidity(seal, claimed, kZoneMargin)))
        return OES_ERR_SEAL_EXPIRED;
    cert = SealStore::certificate(id);
    // The key is only handed out if the seal itself lists the certificate that belongs to it.
    if (cert.isEmpty() || !seal.certList.contains(cert))
        return OES_ERR_CERT;
    return SealStore::privateKey(id, key);
}

// The signature covers one block that binds seal, time, document hash, property and certificate.
// The same block is embedded in the value, so it must not be rebuilt or altered between signing
// and buildSignature.
int makeSignature(const QByteArray& sealArg, const QByteArray& property, const QByteArray& hash,
                  const QByteArray& dateTime, QByteArray& value)
{
    QByteArray sealDer, cert;
    Crypto::PKey key;
    const int rc = signingSeal(sealArg, dateTime, sealDer, cert, key);
    if (rc != OES_OK)
        return rc;
    // Seal signatures are made with SM2 only; a P-256 seal can sign solely through
    // makeCmsSignature.
    if (Crypto::isP256Key(key.get()))
        return OES_ERR_METHOD;
    const QByteArray tbs = Ses::buildTbs(sealDer, dateTime, hash, property, cert);
    QByteArray signature;
    if (!Crypto::sm2Sign(key.get(), tbs, signature))
        return OES_ERR_SIGN;
    value = Ses::buildSignature(tbs, signature);
    return OES_OK;
}

// A detached CMS over a PDF's digest (SM3 for an SM2 seal, SHA-256 for a P-256 seal), signed
// with the seal's key; `method` has to be the seal's own signature method.
int makeCmsSignature(const QByteArray& sealArg, const QByteArray& method, const QByteArray& digest,
                     const QByteArray& dateTime, QByteArray& value)
{
    QByteArray sealDer, cert;
    Crypto::PKey key;
    const int rc = signingSeal(sealArg, dateTime, sealDer, cert, key);
    if (rc != OES_OK)
        return rc;
    // The key decides the algorithm, so the method can be checked only after the seal has been
    // opened.
    const bool p256 = Crypto::isP256Key(key.get());
    if (p256 ? !isEcdsaMethod(method) : !isSignMethod(method))
        return OES_ERR_METHOD;
    // SM3 and SHA-256 digests are both 32 octets long, so one test serves both kinds of key.
    if (digest.size() != 32)
        return OES_ERR_PARAM;
    const QDateTime claimed = parseSignTime(dateTime);
    // The key signs the attributes, which contain the digest, rather than the digest itself. If
    // the time text cannot be read, the current time goes into them.
    value = Cms::buildDetached(p256 ? Crypto::kSha256Oid : Crypto::kSm3Oid, p256 ? kEcdsaSha256Oid : Crypto::kSm2SignOid,
                               digest, claimed.isValid() ? claimed : QDateTime::currentDateTimeUtc(), cert,
                               Crypto::issuerAndSerial(cert), [&key](const QByteArray& attrs, QByteArray& signature) {
                                   return Crypto::signMessage(key.get(), attrs, signature);
                               });
    return value.isEmpty() ? OES_ERR_SIGN : OES_OK;
}

// ---- slots ----

int getProviderInfo(char* name, int* nameLen, char* company, int* companyLen, char* version, int* versionLen,
                    char* ext, int* extLen)
{
    // All four lengths are required, even by a caller that wants one text.
    if (!nameLen || !companyLen || !versionLen || !extLen)
        return OES_ERR_PARAM;
    // Stops at the first failure: if the name buffer is too small, nameLen holds the needed size
    // but the other three lengths are unchanged. A call with four null buffers yields all the
    // sizes.
    int rc = putOutput(SealStore::providerName(), name, nameLen);
    if (rc == OES_OK)
        rc = putOutput(kCompany, company, companyLen);
    if (rc == OES_OK)
        rc = putOutput(kVersion, version, versionLen);
    if (rc == OES_OK)
        rc = putOutput(kExtension, ext, extLen);
    return rc;
}

// UTC with its zone, so that every reader takes the same moment from it.
int getSignDateTime(char* out, int* outLen)
{
    // The clock moves between the length call and the filling call, but the text keeps its 20
    // characters, so the first length still fits.
    return putOutput(QDateTime::currentDateTimeUtc().toString(QLatin1String(kUtcTimeFormat)).toLatin1(), out, outLen);
}

int getSignMethod(char* out, int* outLen)
{
    return putOutput(Crypto::kSm2SignOid, out, outLen);
}

int getCheckMethod(char* out, int* outLen)
{
    return putOutput(Crypto::kSm3Oid, out, outLen);
}

int hashData(const unsigned char* data, int dataLen, const char* method, int methodLen, unsigned char* out,
             int* outLen)
{
    QByteArray m;
    if (!outLen || dataLen < 0 || (!data && dataLen > 0) || !input(method, methodLen, m, kMaxText))
        return OES_ERR_PARAM;
    // Signing digests stay SM3 (SHA-256 for older callers); the engine checks other methods itself.
    const Crypto::HashAlg alg = Crypto::hashAlgFromName(m);
    // hashAlgFromName also recognises MD5, SHA-1 and the longer SHA-2 hashes; they are refused
    // here together with unknown names.
    if (alg != Crypto::HashAlg::Sm3 && alg != Crypto::HashAlg::Sha256)
        return OES_ERR_METHOD;
    QByteArray digest;
    if (!Crypto::hash(alg, data, dataLen, digest))
        return OES_ERR_HASH;
    return putOutput(digest, out, outLen);
}

// Tries the value as a seal signature first and as CMS second. The lengths are outputs only: a
// caller's buffer size is not read from them, so each buffer has to have the fixed capacity given
// below. Texts that are written end in a zero octet.
int getSignatureInfo(const unsigned char* signData, int signLen, char* b1, int* l1, char* b2, int* l2, char* b3,
                     int* l3, char* b4, int* l4, char* b5, int* l5, char* b6, int* l6, char* b7, int* l7, char* b8,
                     int* l8, char* b9, int* l9, char* b10, int* l10, char* b11, int* l11)
{
    if (!signData || signLen <= 0)
        return OES_ERR_PARAM;
    const auto timeText = [](const QDateTime& t) {
        return t.isValid() ? t.toLocalTime().toString(QLatin1String(kTimeFormat)).toLatin1() : QByteArray();
    };
    QByteArray texts[11];
    Ses::Signature sig;
    Cms::SignedData cms;
    if (Ses::parseSignature(signData, signLen, sig)) {
        // The order here is the order of the parameters b1 to b11, so entries must not be moved.
        const QByteArray fields[11] = {
            sig.seal.esId,
            QByteArray::number(sig.seal.headerVersion),
            sig.seal.vendor,
            QByteArray::number(sig.seal.type),
            sig.seal.nameUtf8,
            sig.cert.toBase64(),
            timeText(sig.seal.validStart),
            timeText(sig.seal.validEnd),
            sig.signedAt.isValid() ? timeText(sig.signedAt) : sig.timeInfo,
            Crypto::certificateOwner(sig.cert).toUtf8(),
            sig.algorithm,
        };
        std::copy(fields, fields + 11, texts);
    } else if (Cms::parse(signData, signLen, cms)) {
        // A digital signature has no seal: only its signer and algorithm.
        texts[5] = cms.signerCert.toBase64();
        texts[9] = Crypto::certificateOwner(cms.signerCert).toUtf8();
        texts[10] = cms.signatureOid;
    } else {
        return OES_ERR_SIGNATURE_FORMAT;
    }
    // The callers' fixed buffer sizes; the sixth text has no buffer.
    static const int capacity[11] = {128, 64, 128, 64, 256, 0, 64, 64, 64, 256, 64};
    char* bufs[11] = {b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11};
    int* lens[11] = {l1, l2, l3, l4, l5, l6, l7, l8, l9, l10, l11};
    for (int i = 0; i < 11; ++i) {
        QByteArray t = texts[i];
        // The length given without a buffer is that of the whole text and leaves out the
        // terminator. It can exceed what a filling call delivers: a 300-octet name reports 300 but
        // is later cut to at most 255.
        if (!bufs[i]) {
            if (lens[i])
                *lens[i] = t.size();
            continue;
        }
        // One octet is kept for the terminator. For the sixth text room is -1, so its buffer is
        // not written and its length becomes 0.
        const int room = capacity[i] - 1;
        if (t.size() > room) {
            int cut = qMax(room, 0);
            // Steps back while the first octet to be dropped is a continuation octet. With room
            // 255 and a three-octet character at 254 to 256, octet 255 is a continuation, so cut
            // moves to 254 and the whole character goes.
            while (cut > 0 && (uchar(t[cut]) & 0xc0) == 0x80)
                --cut; // never split a UTF-8 character
            t.truncate(cut);
        }
        if (room > 0) {
            std::memcpy(bufs[i], t.constData(), size_t(t.size()));
            bufs[i][t.size()] = '\0';
        }
        if (lens[i])
            *lens[i] = room > 0 ? t.size() : 0;
    }
    return OES_OK;
}

int sign(const unsigned char* sealData, int sealLen, const unsigned char* docProperty, int propLen,
         const unsigned char* hash, int hashLen, const char* signMethod, int methodLen, const char* dateTime,
         int dateTimeLen, unsigned char* out, int* outLen)
{
    // Seal, digest and time must not be empty; the property and method may pass this check empty,
    // but an empty method is refused below.
    QByteArray seal, property, digest, method, time;
    if (!outLen || !input(sealData, sealLen, seal) || seal.isEmpty() || !input(docProperty, propLen, property)
        || !input(hash, hashLen, digest, kMaxHash) || digest.isEmpty()
        || !input(signMethod, methodLen, method, kMaxText) || !input(dateTime, dateTimeLen, time, kMaxText)
        || time.isEmpty())
        return OES_ERR_PARAM;
    // The property has to equal the marker exactly. ECDSA methods are accepted only along with it.
    const bool cms = property == kPdfProperty;
    if (!isSignMethod(method) && !(cms && isEcdsaMethod(method)))
        return OES_ERR_METHOD;

    // SM2 signatures differ on every call, so the value made for the length
    // call is kept for the filling call with the same arguments.
    struct Cache { QByteArray key; QByteArray value; };
    // Kept per thread, so both calls have to come from the same thread. Otherwise the filling call
    // makes a new signature, whose encoding may be longer than the length reported before.
    thread_local Cache cache;
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QByteArray* part : {&seal, &property, &digest, &method, &time}) {
        // Each part is preceded by its length, so that "ab" with "c" and "a" with "bc" do not give
        // the same key.
        const qint32 n = part->size();
        h.addData(reinterpret_cast<const char*>(&n), sizeof n);
        h.addData(*part);
    }
    // Including the store's folder keeps a value made from one store from being returned after a
    // switch to another.
    h.addData(SealStore::folder().toUtf8());
    const QByteArray key = h.result();

    QByteArray value;
    if (cache.key == key) {
        value = cache.value;
    } else {
        const int rc = cms ? makeCmsSignature(seal, method, digest, time, value)
                           : makeSignature(seal, property, digest, time, value);
        if (rc != OES_OK)
            return rc;
    }
    const int rc = putOutput(value, out, outLen);
    // Only a length call stores the value, and a successful fill drops it, so the next signing
    // starts afresh. A buffer that is too small changes neither, and a retry still finds the
    // stored value.
    if (!out && rc == OES_OK) {
        cache.key = key;
        cache.value = value;
    } else if (rc == OES_OK) {
        cache = Cache();
    }
    return rc;
}

// Only the signature value is required here; the other arguments may be empty and are passed on
// for verifyValue to judge.
int verify(const unsigned char* sealData, int sealLen, const unsigned char* docProperty, int propLen,
           const unsigned char* hash, int hashLen, const char* signMethod, int methodLen, const char* dateTime,
           int dateTimeLen, const unsigned char* signValue, int valueLen, int /*online*/)
{
    VerifyArgs a;
    if (!input(sealData, sealLen, a.seal) || !input(docProperty, propLen, a.property) || !input(hash, hashLen, a.digest)
        || !input(signMethod, methodLen, a.method) || !input(dateTime, dateTimeLen, a.dateTime) || !signValue
        || valueLen <= 0)
        return OES_ERR_PARAM;
    a.value = QByteArray(reinterpret_cast<const char*>(signValue), valueLen);
    return verifyValue(a);
}

// An unknown code is answered with OES_ERR_PARAM rather than an empty text.
int getErrMessage(int code, char* out, int* outLen)
{
    const QString text = errorText(code);
    if (text.isEmpty())
        return OES_ERR_PARAM;
    return putOutput(text.toUtf8(), out, outLen);
}

// Entries are matched by position, so the order is part of the interface: counting from 0,
// getErrMessage is slot 13. A null marks a slot that is not provided, and a host has to test for
// it before calling.
OES_FunctionTable g_table = {
    getProviderInfo,
    nullptr, nullptr, nullptr, nullptr,
    getSignDateTime,
    getSignMethod,
    getCheckMethod,
    hashData,
    getSignatureInfo,
    sign,
    verify,
    nullptr,
    getErrMessage,
    nullptr,
};

} // namespace

// C linkage keeps the exported name plain, so it can be looked up by that name. The table is
// static and shared by every caller, who must not free it.
extern "C" OES_FunctionTable* FVOES_functionTable(void)
{
    return &g_table;
}
