// The seal component's table of libFVCrypto.so (OESCryptoModule.h): keys, signatures and
// certificates; digests, random bytes and ciphers come from primitives.cpp, which the engine's
// table uses too.
#include "OESCryptoModule.h"
#include "primitives.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>

namespace OES {
namespace CryptoModule {

using Crypto::HashAlg;
using Crypto::KeyReadResult;
using Crypto::VerifyResult;

// Declared ahead because signMessage passes SM2 keys to it before its definition.
bool sm2Sign(EVP_PKEY* key, const QByteArray& message, QByteArray& signature);

// GM/T 0009 default user ID, used on both sides of every SM2 operation.
static const char kDistId[] = "1234567812345678";

// Releases a key that generateSm2Key, generateP256Key, certificateKey or readPrivateKeyPem handed
// to the caller. Null is accepted.
void freeKey(EVP_PKEY* key) { EVP_PKEY_free(key); }

namespace {
// These deleters let unique_ptr release OpenSSL objects on the many early returns below.
struct MdCtxFree { void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); } };
struct PCtxFree { void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); } };
struct BioFree { void operator()(BIO* b) const { BIO_free(b); } };
struct X509Free { void operator()(X509* x) const { X509_free(x); } };
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using PCtx = std::unique_ptr<EVP_PKEY_CTX, PCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using Cert = std::unique_ptr<X509, X509Free>;

// The ID has to go in after the init: the provider refuses it as an init parameter.
bool initSm2(EVP_MD_CTX* md, EVP_PKEY* key, bool sign)
{
    const int r = sign ? EVP_DigestSignInit_ex(md, nullptr, "SM3", nullptr, nullptr, key, nullptr)
                       : EVP_DigestVerifyInit_ex(md, nullptr, "SM3", nullptr, nullptr, key, nullptr);
    // The ID is set on the key context that the init created, so a failed init must stop here
    // first. The size less one leaves out the terminating zero, which would otherwise become part
    // of the ID and change every signature.
    return r > 0 && EVP_PKEY_CTX_set1_id(EVP_MD_CTX_get_pkey_ctx(md), kDistId, sizeof(kDistId) - 1) > 0;
}

// Failures on untrusted input must not leave entries in the thread's error queue.
struct ErrorQueueGuard { ~ErrorQueueGuard() { ERR_clear_error(); } };

// Accepts null, so callers can pass the result of a failed lookup without testing it first.
bool isSm2(EVP_PKEY* key) { return key && EVP_PKEY_is_a(key, "SM2"); }

// An ECDSA key on the NIST P-256 curve.
bool isP256(EVP_PKEY* key)
{
    // OpenSSL reports the curve as prime256v1 even when the key was generated under the name
    // P-256. The lookup fails when a name does not fit the buffer, and the key then counts as not
    // P-256.
    char group[64] = {0};
    size_t len = 0;
    return key && EVP_PKEY_is_a(key, "EC") &&
           EVP_PKEY_get_utf8_string_param(key, "group", group, sizeof group, &len) == 1 &&
           std::strcmp(group, "prime256v1") == 0;
}

// The key types accepted for making certificates, matching a key to one and reading a private key.
bool isSealKey(EVP_PKEY* key) { return isSm2(key) || isP256(key); }

// `message` signed through a context set up for signing; false on any failure.
bool digestSign(EVP_MD_CTX* md, const QByteArray& message, QByteArray& signature)
{
    // Signing takes two calls: with a null buffer OpenSSL only reports the largest possible
    // length, and the second call signs and sets the real one.
    size_t len = 0;
    const auto* msg = reinterpret_cast<const unsigned char*>(message.constData());
    if (EVP_DigestSign(md, nullptr, &len, msg, size_t(message.size())) <= 0)
        return false;
    QByteArray sig(int(len), '\0');
    if (EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len, msg, size_t(message.size())) <= 0)
        return false;
    // A DER signature varies in length, because its integers drop leading zeros. A P-256 value has
    // room for 72 bytes but often takes 70 or 71, and the unused rest must not be returned.
    sig.truncate(int(len));
    // The caller's array is replaced only here, so a failure leaves it as it was.
    signature = sig;
    return true;
}

