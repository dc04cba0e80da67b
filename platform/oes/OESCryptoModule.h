#pragma once
// The seal component's functions in libFVCrypto.so (platform/fvcrypto), the module that holds
// every OpenSSL call of the suite. It is loaded on the first call that needs OpenSSL, so that a
// program showing an unsigned document never maps libcrypto. Only OESCrypto.cpp uses it.

#include "OESCrypto.h"

namespace OES {
namespace Crypto {

// Built with the module and the library that loads it from the same sources: a change here
// needs both rebuilt, as they always are. Keys returned are owned by the caller (freeKey).
struct ModuleTable {
    void (*freeKey)(EVP_PKEY* key);
    bool (*hash)(HashAlg alg, const unsigned char* data, int len, QByteArray& out);
    EVP_PKEY* (*generateSm2Key)();
    EVP_PKEY* (*generateP256Key)();
    bool (*isP256Key)(EVP_PKEY* key);
    bool (*signMessage)(EVP_PKEY* key, const QByteArray& message, QByteArray& signature);
    QByteArray (*issuerAndSerial)(const QByteArray& certDer);
    bool (*sm2Sign)(EVP_PKEY* key, const QByteArray& message, QByteArray& signature);
    bool (*sm2Verify)(EVP_PKEY* key, const QByteArray& message, const QByteArray& signature);
    VerifyResult (*verifyWithCertificate)(const QByteArray& certDer, HashAlg alg, const QByteArray& message,
                                          const QByteArray& signature);
    bool (*isCertificate)(const QByteArray& certDer);
    QByteArray (*makeCertificate)(EVP_PKEY* key, const QString& owner, const QDateTime& from, const QDateTime& to);
    EVP_PKEY* (*certificateKey)(const QByteArray& certDer);
    QString (*certificateOwner)(const QByteArray& certDer);
    bool (*certificateSelfSignatureValid)(const QByteArray& certDer);
    bool (*keyMatchesCertificate)(EVP_PKEY* key, const QByteArray& certDer);
    QByteArray (*privateKeyPem)(EVP_PKEY* key, const QByteArray& password);
    KeyReadResult (*readPrivateKeyPem)(const QByteArray& pem, const QByteArray& password, EVP_PKEY** out);
    bool (*randomBytes)(int count, QByteArray& out);
    QByteArray (*pbkdf2Sha256)(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength);
    bool (*aes256Gcm)(bool encrypt, const QByteArray& key, const QByteArray& nonce, const QByteArray& aad,
                      const QByteArray& in, QByteArray* out, QByteArray* tag);
};

} // namespace Crypto
} // namespace OES

// The module's function for the seal component: its table, valid for the life of the process.
extern "C" const OES::Crypto::ModuleTable* fvOesCryptoTable();
