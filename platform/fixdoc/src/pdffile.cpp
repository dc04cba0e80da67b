#include "pdffile.h"

#include <Dict.h>
#include <Object.h>
#include <Stream.h>
#include <XRef.h>

#include <PDFDoc.h>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <zlib.h>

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
    m_size = qMax(intOf(m_trailer.get("Size")), qint64(xref->getNumObjects()));
    m_size = qMax(m_size, qint64(1));
    // The section an update names as its predecessor: the one the file's end points to.
    m_startXref = startXref(*m_base);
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

namespace {

// zlib compression of `data`; empty when it fails.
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

// `o` as a poppler object of `xref`; the data of new streams is held in `keep`, which has to
// outlive the object. A signature's value goes as a hexadecimal string, which poppler writes
// in the clear: its digest covers the file's bytes as written. `compress`: new streams that
// ask for /FlateDecode may be written compressed.
Object toPoppler(const Obj& o, XRef* xref, std::vector<QByteArray>* keep, bool compress)
{
    switch (o.type) {
    case Obj::Null: return Object(objNull);
    case Obj::Bool: return Object(o.boolean);
    case Obj::Int: return o.num >= INT_MIN && o.num <= INT_MAX ? Object(int(o.num)) : Object((long long)o.num);
    case Obj::Real: return Object(o.real);
    case Obj::String: return Object(new GooString(o.bytes.constData(), size_t(o.bytes.size())));
    case Obj::Name: return Object(objName, o.bytes.constData());
    case Obj::Ref: return Object(Ref{int(o.num), o.gen});
    case Obj::Array: {
        auto* a = new Array(xref);
        for (const Obj& i : o.items)
            a->add(toPoppler(i, xref, keep, compress));
        return Object(a);
    }
    case Obj::Dict:
    case Obj::Stream: {
        auto* d = new Dict(xref);
        const bool signature = o.get("Type").bytes == "Sig" || o.get("Type").bytes == "DocTimeStamp";
        for (const auto& e : o.entries) {
            if (signature && e.first == "Contents" && e.second.type == Obj::String)
                d->add(e.first.constData(),
                       Object(objHexString, new GooString(e.second.bytes.constData(), size_t(e.second.bytes.size()))));
            else
                d->add(e.first.constData(), toPoppler(e.second, xref, keep, compress));
        }
        if (o.type == Obj::Dict)
            return Object(d);
        // poppler writes a stream of its own making as its data, dropping its filters and
        // encrypting it; a stream it reads through a filter it copies as stored, unencrypted.
        const QByteArray packed =
            compress && o.get("Filter").type == Obj::Name && o.get("Filter").bytes == "FlateDecode" ? deflate(o.bytes)
                                                                                                    : QByteArray();
        const bool flate = !packed.isEmpty();
        keep->push_back(flate ? packed : o.bytes);
        const QByteArray& data = keep->back();
        if (!flate) {
            d->remove("Filter");
            d->remove("DecodeParms");
            return Object(static_cast<Stream*>(new MemStream(data.constData(), 0, data.size(), Object(d))));
        }
        d->remove("DecodeParms");
        d->set("Length", Object(int(data.size())));
        Stream* stored = new MemStream(data.constData(), 0, data.size(), Object(d));
        return Object(stored->addFilters(d));
    }
    }
    return Object(objNull);
}

// Bytes poppler writes, appended to a buffer.
class ByteOut : public OutStream {
public:
    explicit ByteOut(QByteArray* out) : m_out(out) {}
    void close() override {}
    Goffset getPos() override { return m_out->size(); }
    void put(char c) override { m_out->append(c); }
    void printf(const char* format, ...) override GCC_PRINTF_FORMAT(2, 3)
    {
        va_list args;
        va_start(args, format);
        if (format[0] == '%' && format[1] == 'c' && !format[2]) {
            // Stream data comes a byte at a time.
            m_out->append(char(va_arg(args, int)));
        } else {
            va_list again;
            va_copy(again, args);
            char small[256];
            const int n = vsnprintf(small, sizeof small, format, args);
            if (n >= int(sizeof small)) {
                QByteArray big(n + 1, '\0');
                vsnprintf(big.data(), size_t(n) + 1, format, again);
                m_out->append(big.constData(), n);
            } else if (n > 0) {
                m_out->append(small, n);
            }
            va_end(again);
        }
        va_end(args);
    }

private:
    QByteArray* m_out;
};

} // namespace