// The signature value as OpenSSL reads it: producers also write an SM2 value as the two
// 32-byte integers side by side (r || s); 64 bytes that are not a whole DER value are that.
QByteArray derSignature(const QByteArray& signature)
{
    constexpr int Half = 32;
    // Only a 64-byte value can be the raw form; other lengths go on unchanged, and the
    // verification judges them.
    if (signature.size() != 2 * Half)
        return signature;
    const auto* data = reinterpret_cast<const unsigned char*>(signature.constData());
    const unsigned char* p = data;
    // Parsing moves p past what it read. Only a value that ends exactly at byte 64 counts as DER,
    // since raw bytes may happen to begin like a shorter DER value.
    if (ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &p, signature.size())) {
        ECDSA_SIG_free(parsed);
        if (p == data + signature.size())
            return signature;
    }
    ECDSA_SIG* sig = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(data, Half, nullptr);
    BIGNUM* s = BN_bin2bn(data + Half, Half, nullptr);
    // The free functions accept null, so one cleanup serves whichever allocation failed. r and s
    // are freed separately because sig takes them over only when the set succeeds.
    if (!sig || !r || !s || !ECDSA_SIG_set0(sig, r, s)) {
        BN_free(r);
        BN_free(s);
        ECDSA_SIG_free(sig);
        return signature;
    }
    unsigned char* out = nullptr;
    // DER adds a header to the sequence and to each integer, plus a zero byte where an integer's
    // top bit is set. 64 raw bytes therefore become at most 2 + 2 + 33 + 2 + 33 = 72.
    const int len = i2d_ECDSA_SIG(sig, &out); // sig owns r and s now
    ECDSA_SIG_free(sig);
    if (len <= 0)
        return signature;
    const QByteArray der(reinterpret_cast<const char*>(out), len);
    OPENSSL_free(out);
    return der;
}

// Gives a null pointer for empty or unreadable input, which the callers test for. It checks the
// structure only, not the signature or the dates.
Cert parseCert(const QByteArray& der)
{
    if (der.isEmpty())
        return Cert();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    Cert c(d2i_X509(nullptr, &p, der.size()));
    // Trailing bytes mean the value is not one certificate.
    if (c && p != reinterpret_cast<const unsigned char*>(der.constData()) + der.size())
        c.reset();
    return c;
}

// Supplies the password while a PEM key is read. Returning -1 makes the read fail: an empty
// password counts as none given, and one longer than OpenSSL's buffer is refused rather than cut.
// The length is returned, so no terminating zero is needed.
int passwordCallback(char* buf, int size, int, void* user)
{
    const QByteArray* pw = static_cast<const QByteArray*>(user);
    if (!pw || pw->isEmpty() || pw->size() > size)
        return -1;
    std::memcpy(buf, pw->constData(), size_t(pw->size()));
    return pw->size();
}
} // namespace

// The OpenSSL name of the digest `alg`; null for none.
static const char* mdName(HashAlg alg)
{
    switch (alg) {
    case HashAlg::Sm3: return "SM3";
    case HashAlg::Sha256: return "SHA256";
    case HashAlg::Sha1: return "SHA1";
    case HashAlg::Md5: return "MD5";
    case HashAlg::Sha384: return "SHA384";
    case HashAlg::Sha512: return "SHA512";
    case HashAlg::None: break;
    }
    return nullptr;
}

// Null data is allowed only with a length of 0, which gives the digest of empty input. On failure
// out keeps its old value.
bool hash(HashAlg alg, const unsigned char* data, int len, QByteArray& out)
{
    const char* name = mdName(alg);
    if (!name || len < 0 || (!data && len > 0))
        return false;
    const fvcrypto::Span span{reinterpret_cast<const char*>(data), size_t(len)};
    const QByteArray d = fvcrypto::digest(name, &span, 1);
    if (d.isEmpty())
        return false;
    out = d;
    return true;
}

