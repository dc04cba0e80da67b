#include "sign/crypto.h"
#include "core/log.h"

#include <fvbase/module.h>

namespace fixdoc {
namespace crypto {

namespace {

// Loaded once, on the first call, and kept for the process; null when it cannot be loaded,
// and every call then fails as it would on bad input.
const Table* table()
{
    static const Table* const loaded = []() -> const Table* {
        QString why;
        const auto entry = reinterpret_cast<decltype(&fixdocCryptoTable)>(
            fvbase::moduleFunction(QStringLiteral("libFVCrypto.so"), "fixdocCryptoTable", &why));
        if (!entry) {
            qCWarning(lcFixdoc) << "crypto module not loaded, digests and ciphers fail:" << why;
            return nullptr;
        }
        return entry();
    }();
    return loaded;
}

} // namespace

QByteArray digest(const char* name, std::initializer_list<Piece> pieces)
{
    const Table* t = table();
    return t ? t->digest(name, pieces.begin(), int(pieces.size())) : QByteArray();
}

bool hasDigest(const char* name)
{
    const Table* t = table();
    return t && t->hasDigest(name);
}

QByteArray aesCbc(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& data, bool pad)
{
    const Table* t = table();
    return t ? t->aesCbc(encrypt, key, iv, data, pad) : QByteArray();
}

QByteArray randomBytes(int count)
{
    const Table* t = table();
    return t ? t->randomBytes(count) : QByteArray();
}

} // namespace crypto
} // namespace fixdoc
