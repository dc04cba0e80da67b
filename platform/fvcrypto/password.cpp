// The document model's permission-password digest (FVDocument.cpp), through OpenSSL like the
// module's other calls, so that the model needs no network library for it.
#include <QByteArray>

#include <openssl/evp.h>

// PBKDF2-HMAC-SHA256 of `password` with `salt`: `length` bytes; empty on failure or bad counts.
extern "C" Q_DECL_EXPORT QByteArray fvPbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                                                   int length)
{
    if (iterations < 1 || length < 1)
        return QByteArray();
    QByteArray key(length, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), password.size(),
                                     reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(), iterations,
                                     EVP_sha256(), length, reinterpret_cast<unsigned char*>(key.data()));
    return ok == 1 ? key : QByteArray();
}