// The caller owns the new key and releases it with freeKey; null means failure.
EVP_PKEY* generateP256Key() { return EVP_EC_gen("P-256"); }

bool isP256Key(EVP_PKEY* key) { return isP256(key); }

// The key's type picks the scheme: SM2 keys sign with SM3 and the default ID, P-256 keys with
// SHA-256 and ECDSA. Any other key, or null, gives false.
bool signMessage(EVP_PKEY* key, const QByteArray& message, QByteArray& signature)
{
    if (isSm2(key))
        return sm2Sign(key, message, signature);
    ErrorQueueGuard guard;
    if (!isP256(key))
        return false;
    MdCtx md(EVP_MD_CTX_new());
    if (!md || EVP_DigestSignInit_ex(md.get(), nullptr, "SHA256", nullptr, nullptr, key, nullptr) <= 0)
        return false;
    return digestSign(md.get(), message, signature);
}

// Builds the DER sequence of the certificate's issuer name followed by its serial number. Both are
// encoded by OpenSSL and only the outer header is written by hand. Empty when the certificate
// cannot be read.
QByteArray issuerAndSerial(const QByteArray& certDer)
{
    ErrorQueueGuard guard;
    Cert c = parseCert(certDer);
    if (!c)
        return QByteArray();
    unsigned char* name = nullptr;
    // With a null target OpenSSL allocates the buffer itself, so both are released below once
    // their bytes are copied. Freeing null is harmless if one encoding failed.
    const int nameLen = i2d_X509_NAME(X509_get_issuer_name(c.get()), &name);
    unsigned char* serial = nullptr;
    const int serialLen = i2d_ASN1_INTEGER(X509_get_serialNumber(c.get()), &serial);
    QByteArray content;
    if (nameLen > 0 && serialLen > 0)
        content = QByteArray(reinterpret_cast<const char*>(name), nameLen) +
                  QByteArray(reinterpret_cast<const char*>(serial), serialLen);
    OPENSSL_free(name);
    OPENSSL_free(serial);
    if (content.isEmpty())
        return QByteArray();
    // 0x30 is the tag of a DER sequence. The length takes one byte below 128 and otherwise a count
    // byte first: 100 gives 30 64, 200 gives 30 81 C8, and 300 gives 30 82 01 2C.
    QByteArray header(1, char(0x30));
    const int n = content.size();
    if (n < 0x80)
        header.append(char(n));
    else if (n < 0x100)
        header.append(char(0x81)).append(char(n));
    else
        header.append(char(0x82)).append(char(n >> 8)).append(char(n & 0xff));
    return header + content;
}

// The caller owns the returned key; null means that the context, its init or the generation
// failed.
EVP_PKEY* generateSm2Key()
{
    PCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_generate(ctx.get(), &key) <= 0)
        return nullptr;
    return key;
}

// Signs with SM3 and the default ID, the same setup sm2Verify uses, so the two must change
// together. The result is DER, never the raw 64-byte form.
bool sm2Sign(EVP_PKEY* key, const QByteArray& message, QByteArray& signature)
{
    ErrorQueueGuard guard;
    if (!isSm2(key))
        return false;
    MdCtx md(EVP_MD_CTX_new());
    if (!md || !initSm2(md.get(), key, true))
        return false;
    return digestSign(md.get(), message, signature);
}

