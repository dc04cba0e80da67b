#include "pdffile.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

namespace fixdoc {
namespace pdf {

namespace {

const int kMaxXrefSections = 512;
const int kMaxTreeDepth = 64;

qint64 intOf(const Obj& o, qint64 fallback = 0) { return o.isNumber() ? qint64(o.number()) : fallback; }

} // namespace

bool File::load(const QByteArray& data, const QByteArray& password, QString* error)
{
    m_data = data;
    m_entries.clear();
    m_changed.clear();
    m_cache.clear();
    m_streams.clear();
    m_parents.clear();
    m_trailer = Obj();
    const int at = data.lastIndexOf("startxref");
    bool ok = false;
    if (at >= 0) {
        Parser p(m_data, at + 9);
        m_startXref = p.token().toLongLong(&ok);
        ok = ok && readXref(m_startXref, 0, true) && m_trailer.get("Root").type == Obj::Ref;
    }
    m_repaired = false;
    if (!ok || (m_trailer.get("Encrypt").isNull() && !hasPage())) {
        // Found by a scan, the objects are all listed again in the next update.
        m_repaired = true;
        m_entries.clear();
        m_cache.clear();
        m_startXref = 0;
        if (!scanObjects()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "文件不是有效的 PDF 文件");
            return false;
        }
    }
    m_size = qMax(intOf(m_trailer.get("Size")), qint64(1));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        m_size = qMax(m_size, it.key() + 1);
    const Obj& enc = m_trailer.get("Encrypt");
    if (!enc.isNull()) {
        m_encryptNum = enc.type == Obj::Ref ? enc.num : 0;
        const Obj& ids = m_trailer.get("ID");
        const QByteArray firstId = ids.type == Obj::Array && !ids.items.empty() ? ids.items[0].bytes : QByteArray();
        if (!m_crypt.open(resolve(enc), firstId, password)) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "口令错误");
            return false;
        }
        QMutexLocker lock(&m_cacheMutex);
        m_cache.clear();
    }
    return true;
}

bool File::readXref(qint64 offset, int depth, bool newest)
{
    if (depth > kMaxXrefSections || offset <= 0 || offset >= m_data.size())
        return false;
    Parser p(m_data, offset);
    if (p.token() != "xref")
        return readXrefStream(offset, depth, newest);
    for (;;) {
        const qint64 save = p.pos();
        const QByteArray first = p.token();
        if (first == "trailer")
            break;
        bool ok1 = false, ok2 = false;
        const qint64 start = first.toLongLong(&ok1);
        const qint64 count = p.token().toLongLong(&ok2);
        if (!ok1 || !ok2 || start < 0 || count < 0 || count > 10000000 || p.pos() == save)
            return false;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 off = p.token().toLongLong();
            const int gen = p.token().toInt();
            const QByteArray kind = p.token();
            if (kind != "n" && kind != "f")
                return false;
            if (!m_entries.contains(start + i) && kind == "n" && off > 0)
                m_entries.insert(start + i, Entry{1, off, gen});
            else if (!m_entries.contains(start + i) && kind == "f")
                m_entries.insert(start + i, Entry{0, 0, gen});
        }
    }
    Obj trailer;
    if (!p.object(&trailer) || trailer.type != Obj::Dict)
        return false;
    if (newest) {
        m_trailer = trailer;
        m_xrefStream = false;
    }
    if (trailer.get("XRefStm").isNumber())
        readXrefStream(intOf(trailer.get("XRefStm")), depth + 1, false);
    if (trailer.get("Prev").isNumber())
        return readXref(intOf(trailer.get("Prev")), depth + 1, false);
    return true;
}

