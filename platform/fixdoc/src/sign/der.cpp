/*
 * Searches DER data for an embedded picture and picks the seal out of a signed value. Both entry
 * points read the outermost element with top() and then work on its children: derFindPicture walks
 * the tree depth-first, while derSealOfSignature follows fixed positions. Input that cannot be
 * parsed gives an empty result.
 */
#include "sign/der.h"

#include <fvbase/der.h>

namespace fixdoc {

namespace der = fvbase::der;

// Signed values come from other producers: any definite length is read.
static const der::Lengths kLengths = der::Lengths::AnyDefinite;

static bool isPicture(const der::Node& n)
{
    // The longest test below reads four bytes, so this length check has to come first.
    if (n.contentLen < 8)
        return false;
    const unsigned char* p = n.content;
    return (p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G')
           || (p[0] == 0xFF && p[1] == 0xD8)
           || (p[0] == 'G' && p[1] == 'I' && p[2] == 'F')
           || (p[0] == 'B' && p[1] == 'M')
           || (p[0] == 'P' && p[1] == 'K' && p[2] == 3 && p[3] == 4);
}

// Items with the constructed bit (0x20) are opened as they are met, so the first match in document
// order wins. An unreadable branch yields nothing and the search goes on with its next sibling.
static QByteArray findIn(const der::Node& parent, int depth)
{
    QVector<der::Node> items;
    if (depth > 32 || !der::children(parent, items, kLengths))
        return {};
    for (const der::Node& it : items) {
        if (it.tag == der::OctetString && isPicture(it))
            return it.value();
        if (it.tag & 0x20) {
            QByteArray r = findIn(it, depth + 1);
            if (!r.isEmpty())
                return r;
        }
    }
    return {};
}

static der::Node top(const QByteArray& data)
{
    der::Node n;
    der::readElement(reinterpret_cast<const unsigned char*>(data.constData()), data.size(), n, kLengths);
    return n;
}

QByteArray derFindPicture(const QByteArray& data)
{
    const der::Node t = top(data);
    if (!t.isValid())
        return {};
    // findIn() tests only children, so the outermost element is tested here.
    if (t.tag == der::OctetString && isPicture(t))
        return t.value();
    return findIn(t, 0);
}

// The n-th child when it is a SEQUENCE, else an invalid node.
static der::Node sequenceAt(const der::Node& parent, int index)
{
    QVector<der::Node> items;
    if (!parent.isValid() || !der::children(parent, items, kLengths) || index >= items.size()
        || items[index].tag != der::Sequence)
        return der::Node();
    return items[index];
}

QByteArray derSealOfSignature(const QByteArray& data)
{
    const der::Node t = top(data);
    if (t.tag != der::Sequence)
        return {};
    const der::Node tbs = sequenceAt(t, 0);
    return sequenceAt(tbs, 1).bytes();
}

} // namespace fixdoc
