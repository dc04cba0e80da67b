/*
 * Wraps OpenSSL's digests, random generator, AES-CBC and AES-256-GCM in calls on byte arrays. Both
 * ciphers set up their own context and then share cipherPass for the data. A failed step yields an
 * empty array or false, never partial output, and contexts are freed by their unique_ptr on every
 * return.
 */
#include "primitives.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace fvcrypto {

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Failures on untrusted input must not leave entries in the thread's error queue.
struct ErrorQueueGuard {
    ~ErrorQueueGuard() { ERR_clear_error(); }
};

const unsigned char* bytes(const QByteArray& a) { return reinterpret_cast<const unsigned char*>(a.constData()); }

// Runs `in` through a context already keyed, into `out`; false when a step fails.
bool cipherPass(EVP_CIPHER_CTX* ctx, const QByteArray& in, QByteArray* out)
{
    // The output can outgrow the input by up to a block, so room is reserved first and cut to the
    // written length at the end. With CBC padding, 20 bytes give 16 from the update and 16 from
    // the final step, 32 in all.
    out->resize(in.size() + EVP_MAX_BLOCK_LENGTH);
    auto* o = reinterpret_cast<unsigned char*>(out->data());
    int len1 = 0, len2 = 0;
    // An empty text still needs the final step (padding, the tag's check) but no update.
    if (!in.isEmpty() && EVP_CipherUpdate(ctx, o, &len1, bytes(in), in.size()) != 1)
        return false;
    if (EVP_CipherFinal_ex(ctx, o + len1, &len2) != 1)
        return false;
    out->resize(len1 + len2);
    return true;
}

} // namespace

QByteArray digest(const char* name, const Span* spans, int count)
{
    // Declared before the context, so it is destroyed after it and clears the queue last,
    // whichever return is taken.
    ErrorQueueGuard guard;
    const EVP_MD* md = EVP_get_digestbyname(name);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!md || !ctx || !EVP_DigestInit_ex(ctx.get(), md, nullptr))
        return QByteArray();
    // Feeding the spans in turn gives the same digest as their joined bytes would. With no spans
    // the result is the digest of empty input.
    for (int i = 0; i < count; ++i)
        if (!EVP_DigestUpdate(ctx.get(), spans[i].data, spans[i].size))
            return QByteArray();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_DigestFinal_ex(ctx.get(), out, &len))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

bool hasDigest(const char* name) { return EVP_get_digestbyname(name) != nullptr; }

QByteArray randomBytes(int count)
{
    ErrorQueueGuard guard;
    if (count < 0)
        return QByteArray();
    QByteArray out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        return QByteArray();
    return out;
}

QByteArray aesCbc(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& data, bool pad)
{
    ErrorQueueGuard guard;
    // The key's length picks the cipher: 32 bytes for AES-256, 16 for AES-128. Other lengths, 24
    // included, are refused.
    const EVP_CIPHER* c = key.size() == 32 ? EVP_aes_256_cbc() : key.size() == 16 ? EVP_aes_128_cbc() : nullptr;
    if (!c || iv.size() != 16)
        return QByteArray();
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    QByteArray out;
    // Padding is set after the init, as OpenSSL requires. Without padding the data must be a
    // multiple of 16 bytes: 20 bytes fail in the final step.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), c, nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0) != 1 || !cipherPass(ctx.get(), data, &out))
        return QByteArray();
    return out;
}

bool aes256Gcm(bool encrypt, const QByteArray& key, const QByteArray& nonce, const QByteArray& aad,
               const QByteArray& in, QByteArray* out, QByteArray* tag)
{
    constexpr int TagLen = 16;
    ErrorQueueGuard guard;
    out->clear();
    // OpenSSL reads the key's length from the cipher: a shorter one would be read past its end.
    if (key.size() != 32 || nonce.isEmpty() || (!encrypt && tag->size() != TagLen))
        return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The order matters: the cipher is chosen first, then the nonce's length, and only then are
    // key and nonce read, since the nonce is read at the length set. The additional data goes in
    // before the text, with a null output.
    bool ok = ctx && EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1
              && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr) == 1
              && EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce), encrypt ? 1 : 0) == 1
              && (aad.isEmpty() || EVP_CipherUpdate(ctx.get(), nullptr, &len, bytes(aad), aad.size()) == 1);
    // The expected tag must be in place before the final step, which compares it.
    if (ok && !encrypt)
        ok = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagLen, tag->data()) == 1;
    // Decrypted text stays in this local until the tag has been checked, so the caller never
    // receives unauthenticated bytes.
    QByteArray text;
    ok = ok && cipherPass(ctx.get(), in, &text);
    if (ok && encrypt) {
        QByteArray t(TagLen, '\0');
        // The tag exists only once the final step has run.
        ok = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagLen, t.data()) == 1;
        if (ok)
            *tag = t;
    }
    if (ok)
        *out = text;
    return ok;
}

} // namespace fvcrypto