bool File::readXrefStream(qint64 offset, int depth, bool newest)
{
    Parser p(m_data, offset);
    p.token();
    p.token();
    if (p.token() != "obj")
        return false;
    Obj dict;
    if (!p.object(&dict) || dict.type != Obj::Dict || dict.get("Type").bytes != "XRef" || p.token() != "stream")
        return false;
    qint64 pos = p.pos();
    if (pos < m_data.size() && m_data[int(pos)] == '\r')
        ++pos;
    if (pos < m_data.size() && m_data[int(pos)] == '\n')
        ++pos;
    const qint64 len = intOf(dict.get("Length"), -1);
    if (len < 0 || pos + len > m_data.size())
        return false;
    Obj stream = dict;
    stream.type = Obj::Stream;
    stream.bytes = m_data.mid(int(pos), int(len));
    QByteArray rows;
    const Obj& w = dict.get("W");
    if (!decodeStream(stream, &rows) || w.type != Obj::Array || w.items.size() != 3)
        return false;
    int widths[3];
    int rowLen = 0;
    for (int i = 0; i < 3; ++i) {
        widths[i] = int(intOf(w.items[size_t(i)]));
        if (widths[i] < 0 || widths[i] > 8)
            return false;
        rowLen += widths[i];
    }
    if (rowLen == 0)
        return false;
    std::vector<qint64> index;
    const Obj& idx = dict.get("Index");
    if (idx.type == Obj::Array)
        for (const Obj& o : idx.items)
            index.push_back(intOf(o));
    else
        index = {0, intOf(dict.get("Size"))};
    int row = 0;
    for (size_t s = 0; s + 1 < index.size(); s += 2) {
        for (qint64 i = 0; i < index[s + 1]; ++i, ++row) {
            if ((row + 1) * rowLen > rows.size())
                return false;
            qint64 f[3] = {widths[0] ? 0 : 1, 0, 0};
            int at = row * rowLen;
            for (int k = 0; k < 3; ++k) {
                if (!widths[k])
                    continue;
                f[k] = 0;
                for (int b = 0; b < widths[k]; ++b)
                    f[k] = (f[k] << 8) | uchar(rows[at++]);
            }
            const qint64 num = index[s] + i;
            if (!m_entries.contains(num) && (f[0] == 0 || f[0] == 1 || f[0] == 2))
                m_entries.insert(num, Entry{int(f[0]), f[1], int(f[2])});
        }
    }
    if (newest) {
        m_trailer = dict;
        m_xrefStream = true;
    }
    if (dict.get("Prev").isNumber())
        return readXref(intOf(dict.get("Prev")), depth + 1, false);
    return true;
}

// A file whose cross-reference data is broken: every "n g obj" found, later ones winning,
// and the last trailer (or the catalog found) as the trailer.
bool File::scanObjects()
{
    static const QRegularExpression objRe(QStringLiteral("(?<![0-9])([0-9]+)[ \\r\\n]+([0-9]+)[ \\r\\n]+obj\\b"));
    const QString text = QString::fromLatin1(m_data);
    auto it = objRe.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        m_entries.insert(m.captured(1).toLongLong(), Entry{1, m.capturedStart(), m.captured(2).toInt()});
    }
    const int t = m_data.lastIndexOf("trailer");
    if (t >= 0) {
        Parser p(m_data, t + 7);
        p.object(&m_trailer);
    }
    if (m_trailer.get("Root").type != Obj::Ref) {
        for (auto e = m_entries.cbegin(); e != m_entries.cend(); ++e) {
            if (readIndirect(e.key()).get("Type").bytes == "Catalog") {
                m_trailer = Obj::makeDict();
                m_trailer.set("Root", Obj::makeRef(e.key(), e.value().gen));
                break;
            }
        }
    }
    m_xrefStream = false;
    return m_trailer.get("Root").type == Obj::Ref;
}