bool sm2Verify(EVP_PKEY* key, const QByteArray& message, const QByteArray& signature)
{
    ErrorQueueGuard guard;
    // An empty signature is refused before any context is created.
    if (!isSm2(key) || signature.isEmpty())
        return false;
    MdCtx md(EVP_MD_CTX_new());
    if (!md || !initSm2(md.get(), key, false))
        return false;
    const QByteArray der = derSignature(signature);
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for an error.
    // Testing for exactly 1 keeps an error from passing as true.
    return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(der.constData()), size_t(der.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

// True when the bytes are exactly one parsable X.509 certificate; its signature, dates and key
// type are not looked at.
bool isCertificate(const QByteArray& certDer)
{
    ErrorQueueGuard guard;
    return bool(parseCert(certDer));
}

// Unsupported means the check could not be made: an unreadable certificate, no digest, another key
// type or a failed setup. Invalid means the signature is empty or did not verify. The
// certificate's own validity is not examined.
VerifyResult verifyWithCertificate(const QByteArray& certDer, HashAlg alg, const QByteArray& message,
                                   const QByteArray& signature)
{
    ErrorQueueGuard guard;
    Cert c = parseCert(certDer);
    const char* md = mdName(alg);
    if (!c || !md)
        return VerifyResult::Unsupported;
    // This key is borrowed from the certificate, so it is not freed and must not be used after c
    // is gone.
    EVP_PKEY* key = X509_get0_pubkey(c.get());
    if (!key)
        return VerifyResult::Unsupported;
    const bool sm2 = isSm2(key);
    if (!sm2 && !EVP_PKEY_is_a(key, "RSA") && !EVP_PKEY_is_a(key, "EC"))
        return VerifyResult::Unsupported;
    if (signature.isEmpty())
        return VerifyResult::Invalid;
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit_ex(ctx.get(), nullptr, md, nullptr, nullptr, key, nullptr) <= 0)
        return VerifyResult::Unsupported;
    // The SM2 ID goes in after the init and before any message bytes, because it is hashed ahead
    // of the message.
    if (sm2 && EVP_PKEY_CTX_set1_id(EVP_MD_CTX_get_pkey_ctx(ctx.get()), kDistId, sizeof(kDistId) - 1) <= 0)
        return VerifyResult::Unsupported;
    // Only SM2 and EC values may come in the raw r || s form. An RSA value goes through untouched,
    // since one from a 512-bit key is also 64 bytes long.
    const QByteArray der = sm2 || EVP_PKEY_is_a(key, "EC") ? derSignature(signature) : signature;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(der.constData()), size_t(der.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1
               ? VerifyResult::Valid
               : VerifyResult::Invalid;
}

// Makes a self-signed certificate: the owner becomes the common name of both subject and issuer,
// and the key signs its own public half. Empty on failure or when the key is neither SM2 nor
// P-256.
QByteArray makeCertificate(EVP_PKEY* key, const QString& owner, const QDateTime& from, const QDateTime& to)
{
    ErrorQueueGuard guard;
    if (!isSealKey(key))
        return QByteArray();
    Cert x(X509_new());
    // The version field counts from zero, so 2 means X.509 version 3.
    if (!x || !X509_set_version(x.get(), 2))
        return QByteArray();
    // A random serial needs no record of earlier ones. Clearing the top bit leaves 127 random
    // bits: a first byte of F3 becomes 73.
    QByteArray serial = fvcrypto::randomBytes(16);
    if (serial.isEmpty())
        return QByteArray();
    serial[0] = char(serial[0] & 0x7f); // positive
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.constData()), serial.size(), nullptr);
    const bool serialOk = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
    BN_free(bn);
    if (!serialOk)
        return QByteArray();
    X509_NAME* name = X509_get_subject_name(x.get());
    const QByteArray cn = owner.toUtf8();
    // The subject's name is edited in place and then copied to the issuer, so the common name has
    // to be added first. The length is passed explicitly, and the text is stored from its UTF-8
    // bytes.
    if (!X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(cn.constData()), cn.size(), -1, 0)
        || !X509_set_issuer_name(x.get(), name)
        || !ASN1_TIME_set(X509_getm_notBefore(x.get()), time_t(from.toSecsSinceEpoch()))
        || !ASN1_TIME_set(X509_getm_notAfter(x.get()), time_t(to.toSecsSinceEpoch()))
        || !X509_set_pubkey(x.get(), key))
        return QByteArray();
    MdCtx md(EVP_MD_CTX_new());
    const bool ready = isSm2(key) ? initSm2(md.get(), key, true)
                                  : EVP_DigestSignInit_ex(md.get(), nullptr, "SHA256", nullptr, nullptr, key, nullptr) > 0;
    // Signing comes last because it covers the fields set above; a later change to any of them
    // would make the signature wrong. It also fills in the signature algorithm from the context.
    if (!md || !ready || X509_sign_ctx(x.get(), md.get()) <= 0)
        return QByteArray();
    unsigned char* out = nullptr;
    const int len = i2d_X509(x.get(), &out);
    if (len <= 0)
        return QByteArray();
    QByteArray der(reinterpret_cast<const char*>(out), len);
    OPENSSL_free(out);
    return der;
}

