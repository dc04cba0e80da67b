#include "pdffile.h"

#include <Dict.h>
#include <Object.h>
#include <Stream.h>
#include <XRef.h>

#include <QCoreApplication>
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

} // namespace

Obj fromPoppler(const Object& o) { return convert(o, 0); }

void File::load(std::shared_ptr<PopplerFile> base, const QString& password)
{
    m_base = std::move(base);
    m_password = password;
    m_changed.clear();
    XRef* xref = m_base->doc->getXRef();
    m_trailer = fromPoppler(*xref->getTrailerDict());
    m_trailer.type = Obj::Dict; // the dictionary of a cross-reference stream
    m_size = qMax(intOf(m_trailer.get("Size")), qint64(xref->getNumObjects()));
    m_size = qMax(m_size, qint64(1));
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
    case Obj::Int:
        return o.num >= INT_MIN && o.num <= INT_MAX ? Object(int(o.num)) : Object((long long)o.num);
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
        const QByteArray packed = compress && o.get("Filter").type == Obj::Name && o.get("Filter").bytes == "FlateDecode"
                                      ? deflate(o.bytes)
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

// Bytes poppler writes, appended to a buffer that already holds the original file: poppler's
// copy of the original is skipped.
class ByteOut : public OutStream {
public:
    ByteOut(QByteArray* out, qint64 skip) : m_out(out), m_skip(skip) {}
    void close() override {}
    Goffset getPos() override { return m_out->size(); }
    void put(char c) override
    {
        if (m_skip > 0)
            --m_skip;
        else
            m_out->append(c);
    }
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
    qint64 m_skip;
};

} // namespace

QByteArray File::bytes(QString* error) const
{
    if (m_changed.isEmpty())
        return original();
    // Edits go into a parse of their own, so that the one the pages show stays as it is read.
    std::shared_ptr<PopplerFile> writer = openPopplerFile(original(), m_password, error);
    if (!writer)
        return QByteArray();
    XRef* xref = writer->doc->getXRef();
    // Every entry read before the edits: poppler reads older sections, or scans a broken file
    // again, at the first entry it lacks, and a scan would drop the edits.
    xref->lock();
    for (int i = 1; i < xref->getNumObjects(); ++i)
        xref->getEntry(i, false);
    xref->unlock();
    std::vector<QByteArray> keep;
    keep.reserve(size_t(m_changed.size()));
    // Copied as stored only where nothing is to be encrypted and poppler measures no stream
    // against the ends its scan of a broken file found.
    const bool compress = !xref->isEncrypted() && !writer->repaired.load();
    for (auto it = m_changed.cbegin(); it != m_changed.cend(); ++it) {
        if (it.key() <= 0 || it.key() >= INT_MAX)
            continue;
        const int num = int(it.key());
        const Object o = toPoppler(it.value(), xref, &keep, compress);
        if (num >= xref->getNumObjects())
            xref->add(num, 0, 0, true);
        xref->setModifiedObject(&o, Ref{num, generation(num)});
    }
    QByteArray out = original();
    const qint64 originalSize = out.size();
    // An object may not start on the original's last line (a comment without its end).
    if (!out.endsWith('\n') && !out.endsWith('\r'))
        out.append('\n');
    if (writer->repaired.load()) {
        writeRepaired(writer->doc.get(), &out);
    } else {
        ByteOut stream(&out, originalSize);
        if (writer->doc->saveAs(&stream, writeForceIncremental) != errNone) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "保存失败");
            return QByteArray();
        }
    }
    return out;
}

void File::writeRepaired(PDFDoc* doc, QByteArray* out) const
{
    XRef* xref = doc->getXRef();
    unsigned char* key = nullptr;
    CryptAlgorithm algorithm = cryptRC4;
    int keyLength = 0;
    xref->getEncryptionParameters(&key, &algorithm, &keyLength);
    ByteOut stream(out, 0);
    XRef table;
    table.add(0, 65535, 0, false);
    bool compressed = false;
    xref->lock();
    for (int i = 1; i < xref->getNumObjects(); ++i) {
        XRefEntry* e = xref->getEntry(i, false);
        if (e->getFlag(XRefEntry::Updated)) {
            const Ref ref{i, e->type == xrefEntryCompressed ? 0 : e->gen};
            Object o = e->obj.copy();
            table.add(ref, out->size(), true);
            stream.printf("%d %d obj\r\n", ref.num, ref.gen);
            PDFDoc::writeObject(&o, &stream, xref, 0, key, algorithm, keyLength, ref);
            stream.printf("\r\nendobj\r\n");
        } else if (e->type == xrefEntryUncompressed && e->offset > 0) {
            table.add(i, e->gen, e->offset, true);
        } else if (e->type == xrefEntryCompressed) {
            // In an object stream: the stream's number and the index in it.
            table.add(i, e->gen, e->offset, true);
            table.getEntry(i)->type = xrefEntryCompressed;
            compressed = true;
        }
    }
    xref->unlock();
    const Goffset at = out->size();
    Ref root{xref->getRootNum(), xref->getRootGen()};
    if (xref->isXRefStream() || compressed) {
        // Objects inside object streams are listed by a cross-reference stream only.
        Ref self{table.getNumObjects(), 0};
        table.add(self, at, true);
        Object trailer = PDFDoc::createTrailerDict(self.num + 1, true, 0, &root, xref, nullptr, at);
        trailer.dictRemove("Prev");
        PDFDoc::writeXRefStreamTrailer(std::move(trailer), &table, &self, at, &stream, xref);
    } else {
        // The size the scan allotted is no object count: the highest number found is.
        Object trailer = PDFDoc::createTrailerDict(table.getNumObjects(), true, 0, &root, xref, nullptr, at);
        trailer.dictRemove("Prev");
        PDFDoc::writeXRefTableTrailer(std::move(trailer), &table, false, at, &stream, xref);
    }
}

} // namespace pdf
} // namespace fixdoc
