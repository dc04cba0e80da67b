// The ciphers the PDF standard security handler gives new objects (RC4 40-128, AES-128,
// AES-256): per-object keys from the file key that poppler derived when it opened the file.
#ifndef FIXDOC_PDFCRYPT_H
#define FIXDOC_PDFCRYPT_H

#include <QByteArray>

namespace fixdoc {
namespace pdf {

class Crypt {
public:
    enum Method { None, Rc4, Aes, Aes256 };
    // Encrypts with `fileKey` by `method`; a kind whose filter is Identity (`strings` or
    // `streams` false) stays in the clear. An empty key or None encrypts nothing.
    void setKey(const QByteArray& fileKey, Method method, bool strings, bool streams);
    bool active() const { return m_method != None && !m_key.isEmpty(); }
    // Encrypted with a fresh random IV for AES; the same bytes as a file writer would write.
    QByteArray encrypt(const QByteArray& data, qint64 num, int gen, bool stream) const;

private:
    QByteArray objectKey(qint64 num, int gen) const;
    Method m_method = None;
    bool m_strings = false, m_streams = false;
    QByteArray m_key;
};

} // namespace pdf
} // namespace fixdoc

#endif
