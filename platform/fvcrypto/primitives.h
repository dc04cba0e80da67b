#pragma once
// The OpenSSL calls both tables of libFVCrypto.so share: digests, random bytes and AES. Only
// the module's own sources include this; the engine and the seal component reach them through
// their tables (fixdoc's crypto.h, the seal component's OESCryptoModule.h).

#include <QByteArray>
#include <cstddef>

namespace fvcrypto {

// A run of bytes a digest covers; the caller keeps the bytes alive for the call.
struct Span {
    const char* data;
    size_t size;
};

// The digest `name` (an OpenSSL name: "SM3", "SHA256", ...) of `spans` in turn; empty when the
// name is unknown or the digest fails.
QByteArray digest(const char* name, const Span* spans, int count);
// Whether OpenSSL knows the digest `name`.
bool hasDigest(const char* name);
// `count` bytes from OpenSSL's secure generator; empty on failure or a negative count.
QByteArray randomBytes(int count);
// AES-CBC over `data` with a 16- or 32-byte `key` and a 16-byte `iv`; `pad` adds or removes
// PKCS#7 padding. Empty on failure.
QByteArray aesCbc(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& data, bool pad);
// AES-256-GCM over `in` with `aad` authenticated and a 32-byte `key`: encrypting sets `tag` (16
// bytes); decrypting checks it. False, with `out` empty, on any failure or a changed text or tag.
bool aes256Gcm(bool encrypt, const QByteArray& key, const QByteArray& nonce, const QByteArray& aad,
               const QByteArray& in, QByteArray* out, QByteArray* tag);

} // namespace fvcrypto
