#include "pdf/pdffile.h"

#include <Dict.h>
#include <Object.h>
#include <Stream.h>
#include <XRef.h>

#include <PDFDoc.h>
#include <algorithm>
#include <climits>
#include <sys/mman.h>
#include <unordered_set>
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
    m_loadedSize = m_size;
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

Object File::current(int num) const
{
    auto c = m_changed.find(num);
    if (c != m_changed.end())
        return c->second.copy();
    return stored(num);
}

Object File::stored(int num) const
{
    return num > 0 && num < m_loadedSize ? m_base->doc->getXRef()->fetch(num, generation(num)) : Object(objNull);
}

bool File::inFile(int num) const
{
    if (num <= 0 || num >= m_loadedSize)
        return false;
    XRef* xref = m_base->doc->getXRef();
    xref->lock();
    const XRefEntry* e = num < xref->getNumObjects() ? xref->getEntry(num, false) : nullptr;
    const bool used = e && (e->type == xrefEntryUncompressed || e->type == xrefEntryCompressed);
    xref->unlock();
    return used;
}

namespace {

// The numbers of the objects `o` refers to, at any depth of its arrays and dictionaries,
// appended to `out`.
void refsOf(const Object& o, std::vector<int>* out)
{
    std::vector<const Object*> todo{&o};
    while (!todo.empty()) {
        const Object* x = todo.back();
        todo.pop_back();
        if (x->isRef()) {
            out->push_back(x->getRefNum());
        } else if (x->isArray()) {
            for (int i = 0; i < x->arrayGetLength(); ++i)
                todo.push_back(&x->getArray()->getNF(i));
        } else if (const Dict* d = dictOf(*x)) {
            for (int i = 0; i < d->getLength(); ++i)
                todo.push_back(&d->getValNF(i));
        }
    }
}

} // namespace

std::unordered_set<int> File::reachable() const
{
    std::unordered_set<int> seen;
    std::vector<int> todo;
    // The update's trailer names the root poppler read, and the original's information and
    // encryption.
    refsOf(trailer(), &todo);
    todo.push_back(xref()->getRootNum());
    while (!todo.empty()) {
        const int num = todo.back();
        todo.pop_back();
        if (num > 0 && num < m_size && seen.insert(num).second)
            refsOf(current(num), &todo);
    }
    return seen;
}

