/*
 * Reads and writes DER, the tag-length-content encoding of ASN.1, in memory. readElement checks
 * one header against the bytes at hand, and the other readers build on it: children steps through
 * a constructed element, and the "to" functions turn a primitive node into a value. Nodes point
 * into the caller's buffer, which must outlive them. Writing goes from the inside out: each writer
 * returns a finished element, and sequence joins such elements and wraps them.
 */
#include "fvbase/der.h"

#include <QList>

#include <algorithm>

namespace fvbase {
namespace der {

// Bytes after the element are accepted, which lets children step along a list; readWhole is the
// strict form. `out` is reset first, so a refusal leaves an empty node.
bool readElement(const unsigned char* data, int size, Node& out, Lengths lengths)
{
    out = Node();
    if (!data || size < 2)
        return false;
    const unsigned char tag = data[0];
    if ((tag & 0x1f) == 0x1f)
        return false; // multi-octet identifiers never occur in our structures
    int pos = 1;
    const unsigned char first = data[pos++];
    qint64 len = 0;
    if (first < 0x80) {
        len = first;
    } else {
        // The low seven bits count the length octets that follow: 82 01 00 has two, giving 1 << 8
        // | 0 = 256. Four octets at most fit the 64-bit `len` without overflow.
        const int count = first & 0x7f;
        if (count == 0 || count > 4 || pos + count > size)
            return false; // indefinite, oversized or cut off
        const bool minimal = lengths == Lengths::Minimal;
        if (minimal && data[pos] == 0)
            return false; // leading zero octet: not minimal
        for (int i = 0; i < count; ++i)
            len = (len << 8) | data[pos++];
        // 81 7f is refused, for example, because 7f alone says the same.
        if (minimal && len < 0x80)
            return false; // long form where the short one fits
    }
    // Past this check the length is no more than an int `size`, so the narrowing below loses
    // nothing.
    if (len > size - pos)
        return false;
    out.tag = tag;
    out.begin = data;
    out.content = data + pos;
    out.headerLen = pos;
    out.contentLen = int(len);
    return true;
}

bool readWhole(const unsigned char* data, int size, Node& out, Lengths lengths)
{
    return readElement(data, size, out, lengths) && out.totalLen() == size;
}

bool readWhole(const QByteArray& data, Node& out, Lengths lengths)
{
    return readWhole(reinterpret_cast<const unsigned char*>(data.constData()), data.size(), out, lengths);
}

bool children(const Node& parent, QVector<Node>& out, Lengths lengths)
{
    out.clear();
    // Bit 0x20 marks a constructed element: a SEQUENCE (30) has it, an OCTET STRING (04) does not.
    // An empty constructed element succeeds with an empty list.
    if (!parent.isValid() || !(parent.tag & 0x20))
        return false;
    int pos = 0;
    while (pos < parent.contentLen) {
        Node n;
        // The elements read so far stay in `out` on failure, so callers must look at the result
        // first.
        if (!readElement(parent.content + pos, parent.contentLen - pos, n, lengths))
            return false;
        out.append(n);
        pos += n.totalLen();
    }
    return true;
}

// Parses all the children on each call, so one malformed sibling, even after `index`, gives an
// empty node.
Node child(const Node& parent, int index, unsigned char tag)
{
    QVector<Node> list;
    if (!children(parent, list) || index < 0 || index >= list.size() || list[index].tag != tag)
        return Node();
    return list[index];
}

bool toInteger(const Node& node, qint64& out)
{
    if (!node.isValid() || node.tag != Integer || node.contentLen < 1 || node.contentLen > 8)
        return false;
    // Starting from all ones carries the sign into the upper bits: content 80 gives -128, while 00
    // 80 gives 128.
    qint64 v = (node.content[0] & 0x80) ? -1 : 0;
    for (int i = 0; i < node.contentLen; ++i)
        v = qint64((quint64(v) << 8) | node.content[i]);
    out = v;
    return true;
}

bool toBitStringBytes(const Node& node, QByteArray& out)
{
    // The first content octet counts the unused bits at the end; only strings of whole bytes
    // (count 0) are taken.
    if (!node.isValid() || node.tag != BitString || node.contentLen < 1 || node.content[0] != 0)
        return false;
    out = QByteArray(reinterpret_cast<const char*>(node.content + 1), node.contentLen - 1);
    return true;
}

bool toOidText(const Node& node, QByteArray& out)
{
    if (!node.isValid() || node.tag != Oid || node.contentLen < 1)
        return false;
    QList<quint64> arcs;
    quint64 v = 0;
    int digits = 0;
    for (int i = 0; i < node.contentLen; ++i) {
        const unsigned char c = node.content[i];
        if (digits == 0 && c == 0x80)
            return false; // padded arc
        // Nine groups of seven bits make 63, so `v` cannot overflow.
        if (++digits > 9)
            return false; // arc too large for us
        v = (v << 7) | (c & 0x7f);
        if (!(c & 0x80)) {
            arcs.append(v);
            v = 0;
            digits = 0;
        }
    }
    if (digits != 0)
        return false; // last arc unfinished
    // The first number packs two arcs as 40 * a + b: 42 gives 1.2. From 80 on the first arc is 2,
    // so 1079 (88 37) gives 2.999. The list is not empty here, since there is content and its last
    // arc is finished.
    const quint64 first = arcs.first();
    QByteArray text = first < 80 ? QByteArray::number(first / 40) + '.' + QByteArray::number(first % 40)
                                 : "2." + QByteArray::number(first - 80);
    for (int i = 1; i < arcs.size(); ++i)
        text += '.' + QByteArray::number(arcs[i]);
    out = text;
    return true;
}

bool toTime(const Node& node, QDateTime& out)
{
    if (!node.isValid())
        return false;
    const QByteArray v = node.value();
    QDateTime t;
    if (node.tag == UtcTime && v.size() == 13 && v.endsWith('Z')) {
        t = QDateTime::fromString(QString::fromLatin1(v.left(12)), QStringLiteral("yyMMddHHmmss"));
        if (t.isValid() && t.date().year() < 1950)
            t = t.addYears(100);
    } else if (node.tag == GeneralizedTime && v.size() >= 15 && v.endsWith('Z')) {
        // Fractions of a second ("...ss.fffZ") are dropped.
        const QByteArray frac = v.mid(14, v.size() - 15);
        // What stands between the seconds and the Z must be nothing, or a point with one to nine
        // digits; a lone point is refused. Otherwise `t` stays invalid and the check below fails.
        const bool fracOk = frac.isEmpty()
            || (frac.size() >= 2 && frac[0] == '.' && frac.size() <= 10
                && std::all_of(frac.begin() + 1, frac.end(), [](char c) { return c >= '0' && c <= '9'; }));
        if (fracOk)
            t = QDateTime::fromString(QString::fromLatin1(v.left(14)), QStringLiteral("yyyyMMddHHmmss"));
    }
    if (!t.isValid())
        return false;
    // The digits were parsed as local time; this relabels them as UTC without shifting them.
    t.setTimeSpec(Qt::UTC);
    out = t;
    return true;
}

// Writes the shortest form, as Lengths::Minimal demands on reading: 127 is 7f, 300 is 82 01 2c.
static QByteArray lengthOctets(int len)
{
    QByteArray out;
    if (len < 0x80) {
        out.append(char(len));
        return out;
    }
    QByteArray digits;
    for (quint32 v = quint32(len); v; v >>= 8)
        digits.prepend(char(v & 0xff));
    out.append(char(0x80 | digits.size()));
    out.append(digits);
    return out;
}

QByteArray element(unsigned char tag, const QByteArray& content)
{
    QByteArray out;
    out.append(char(tag));
    out.append(lengthOctets(content.size()));
    out.append(content);
    return out;
}

// The items must be complete elements; they are joined in the order given.
QByteArray sequence(const QList<QByteArray>& items)
{
    QByteArray content;
    for (const QByteArray& i : items)
        content.append(i);
    return element(Sequence, content);
}

// 128 becomes 00 80, because 80 alone would read back as -128. Zero keeps its single octet.
QByteArray integer(qint64 value)
{
    QByteArray content;
    for (int i = 7; i >= 0; --i)
        content.append(char((quint64(value) >> (i * 8)) & 0xff));
    // Drop redundant leading octets, keeping the sign bit.
    while (content.size() > 1) {
        const uchar a = uchar(content.at(0)), b = uchar(content.at(1));
        if (!((a == 0 && !(b & 0x80)) || (a == 0xff && (b & 0x80))))
            break;
        content.remove(0, 1);
    }
    return element(Integer, content);
}

QByteArray octetString(const QByteArray& bytes) { return element(OctetString, bytes); }
// The zero octet in front says that no bits are unused, which toBitStringBytes requires.
QByteArray bitString(const QByteArray& bytes) { return element(BitString, QByteArray(1, '\0') + bytes); }
QByteArray ia5String(const QByteArray& text) { return element(Ia5String, text); }
QByteArray utf8String(const QByteArray& text) { return element(Utf8String, text); }

// Returns an empty array, not an element, when the text is no valid identifier.
QByteArray oid(const QByteArray& dotted)
{
    const QList<QByteArray> parts = dotted.split('.');
    if (parts.size() < 2)
        return QByteArray();
    QList<quint64> arcs;
    for (const QByteArray& p : parts) {
        bool ok = false;
        const quint64 v = p.toULongLong(&ok);
        if (!ok)
            return QByteArray();
        arcs.append(v);
    }
    // Under 0 and 1 the second arc ends at 39, or the packed number would be ambiguous: 1.40 would
    // give 80, which is 2.0.
    if (arcs[0] > 2 || (arcs[0] < 2 && arcs[1] > 39))
        return QByteArray();
    QByteArray content;
    auto put = [&content](quint64 v) {
        // Built from the low end: the last octet has its top bit clear, those before it have it
        // set, so 311 becomes 82 37.
        QByteArray b(1, char(v & 0x7f));
        for (v >>= 7; v; v >>= 7)
            b.prepend(char(0x80 | (v & 0x7f)));
        content.append(b);
    };
    put(arcs[0] * 40 + arcs[1]);
    for (int i = 2; i < arcs.size(); ++i)
        put(arcs[i]);
    return element(Oid, content);
}

// Two-digit years cover only 1950 to 2049, so other years take the four-digit form.
QByteArray time(const QDateTime& utc)
{
    const QDateTime t = utc.toUTC();
    if (t.date().year() >= 1950 && t.date().year() < 2050)
        return element(UtcTime, t.toString(QStringLiteral("yyMMddHHmmss")).toLatin1() + 'Z');
    return element(GeneralizedTime, t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + 'Z');
}

} // namespace der
} // namespace fvbase
