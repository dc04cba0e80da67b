#include "pdfcrypt.h"
#include "crypto.h"

namespace fixdoc {
namespace pdf {

namespace {

const unsigned char kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

QByteArray md5(const QByteArray& d) { return crypto::digest("MD5", d); }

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

// Every byte of `key` XORed with `i`, as revisions 3 and 4 vary the key per round.
QByteArray xored(QByteArray key, int i)
{
    for (char& c : key)
        c = char(c ^ i);
    return key;
}

QByteArray padded(const QByteArray& password)
{
    QByteArray p = password.left(32);
    p.append(reinterpret_cast<const char*>(kPad), 32 - p.size());
    return p;
}

// The revision 6 hash (ISO 32000-2 algorithm 2.B); revision 5 is a plain SHA-256.
QByteArray hash2B(int revision, const QByteArray& password, const QByteArray& salt, const QByteArray& udata)
{
    QByteArray k = crypto::digest("SHA256", password + salt + udata);
    if (revision == 5)
        return k;
    for (int round = 0;; ++round) {
        const QByteArray k1 = (password + k + udata).repeated(64);
        const QByteArray e = crypto::aesCbc(true, k.left(16), k.mid(16, 16), k1, false);
        if (e.isEmpty())
            return QByteArray();
        int sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += uchar(e[i]);
        k = crypto::digest(sum % 3 == 0 ? "SHA256" : sum % 3 == 1 ? "SHA384" : "SHA512", e);
        if (round >= 63 && uchar(e[e.size() - 1]) <= round - 31)
            break;
    }
    return k.left(32);
}

int intOf(const Obj& o, int fallback) { return o.isNumber() ? int(o.number()) : fallback; }

} // namespace

bool Crypt::open(const Obj& e, const QByteArray& firstId, const QByteArray& password)
{
    m_key.clear();
    if (!e.isDict() || e.get("Filter").bytes != "Standard")
        return false;
    const int v = intOf(e.get("V"), 0);
    m_revision = intOf(e.get("R"), 0);
    if (v == 1 || v == 2) {
        m_strings = m_streams = Rc4;
    } else if (v == 4 || v == 5) {
        auto method = [&](const QByteArray& key) {
            const QByteArray cfName = e.get(key).type == Obj::Name ? e.get(key).bytes : QByteArray("Identity");
            if (cfName == "Identity")
                return None;
            const QByteArray cfm = e.get("CF").get(cfName).get("CFM").bytes;
            return cfm == "V2" ? Rc4 : (cfm == "AESV2" || cfm == "AESV3") ? Aes : None;
        };
        m_strings = method("StrF");
        m_streams = method("StmF");
    } else {
        return false;
    }
    return m_revision >= 5 ? openAes256(e, password) : openLegacy(e, firstId, password);
}

bool Crypt::openLegacy(const Obj& e, const QByteArray& firstId, const QByteArray& password)
{
    const int n = m_revision == 2 ? 5 : qBound(5, intOf(e.get("Length"), 40) / 8, 16);
    const QByteArray o = e.get("O").bytes.left(32), u = e.get("U").bytes;
    const quint32 p = quint32(intOf(e.get("P"), 0));
    const bool noMetadata = e.get("EncryptMetadata").type == Obj::Bool && !e.get("EncryptMetadata").boolean;
    auto keyFor = [&](const QByteArray& user) {
        QByteArray in = padded(user) + o;
        for (int i = 0; i < 4; ++i)
            in.append(char((p >> (8 * i)) & 0xff));
        in += firstId;
        if (m_revision >= 4 && noMetadata)
            in += QByteArray(4, '\xff');
        QByteArray h = md5(in);
        if (m_revision >= 3)
            for (int i = 0; i < 50; ++i)
                h = md5(h.left(n));
        return h.left(n);
    };
    auto userOk = [&](const QByteArray& key) {
        if (m_revision == 2)
            return rc4(key, padded(QByteArray())) == u.left(32);
        QByteArray x = rc4(key, md5(padded(QByteArray()) + firstId));
        for (int i = 1; i <= 19; ++i)
            x = rc4(xored(key, i), x);
        return x == u.left(16);
    };
    QByteArray key = keyFor(password);
    if (!userOk(key)) {
        // As the owner password: it unlocks the user password stored in /O.
        QByteArray h = md5(padded(password));
        if (m_revision >= 3)
            for (int i = 0; i < 50; ++i)
                h = md5(h);
        const QByteArray okey = h.left(n);
        QByteArray user = o;
        if (m_revision == 2) {
            user = rc4(okey, o);
        } else {
            for (int i = 19; i >= 0; --i)
                user = rc4(xored(okey, i), user);
        }
        key = keyFor(user);
        if (!userOk(key))
            return false;
    }
    m_key = key;
    return true;
}

bool Crypt::openAes256(const Obj& e, const QByteArray& password)
{
    const QByteArray pw = password.left(127);
    const QByteArray u = e.get("U").bytes, o = e.get("O").bytes;
    if (u.size() < 48 || o.size() < 48)
        return false;
    const QByteArray iv(16, '\0');
    if (hash2B(m_revision, pw, u.mid(32, 8), QByteArray()) == u.left(32)) {
        m_key = crypto::aesCbc(false, hash2B(m_revision, pw, u.mid(40, 8), QByteArray()), iv, e.get("UE").bytes, false);
    } else if (hash2B(m_revision, pw, o.mid(32, 8), u.left(48)) == o.left(32)) {
        m_key = crypto::aesCbc(false, hash2B(m_revision, pw, o.mid(40, 8), u.left(48)), iv, e.get("OE").bytes, false);
    }
    if (m_key.size() != 32)
        m_key.clear();
    return !m_key.isEmpty();
}

QByteArray Crypt::objectKey(qint64 num, int gen, Method m) const
{
    if (m_revision >= 5)
        return m_key;
    QByteArray in = m_key;
    for (int i = 0; i < 3; ++i)
        in.append(char((num >> (8 * i)) & 0xff));
    in.append(char(gen & 0xff)).append(char((gen >> 8) & 0xff));
    if (m == Aes)
        in.append("sAlT");
    return md5(in).left(qMin(m_key.size() + 5, 16));
}

QByteArray Crypt::decrypt(const QByteArray& data, qint64 num, int gen, bool stream) const
{
    const Method m = stream ? m_streams : m_strings;
    if (!active() || m == None)
        return data;
    const QByteArray key = objectKey(num, gen, m);
    if (m == Rc4)
        return rc4(key, data);
    if (data.size() < 32 || data.size() % 16)
        return QByteArray();
    return crypto::aesCbc(false, key, data.left(16), data.mid(16), true);
}

QByteArray Crypt::encrypt(const QByteArray& data, qint64 num, int gen, bool stream) const
{
    const Method m = stream ? m_streams : m_strings;
    if (!active() || m == None)
        return data;
    const QByteArray key = objectKey(num, gen, m);
    if (m == Rc4)
        return rc4(key, data);
    // A failed cipher gives nothing rather than the IV alone.
    const QByteArray iv = crypto::randomBytes(16);
    const QByteArray out = crypto::aesCbc(true, key, iv, data, true);
    return out.isEmpty() ? QByteArray() : iv + out;
}

} // namespace pdf
} // namespace fixdoc
