/*
 * Builds PDF values, finds dictionary entries, and converts text, rectangles and numbers to and
 * from their PDF form. The make functions fill just the fields their type uses. Lookups scan the
 * entries in order and stop at the first match, while set overwrites in place and adds a missing
 * key at the end, so edits keep the key order.
 */
#include "pdfobject.h"

#include <QtGlobal>
#include <cmath>

namespace fixdoc {
namespace pdf {

namespace {

// get returns a reference, so a missing key needs an object that outlives the call.
const Obj kNull;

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
    // Each UTF-16 unit goes out high byte first, so U+7B7E becomes 7B 7E and a surrogate pair
    // becomes four bytes.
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
        // The last byte of an odd length has no partner and is dropped.
        for (int i = 2; i + 1 < bytes.size(); i += 2)
            s.append(QChar(ushort((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
        return s;
    }
    if (bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromLatin1(bytes);
}

QByteArray number(double v)
{
    if (!std::isfinite(v))
        return "0";
    QByteArray t = QByteArray::number(v, 'f', 5);
    // Zeros are cut after a decimal point only: 1.50000 becomes 1.5, and 100.00000 becomes 100,
    // where the loop stops because the point is gone.
    while (t.contains('.') && (t.endsWith('0') || t.endsWith('.')))
        t.chop(1);
    // A tiny negative such as -0.000001 rounds to -0.00000, which the trimming leaves as -0.
    return t == "-0" ? QByteArray("0") : t;
}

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

} // namespace pdf
} // namespace fixdoc