void File::decryptStrings(Obj* o, qint64 num, int gen) const
{
    switch (o->type) {
    case Obj::String: o->bytes = m_crypt.decrypt(o->bytes, num, gen, false); break;
    case Obj::Array:
        for (Obj& i : o->items)
            decryptStrings(&i, num, gen);
        break;
    case Obj::Dict:
    case Obj::Stream: {
        // A signature's value is stored in the clear (see encrypted()).
        const bool signature = o->get("Type").bytes == "Sig" || o->get("Type").bytes == "DocTimeStamp";
        for (auto& e : o->entries)
            if (!(signature && e.first == "Contents"))
                decryptStrings(&e.second, num, gen);
        break;
    }
    default: break;
    }
}

Obj File::readIndirect(qint64 num) const
{
    const Entry e = m_entries.value(num);
    if (e.type == 2)
        return readFromObjectStream(e.offset, e.gen, num);
    if (e.type != 1 || e.offset <= 0 || e.offset >= m_data.size())
        return Obj();
    Parser p(m_data, e.offset);
    bool ok = false;
    if (p.token().toLongLong(&ok) != num || !ok)
        return Obj();
    p.token();
    if (p.token() != "obj")
        return Obj();
    Obj o;
    if (!p.object(&o))
        return Obj();
    const qint64 afterDict = p.pos();
    if (o.type == Obj::Dict && p.token() == "stream") {
        qint64 pos = p.pos();
        if (pos < m_data.size() && m_data[int(pos)] == '\r')
            ++pos;
        if (pos < m_data.size() && m_data[int(pos)] == '\n')
            ++pos;
        const Obj lenObj = o.get("Length");
        qint64 len =
            lenObj.type == Obj::Ref ? intOf(num == lenObj.num ? Obj() : object(lenObj.num), -1) : intOf(lenObj, -1);
        if (len < 0 || pos + len > m_data.size() || m_data.indexOf("endstream", int(pos + len)) < 0
            || m_data.indexOf("endstream", int(pos + len)) > pos + len + 4) {
            const int end = m_data.indexOf("endstream", int(pos));
            if (end < 0)
                return Obj();
            len = end - pos;
            while (len > 0 && (m_data[int(pos + len - 1)] == '\n' || m_data[int(pos + len - 1)] == '\r'))
                --len;
        }
        o.type = Obj::Stream;
        o.bytes = m_data.mid(int(pos), int(len));
    } else {
        p.seek(afterDict);
    }
    if (m_crypt.active() && num != m_encryptNum) {
        decryptStrings(&o, num, e.gen);
        if (o.type == Obj::Stream && o.get("Type").bytes != "XRef")
            o.bytes = m_crypt.decrypt(o.bytes, num, e.gen, true);
    }
    return o;
}

Obj File::readFromObjectStream(qint64 stream, int index, qint64 num) const
{
    std::shared_ptr<QByteArray> data;
    Obj dict;
    {
        QMutexLocker lock(&m_cacheMutex);
        data = m_streams.value(stream);
    }
    dict = object(stream);
    if (dict.type != Obj::Stream)
        return Obj();
    if (!data) {
        data = std::make_shared<QByteArray>();
        if (!decodeStream(dict, data.get()))
            return Obj();
        QMutexLocker lock(&m_cacheMutex);
        m_streams.insert(stream, data);
    }
    const qint64 n = intOf(dict.get("N")), first = intOf(dict.get("First"));
    if (index < 0 || index >= n || first < 0 || first > data->size())
        return Obj();
    Parser p(*data);
    for (int i = 0; i < index; ++i) {
        p.token();
        p.token();
    }
    bool ok = false;
    if (p.token().toLongLong(&ok) != num || !ok)
        return Obj();
    const qint64 off = p.token().toLongLong();
    p.seek(first + off);
    Obj o;
    return p.object(&o) ? o : Obj();
}