// Returns the certificate's public key for SM2 only; a P-256 certificate gives null, as an
// unreadable one does.
EVP_PKEY* certificateKey(const QByteArray& certDer)
{
    ErrorQueueGuard guard;
    Cert c = parseCert(certDer);
    if (!c)
        return nullptr;
    // Unlike the borrowed key elsewhere, this call takes its own reference. The key therefore
    // outlives the certificate and the caller must free it.
    EVP_PKEY* key = X509_get_pubkey(c.get());
    if (!isSm2(key)) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

QString certificateOwner(const QByteArray& certDer)
{
    ErrorQueueGuard guard;
    Cert c = parseCert(certDer);
    if (!c)
        return QString();
    X509_NAME* name = X509_get_subject_name(c.get());
    // Starting from -1 searches from the first entry, so with several common names the first is
    // returned.
    const int idx = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (idx < 0)
        return QString();
    ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx));
    // Names may be stored in several string types, so the value is converted to UTF-8 in a new
    // buffer, freed after copying. The entry itself still belongs to the certificate.
    unsigned char* utf8 = nullptr;
    const int len = ASN1_STRING_to_UTF8(&utf8, s);
    if (len < 0)
        return QString();
    const QString owner = QString::fromUtf8(reinterpret_cast<const char*>(utf8), len);
    OPENSSL_free(utf8);
    return owner;
}

// Checks that an SM2 certificate is signed by the key it contains. False for other key types;
// dates and names are not compared.
bool certificateSelfSignatureValid(const QByteArray& certDer)
{
    ErrorQueueGuard guard;
    Cert c = parseCert(certDer);
    if (!c)
        return false;
    EVP_PKEY* key = X509_get0_pubkey(c.get());
    if (!isSm2(key))
        return false;
    ASN1_OCTET_STRING* id = ASN1_OCTET_STRING_new();
    if (!id || !ASN1_OCTET_STRING_set(id, reinterpret_cast<const unsigned char*>(kDistId), sizeof(kDistId) - 1)) {
        ASN1_OCTET_STRING_free(id);
        return false;
    }
    // X509_verify has no parameter for the ID and takes it from the certificate, so it must be
    // attached before the call.
    X509_set0_distinguishing_id(c.get(), id); // the certificate owns it now
    return X509_verify(c.get(), key) == 1;
}

// Compares public halves only, so a private key matches the certificate made from it. Null keys,
// unreadable certificates and other key types give false.
bool keyMatchesCertificate(EVP_PKEY* key, const QByteArray& certDer)
{
    ErrorQueueGuard guard;
    Cert c = parseCert(certDer);
    EVP_PKEY* pub = c ? X509_get0_pubkey(c.get()) : nullptr;
    return key && pub && isSealKey(pub) && EVP_PKEY_eq(key, pub) == 1;
}

// Writes the key as PKCS#8 PEM, encrypted with AES-256-CBC when a password is given and in plain
// form when it is empty.
QByteArray privateKeyPem(EVP_PKEY* key, const QByteArray& password)
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || !key)
        return QByteArray();
    const bool encrypt = !password.isEmpty();
    if (PEM_write_bio_PKCS8PrivateKey(bio.get(), key, encrypt ? EVP_aes_256_cbc() : nullptr,
                                      encrypt ? const_cast<char*>(password.constData()) : nullptr,
                                      encrypt ? password.size() : 0, nullptr, nullptr) != 1)
        return QByteArray();
    char* data = nullptr;
    // data points into the BIO's own memory, so it is copied before the BIO is freed on return.
    const long len = BIO_get_mem_data(bio.get(), &data);
    return len > 0 ? QByteArray(data, int(len)) : QByteArray();
}

