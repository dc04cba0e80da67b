// libBTDocFixCrypto.so: every OpenSSL call of the engine (see crypto.h).
#include "crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

using fixdoc::crypto::Piece;

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// The pieces are fed to one context in order, so the result equals the digest of their
// concatenation without joining them in memory. An unknown name or a failed step gives an empty
// array.
QByteArray digest(const char* name, const Piece* pieces, int count)
{
    const EVP_MD* md = EVP_get_digestbyname(name);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!md || !ctx || !EVP_DigestInit_ex(ctx.get(), md, nullptr))
        return QByteArray();
    for (int i = 0; i < count; ++i)
        if (!EVP_DigestUpdate(ctx.get(), pieces[i].data, pieces[i].size))
            return QByteArray();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_DigestFinal_ex(ctx.get(), out, &len))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

bool hasDigest(const char* name) { return EVP_get_digestbyname(name) != nullptr; }

QByteArray aesCbc(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& data, bool pad)
{
    // The key's length picks the cipher: 32 bytes AES-256, 16 bytes AES-128. Any other length, 24
    // included, ends in an empty result.
    const EVP_CIPHER* c = key.size() == 32 ? EVP_aes_256_cbc() : key.size() == 16 ? EVP_aes_128_cbc() : nullptr;
    if (!c || iv.size() != 16)
        return QByteArray();
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // Padding adds at most one 16-byte block, so 32 spare bytes suffice: 20 bytes padded encrypt
    // to 32, in a buffer of 52.
    QByteArray out(data.size() + 32, '\0');
    int len1 = 0, len2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Each step needs the one before it. The final call writes after the len1 bytes already
    // produced, and fails on a partial block when padding is off or on bad padding when
    // decrypting.
    const bool ok =
        ctx
        && EVP_CipherInit_ex(ctx.get(), c, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                             reinterpret_cast<const unsigned char*>(iv.constData()), encrypt ? 1 : 0)
        && EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0)
        && EVP_CipherUpdate(ctx.get(), o, &len1, reinterpret_cast<const unsigned char*>(data.constData()), data.size())
        && EVP_CipherFinal_ex(ctx.get(), o + len1, &len2);
    if (!ok)
        return QByteArray();
    out.resize(len1 + len2);
    return out;
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, '\0');
    // RAND_bytes returns 1 only on success; otherwise the zero-filled buffer must not pass for
    // random bytes.
    if (count < 0 || RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        return QByteArray();
    return out;
}

// Filled by position, so the order must follow the members of Table.
const fixdoc::crypto::Table kTable = {&digest, &aesCbc, &randomBytes, &hasDigest};

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that name.
extern "C" Q_DECL_EXPORT const fixdoc::crypto::Table* fixdocCryptoTable() { return &kTable; }
