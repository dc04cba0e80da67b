/*
 * Converts text between UTF-8 and GBK, using one strict byte check to decide which of the two the
 * input is. Conversion to GBK returns input that fails the check unchanged, while decoding to
 * QString reads such input as GBK. Both have a fallback for when Qt offers no GBK codec.
 */
#include "OESUtil.h"

#include <QTextCodec>
#include <cstring>

namespace OES {

static bool validUtf8(const unsigned char* s, int n)
{
    int i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned int cp = 0, min = 0;
        if ((c & 0xe0) == 0xc0) {
            extra = 1; cp = c & 0x1f; min = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2; cp = c & 0x0f; min = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3; cp = c & 0x07; min = 0x10000;
        } else {
            return false;
        }
        // The index of the sequence's last byte must lie below n, or the loop would read past the
        // end.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // For example, C0 AF decodes to 0x2F, below its minimum of 0x80.
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false; // overlong, out of range or a surrogate
        i += extra + 1;
    }
    return true;
}

bool util_is_utf8(const QByteArray& text)
{
    return validUtf8(reinterpret_cast<const unsigned char*>(text.constData()), text.size());
}

bool util_is_utf8(const char* text)
{
    return text && validUtf8(reinterpret_cast<const unsigned char*>(text), int(std::strlen(text)));
}

static QTextCodec* gbk()
{
    return QTextCodec::codecForName("GBK");
}

QByteArray util_utf8_to_gbk(const QByteArray& utf8)
{
    QTextCodec* codec = gbk();
    if (!codec || !util_is_utf8(utf8))
        return utf8;
    return codec->fromUnicode(QString::fromUtf8(utf8));
}

char* util_utf8_to_gbk(char* utf8)
{
    if (!utf8)
        return nullptr;
    // The returned pointer lasts until this thread's next call; callers must not free it.
    thread_local QByteArray result;
    result = util_utf8_to_gbk(QByteArray(utf8));
    return result.data(); // QByteArray keeps a terminating NUL
}

QString util_decode_text(const QByteArray& text)
{
    // GBK bytes that also form valid UTF-8 are read as UTF-8.
    if (util_is_utf8(text))
        return QString::fromUtf8(text);
    QTextCodec* codec = gbk();
    return codec ? codec->toUnicode(text) : QString::fromLatin1(text);
}

} // namespace OES