File::Unreached File::unreached() const
{
    // The suspects: what an edit of the file's own objects stopped referring to, and new
    // objects that no such edit reaches. Where there are none, nothing is walked.
    std::vector<int> suspects;
    std::vector<int> fromOwn;
    for (const auto& c : m_changed) {
        if (c.first >= m_loadedSize)
            continue;
        std::vector<int> now, before;
        refsOf(c.second, &now);
        refsOf(stored(c.first), &before);
        std::sort(now.begin(), now.end());
        for (int n : before)
            if (!std::binary_search(now.begin(), now.end(), n))
                suspects.push_back(n);
        fromOwn.insert(fromOwn.end(), now.begin(), now.end());
    }
    std::set<int> reachedNew;
    while (!fromOwn.empty()) {
        const int num = fromOwn.back();
        fromOwn.pop_back();
        auto c = num >= m_loadedSize ? m_changed.find(num) : m_changed.end();
        if (c != m_changed.end() && reachedNew.insert(num).second)
            refsOf(c->second, &fromOwn);
    }
    for (const auto& c : m_changed)
        if (c.first >= m_loadedSize && !reachedNew.count(c.first))
            suspects.push_back(c.first);
    Unreached r;
    if (suspects.empty())
        return r;
    // What hangs from the suspects alone goes with them; what the trailer still reaches stays.
    const std::unordered_set<int> live = reachable();
    std::set<int> seen;
    while (!suspects.empty()) {
        const int num = suspects.back();
        suspects.pop_back();
        if (num <= 0 || num >= m_size || live.count(num) || !seen.insert(num).second)
            continue;
        if (num >= m_loadedSize) {
            if (!m_changed.count(num))
                continue; // a number handed out but never filled: nothing to leave out
            r.added.insert(num);
        } else if (inFile(num) || m_changed.count(num)) {
            r.freed.insert(num);
        } else {
            continue; // free already
        }
        refsOf(current(num), &suspects);
    }
    return r;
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

// The sections of the update's cross-reference data written at `at`, as first number and
// count; for a stream also where its entries start and the width of their offset field.
struct Listed {
    std::vector<std::pair<int, int>> sections;
    int entries = -1;    // the stream's data
    int offsetWidth = 0; // 0: a table, whose entries are 20 bytes of text
};

// The integers of the array that follows the last `key` in `text` (the random /ID comes first).
std::vector<qint64> integers(const QByteArray& text, const QByteArray& key)
{
    std::vector<qint64> r;
    const int at = text.lastIndexOf(key);
    const int open = at < 0 ? -1 : text.indexOf('[', at);
    const int close = open < 0 ? -1 : text.indexOf(']', open);
    if (close < 0)
        return r;
    for (const QByteArray& n : text.mid(open + 1, close - open - 1).simplified().split(' ')) {
        bool ok = false;
        const qint64 v = n.toLongLong(&ok);
        if (ok)
            r.push_back(v);
    }
    return r;
}

Listed listedAt(const QByteArray& out, int at)
{
    Listed l;
    if (out.mid(at, 6) == "xref\r\n") {
        int pos = at + 6;
        for (;;) {
            const int end = out.indexOf("\r\n", pos);
            const QList<QByteArray> head = end < 0 ? QList<QByteArray>() : out.mid(pos, end - pos).split(' ');
            bool firstOk = false, countOk = false;
            const int first = head.size() == 2 ? head[0].toInt(&firstOk) : 0;
            const int count = head.size() == 2 ? head[1].toInt(&countOk) : 0;
            if (!firstOk || !countOk || count < 0)
                return l;
            l.sections.emplace_back(first, count);
            pos = end + 2 + 20 * count;
        }
    }
    const int data = out.indexOf("stream\r\n", at) + 8;
    if (data < 8)
        return l;
    const QByteArray dict = out.mid(at, data - at);
    const std::vector<qint64> w = integers(dict, "/W");
    const std::vector<qint64> index = integers(dict, "/Index");
    if (w.size() != 3 || w[0] != 1 || w[2] != 2 || w[1] < 1 || w[1] > 8 || index.size() % 2)
        return l;
    qint64 listed = 0;
    for (size_t i = 0; i < index.size(); i += 2) {
        l.sections.emplace_back(int(index[i]), int(index[i + 1]));
        listed += index[i + 1];
    }
    // Stored as is: the entries fill the stream.
    const int length = dict.lastIndexOf("/Length ");
    if (length < 0 || dict.mid(length + 8, 24).split(' ').value(0).toLongLong() != listed * (3 + w[1])) {
        l.sections.clear();
        return l;
    }
    l.entries = data;
    l.offsetWidth = int(w[1]);
    return l;
}

// Links the free entries of the update written at `at`: entry 0, then `freed` in order, the last
// back to 0. poppler links each to the next number its table leaves out, objects in use in the
// file. The fields keep their width, so no offset moves.
void linkFreeList(QByteArray* out, int at, const std::set<int>& freed)
{
    const Listed l = listedAt(*out, at);
    auto next = [&freed](int num) {
        auto it = num == 0 ? freed.begin() : freed.upper_bound(num);
        return it == freed.end() ? 0 : *it;
    };
    int pos = l.entries >= 0 ? l.entries : at + 6;
    for (const auto& s : l.sections) {
        if (l.entries < 0)
            pos = out->indexOf("\r\n", pos) + 2; // the section's head
        for (int k = 0; k < s.second; ++k) {
            const int num = s.first + k;
            if (l.entries < 0) {
                // "oooooooooo ggggg f\r\n"
                if ((num == 0 || freed.count(num)) && out->mid(pos + 17, 3) == "f\r\n")
                    out->replace(pos, 10, QByteArray::number(next(num)).rightJustified(10, '0'));
                pos += 20;
            } else {
                // A stream stored as is: type, offset field, two bytes of generation.
                if ((num == 0 || freed.count(num)) && pos + 1 + l.offsetWidth <= out->size() && out->at(pos) == 0) {
                    quint64 v = quint64(next(num));
                    for (int i = l.offsetWidth; i > 0; --i, v >>= 8)
                        (*out)[pos + i] = char(v & 0xff);
                }
                pos += 1 + l.offsetWidth + 2;
            }
        }
    }
}

} // namespace

QByteArray File::bytes(Use use) const
{
    if (m_changed.empty())
        return original();
    const Unreached gone = use == Use::Write ? unreached() : Unreached();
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
    // One past the highest number the file defines: numbers left out are not counted.
    int size = m_loadedSize;
    for (const auto& c : m_changed) {
        if (gone.added.count(c.first) || gone.freed.count(c.first))
            continue;
        size = qMax(size, c.first + 1);
        const Ref ref{c.first, generation(c.first)};
        Object o = toWrite(c.second, &files);
        table.add(ref, out.size(), true);
        stream.printf("%d %d obj\r\n", ref.num, ref.gen);
        PDFDoc::writeObject(&o, &stream, xref, 0, key, algorithm, keyLength, ref);
        stream.printf("\r\nendobj\r\n");
    }
    // A freed number's next use is one generation on.
    for (int num : gone.freed)
        table.add(num, qMin(generation(num) + 1, 65535), 0, false);
    const Goffset at = out.size();
    Ref root{xref->getRootNum(), xref->getRootGen()};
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
    linkFreeList(&out, int(at), gone.freed);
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
