/*
 * Reads and builds poppler objects, checking the type before each access so that a mismatch yields
 * a neutral value. Dictionary helpers go through dictOf, which lets them treat a stream like its
 * dictionary. Lookups do not resolve references, so a caller may get a reference back.
 */
#include "pdf/pdfobject.h"

#include <QtGlobal>
#include <cmath>

namespace fixdoc {
namespace pdf {

namespace {

// Lives as long as the program, so get can return a reference to it.
const Object kNull(objNull);

} // namespace

Dict* dictOf(const Object& o)
{
    if (o.isDict())
        return o.getDict();
    return o.isStream() ? o.streamGetDict() : nullptr;
}

// The result points into the dictionary: do not keep it across a set or remove there.
const Object& get(const Object& o, const char* key)
{
    const Dict* d = dictOf(o);
    return d ? d->lookupNF(key) : kNull;
}

bool has(const Object& o, const char* key)
{
    const Dict* d = dictOf(o);
    return d && d->hasKey(key);
}

void set(Object* o, const char* key, Object&& value)
{
    if (Dict* d = dictOf(*o)) {
        if (value.isNull() || value.isNone())
            d->remove(key);
        else
            d->set(key, std::move(value));
    }
}

void remove(Object* o, const char* key)
{
    if (Dict* d = dictOf(*o))
        d->remove(key);
}

QByteArray name(const Object& o) { return o.isName() ? QByteArray(o.getName()) : QByteArray(); }

QByteArray bytes(const Object& o)
{
    const GooString* s = o.isString() ? o.getString() : o.isHexString() ? o.getHexString() : nullptr;
    return s ? QByteArray(s->c_str(), int(s->getLength())) : QByteArray();
}

double number(const Object& o, double fallback) { return o.isNum() ? o.getNum() : fallback; }

int refNum(const Object& o) { return o.isRef() ? o.getRefNum() : 0; }

bool refersTo(const Object& o, int num) { return o.isRef() && o.getRefNum() == num; }

QString text(const Object& o)
{
    const QByteArray b = bytes(o);
    // Bytes FE FF 4E 2D give U+4E2D; an odd last byte is dropped.
    if (b.startsWith("\xfe\xff")) {
        QString s;
        for (int i = 2; i + 1 < b.size(); i += 2)
            s.append(QChar(ushort((uchar(b[i]) << 8) | uchar(b[i + 1]))));
        return s;
    }
    // A UTF-8 mark is honoured as well.
    if (b.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(b.mid(3));
    return QString::fromLatin1(b);
}

Object string(const QByteArray& s) { return Object(new GooString(s.constData(), size_t(s.size()))); }

Object textString(const QString& s)
{
    // Control characters count as non-ASCII here, so a line break also forces UTF-16.
    bool ascii = true;
    for (QChar c : s)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii)
        return string(s.toLatin1());
    QByteArray b("\xfe\xff", 2);
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xff));
    }
    return string(b);
}

Object nameObject(const char* n) { return Object(objName, n); }

Object dict(XRef* xref) { return Object(new Dict(xref)); }

Object numbers(XRef* xref, std::initializer_list<double> values)
{
    auto* a = new Array(xref);
    for (double v : values)
        a->add(Object(v));
    return Object(a);
}

QByteArray number(double v)
{
    if (!std::isfinite(v))
        return "0";
    // Fixed notation, because content streams have no exponent form.
    QByteArray t = QByteArray::number(v, 'f', 5);
    // 12.50000 becomes 12.5 and 3.00000 becomes 3; the test for a point keeps the zeros of 100.
    while (t.contains('.') && (t.endsWith('0') || t.endsWith('.')))
        t.chop(1);
    // A tiny negative such as -0.000001 rounds to -0.00000 and is trimmed to -0.
    return t == "-0" ? QByteArray("0") : t;
}

Object rectArray(XRef* xref, const QRectF& r) { return numbers(xref, {r.left(), r.top(), r.right(), r.bottom()}); }

QRectF rectOf(const Object& a)
{
    if (!a.isArray() || a.arrayGetLength() != 4)
        return QRectF();
    // A corner that is not a direct number counts as 0. Corners may come in either order: [100 200
    // 0 50] gives left 0, top 50, right 100, bottom 200.
    auto at = [&](int i) { return number(a.arrayGetNF(i)); };
    return QRectF(QPointF(at(0), at(1)), QPointF(at(2), at(3))).normalized();
}

} // namespace pdf
} // namespace fixdoc
