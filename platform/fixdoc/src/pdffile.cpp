#include "pdffile.h"

#include <Dict.h>
#include <Object.h>
#include <Stream.h>
#include <XRef.h>

#include <PDFDoc.h>
#include <climits>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <zlib.h>

namespace fixdoc {
namespace pdf {

namespace {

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

void File::load(std::shared_ptr<PopplerFile> base)
{
    m_changed.clear();
    m_made.clear();
    m_base = std::move(base);
    XRef* xref = m_base->doc->getXRef();
    m_size = qMax(qMax(int(number(get(trailer(), "Size"))), xref->getNumObjects()), 1);
    // The section an update names as its predecessor: the one the file's end points to.
    m_startXref = startXref(*m_base);
}

int File::generation(int num) const
{
    if (num <= 0)
        return 0;
    XRef* xref = m_base->doc->getXRef();
    xref->lock();
    const XRefEntry* e = num < xref->getNumObjects() ? xref->getEntry(num, false) : nullptr;
    const int gen = e && e->type == xrefEntryUncompressed ? e->gen : 0;
    xref->unlock();
    return gen;
}

Object File::object(int num) const
{
    auto c = m_changed.find(num);
    if (c != m_changed.end())
        return c->second.deepCopy();
    if (num <= 0)
        return Object(objNull);
    // Objects of object streams come as poppler caches them: the caller gets its own copy.
    return m_base->doc->getXRef()->fetch(num, generation(num)).deepCopy();
}

Object File::resolve(const Object& o) const { return o.isRef() ? object(o.getRefNum()) : o.deepCopy(); }

bool File::streamData(const Object& ref, qint64 limit, QByteArray* out) const
{
    if (!ref.isRef() || m_changed.count(ref.getRefNum()) || ref.getRefNum() <= 0)
        return false;
    Object o = m_base->doc->getXRef()->fetch(ref.getRefNum(), generation(ref.getRefNum()));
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

int File::parentOf(int node) const { return refNum(get(object(node), "Parent")); }

Object File::stream(Object&& dict, const QByteArray& data)
{
    auto* made = new MemStream(data.constData(), 0, data.size(), std::move(dict));
    Object o(static_cast<Stream*>(made));
    // Held here, the stream's address names no other stream while the entry lasts.
    m_made[made] = Made{o.copy(), data};
    return o;
}

int File::add(Object&& o)
{
    const int num = m_size++;
    m_changed[num] = std::move(o);
    return num;
}

void File::put(int num, Object&& o)
{
    m_changed[num] = std::move(o);
    if (num >= m_size)
        m_size = num + 1;
}

File::Snapshot File::snapshot() const
{
    // Stored objects are never changed in place (object() hands out copies): sharing them is safe.
    Snapshot s;
    for (const auto& c : m_changed)
        s.changed.emplace(c.first, c.second.copy());
    s.size = m_size;
    return s;
}

void File::restore(const Snapshot& s)
{
    m_changed.clear();
    for (const auto& c : s.changed)
        m_changed.emplace(c.first, c.second.copy());
    m_size = s.size;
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

// The length poppler's encryption makes of `n` bytes: AES adds its IV and pads to a whole block.
qint64 encryptedLength(qint64 n, CryptAlgorithm algorithm)
{
    return algorithm == cryptAES || algorithm == cryptAES256 ? 16 + (n / 16 + 1) * 16 : n;
}

// `data` in a file of its own, open and held by `files`; null when none can be made.
GooFile* holdingFile(const QByteArray& data, std::vector<std::unique_ptr<GooFile>>* files)
{
    const int fd = memfd_create("fv-pdf-stream", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<GooFile> file = GooFile::open(fd); // closes fd
    for (qint64 done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0)
            return nullptr;
        done += n;
    }
    files->push_back(std::move(file));
    return files->back().get();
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

// Ends the free list of the update written at `at` at entry 0. poppler links entry 0 to the
// first number its table leaves out, an object in use in the file; the update frees nothing.
// The field keeps its width, so no offset moves.
void endFreeList(QByteArray* out, qint64 at)
{
    if (out->mid(int(at), 4) == "xref") {
        // "xref", the subsection "0 n", then "nnnnnnnnnn 65535 f" for entry 0.
        const int entry = out->indexOf("\r\n", int(at) + 6) + 2;
        if (entry >= 2 && out->mid(entry + 10, 10) == " 65535 f\r\n")
            out->replace(entry, 10, "0000000000");
        return;
    }
    // A stream stored as is, entry 0 first: type 0, a four-byte field, generation 65535.
    const int data = out->indexOf("stream\r\n", int(at)) + 8;
    if (data >= 8 && data + 7 <= out->size() && out->at(data) == 0 && out->mid(data + 5, 2) == "\xff\xff")
        out->replace(data + 1, 4, QByteArray(4, '\0'));
}

} // namespace

QByteArray File::bytes() const
{
    if (m_changed.empty())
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
    // Never an update after bytes it was not made for.
    if (out.isEmpty())
        return out;
    // An object may not start on the original's last line (a comment without its end).
    if (!out.endsWith('\n') && !out.endsWith('\r'))
        out.append('\n');
    ByteOut stream(&out);
    XRef table;
    table.add(0, 65535, 0, false);
    // Where poppler rebuilt the cross-reference data by a scan, the update lists every object
    // it found and names no broken predecessor.
    const bool compressed = repaired && listAll(xref, &table);
    std::vector<std::unique_ptr<GooFile>> files;
    for (const auto& c : m_changed) {
        const Ref ref{c.first, generation(c.first)};
        Object o = toWrite(c.second, &files);
        table.add(ref, out.size(), true);
        stream.printf("%d %d obj\r\n", ref.num, ref.gen);
        PDFDoc::writeObject(&o, &stream, xref, 0, key, algorithm, keyLength, ref);
        stream.printf("\r\nendobj\r\n");
    }
    const Goffset at = out.size();
    Ref root{xref->getRootNum(), xref->getRootGen()};
    int size = m_size;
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
    endFreeList(&out, at);
    return out;
}

Object File::toWrite(const Object& o, std::vector<std::unique_ptr<GooFile>>* files) const
{
    auto made = o.isStream() ? m_made.find(o.getStream()) : m_made.end();
    if (made == m_made.end())
        return o.copy();
    const QByteArray& data = made->second.data;
    Dict* dict = o.getStream()->getDict()->copy(m_base->doc->getXRef());
    dict->remove("DecodeParms");
    const QByteArray packed = name(dict->lookupNF("Filter")) == "FlateDecode" ? deflate(data) : QByteArray();
    // poppler's writer drops the filters of a stream of its own making, but writes a stream it
    // reads from a file as stored, encrypted when the stream asks for it: compressed data goes
    // as such a stream, over a file in memory. That road keeps /Length as given.
    GooFile* held = packed.isEmpty() ? nullptr : holdingFile(packed, files);
    if (!held) {
        dict->remove("Filter");
        return Object(static_cast<Stream*>(new MemStream(data.constData(), 0, data.size(), Object(dict))));
    }
    unsigned char* key = nullptr;
    CryptAlgorithm algorithm = cryptRC4;
    int keyLength = 0;
    XRef* xref = m_base->doc->getXRef();
    xref->getEncryptionParameters(&key, &algorithm, &keyLength);
    const bool encrypt = xref->isEncrypted() && key;
    dict->set("Length", Object((long long)(encrypt ? encryptedLength(packed.size(), algorithm) : packed.size())));
    auto* stored = new FileStream(held, 0, true, packed.size(), Object(dict));
    stored->setNeedsEncryptionOnSave(encrypt);
    return Object(static_cast<Stream*>(stored));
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
