#include "pdfobject.h"

#include <QtGlobal>
#include <cmath>
#include <zlib.h>

namespace fixdoc {
namespace pdf {

namespace {

const int kMaxDepth = 64;
const Obj kNull;

bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
           || c == '%';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isInteger(const QByteArray& t)
{
    if (t.isEmpty())
        return false;
    for (int i = 0; i < t.size(); ++i)
        if (!(t[i] >= '0' && t[i] <= '9') && !(i == 0 && (t[i] == '-' || t[i] == '+')))
            return false;
    return t != "-" && t != "+";
}

} // namespace

Obj Obj::makeInt(qint64 v)
{
    Obj o;
    o.type = Int;
    o.num = v;
    return o;
}
Obj Obj::makeReal(double v)
{
    Obj o;
    o.type = Real;
    o.real = v;
    return o;
}
Obj Obj::makeName(const QByteArray& n)
{
    Obj o;
    o.type = Name;
    o.bytes = n;
    return o;
}
Obj Obj::makeString(const QByteArray& s)
{
    Obj o;
    o.type = String;
    o.bytes = s;
    return o;
}
Obj Obj::makeRef(qint64 n, int g)
{
    Obj o;
    o.type = Ref;
    o.num = n;
    o.gen = g;
    return o;
}
Obj Obj::makeBool(bool b)
{
    Obj o;
    o.type = Bool;
    o.boolean = b;
    return o;
}
Obj Obj::makeArray(std::vector<Obj> items)
{
    Obj o;
    o.type = Array;
    o.items = std::move(items);
    return o;
}
Obj Obj::makeDict()
{
    Obj o;
    o.type = Dict;
    return o;
}

Obj Obj::makeText(const QString& s)
{
    bool ascii = true;
    for (QChar c : s)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii)
        return makeString(s.toLatin1());
    QByteArray b("\xfe\xff", 2);
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xff));
    }
    return makeString(b);
}

const Obj& Obj::get(const QByteArray& key) const
{
    for (const auto& e : entries)
        if (e.first == key)
            return e.second;
    return kNull;
}

bool Obj::has(const QByteArray& key) const
{
    for (const auto& e : entries)
        if (e.first == key)
            return true;
    return false;
}

void Obj::set(const QByteArray& key, const Obj& value)
{
    for (auto& e : entries)
        if (e.first == key) {
            e.second = value;
            return;
        }
    entries.emplace_back(key, value);
}

void Obj::remove(const QByteArray& key)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->first == key) {
            entries.erase(it);
            return;
        }
}