KeyReadResult readPrivateKeyPem(const QByteArray& pem, const QByteArray& password, EVP_PKEY** out)
{
    ErrorQueueGuard guard;
    *out = nullptr;
    // The BIO reads pem in place without copying, so pem has to stay alive until the key is read.
    Bio bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    if (!bio)
        return KeyReadResult::Malformed;
    // Our own callback, so OpenSSL never prompts on a terminal.
    QByteArray pw = password;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, passwordCallback, &pw);
    // An encrypted PKCS#8 key carries this label, so a failed read of one is reported as a wrong
    // password, even when none was given or the data is damaged.
    if (!key)
        return pem.contains("ENCRYPTED PRIVATE KEY") ? KeyReadResult::WrongPassword : KeyReadResult::Malformed;
    // A readable key of another type, such as RSA, is reported as malformed too, and out stays
    // null.
    if (!isSealKey(key)) {
        EVP_PKEY_free(key);
        return KeyReadResult::Malformed;
    }
    *out = key;
    return KeyReadResult::Ok;
}

bool randomBytes(int count, QByteArray& out)
{
    const QByteArray bytes = fvcrypto::randomBytes(count);
    // An empty array stands for failure in the shared function, so the size is compared with the
    // count. A count of 0 thus succeeds with an empty result, and a negative one fails.
    if (count < 0 || bytes.size() != count)
        return false;
    out = bytes;
    return true;
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength)
{
    ErrorQueueGuard guard;
    // The array's size sets how many bytes are derived, so it is allocated at full length before
    // the call.
    QByteArray key(keyLength, '\0');
    const auto* saltBytes = reinterpret_cast<const unsigned char*>(salt.constData());
    if (PKCS5_PBKDF2_HMAC(password.constData(), password.size(), saltBytes, salt.size(), iterations, EVP_sha256(),
                          key.size(), reinterpret_cast<unsigned char*>(key.data()))
        != 1)
        return QByteArray();
    return key;
}

} // namespace CryptoModule
} // namespace OES

// C linkage keeps the exported name plain, so it can be looked up by string at run time.
extern "C" Q_DECL_EXPORT const OES::Crypto::ModuleTable* fvOesCryptoTable()
{
    namespace m = OES::CryptoModule;
    // Built on the first call and kept for the life of the library, so the returned pointer stays
    // valid and later calls get the same table. Initialising a static local is thread-safe in C++.
    static const OES::Crypto::ModuleTable table = [] {
        // The braces zero the table first, so an entry not assigned below is null rather than
        // garbage.
        OES::Crypto::ModuleTable t{};
        t.freeKey = m::freeKey;
        t.hash = m::hash;
        t.generateSm2Key = m::generateSm2Key;
        t.generateP256Key = m::generateP256Key;
        t.isP256Key = m::isP256Key;
        t.signMessage = m::signMessage;
        t.issuerAndSerial = m::issuerAndSerial;
        t.sm2Sign = m::sm2Sign;
        t.sm2Verify = m::sm2Verify;
        t.verifyWithCertificate = m::verifyWithCertificate;
        t.isCertificate = m::isCertificate;
        t.makeCertificate = m::makeCertificate;
        t.certificateKey = m::certificateKey;
        t.certificateOwner = m::certificateOwner;
        t.certificateSelfSignatureValid = m::certificateSelfSignatureValid;
        t.keyMatchesCertificate = m::keyMatchesCertificate;
        t.privateKeyPem = m::privateKeyPem;
        t.readPrivateKeyPem = m::readPrivateKeyPem;
        t.randomBytes = m::randomBytes;
        t.pbkdf2Sha256 = m::pbkdf2Sha256;
        // This entry comes straight from the shared primitives, without a wrapper here.
        t.aes256Gcm = fvcrypto::aes256Gcm;
        return t;
    }();
    return &table;
}
