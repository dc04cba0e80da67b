#include "pdfobject.h"

#include <QtGlobal>
#include <cmath>
#include <zlib.h>

namespace fixdoc {
namespace pdf {

namespace {

const Obj kNull;

bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
           || c == '%';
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