QString Obj::text() const
{
    if (bytes.startsWith("\xfe\xff")) {
        QString s;
        for (int i = 2; i + 1 < bytes.size(); i += 2)
            s.append(QChar(ushort((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
        return s;
    }
    if (bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromLatin1(bytes);
}

void Parser::skipSpace()
{
    while (m_pos < m_data.size()) {
        const char c = m_data[int(m_pos)];
        if (isWhite(c)) {
            ++m_pos;
        } else if (c == '%') {
            while (m_pos < m_data.size() && m_data[int(m_pos)] != '\n' && m_data[int(m_pos)] != '\r')
                ++m_pos;
        } else {
            break;
        }
    }
}

QByteArray Parser::token()
{
    skipSpace();
    const qint64 start = m_pos;
    if (m_pos >= m_data.size())
        return QByteArray();
    const char c = m_data[int(m_pos)];
    if (isDelimiter(c)) {
        ++m_pos;
        if ((c == '<' || c == '>') && m_pos < m_data.size() && m_data[int(m_pos)] == c)
            ++m_pos;
        return m_data.mid(int(start), int(m_pos - start));
    }
    while (m_pos < m_data.size() && !isWhite(m_data[int(m_pos)]) && !isDelimiter(m_data[int(m_pos)]))
        ++m_pos;
    return m_data.mid(int(start), int(m_pos - start));
}

bool Parser::string(Obj* out)
{
    // At the character after '('.
    QByteArray s;
    int nest = 1;
    while (m_pos < m_data.size()) {
        char c = m_data[int(m_pos++)];
        if (c == '\\') {
            if (m_pos >= m_data.size())
                return false;
            c = m_data[int(m_pos++)];
            switch (c) {
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case 't': s += '\t'; break;
            case 'b': s += '\b'; break;
            case 'f': s += '\f'; break;
            case '\r':
                if (m_pos < m_data.size() && m_data[int(m_pos)] == '\n')
                    ++m_pos;
                break;
            case '\n': break;
            default:
                if (c >= '0' && c <= '7') {
                    int v = c - '0';
                    for (int k = 0;
                         k < 2 && m_pos < m_data.size() && m_data[int(m_pos)] >= '0' && m_data[int(m_pos)] <= '7'; ++k)
                        v = v * 8 + (m_data[int(m_pos++)] - '0');
                    s += char(v & 0xff);
                } else {
                    s += c;
                }
            }
        } else if (c == '(') {
            ++nest;
            s += c;
        } else if (c == ')') {
            if (--nest == 0) {
                *out = Obj::makeString(s);
                return true;
            }
            s += c;
        } else {
            s += c;
        }
    }
    return false;
}

bool Parser::hexString(Obj* out)
{
    QByteArray s;
    int hi = -1;
    while (m_pos < m_data.size()) {
        const char c = m_data[int(m_pos++)];
        if (c == '>') {
            if (hi >= 0)
                s += char(hi << 4);
            *out = Obj::makeString(s);
            return true;
        }
        const int v = hexValue(c);
        if (v < 0) {
            if (!isWhite(c))
                return false;
            continue;
        }
        if (hi < 0) {
            hi = v;
        } else {
            s += char((hi << 4) | v);
            hi = -1;
        }
    }
    return false;
}

bool Parser::name(Obj* out)
{
    QByteArray n;
    while (m_pos < m_data.size() && !isWhite(m_data[int(m_pos)]) && !isDelimiter(m_data[int(m_pos)])) {
        const char c = m_data[int(m_pos++)];
        if (c == '#' && m_pos + 1 < m_data.size() && hexValue(m_data[int(m_pos)]) >= 0
            && hexValue(m_data[int(m_pos + 1)]) >= 0) {
            n += char(hexValue(m_data[int(m_pos)]) * 16 + hexValue(m_data[int(m_pos + 1)]));
            m_pos += 2;
        } else {
            n += c;
        }
    }
    *out = Obj::makeName(n);
    return true;
}

bool Parser::object(Obj* out, int depth)
{
    if (depth > kMaxDepth)
        return false;
    skipSpace();
    if (m_pos >= m_data.size())
        return false;
    const char c = m_data[int(m_pos)];
    if (c == '(') {
        ++m_pos;
        return string(out);
    }
    if (c == '/') {
        ++m_pos;
        return name(out);
    }
    if (c == '<' && m_pos + 1 < m_data.size() && m_data[int(m_pos + 1)] != '<') {
        ++m_pos;
        return hexString(out);
    }
    const QByteArray t = token();
    if (t == "<<") {
        Obj d = Obj::makeDict();
        for (;;) {
            skipSpace();
            if (m_pos + 1 < m_data.size() && m_data[int(m_pos)] == '>' && m_data[int(m_pos + 1)] == '>') {
                m_pos += 2;
                *out = std::move(d);
                return true;
            }
            Obj key;
            if (m_pos >= m_data.size() || m_data[int(m_pos)] != '/' || !object(&key, depth + 1))
                return false;
            Obj value;
            if (!object(&value, depth + 1))
                return false;
            if (value.type != Obj::Null)
                d.set(key.bytes, value);
        }
    }
    if (t == "[") {
        Obj a = Obj::makeArray();
        for (;;) {
            skipSpace();
            if (m_pos < m_data.size() && m_data[int(m_pos)] == ']') {
                ++m_pos;
                *out = std::move(a);
                return true;
            }
            Obj item;
            if (!object(&item, depth + 1))
                return false;
            a.items.push_back(std::move(item));
        }
    }
    if (t == "true" || t == "false") {
        *out = Obj::makeBool(t == "true");
        return true;
    }
    if (t == "null") {
        *out = Obj();
        return true;
    }
    if (isInteger(t)) {
        // "n g R" is a reference; look ahead without consuming otherwise.
        const qint64 save = m_pos;
        const QByteArray g = token();
        if (isInteger(g) && !g.startsWith('-')) {
            if (token() == "R") {
                *out = Obj::makeRef(t.toLongLong(), g.toInt());
                return true;
            }
        }
        m_pos = save;
        *out = Obj::makeInt(t.toLongLong());
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok) {
        *out = Obj::makeReal(v);
        return true;
    }
    return false;
}

namespace {

void writeName(const QByteArray& n, QByteArray* out)
{
    out->append('/');
    for (char c : n) {
        const uchar u = uchar(c);
        if (u < 0x21 || u > 0x7e || c == '#' || isDelimiter(c))
            out->append('#').append(QByteArray::number(u, 16).rightJustified(2, '0'));
        else
            out->append(c);
    }
}

QByteArray realText(double v)
{
    if (!std::isfinite(v))
        return "0";
    QByteArray t = QByteArray::number(v, 'f', 5);
    while (t.contains('.') && (t.endsWith('0') || t.endsWith('.')))
        t.chop(1);
    return t == "-0" ? QByteArray("0") : t;
}

} // namespace

Obj rectArray(const QRectF& r)
{
    return Obj::makeArray(
        {Obj::makeReal(r.left()), Obj::makeReal(r.top()), Obj::makeReal(r.right()), Obj::makeReal(r.bottom())});
}

QRectF rectOf(const Obj& a)
{
    if (a.type != Obj::Array || a.items.size() != 4)
        return QRectF();
    return QRectF(QPointF(a.items[0].number(), a.items[1].number()), QPointF(a.items[2].number(), a.items[3].number()))
        .normalized();
}

void serialize(const Obj& o, QByteArray* out)
{
    switch (o.type) {
    case Obj::Null: out->append("null"); break;
    case Obj::Bool: out->append(o.boolean ? "true" : "false"); break;
    case Obj::Int: out->append(QByteArray::number(o.num)); break;
    case Obj::Real: out->append(realText(o.real)); break;
    case Obj::String: out->append('<').append(o.bytes.toHex()).append('>'); break;
    case Obj::Name: writeName(o.bytes, out); break;
    case Obj::Ref:
        out->append(QByteArray::number(o.num)).append(' ').append(QByteArray::number(o.gen)).append(" R");
        break;
    case Obj::Array:
        out->append('[');
        for (size_t i = 0; i < o.items.size(); ++i) {
            if (i)
                out->append(' ');
            serialize(o.items[i], out);
        }
        out->append(']');
        break;
    case Obj::Dict:
    case Obj::Stream:
        out->append("<<");
        for (const auto& e : o.entries) {
            writeName(e.first, out);
            out->append(' ');
            serialize(e.second, out);
        }
        out->append(">>");
        if (o.type == Obj::Stream)
            out->append("\nstream\n").append(o.bytes).append("\nendstream");
        break;
    }
}

QByteArray serialize(const Obj& o)
{
    QByteArray b;
    serialize(o, &b);
    return b;
}

namespace {

bool inflate(const QByteArray& in, QByteArray* out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    QByteArray result;
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = ::inflate(&z, Z_NO_FLUSH);
        result.append(buf, int(sizeof buf - z.avail_out));
        if (result.size() > 512 * 1024 * 1024)
            rc = Z_MEM_ERROR;
    }
    inflateEnd(&z);
    // Truncated streams are common; what came out is kept.
    if (rc != Z_STREAM_END && rc != Z_BUF_ERROR && result.isEmpty())
        return false;
    *out = result;
    return true;
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

bool unpredict(const Obj& parms, QByteArray* data)
{
    const int predictor = parms.get("Predictor").isNumber() ? int(parms.get("Predictor").number()) : 1;
    if (predictor < 10)
        return predictor == 1;
    const int colors = parms.get("Colors").isNumber() ? int(parms.get("Colors").number()) : 1;
    const int bpc = parms.get("BitsPerComponent").isNumber() ? int(parms.get("BitsPerComponent").number()) : 8;
    const int columns = parms.get("Columns").isNumber() ? int(parms.get("Columns").number()) : 1;
    if (colors < 1 || colors > 32 || bpc < 1 || bpc > 16 || columns < 1 || columns > (1 << 20))
        return false;
    const int bpp = qMax(1, colors * bpc / 8);
    const int rowLen = (colors * bpc * columns + 7) / 8;
    QByteArray result;
    QByteArray prev(rowLen, '\0');
    for (int at = 0; at + 1 + rowLen <= data->size(); at += rowLen + 1) {
        const int kind = uchar(data->at(at));
        QByteArray row = data->mid(at + 1, rowLen);
        for (int i = 0; i < rowLen; ++i) {
            const int a = i >= bpp ? uchar(row[i - bpp]) : 0, b = uchar(prev[i]),
                      c = i >= bpp ? uchar(prev[i - bpp]) : 0;
            int x = uchar(row[i]);
            switch (kind) {
            case 1: x += a; break;
            case 2: x += b; break;
            case 3: x += (a + b) / 2; break;
            case 4: x += paeth(a, b, c); break;
            default: break;
            }
            row[i] = char(x & 0xff);
        }
        result += row;
        prev = row;
    }
    *data = result;
    return true;
}

} // namespace

bool decodeStream(const Obj& stream, QByteArray* out)
{
    const Obj& filter = stream.get("Filter");
    std::vector<Obj> filters = filter.type == Obj::Array ? filter.items : std::vector<Obj>{filter};
    const Obj& parmsObj = stream.get("DecodeParms");
    QByteArray data = stream.bytes;
    for (size_t i = 0; i < filters.size(); ++i) {
        const Obj& f = filters[i];
        if (f.isNull())
            continue;
        if (f.type != Obj::Name || (f.bytes != "FlateDecode" && f.bytes != "Fl"))
            return false;
        QByteArray plain;
        if (!inflate(data, &plain))
            return false;
        const Obj& parms =
            parmsObj.type == Obj::Array ? (i < parmsObj.items.size() ? parmsObj.items[i] : kNull) : parmsObj;
        if (parms.isDict() && !unpredict(parms, &plain))
            return false;
        data = plain;
    }
    *out = data;
    return true;
}

QByteArray deflate(const QByteArray& data)
{
    uLongf len = compressBound(uLong(data.size()));
    QByteArray out(int(len), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.constData()),
                  uLong(data.size()), 6)
        != Z_OK)
        return QByteArray();
    out.resize(int(len));
    return out;
}

} // namespace pdf
} // namespace fixdoc
