#pragma once
// SM2/SM3 through OpenSSL 3 for the software seal component, and the ciphers of document
// encryption. OpenSSL is loaded with the first call that needs it (OESCryptoModule.h); when it
// cannot be loaded, every call fails as it would on bad input and the reason is logged.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace OES {
namespace Crypto {

struct PKeyFree { void operator()(EVP_PKEY* k) const; };
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;

extern const char* const kSm2SignOid;   // SM2 signature with SM3
extern const char* const kSm3Oid;
extern const char* const kSha256Oid;

enum class HashAlg { None, Sm3, Sha256, Sha1, Md5, Sha384, Sha512 };
// Accepts the names "SM3", "SHA256", "SHA1", "MD5", "SHA384", "SHA512" (any case, with or
// without a dash) and their OIDs; also the SM2 signature OID and the RSA/ECDSA signature
// OIDs, which name the digest they sign with.
HashAlg hashAlgFromName(const QByteArray& name);
bool hash(HashAlg alg, const unsigned char* data, int len, QByteArray& out);

PKey generateSm2Key();
// An ECDSA key on the NIST P-256 curve, for seals whose signatures standard PDF tools check.
PKey generateP256Key();
bool isP256Key(EVP_PKEY* key);
// Signs `message`: SM2 with SM3 for an SM2 key, ECDSA with SHA-256 for a P-256 key; DER (r, s).
bool signMessage(EVP_PKEY* key, const QByteArray& message, QByteArray& signature);
// The certificate's IssuerAndSerialNumber (RFC 5652) as DER; empty when it does not parse.
QByteArray issuerAndSerial(const QByteArray& certDer);
// SM2 signature with SM3 and the default distinguishing ID; DER (r, s).
bool sm2Sign(EVP_PKEY* key, const QByteArray& message, QByteArray& signature);
bool sm2Verify(EVP_PKEY* key, const QByteArray& message, const QByteArray& signature);

// Verifies `signature` over `message` with the certificate's key (SM2 with the default
// ID, RSA PKCS#1 v1.5 or ECDSA) and the digest `alg`. An SM2 or ECDSA value may be DER or
// the 64 bytes r || s.
enum class VerifyResult { Valid, Invalid, Unsupported };
VerifyResult verifyWithCertificate(const QByteArray& certDer, HashAlg alg, const QByteArray& message,
                                   const QByteArray& signature);
// The certificate parses as one X.509 certificate.
bool isCertificate(const QByteArray& certDer);

// Self-signed X.509 certificate (DER) whose subject common name is the owner (SM2 or P-256 key).
QByteArray makeCertificate(EVP_PKEY* key, const QString& owner, const QDateTime& from, const QDateTime& to);
// The certificate's SM2 public key, or null when it is not a certificate with an SM2 key.
PKey certificateKey(const QByteArray& certDer);
QString certificateOwner(const QByteArray& certDer);
bool certificateSelfSignatureValid(const QByteArray& certDer);
// The certificate and the private key belong together.
bool keyMatchesCertificate(EVP_PKEY* key, const QByteArray& certDer);

// PEM (PKCS#8); encrypted with AES-256 when a password is given.
QByteArray privateKeyPem(EVP_PKEY* key, const QByteArray& password);
enum class KeyReadResult { Ok, WrongPassword, Malformed };
KeyReadResult readPrivateKeyPem(const QByteArray& pem, const QByteArray& password, PKey& out);

// `count` random bytes from OpenSSL's generator.
bool randomBytes(int count, QByteArray& out);
// PBKDF2 with HMAC-SHA-256; empty on failure.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength);
// AES-256-GCM over `in` with `aad` authenticated: encrypting sets `tag` (16 bytes); decrypting
// checks it and fails, with `out` empty, when the data or the tag were changed.
bool aes256Gcm(bool encrypt, const QByteArray& key, const QByteArray& nonce, const QByteArray& aad,
               const QByteArray& in, QByteArray* out, QByteArray* tag);

} // namespace Crypto
} // namespace OES
