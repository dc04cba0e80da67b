#include "pdffile.h"

#include <Dict.h>
#include <Object.h>
#include <Stream.h>
#include <XRef.h>

#include <climits>

namespace fixdoc {
namespace pdf {

namespace {

// As deep as the writer's model follows a file's objects (annotation dictionaries, page
// attributes, form fields): deeper nesting is no object this code reads.
const int kMaxDepth = 64;

qint64 intOf(const Obj& o, qint64 fallback = 0) { return o.isNumber() ? qint64(o.number()) : fallback; }

QByteArray bytesOf(const GooString* s) { return s ? QByteArray(s->c_str(), int(s->getLength())) : QByteArray(); }

Obj convert(const Object& o, int depth)
{
    if (depth > kMaxDepth)
        return Obj();
    switch (o.getType()) {
    case objBool: return Obj::makeBool(o.getBool());
    case objInt: return Obj::makeInt(o.getInt());
    case objInt64: return Obj::makeInt(o.getInt64());
    case objReal: return Obj::makeReal(o.getReal());
    case objString: return Obj::makeString(bytesOf(o.getString()));
    case objHexString: return Obj::makeString(bytesOf(o.getHexString()));
    case objName: return Obj::makeName(QByteArray(o.getName()));
    case objRef: return Obj::makeRef(o.getRefNum(), o.getRefGen());
    case objArray: {
        Obj a = Obj::makeArray();
        const int n = o.arrayGetLength();
        a.items.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            a.items.push_back(convert(o.arrayGetNF(i), depth + 1));
        return a;
    }
    case objDict:
    case objStream: {
        // A stream is read as its dictionary; its data through File::streamData.
        const Dict* d = o.isDict() ? o.getDict() : o.streamGetDict();
        Obj r = Obj::makeDict();
        r.type = o.isDict() ? Obj::Dict : Obj::Stream;
        const int n = d->getLength();
        r.entries.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            Obj value = convert(d->getValNF(i), depth + 1);
            if (!value.isNull())
                r.entries.emplace_back(QByteArray(d->getKey(i)), std::move(value));
        }
        return r;
    }
    default: return Obj();
    }
}

// The offset the last "startxref" of `file` names, read from the file's end; 0 for none.
qint64 startXref(const PopplerFile& file)
{
    // Past the last one, only the offset and "%%EOF" with some trailing junk are expected.
    const qint64 size = file.size();
    const qint64 from = qMax<qint64>(0, size - 64 * 1024);
    QByteArray tail(int(size - from), Qt::Uninitialized);
    tail.resize(int(file.read(from, tail.data(), tail.size())));
    const int at = tail.lastIndexOf("startxref");
    bool ok = false;
    const qint64 offset = at >= 0 ? tail.mid(at + 9, 32).simplified().split(' ').value(0).toLongLong(&ok) : 0;
    return ok && offset > 0 && offset < size ? offset : 0;
}

} // namespace

Obj fromPoppler(const Object& o) { return convert(o, 0); }

void File::load(std::shared_ptr<PopplerFile> base)
{
    m_base = std::move(base);
    m_changed.clear();
    XRef* xref = m_base->doc->getXRef();
    m_trailer = fromPoppler(*xref->getTrailerDict());
    m_trailer.type = Obj::Dict; // the dictionary of a cross-reference stream
    // The section an update names as its predecessor: the one the file's end points to.
    m_startXref = startXref(*m_base);
    m_size = qMax(intOf(m_trailer.get("Size")), qint64(xref->getNumObjects()));
    m_size = qMax(m_size, qint64(1));
    m_crypt = Crypt();
    if (xref->isEncrypted()) {
        unsigned char* key = nullptr;
        CryptAlgorithm algorithm = cryptNone;
        int keyLength = 0;
        xref->getEncryptionParameters(&key, &algorithm, &keyLength);
        const Crypt::Method method = algorithm == cryptRC4      ? Crypt::Rc4
                                     : algorithm == cryptAES    ? Crypt::Aes
                                     : algorithm == cryptAES256 ? Crypt::Aes256
                                                                : Crypt::None;
        // Only the names of the filters are read from the dictionary: its strings are the
        // handler's own and poppler does not decrypt them for others.
        const Obj enc = resolve(m_trailer.get("Encrypt"));
        auto clear = [&](const char* key) {
            return enc.get(key).type == Obj::Name && enc.get(key).bytes == "Identity";
        };
        const int v = int(intOf(enc.get("V")));
        const bool filters = v == 4 || v == 5;
        m_crypt.setKey(QByteArray(reinterpret_cast<const char*>(key), qBound(0, keyLength, 32)), method,
                       !(filters && clear("StrF")), !(filters && clear("StmF")));
    }
}

int File::generation(qint64 num) const
{
    if (num <= 0 || num >= INT_MAX)
        return 0;
    XRef* xref = m_base->doc->getXRef();
    xref->lock();
    const XRefEntry* e = num < xref->getNumObjects() ? xref->getEntry(int(num), false) : nullptr;
    const int gen = e && e->type == xrefEntryUncompressed ? e->gen : 0;
    xref->unlock();
    return gen;
}

Obj File::object(qint64 num) const
{
    auto c = m_changed.constFind(num);
    if (c != m_changed.cend())
        return c.value();
    if (num <= 0 || num >= INT_MAX)
        return Obj();
    return fromPoppler(m_base->doc->getXRef()->fetch(int(num), generation(num)));
}

Obj File::resolve(const Obj& o) const { return o.type == Obj::Ref ? object(o.num) : o; }

bool File::streamData(const Obj& ref, qint64 limit, QByteArray* out) const
{
    if (ref.type != Obj::Ref || m_changed.contains(ref.num) || ref.num <= 0 || ref.num >= INT_MAX)
        return false;
    Object o = m_base->doc->getXRef()->fetch(int(ref.num), generation(ref.num));
    if (!o.isStream())
        return false;
    Stream* s = o.getStream();
    s->reset();
    QByteArray data;
    unsigned char buf[65536];
    int n = 0;
    while (data.size() <= limit && (n = s->doGetChars(int(sizeof buf), buf)) > 0)
        data.append(reinterpret_cast<const char*>(buf), n);
    s->close();
    *out = data.left(int(qMin<qint64>(limit, INT_MAX)));
    return true;
}

qint64 File::parentOf(qint64 node) const
{
    const Obj parent = object(node).get("Parent");
    return parent.type == Obj::Ref ? parent.num : 0;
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

QMap<qint64, File::Row> File::rows(const QMap<qint64, qint64>& offsets, bool* compressed) const
{
    QMap<qint64, Row> r;
    *compressed = false;
    if (m_base->repaired.load()) {
        XRef* xref = m_base->doc->getXRef();
        xref->lock();
        r.insert(0, Row{0, 0, 65535});
        for (int i = 1; i < xref->getNumObjects(); ++i) {
            const XRefEntry* e = xref->getEntry(i, false);
            if (e->type == xrefEntryUncompressed && e->offset > 0)
                r.insert(i, Row{1, qint64(e->offset), e->gen});
            else if (e->type == xrefEntryCompressed)
                r.insert(i, Row{2, qint64(e->offset), e->gen});
            *compressed = *compressed || e->type == xrefEntryCompressed;
        }
        xref->unlock();
    }
    for (auto it = offsets.cbegin(); it != offsets.cend(); ++it)
        r.insert(it.key(), Row{1, it.value(), generation(it.key())});
    return r;
}

QByteArray File::bytes() const
{
    if (m_changed.isEmpty())
        return original();
    QByteArray out = original();
    if (!out.endsWith('\n') && !out.endsWith('\r'))
        out.append('\n');
    QMap<qint64, qint64> offsets;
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
    bool compressed = false;
    QMap<qint64, Row> table = rows(offsets, &compressed);
    const bool repaired = m_base->repaired.load();
    Obj trailer = Obj::makeDict();
    qint64 size = m_size;
    for (const char* key : {"Root", "Info", "ID", "Encrypt"})
        if (m_trailer.has(key))
            trailer.set(key, m_trailer.get(key));
    if (m_startXref > 0 && !repaired)
        trailer.set("Prev", Obj::makeInt(m_startXref));
    const qint64 xrefAt = out.size();
    // Consecutive numbers share one subsection.
    auto sections = [&table]() {
        QList<QPair<qint64, QList<Row>>> s;
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (s.isEmpty() || s.last().first + s.last().second.size() != it.key())
                s.append(qMakePair(it.key(), QList<Row>()));
            s.last().second.append(it.value());
        }
        return s;
    };
    if (m_base->doc->getXRef()->isXRefStream() || compressed) {
        // The update's cross-reference data is a stream too, as the file began it (or as
        // objects inside object streams need).
        const qint64 self = size++;
        table.insert(self, Row{1, xrefAt, 0});
        Obj x = trailer;
        x.type = Obj::Stream;
        x.set("Type", Obj::makeName("XRef"));
        x.set("Size", Obj::makeInt(size));
        Obj index = Obj::makeArray();
        QByteArray data;
        for (const auto& s : sections()) {
            index.items.push_back(Obj::makeInt(s.first));
            index.items.push_back(Obj::makeInt(s.second.size()));
            for (const Row& row : s.second) {
                data.append(char(row.type));
                for (int b = 3; b >= 0; --b)
                    data.append(char((row.field2 >> (8 * b)) & 0xff));
                data.append(char((row.field3 >> 8) & 0xff)).append(char(row.field3 & 0xff));
            }
        }
        x.set("Index", index);
        x.set("W", Obj::makeArray({Obj::makeInt(1), Obj::makeInt(4), Obj::makeInt(2)}));
        x.set("Length", Obj::makeInt(data.size()));
        x.bytes = data;
        out.append(QByteArray::number(self)).append(" 0 obj\n");
        serialize(x, &out);
        out.append("\nendobj\n");
    } else {
        out.append("xref\n");
        for (const auto& s : sections()) {
            out.append(QByteArray::number(s.first))
                .append(' ')
                .append(QByteArray::number(s.second.size()))
                .append('\n');
            for (const Row& row : s.second)
                out.append(QByteArray::number(row.field2).rightJustified(10, '0'))
                    .append(' ')
                    .append(QByteArray::number(row.field3).rightJustified(5, '0'))
                    .append(row.type == 0 ? " f \n" : " n \n");
        }
        trailer.set("Size", Obj::makeInt(size));
        out.append("trailer\n");
        serialize(trailer, &out);
        out.append('\n');
    }
    out.append("startxref\n").append(QByteArray::number(xrefAt)).append("\n%%EOF\n");
    return out;
}

} // namespace pdf
} // namespace fixdoc