Obj File::object(qint64 num) const
{
    {
        auto c = m_changed.constFind(num);
        if (c != m_changed.cend())
            return c.value();
        QMutexLocker lock(&m_cacheMutex);
        auto it = m_cache.constFind(num);
        if (it != m_cache.cend())
            return it.value();
    }
    // Guards the recursion of a /Length or object stream that refers to itself.
    static thread_local QSet<qint64> reading;
    if (reading.contains(num) || reading.size() > 32)
        return Obj();
    reading.insert(num);
    Obj o = readIndirect(num);
    reading.remove(num);
    QMutexLocker lock(&m_cacheMutex);
    m_cache.insert(num, o);
    return o;
}

Obj File::resolve(const Obj& o) const { return o.type == Obj::Ref ? object(o.num) : o; }

int File::generation(qint64 num) const
{
    const Entry e = m_entries.value(num);
    return e.type == 1 ? e.gen : 0;
}

qint64 File::add(const Obj& o)
{
    const qint64 num = m_size++;
    m_changed.insert(num, o);
    return num;
}

void File::put(qint64 num, const Obj& o)
{
    m_changed.insert(num, o);
    if (num >= m_size)
        m_size = num + 1;
}

Obj File::encrypted(const Obj& o, qint64 num, int gen) const
{
    Obj r = o;
    switch (r.type) {
    case Obj::String: r.bytes = m_crypt.encrypt(r.bytes, num, gen, false); break;
    case Obj::Array:
        for (Obj& i : r.items)
            i = encrypted(i, num, gen);
        break;
    case Obj::Dict:
    case Obj::Stream: {
        // A signature's value is never encrypted: its digest covers the file's bytes as written.
        const bool signature = r.get("Type").bytes == "Sig" || r.get("Type").bytes == "DocTimeStamp";
        for (auto& e : r.entries)
            if (!(signature && e.first == "Contents"))
                e.second = encrypted(e.second, num, gen);
        if (r.type == Obj::Stream)
            r.bytes = m_crypt.encrypt(r.bytes, num, gen, true);
        break;
    }
    default: break;
    }
    return r;
}

QByteArray File::bytes() const
{
    if (m_changed.isEmpty())
        return m_data;
    QByteArray out = m_data;
    if (!out.endsWith('\n') && !out.endsWith('\r'))
        out.append('\n');
    QMap<qint64, qint64> offsets;
    if (m_repaired)
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            if (it.value().type == 1)
                offsets.insert(it.key(), it.value().offset);
    for (auto it = m_changed.cbegin(); it != m_changed.cend(); ++it) {
        const int gen = generation(it.key());
        Obj o = m_crypt.active() ? encrypted(it.value(), it.key(), gen) : it.value();
        if (o.type == Obj::Stream)
            o.set("Length", Obj::makeInt(o.bytes.size()));
        offsets.insert(it.key(), out.size());
        out.append(QByteArray::number(it.key())).append(' ').append(QByteArray::number(gen)).append(" obj\n");
        serialize(o, &out);
        out.append("\nendobj\n");
    }
    // Consecutive numbers share one subsection.
    QList<QPair<qint64, QList<qint64>>> sections;
    for (auto it = offsets.cbegin(); it != offsets.cend(); ++it) {
        if (sections.isEmpty() || sections.last().first + sections.last().second.size() != it.key())
            sections.append(qMakePair(it.key(), QList<qint64>()));
        sections.last().second.append(it.value());
    }
    Obj trailer = Obj::makeDict();
    qint64 size = m_size;
    for (const char* key : {"Root", "Info", "ID", "Encrypt"})
        if (m_trailer.has(key))
            trailer.set(key, m_trailer.get(key));
    if (m_startXref > 0)
        trailer.set("Prev", Obj::makeInt(m_startXref));
    const qint64 xrefAt = out.size();
    if (m_xrefStream) {
        // The update's cross-reference data is a stream too, as the file began it.
        const qint64 self = size++;
        sections.append(qMakePair(self, QList<qint64>{xrefAt}));
        Obj x = trailer;
        x.type = Obj::Stream;
        x.set("Type", Obj::makeName("XRef"));
        x.set("Size", Obj::makeInt(size));
        Obj index = Obj::makeArray();
        QByteArray rows;
        for (const auto& s : sections) {
            index.items.push_back(Obj::makeInt(s.first));
            index.items.push_back(Obj::makeInt(s.second.size()));
            for (int i = 0; i < s.second.size(); ++i) {
                const qint64 off = s.second[i];
                const int gen = generation(s.first + i);
                rows.append(char(1));
                for (int b = 3; b >= 0; --b)
                    rows.append(char((off >> (8 * b)) & 0xff));
                rows.append(char((gen >> 8) & 0xff)).append(char(gen & 0xff));
            }
        }
        x.set("Index", index);
        x.set("W", Obj::makeArray({Obj::makeInt(1), Obj::makeInt(4), Obj::makeInt(2)}));
        x.set("Length", Obj::makeInt(rows.size()));
        x.bytes = rows;
        out.append(QByteArray::number(self)).append(" 0 obj\n");
        serialize(x, &out);
        out.append("\nendobj\n");
    } else {
        out.append("xref\n");
        for (const auto& s : sections) {
            out.append(QByteArray::number(s.first))
                .append(' ')
                .append(QByteArray::number(s.second.size()))
                .append('\n');
            for (int i = 0; i < s.second.size(); ++i)
                out.append(QByteArray::number(s.second[i]).rightJustified(10, '0'))
                    .append(' ')
                    .append(QByteArray::number(generation(s.first + i)).rightJustified(5, '0'))
                    .append(" n \n");
        }
        trailer.set("Size", Obj::makeInt(size));
        out.append("trailer\n");
        serialize(trailer, &out);
        out.append('\n');
    }
    out.append("startxref\n").append(QByteArray::number(xrefAt)).append("\n%%EOF\n");
    return out;
}

