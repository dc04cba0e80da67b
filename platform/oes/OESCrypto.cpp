/*
 * Gives the seal code its cryptography by forwarding calls to a function table in a module loaded
 * on demand. Each forwarding call asks module() first, so the first one triggers the load, and all
 * share the table or the lasting null. Without the module they do not crash but return their
 * failure value: false, a null key, an empty result, Unsupported or Malformed. Raw keys from the
 * module are wrapped in PKey at once, whose deleter returns them to it. Mapping algorithm names to
 * hashes needs no module.
 */
#include "OESCrypto.h"
#include "OESCryptoModule.h"

#include <fvbase/module.h>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOes, "fv.oes")

namespace OES {
namespace Crypto {

const char* const kSm2SignOid = "1.2.156.10197.1.501";
const char* const kSm3Oid = "1.2.156.10197.1.401";
const char* const kSha256Oid = "2.16.840.1.101.3.4.2.1";

namespace {

const ModuleTable* loadModule()
{
    using Table = const ModuleTable* (*)();
    QString why;
    const auto table =
        reinterpret_cast<Table>(fvbase::moduleFunction(QStringLiteral("libFVCrypto.so"), "fvOesCryptoTable", &why));
    if (!table) {
        qCWarning(lcOes) << "signing module not loaded, every signature and key operation fails:" << why;
        return nullptr;
    }
    return table();
}

// The module's table, loaded once on the first call; null when the module cannot be loaded.
const ModuleTable* module()
{
    // The static is initialised once, even with several threads calling. A failed load is
    // remembered too: the null stays until the process ends, and the warning is logged once.
    static const ModuleTable* const table = loadModule();
    return table;
}

} // namespace

// The key goes back through the table because the module that allocated it also has to release it.
void PKeyFree::operator()(EVP_PKEY* k) const
{
    // A key exists only if the module made it.
    if (k && module())
        module()->freeKey(k);
}

// Accepts a hash name, a hash OID or the OID of a signature algorithm, which maps to the hash it
// uses: 1.2.156.10197.1.501 gives Sm3. Unknown names give None.
HashAlg hashAlgFromName(const QByteArray& name)
{
    QByteArray n = name.trimmed().toUpper();
    // Dashes are dropped so that " sha-256 " becomes "SHA256"; dotted OIDs pass through unchanged.
    n.replace('-', "");
    static const struct {
        const char* text;
        HashAlg alg;
    } names[] = {
        {"SM3", HashAlg::Sm3}, {"1.2.156.10197.1.401", HashAlg::Sm3}, {"1.2.156.10197.1.501", HashAlg::Sm3},
        {"SHA256", HashAlg::Sha256}, {"2.16.840.1.101.3.4.2.1", HashAlg::Sha256},
        {"1.2.840.113549.1.1.11", HashAlg::Sha256}, {"1.2.840.10045.4.3.2", HashAlg::Sha256},
        {"SHA1", HashAlg::Sha1}, {"1.3.14.3.2.26", HashAlg::Sha1}, {"1.2.840.113549.1.1.5", HashAlg::Sha1},
        {"1.2.840.10045.4.1", HashAlg::Sha1},
        {"MD5", HashAlg::Md5}, {"1.2.840.113549.2.5", HashAlg::Md5}, {"1.2.840.113549.1.1.4", HashAlg::Md5},
        {"SHA384", HashAlg::Sha384}, {"2.16.840.1.101.3.4.2.2", HashAlg::Sha384},
        {"1.2.840.113549.1.1.12", HashAlg::Sha384}, {"1.2.840.10045.4.3.3", HashAlg::Sha384},
        {"SHA512", HashAlg::Sha512}, {"2.16.840.1.101.3.4.2.3", HashAlg::Sha512},
        {"1.2.840.113549.1.1.13", HashAlg::Sha512}, {"1.2.840.10045.4.3.4", HashAlg::Sha512},
    };
    for (const auto& e : names)
        if (n == e.text)
            return e.alg;
    return HashAlg::None;
}

// Without the module the result is false and out is not touched, so callers have to test the
// result before using out.
bool hash(HashAlg alg, const unsigned char* data, int len, QByteArray& out)
{
    return module() && module()->hash(alg, data, len, out);
}

PKey generateSm2Key() { return PKey(module() ? module()->generateSm2Key() : nullptr); }

PKey generateP256Key() { return PKey(module() ? module()->generateP256Key() : nullptr); }

// A null key answers false before module() is asked, so it does not cause a load.
bool isP256Key(EVP_PKEY* key) { return key && module() && module()->isP256Key(key); }

bool signMessage(EVP_PKEY* key, const QByteArray& message, QByteArray& signature)
{
    return module() && module()->signMessage(key, message, signature);
}

QByteArray issuerAndSerial(const QByteArray& certDer)
{
    return module() ? module()->issuerAndSerial(certDer) : QByteArray();
}

bool sm2Sign(EVP_PKEY* key, const QByteArray& message, QByteArray& signature)
{
    return module() && module()->sm2Sign(key, message, signature);
}

bool sm2Verify(EVP_PKEY* key, const QByteArray& message, const QByteArray& signature)
{
    return module() && module()->sm2Verify(key, message, signature);
}

// Without the module the answer is Unsupported, which keeps "could not be checked" apart from a
// signature that was checked and failed.
VerifyResult verifyWithCertificate(const QByteArray& certDer, HashAlg alg, const QByteArray& message,
                                   const QByteArray& signature)
{
    return module() ? module()->verifyWithCertificate(certDer, alg, message, signature) : VerifyResult::Unsupported;
}

bool isCertificate(const QByteArray& certDer) { return module() && module()->isCertificate(certDer); }

QByteArray makeCertificate(EVP_PKEY* key, const QString& owner, const QDateTime& from, const QDateTime& to)
{
    return module() ? module()->makeCertificate(key, owner, from, to) : QByteArray();
}

// The returned PKey owns the key and is null without the module, so callers have to test it.
PKey certificateKey(const QByteArray& certDer) { return PKey(module() ? module()->certificateKey(certDer) : nullptr); }

QString certificateOwner(const QByteArray& certDer)
{
    return module() ? module()->certificateOwner(certDer) : QString();
}

bool certificateSelfSignatureValid(const QByteArray& certDer)
{
    return module() && module()->certificateSelfSignatureValid(certDer);
}

bool keyMatchesCertificate(EVP_PKEY* key, const QByteArray& certDer)
{
    return module() && module()->keyMatchesCertificate(key, certDer);
}

QByteArray privateKeyPem(EVP_PKEY* key, const QByteArray& password)
{
    return module() ? module()->privateKeyPem(key, password) : QByteArray();
}

// Clears out first, so a key from an earlier call cannot survive a failed read. Without the module
// it reports Malformed.
KeyReadResult readPrivateKeyPem(const QByteArray& pem, const QByteArray& password, PKey& out)
{
    out.reset();
    if (!module())
        return KeyReadResult::Malformed;
    // The table passes keys as raw pointers. Starting from null leaves out empty if the module
    // sets nothing; whatever it does set is owned by out, whichever result is returned.
    EVP_PKEY* key = nullptr;
    const KeyReadResult r = module()->readPrivateKeyPem(pem, password, &key);
    out.reset(key);
    return r;
}

bool randomBytes(int count, QByteArray& out) { return module() && module()->randomBytes(count, out); }

// An empty array means that no key was derived, so check the length before using the result.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyLength)
{
    return module() ? module()->pbkdf2Sha256(password, salt, iterations, keyLength) : QByteArray();
}

// Without the module out is emptied and tag is left alone; out must not be null on that path.
bool aes256Gcm(bool encrypt, const QByteArray& key, const QByteArray& nonce, const QByteArray& aad,
               const QByteArray& in, QByteArray* out, QByteArray* tag)
{
    if (module())
        return module()->aes256Gcm(encrypt, key, nonce, aad, in, out, tag);
    out->clear();
    return false;
}

} // namespace Crypto
} // namespace OES