QByteArray File::bytes() const
{
    if (m_changed.isEmpty())
        return original();
    // The objects go through poppler's writer one by one, after the original kept as it is:
    // saveAs would copy the original a byte at a time and needs a parse of its own to edit.
    XRef* xref = m_base->doc->getXRef();
    unsigned char* key = nullptr;
    CryptAlgorithm algorithm = cryptRC4;
    int keyLength = 0;
    xref->getEncryptionParameters(&key, &algorithm, &keyLength);
    const bool repaired = m_base->repaired.load();
    QByteArray out = original();
    // An object may not start on the original's last line (a comment without its end).
    if (!out.endsWith('\n') && !out.endsWith('\r'))
        out.append('\n');
    ByteOut stream(&out);
    XRef table;
    table.add(0, 65535, 0, false);
    // Where poppler rebuilt the cross-reference data by a scan, the update lists every object
    // it found and names no broken predecessor.
    const bool compressed = repaired && listAll(xref, &table);
    // Copied as stored only where nothing is to be encrypted and poppler measures no stream
    // against the ends its scan of a broken file found.
    const bool compress = !xref->isEncrypted() && !repaired;
    std::vector<QByteArray> keep;
    for (auto it = m_changed.cbegin(); it != m_changed.cend(); ++it) {
        if (it.key() <= 0 || it.key() >= INT_MAX)
            continue;
        const Ref ref{int(it.key()), generation(it.key())};
        Object o = toPoppler(it.value(), xref, &keep, compress);
        table.add(ref, out.size(), true);
        stream.printf("%d %d obj\r\n", ref.num, ref.gen);
        PDFDoc::writeObject(&o, &stream, xref, 0, key, algorithm, keyLength, ref);
        stream.printf("\r\nendobj\r\n");
    }
    const Goffset at = out.size();
    Ref root{xref->getRootNum(), xref->getRootGen()};
    int size = int(qMin<qint64>(m_size, INT_MAX - 1));
    if (repaired)
        size = table.getNumObjects(); // the size the scan allotted is no object count
    auto trailer = [&](int n) {
        Object t = PDFDoc::createTrailerDict(n, true, m_startXref, &root, xref, nullptr, at);
        if (repaired || m_startXref <= 0)
            t.dictRemove("Prev");
        return t;
    };
    if (xref->isXRefStream() || compressed) {
        // Objects inside object streams are listed by a cross-reference stream only.
        Ref self{size, 0};
        table.add(self, at, true);
        PDFDoc::writeXRefStreamTrailer(trailer(size + 1), &table, &self, at, &stream, xref);
    } else {
        PDFDoc::writeXRefTableTrailer(trailer(size), &table, false, at, &stream, xref);
    }
    return out;
}

bool File::listAll(XRef* xref, XRef* table)
{
    bool compressed = false;
    xref->lock();
    for (int i = 1; i < xref->getNumObjects(); ++i) {
        const XRefEntry* e = xref->getEntry(i, false);
        if (e->type == xrefEntryUncompressed && e->offset > 0) {
            table->add(i, e->gen, e->offset, true);
        } else if (e->type == xrefEntryCompressed) {
            // In an object stream: the stream's number and the index in it.
            table->add(i, e->gen, e->offset, true);
            table->getEntry(i)->type = xrefEntryCompressed;
            compressed = true;
        }
    }
    xref->unlock();
    return compressed;
}

} // namespace pdf
} // namespace fixdoc
