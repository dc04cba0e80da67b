/*
 * Encrypts the strings and streams of new objects. `setKey` stores the file key and which kinds it
 * covers; `encrypt` then gets the object's own key from `objectKey` and runs RC4 here or AES in
 * CBC mode through `crypto`. Until a key and a method are set, data passes through unchanged.
 */
#include "pdfcrypt.h"
#include "crypto.h"

namespace fixdoc {
namespace pdf {

namespace {

// RC4 is in OpenSSL's legacy provider only, so it is done here.
QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uchar(i);
    if (key.isEmpty())
        return data;
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + uchar(key[i % key.size()])) & 0xff;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), '\0');
    for (int k = 0, i = 0, j = 0; k < data.size(); ++k) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        out[k] = char(uchar(data[k]) ^ s[(s[i] + s[j]) & 0xff]);
    }
    return out;
}

} // namespace

void Crypt::setKey(const QByteArray& fileKey, Method method, bool strings, bool streams)
{
    m_key = fileKey;
    m_method = method;
    m_strings = strings;
    m_streams = streams;
}

QByteArray Crypt::objectKey(qint64 num, int gen) const
{
    if (m_method == Aes256)
        return m_key;
    // The file key is followed by three bytes of the object number and two of the generation,
    // lowest first: object 258 adds 02 01 00.
    QByteArray in = m_key;
    for (int i = 0; i < 3; ++i)
        in.append(char((num >> (8 * i)) & 0xff));
    in.append(char(gen & 0xff)).append(char((gen >> 8) & 0xff));
    if (m_method == Aes)
        in.append("sAlT");
    // A 5-byte file key gives a 10-byte object key; a 16-byte one stays at 16, the length of an
    // MD5 digest.
    return crypto::digest("MD5", in).left(qMin(m_key.size() + 5, 16));
}

QByteArray Crypt::encrypt(const QByteArray& data, qint64 num, int gen, bool stream) const
{
    if (!active() || !(stream ? m_streams : m_strings))
        return data;
    const QByteArray key = objectKey(num, gen);
    if (m_method == Rc4)
        return rc4(key, data);
    // A failed cipher gives nothing rather than the IV alone.
    const QByteArray iv = crypto::randomBytes(16);
    const QByteArray out = crypto::aesCbc(true, key, iv, data, true);
    return out.isEmpty() ? QByteArray() : iv + out;
}

} // namespace pdf
} // namespace fixdoc
