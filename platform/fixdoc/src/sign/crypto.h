// Digests, ciphers and random bytes for the engine's signature checks and PDF code. OpenSSL lives
// in the suite's crypto module (libFVCrypto.so, platform/fvcrypto), loaded on the first call, so
// that opening and showing a file that is neither signed nor encrypted never maps libcrypto.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <initializer_list>

namespace fixdoc {
namespace crypto {

// A run of bytes a digest covers; the caller keeps the bytes alive for the call.
struct Piece {
    const char* data;
    size_t size;
};

// The module's functions for the engine. Built with the module and its callers from the same
// sources, so a change here needs both rebuilt, as they always are.
struct Table {
    QByteArray (*digest)(const char* name, const Piece* pieces, int count);
    QByteArray (*aesCbc)(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& data, bool pad);
    QByteArray (*randomBytes)(int count);
    bool (*hasDigest)(const char* name);
};

// The digest `name` ("MD5", "SHA1", "SHA256", "SHA384", "SHA512", "SM3") of `pieces` in turn;
// empty when the name is unknown, the module cannot be loaded or the digest fails.
QByteArray digest(const char* name, std::initializer_list<Piece> pieces);
inline QByteArray digest(const char* name, const QByteArray& data)
{
    return digest(name, {Piece{data.constData(), size_t(data.size())}});
}
// Whether digest() can compute `name`: false when the name is unknown or the module cannot be loaded.
bool hasDigest(const char* name);
// AES-CBC over `data` with a 16- or 32-byte `key` and a 16-byte `iv`; `pad` adds or removes
// PKCS#7 padding. Empty on failure.
QByteArray aesCbc(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& data, bool pad);
// `count` bytes from the system's secure random source; empty on failure.
QByteArray randomBytes(int count);

} // namespace crypto
} // namespace fixdoc

// The module's function for the engine: its table, valid for the life of the process.
extern "C" const fixdoc::crypto::Table* fixdocCryptoTable();
