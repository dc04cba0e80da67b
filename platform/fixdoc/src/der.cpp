/*
 * Walks nested DER items by offset within one byte array, copying bytes only for the final result.
 * One header reader checks each item against the end of its enclosing range, and the list built on
 * it serves both a depth-first picture search and a fixed descent to the seal.
 */
#include "der.h"

namespace fixdoc {

static bool readItem(const QByteArray& d, int pos, int to, DerItem* out)
{
    if (pos + 2 > to)
        return false;
    out->headerStart = pos;
    out->tag = uchar(d[pos]);
    if ((out->tag & 0x1f) == 0x1f)
        return false;   // high tag numbers do not occur in seals
    int p = pos + 1;
    int len = uchar(d[p++]);
    if (len & 0x80) {
        // Long form: the low seven bits count the length bytes that follow. 82 01 0A has n = 2 and
        // gives 266. Zero would mean indefinite length, which DER forbids.
        int n = len & 0x7f;
        if (n == 0 || n > 4 || p + n > to)
            return false;
        len = 0;
        for (int i = 0; i < n; ++i)
            len = (len << 8) | uchar(d[p++]);
        if (len < 0)
            return false;
    }
    if (p + len > to || p + len < p)
        return false;
    out->contentStart = p;
    out->length = len;
    return true;
}

QList<DerItem> derChildren(const QByteArray& d, int from, int to)
{
    QList<DerItem> r;
    int pos = from;
    while (pos < to) {
        DerItem it;
        // One bad item discards the whole level, so callers see malformed and empty ranges alike.
        if (!readItem(d, pos, to, &it))
            return {};
        r << it;
        pos = it.end();
        if (r.size() > 100000)
            return {};
    }
    return r;
}

static bool isPicture(const QByteArray& d, int at, int len)
{
    if (len < 8)
        return false;
    const char* p = d.constData() + at;
    return (uchar(p[0]) == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G')
           || (uchar(p[0]) == 0xFF && uchar(p[1]) == 0xD8)
           || (p[0] == 'G' && p[1] == 'I' && p[2] == 'F')
           || (p[0] == 'B' && p[1] == 'M')
           || (p[0] == 'P' && p[1] == 'K' && p[2] == 3 && p[3] == 4);
}

static QByteArray findIn(const QByteArray& d, int from, int to, int depth)
{
    if (depth > 32)
        return {};
    for (const DerItem& it : derChildren(d, from, to)) {
        if (it.tag == 0x04 && isPicture(d, it.contentStart, it.length))
            return d.mid(it.contentStart, it.length);
        // Bit 0x20 marks a constructed item, whose content is itself a list of items. A malformed
        // one yields nothing and the search moves on to its siblings.
        if (it.tag & 0x20) {
            QByteArray r = findIn(d, it.contentStart, it.end(), depth + 1);
            if (!r.isEmpty())
                return r;
        }
    }
    return {};
}

QByteArray derFindPicture(const QByteArray& data)
{
    return findIn(data, 0, data.size(), 0);
}

QByteArray derSealOfSignature(const QByteArray& data)
{
    QList<DerItem> top = derChildren(data, 0, data.size());
    if (top.isEmpty() || top[0].tag != 0x30)
        return {};
    QList<DerItem> sig = derChildren(data, top[0].contentStart, top[0].end());
    if (sig.isEmpty() || sig[0].tag != 0x30)
        return {};
    QList<DerItem> tbs = derChildren(data, sig[0].contentStart, sig[0].end());
    if (tbs.size() < 2 || tbs[1].tag != 0x30)
        return {};
    // Cut from the header, not the content, so the result is a complete DER item that can be
    // parsed again.
    return data.mid(tbs[1].headerStart, tbs[1].end() - tbs[1].headerStart);
}

} // namespace fixdoc