// A node of the page tree that holds other nodes rather than being a page.
static bool isBranch(const Obj& n)
{
    return n.get("Type").bytes == "Pages" || (n.get("Kids").type == Obj::Array && n.get("Type").bytes != "Page");
}

void File::walkPages(qint64 node, qint64 parent, int depth, QList<qint64>* out) const
{
    if (depth > kMaxTreeDepth || m_parents.contains(node))
        return; // a cycle
    m_parents.insert(node, parent);
    const Obj n = object(node);
    if (isBranch(n)) {
        for (const Obj& kid : n.get("Kids").items)
            if (kid.type == Obj::Ref)
                walkPages(kid.num, node, depth + 1, out);
    } else if (n.isDict()) {
        out->append(node);
    }
}

// The same test as walkPages makes, stopping at the first page.
bool File::leadsToPage(qint64 node, int depth, QSet<qint64>* seen) const
{
    if (depth > kMaxTreeDepth || seen->contains(node))
        return false;
    seen->insert(node);
    const Obj n = object(node);
    if (isBranch(n)) {
        for (const Obj& kid : n.get("Kids").items)
            if (kid.type == Obj::Ref && leadsToPage(kid.num, depth + 1, seen))
                return true;
        return false;
    }
    return n.isDict();
}

bool File::hasPage() const
{
    const Obj root = resolve(m_trailer.get("Root"));
    const Obj& pagesRef = root.get("Pages");
    QSet<qint64> seen;
    return pagesRef.type == Obj::Ref && leadsToPage(pagesRef.num, 0, &seen);
}

QList<qint64> File::pages() const
{
    QList<qint64> out;
    const Obj root = resolve(m_trailer.get("Root"));
    const Obj& pagesRef = root.get("Pages");
    if (pagesRef.type != Obj::Ref)
        return out;
    QMutexLocker lock(&m_cacheMutex);
    m_parents.clear();
    lock.unlock();
    // object() takes the cache lock itself, so the walk runs unlocked; edits are not concurrent.
    walkPages(pagesRef.num, 0, 0, &out);
    return out;
}

} // namespace pdf
} // namespace fixdoc
