/*
 * Calls a seal provider through a table of function pointers, hiding the casts and buffer handling
 * from callers. Functions that return data are called twice, first with null buffers to learn the
 * lengths and then with buffers of that size. A non-zero provider code is passed through
 * unchanged, while NoFunction stands for an empty slot or a size that cannot be handled. Outputs
 * are assigned only after the last call succeeds. Text is cut at its first zero octet, whereas
 * digests and signature values are cut by length because they may contain zeros.
 */
#include "OPGSignSeal.h"

#include <QTextCodec>
#include <climits>
#include <cstring>

namespace {

typedef int (*ProviderFn)(char*, int*, char*, int*, char*, int*, char*, int*);
typedef int (*TextFn)(char*, int*);
typedef int (*DigestFn)(const unsigned char*, int, const char*, int, unsigned char*, int*);
typedef int (*SignFn)(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int,
                      const char*, int, const char*, int, unsigned char*, int*);
typedef int (*VerifyFn)(const unsigned char*, int, const unsigned char*, int, const unsigned char*, int,
                        const char*, int, const char*, int, const unsigned char*, int, int);
typedef int (*MessageFn)(int, char*, int*);

template <typename Fn>
Fn slot(void* table, int index)
{
    // The table carries no length, so it must have at least index + 1 entries. A null table or
    // entry gives a null function, which callers test before use.
    if (!table)
        return nullptr;
    void* entry = static_cast<void* const*>(table)[index];
    return reinterpret_cast<Fn>(entry);
}

const unsigned char* u(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

bool fits(const QByteArray& b)
{
    return b.size() < INT_MAX;
}

// A zeroed buffer of length + 1 octets; null for a length the caller cannot hold.
bool allocate(QByteArray& buf, int length)
{
    // INT_MAX is refused because length + 1 would overflow. A length of 0 is accepted and gives a
    // single zero octet.
    if (length < 0 || length == INT_MAX)
        return false;
    buf = QByteArray(length + 1, '\0');
    return true;
}

// Text results end at their first zero octet.
QByteArray cString(const QByteArray& buf)
{
    // The extra octet from allocate() ends the text when the provider fills the whole announced
    // length without a terminator.
    return QByteArray(buf.constData());
}

}

namespace OPGSeal {

// The provider delivers four texts in one call. All four need a buffer, although only the first
// three are handed to the caller.
int providerInfo(void* table, QByteArray& name, QByteArray& company, QByteArray& version)
{
    ProviderFn fn = slot<ProviderFn>(table, 0);
    if (!fn)
        return NoFunction;
    int l[4] = {0, 0, 0, 0};
    int rc = fn(nullptr, &l[0], nullptr, &l[1], nullptr, &l[2], nullptr, &l[3]);
    if (rc != 0)
        return rc;
    QByteArray b[4];
    for (int i = 0; i < 4; ++i) {
        if (!allocate(b[i], l[i]))
            return NoFunction;
    }
    // The lengths from the first call go in again, now matching the buffers.
    rc = fn(b[0].data(), &l[0], b[1].data(), &l[1], b[2].data(), &l[2], b[3].data(), &l[3]);
    if (rc != 0)
        return rc;
    name = cString(b[0]);
    company = cString(b[1]);
    version = cString(b[2]);
    return 0;
}

int text(void* table, int index, QByteArray& out)
{
    TextFn fn = slot<TextFn>(table, index);
    if (!fn)
        return NoFunction;
    int len = 0;
    int rc = fn(nullptr, &len);
    if (rc != 0)
        return rc;
    QByteArray buf;
    if (!allocate(buf, len))
        return NoFunction;
    rc = fn(buf.data(), &len);
    if (rc != 0)
        return rc;
    out = cString(buf);
    return 0;
}

// Returns 0 with badLength set when the provider succeeds but announces no digest, so callers must
// look at the flag before using out.
int digest(void* table, const QByteArray& data, const QByteArray& method, QByteArray& out, bool* badLength)
{
    *badLength = false;
    DigestFn fn = slot<DigestFn>(table, 8);
    if (!fn || !fits(data) || !fits(method))
        return NoFunction;
    int len = 0;
    int rc = fn(u(data), data.size(), method.constData(), method.size(), nullptr, &len);
    if (rc != 0)
        return rc;
    if (len <= 0) {
        *badLength = true;
        return 0;
    }
    QByteArray buf;
    if (!allocate(buf, len))
        return NoFunction;
    // got is kept apart from len so that the allocated size stays known. If 32 octets were
    // announced and 40 are reported, the result is limited to 32.
    int got = len;
    rc = fn(u(data), data.size(), method.constData(), method.size(), reinterpret_cast<unsigned char*>(buf.data()),
            &got);
    if (rc != 0)
        return rc;
    out = buf.left(qBound(0, got, len));
    return 0;
}

int sign(void* table, const QByteArray& seal, const QByteArray& property, const QByteArray& digest,
         const QByteArray& method, const QByteArray& dateTime, QByteArray& out)
{
    SignFn fn = slot<SignFn>(table, 10);
    if (!fn)
        return NoFunction;
    // Sizes are passed to the provider as int, so each input is checked before the first call.
    for (const QByteArray* b : {&seal, &property, &digest, &method, &dateTime}) {
        if (!fits(*b))
            return NoFunction;
    }
    int len = 0;
    int rc = fn(u(seal), seal.size(), u(property), property.size(), u(digest), digest.size(), method.constData(),
                method.size(), dateTime.constData(), dateTime.size(), nullptr, &len);
    if (rc != 0)
        return rc;
    QByteArray buf;
    if (!allocate(buf, len))
        return NoFunction;
    int got = len;
    rc = fn(u(seal), seal.size(), u(property), property.size(), u(digest), digest.size(), method.constData(),
            method.size(), dateTime.constData(), dateTime.size(), reinterpret_cast<unsigned char*>(buf.data()), &got);
    if (rc != 0)
        return rc;
    out = buf.left(qBound(0, got, len));
    return 0;
}

// Needs a single call, since nothing is returned but the code: 0 from the provider means that the
// value was accepted.
int verify(void* table, const QByteArray& seal, const QByteArray& property, const QByteArray& digest,
           const QByteArray& method, const QByteArray& dateTime, const QByteArray& value)
{
    VerifyFn fn = slot<VerifyFn>(table, 11);
    if (!fn)
        return NoFunction;
    for (const QByteArray* b : {&seal, &property, &digest, &method, &dateTime, &value}) {
        if (!fits(*b))
            return NoFunction;
    }
    return fn(u(seal), seal.size(), u(property), property.size(), u(digest), digest.size(), method.constData(),
              method.size(), dateTime.constData(), dateTime.size(), u(value), value.size(), 0);
}

// Gives an empty string for code 0, an empty slot or a failed lookup, so callers need their own
// fallback text.
QString message(void* table, int code)
{
    MessageFn fn = slot<MessageFn>(table, 13);
    if (!fn || code == 0)
        return QString();
    int len = 0;
    if (fn(code, nullptr, &len) != 0)
        return QString();
    QByteArray buf;
    if (!allocate(buf, len))
        return QString();
    if (fn(code, buf.data(), &len) != 0)
        return QString();
    return decode(cString(buf));
}

// Tries strict UTF-8 first, then GBK. The octets D6 D0 are invalid as UTF-8 and so are read as the
// GBK character 中. Plain ASCII reads the same either way.
QString decode(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars catches a multi-octet character cut off at the end, which is not counted as
    // invalid.
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    if (QTextCodec* gbk = QTextCodec::codecForName("GBK"))
        return gbk->toUnicode(bytes);
    // Latin-1 maps every octet to a character, so this last resort cannot fail.
    return QString::fromLatin1(bytes);
}

}
