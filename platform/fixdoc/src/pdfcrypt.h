// The PDF standard security handler (RC4 40-128, AES-128, AES-256 revisions 5 and 6): the
// file key from the user or owner password, and the per-object ciphers of strings and streams.
// The password is used to derive the key and is kept nowhere.
#ifndef FIXDOC_PDFCRYPT_H
#define FIXDOC_PDFCRYPT_H

#include "pdfobject.h"

namespace fixdoc {
namespace pdf {

class Crypt {
public:
    // Sets up from the /Encrypt dictionary and the first /ID string; false when the handler
    // is not the standard one, its revision is unknown, or `password` opens it neither as user
    // nor as owner password.
    bool open(const Obj& encrypt, const QByteArray& firstId, const QByteArray& password);
    bool active() const { return !m_key.isEmpty(); }
    QByteArray decrypt(const QByteArray& data, qint64 num, int gen, bool stream) const;
    // Encrypted with a fresh random IV for AES; the same bytes as a file writer would write.
    QByteArray encrypt(const QByteArray& data, qint64 num, int gen, bool stream) const;

private:
    enum Method { None, Rc4, Aes };
    QByteArray objectKey(qint64 num, int gen, Method m) const;
    bool openLegacy(const Obj& e, const QByteArray& firstId, const QByteArray& password);
    bool openAes256(const Obj& e, const QByteArray& password);
    Method m_strings = None;
    Method m_streams = None;
    int m_revision = 0;
    QByteArray m_key;
};

} // namespace pdf
} // namespace fixdoc

#endif
