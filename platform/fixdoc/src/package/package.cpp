#include "package/package.h"
#include "fvbase/cores.h"
#include "fvbase/filestamp.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>
#include <quazip/unzip.h>
#include <quazip/zip.h>

#include <QDir>
#include <QFile>
#include <QTextCodec>
#include <QtEndian>
#include <zlib.h>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif
#include <atomic>
#include <system_error>
#include <cstring>
#include <functional>
#include <QCoreApplication>

namespace fixdoc {

Package::Package() = default;
Package::~Package()
{
    if (m_zip)
        m_zip->close();
    if (m_copying.joinable())
        m_copying.join();
#ifdef Q_OS_UNIX
    if (m_copyFd >= 0)
        ::close(m_copyFd);
#endif
}

static ushort unit(char c) { return uchar(c); }
static ushort unit(QChar c) { return c.unicode(); }

// Whether the `len` characters at `p` make an empty, "." or ".." part of a path.
template <typename Ch>
static bool emptyOrDots(const Ch* p, int len)
{
    return len == 0 || (len <= 2 && unit(p[0]) == '.' && (len == 1 || unit(p[1]) == '.'));
}

// Nothing to tidy in the `n` characters at `p`: no separators to turn, no empty, "." or ".."
// parts, no spaces or mark around.
template <typename Ch>
static bool alreadyNormal(const Ch* p, int n)
{
    if (n == 0 || QChar(unit(p[0])).isSpace() || QChar(unit(p[n - 1])).isSpace() || unit(p[0]) == 0xFEFF)
        return false;
    int partStart = 0;
    for (int i = 0; i <= n; ++i) {
        const ushort c = i < n ? unit(p[i]) : ushort('/');
        if (c == '\\')
            return false;
        if (c != '/')
            continue;
        if (emptyOrDots(p + partStart, i - partStart))
            return false;
        partStart = i + 1;
    }
    return true;
}

QString Package::normalize(const QString& input)
{
    if (alreadyNormal(input.constData(), input.size()))
        return input;
    QString p = input.trimmed();
    if (!p.isEmpty() && p.at(0) == QChar(0xFEFF))
        p.remove(0, 1);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList out;
    for (const QString& s : parts) {
        if (s == QLatin1String("."))
            continue;
        if (s == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();   // never climbs above the package root
            continue;
        }
        out << s;
    }
    return out.join(QLatin1Char('/'));
}

bool Package::open(const QByteArray& bytes, QString* error)
{
    m_bytes = bytes;
    if (bytes.size() < 22 || !bytes.startsWith("PK")) {
        if (cutShort(error))
            return false;
        if (error)
            *error = QCoreApplication::translate("fixdoc", "文件不是有效的 OFD 包（不是 zip 文件）");
        return false;
    }
    m_buffer.setData(m_bytes);
    m_buffer.open(QIODevice::ReadOnly);
    return openZip(error);
}

// `n` bytes at `pos` of `file` without moving its position, so that threads read side by side.
static bool readFileAt(QFile* file, qint64 pos, char* out, qint64 n)
{
#ifdef Q_OS_UNIX
    while (n > 0) {
        const ssize_t got = ::pread(file->handle(), out, size_t(n), off_t(pos));
        if (got <= 0)
            return false;
        out += got;
        pos += got;
        n -= got;
    }
    return true;
#else
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    return file->seek(pos) && file->read(out, n) == n;
#endif
}

namespace {
// The package file as QuaZip reads it: through a window of the file read by position, so that
// QuaZip's many seeks and small reads cost neither a system call nor a refill each. `read` gives
// `n` bytes at `pos` of the package, wherever the package reads them from at the time.
class FileWindow : public QIODevice {
public:
    using Reader = std::function<bool(qint64 pos, char* out, qint64 n)>;
    FileWindow(Reader read, qint64 size) : m_read(std::move(read)), m_size(size) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; } // the package as opened does not change

protected:
    qint64 readData(char* out, qint64 max) override
    {
        qint64 done = 0;
        while (done < max) {
            const qint64 at = pos() + done;
            if (at < m_start || at >= m_start + m_window.size()) {
                const qint64 n = qMin<qint64>(kWindow, size() - at);
                if (n <= 0)
                    break;
                m_window.resize(int(n));
                if (!m_read(at, m_window.data(), n)) {
                    m_window.clear();
                    return done ? done : -1;
                }
                m_start = at;
            }
            const qint64 n = qMin(max - done, m_start + m_window.size() - at);
            memcpy(out + done, m_window.constData() + (at - m_start), size_t(n));
            done += n;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr qint64 kWindow = 16 * 1024;
    Reader m_read;
    qint64 m_size = 0;
    QByteArray m_window;
    qint64 m_start = 0;
};
} // namespace

bool Package::attachFile(const QString& path, QString* error)
{
    auto source = std::make_shared<QFile>(path);
    if (!source->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "无法打开文件：%1").arg(path);
        return false;
    }
    m_file = source;
    m_fileSize = source->size();
    return true;
}

bool Package::startsAsZip(QString* error) const
{
    char magic[2] = {0, 0};
    if (m_fileSize >= 22 && readAt(0, magic, 2) && magic[0] == 'P' && magic[1] == 'K')
        return true;
    if (cutShort(error))
        return false;
    if (error)
        *error = QCoreApplication::translate("fixdoc", "文件不是有效的 OFD 包（不是 zip 文件）");
    return false;
}

bool Package::openFile(const QString& path, QString* error)
{
    if (!attachFile(path, error))
        return false;
#ifdef Q_OS_LINUX
    // The copy is made beside the open, which reads the user's file meanwhile; settle() waits
    // for it before the document is handed out.
    m_copying = std::thread(
        [this, fd = m_file->handle(), size = m_fileSize]() { m_copyFd = fvbase::privateFileCopy(fd, size); });
#endif
    if (!startsAsZip(error)) {
        settle();
        return false;
    }
    return openZip(error);
}

bool Package::listFile(const QString& path, QStringList* names, QString* error)
{
    names->clear();
    Package p;
    if (!p.attachFile(path, error))
        return false;
    p.m_copied = true; // read where it lies: nothing is kept
    if (!p.startsAsZip(error) || !p.openZip(error))
        return false;
    *names = p.names();
    return true;
}

bool Package::settle()
{
    if (!m_file || m_copied)
        return true;
    if (m_copying.joinable())
        m_copying.join();
    m_copied = true;
    auto copy = std::make_shared<QFile>();
    if (m_copyFd >= 0
        && copy->open(m_copyFd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        m_copyFd = -1;
        m_file = copy;
        return true;
    }
    // No copy to read from: the package in memory.
    if (m_copyFd >= 0)
        ::close(m_copyFd);
    m_copyFd = -1;
    QByteArray all = original();
    m_file.reset();
    if (all.size() != m_fileSize)
        return false;
    m_bytes = all;
    m_buffer.setData(m_bytes);
    m_buffer.open(QIODevice::ReadOnly);
    return true;
}

bool Package::openZip(QString* error)
{
    // The directory is read straight from the bytes; minizip walks only what that leaves.
    if (readDirectory())
        return true;
    if (!settle()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "无法读取文件");
        return false;
    }
    QString zipError;
    if (!zip(&zipError)) {
        if (error && !cutShort(error))
            *error = zipError;
        return false;
    }
    return list(error);
}

bool Package::cutShort(QString* error) const
{
    const qint64 tailSize = qMin<qint64>(total(), fvbase::kZipTailSize);
    QByteArray head(int(qMin<qint64>(total(), 4)), Qt::Uninitialized), tail(int(tailSize), Qt::Uninitialized);
    if (!readAt(0, head.data(), head.size()) || !readAt(total() - tailSize, tail.data(), tailSize)
        || !fvbase::isCutShortZip(head, tail))
        return false;
    if (error)
        *error = QCoreApplication::translate("fixdoc", "文件不完整或已损坏，无法打开");
    return true;
}

QuaZip* Package::zip(QString* error) const
{
    if (m_zipTried) {
        if (!m_zip && error)
            *error = QCoreApplication::translate("fixdoc", "文件不是有效的 OFD 包（zip 结构损坏）");
        return m_zip.get();
    }
    m_zipTried = true;
    if (m_file && !m_zipDevice) {
        // Through readAt: still right once settle() has moved the reads to the copy or to memory.
        m_zipDevice.reset(
            new FileWindow([this](qint64 pos, char* out, qint64 n) { return readAt(pos, out, n); }, total()));
        m_zipDevice->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    QIODevice* device = m_zipDevice ? m_zipDevice.get() : &m_buffer;
    std::unique_ptr<QuaZip> zip(new QuaZip(device));
    zip->setFileNameCodec(QTextCodec::codecForName("GBK"));
    if (!zip->open(QuaZip::mdUnzip)) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "文件不是有效的 OFD 包（zip 结构损坏，错误 %1）")
                         .arg(zip->getZipError());
        return nullptr;
    }
    // QuaZipFile opens the zip's current entry only once QuaZip itself has chosen one.
    zip->goToFirstFile();
    m_zip = std::move(zip);
    return m_zip.get();
}

bool Package::readAt(qint64 pos, char* out, qint64 n) const
{
    if (pos < 0 || n < 0 || pos + n > total())
        return false;
    if (m_file)
        return readFileAt(m_file.get(), pos, out, n);
    memcpy(out, m_bytes.constData() + pos, size_t(n));
    return true;
}

QByteArray Package::original() const
{
    if (!m_file)
        return m_bytes;
    QByteArray all(int(m_fileSize), Qt::Uninitialized);
    return readAt(0, all.data(), m_fileSize) ? all : QByteArray();
}

static quint32 le32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
static quint16 le16(const uchar* p) { return quint16(p[0] | p[1] << 8); }

// A hash of the UTF-8 bytes of a name, taken eight at a time (names are kept as UTF-8).
static quint32 nameHash(const char* p, int n)
{
    quint64 h = 0x9e3779b97f4a7c15ull ^ quint64(n);
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    quint64 w = 0;
    memcpy(&w, p, size_t(n));
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    return quint32(h ^ (h >> 32));
}

static quint32 nameHash(QStringView n)
{
    char ascii[256];
    int i = 0;
    if (n.size() <= int(sizeof ascii))
        for (; i < n.size() && n[i].unicode() < 0x80; ++i)
            ascii[i] = char(n[i].unicode());
    if (i == n.size())
        return nameHash(ascii, i);
    const QByteArray utf8 = n.toUtf8();
    return nameHash(utf8.constData(), utf8.size());
}

// Per byte of `w`: 0x80 where it is `c`, else 0 (exact for every byte, no borrow between them).
static quint64 bytesEqual(quint64 w, uchar c)
{
    constexpr quint64 low7 = 0x7f7f7f7f7f7f7f7full;
    const quint64 t = w ^ (0x0101010101010101ull * c);
    return ~(((t & low7) + low7) | t) & ~low7;
}

// Whether the `n` bytes at `p` (not starting with '.' or '/', not ending with '/') are ASCII
// without '\' and without a '/' followed by '/' or '.': then they are a name in normal form.
// Eight bytes at a time, as most packages store their names.
static bool plainAtOnce(const char* p, int n)
{
    constexpr quint64 highs = 0x8080808080808080ull;
    quint64 carry = 0; // 0x80 in the lowest byte where the byte before the word is '/'
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        memcpy(&w, p + i, 8);
        w = qFromLittleEndian(w);
        const quint64 slash = bytesEqual(w, '/');
        if ((w & highs) || bytesEqual(w, '\\') || (((slash << 8) | carry) & (slash | bytesEqual(w, '.'))))
            return false;
        carry = slash >> 56;
    }
    for (; i < n; ++i) {
        const uchar c = uchar(p[i]);
        if (c >= 0x80 || c == '\\' || (i > 0 && p[i - 1] == '/' && (c == '/' || c == '.')))
            return false;
    }
    return true;
}

// Whether the `n` bytes at `p` are an ASCII name already in normal form (see alreadyNormal).
static bool plainName(const char* p, int n)
{
    if (n == 0 || QChar(unit(p[0])).isSpace() || QChar(unit(p[n - 1])).isSpace())
        return false;
    if (p[0] != '.' && p[0] != '/' && p[n - 1] != '/' && plainAtOnce(p, n))
        return true;
    for (int i = 0; i < n; ++i)
        if (uchar(p[i]) >= 0x80)
            return false;
    return alreadyNormal(p, n);
}

void Package::clearEntries()
{
    m_entries.clear();
    m_names.clear();
    m_slots.assign(m_slots.size(), 0);
    m_lower.clear();
}

// Doubles the index (or makes its first one) and places every entry again.
void Package::growSlots()
{
    m_slots.assign(qMax<size_t>(64, m_slots.size() * 2), 0);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        size_t at = m_entries[i].hash & mask;
        while (m_slots[at])
            at = (at + 1) & mask;
        m_slots[at] = quint32(i + 1);
    }
}

const Package::Entry* Package::entry(QStringView n) const
{
    return entry(n, nameHash(n));
}

const Package::Entry* Package::entry(QStringView n, quint32 hash) const
{
    if (m_slots.empty())
        return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t at = hash & mask; m_slots[at]; at = (at + 1) & mask) {
        const Entry& e = m_entries[m_slots[at] - 1];
        if (e.hash == hash && named(e, n))
            return &e;
    }
    return nullptr;
}

QString Package::nameOf(const Entry& e) const
{
    const char* p = m_names.constData() + e.nameAt;
    return e.wideName ? QString::fromUtf8(p, e.nameLen) : QString::fromLatin1(p, e.nameLen);
}

bool Package::named(const Entry& e, QStringView n) const
{
    if (e.wideName)
        return nameOf(e) == n;
    return n.size() == e.nameLen && n == QLatin1String(m_names.constData() + e.nameAt, e.nameLen);
}

void Package::addEntry(const char* raw, int len, bool utf8, Entry e)
{
    if (len > 0 && raw[len - 1] == '/')
        return;
    const int at = m_names.size();
    if (plainName(raw, len)) {
        m_names.append(raw, len); // as stored
    } else {
        static QTextCodec* const gbk = QTextCodec::codecForName("GBK");
        const QString stored = utf8 || !gbk ? QString::fromUtf8(raw, len) : gbk->toUnicode(raw, len);
        if (stored.endsWith(QLatin1Char('/')))
            return;
        m_names.append(normalize(stored).toUtf8());
        e.wideName = true;
    }
    // Every name is kept as the UTF-8 of its normal form, so a repeat has the same bytes.
    const int n = m_names.size() - at;
    const quint32 hash = nameHash(m_names.constData() + at, n);
    bool repeated = n == 0;
    if (!repeated && !m_slots.empty()) {
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = hash & mask; m_slots[slot] && !repeated; slot = (slot + 1) & mask) {
            const Entry& o = m_entries[m_slots[slot] - 1];
            repeated = o.hash == hash && o.nameLen == n
                       && memcmp(m_names.constData() + o.nameAt, m_names.constData() + at, size_t(n)) == 0;
        }
    }
    if (repeated) {
        m_names.truncate(at);
        return;
    }
    e.nameAt = at;
    e.nameLen = n;
    e.hash = hash;
    m_entries.push_back(e);
    if (m_entries.size() * 2 > m_slots.size()) {
        growSlots();
        return;
    }
    const size_t mask = m_slots.size() - 1;
    size_t slot = e.hash & mask;
    while (m_slots[slot])
        slot = (slot + 1) & mask;
    m_slots[slot] = quint32(m_entries.size());
}

// The zip directory read in one piece and walked in memory, so that a package of thousands of
// pages opens without reads per entry. False, with no entries, for what it leaves to minizip's
// entry-by-entry walk: zip64 records, bytes before the zip, a directory that does not add up.
bool Package::readDirectory()
{
    const qint64 tailSize = qMin<qint64>(total(), fvbase::kZipTailSize);
    QByteArray tail(int(tailSize), Qt::Uninitialized);
    if (tailSize < 22 || !readAt(total() - tailSize, tail.data(), tailSize))
        return false;
    const uchar* t = reinterpret_cast<const uchar*>(tail.constData());
    int end = -1;   // the end record whose comment reaches the end of the file
    for (int i = int(tailSize) - 22; i >= 0 && end < 0; --i)
        if (le32(t + i) == 0x06054b50u && i + 22 + le16(t + i + 20) == tailSize)
            end = i;
    if (end < 0)
        return false;
    const quint32 count = le16(t + end + 10), dirSize = le32(t + end + 12), dirAt = le32(t + end + 16);
    const qint64 endAt = total() - tailSize + end;
    if (le16(t + end + 4) != 0 || le16(t + end + 6) != 0 || le16(t + end + 8) != count)
        return false;   // split over several disks
    if (count == 0xffff || dirAt == 0xffffffffu || qint64(dirAt) + dirSize != endAt || dirSize > (256u << 20))
        return false;
    QByteArray dir(int(dirSize), Qt::Uninitialized);
    if (!readAt(dirAt, dir.data(), dirSize))
        return false;
    const uchar* d = reinterpret_cast<const uchar*>(dir.constData());
    m_entries.reserve(count);
    m_names.reserve(int(qMin<qint64>(qMax<qint64>(0, qint64(dirSize) - qint64(count) * 46), 64 << 20)));
    size_t slotCount = qMax<size_t>(64, m_slots.size());
    while (slotCount < size_t(count) * 2)
        slotCount *= 2;
    m_slots.resize(slotCount); // sized once: growing step by step fills every step
    qint64 at = 0;
    for (quint32 index = 0; index < count; ++index) {
        if (at + 46 > dirSize || le32(d + at) != 0x02014b50u)
            break;
        const uchar* h = d + at;
        const int nameLen = le16(h + 28);
        const qint64 next = at + 46 + nameLen + le16(h + 30) + le16(h + 32);
        const quint32 packed = le32(h + 20), size = le32(h + 24);
        if (next > dirSize || packed == 0xffffffffu || size == 0xffffffffu || le32(h + 42) == 0xffffffffu)
            break;
        Entry e;
        e.flags = le16(h + 8);
        e.method = le16(h + 10);
        e.internalAttr = le16(h + 36);
        e.crc = le32(h + 16);
        e.dosDate = le32(h + 12);
        e.externalAttr = le32(h + 38);
        e.dirPos = quint64(dirAt) + quint64(at);
        e.index = index;
        e.packedSize = packed;
        e.size = size;
        addEntry(reinterpret_cast<const char*>(h + 46), nameLen, e.flags & 0x800, e);
        at = next;
    }
    if (at != dirSize) {
        clearEntries();
        return false;
    }
    return true;
}

// The same, entry by entry through minizip, for every zip it reads.
bool Package::walkDirectory()
{
    unzFile uz = m_zip->getUnzFile();
    QByteArray name(1024, '\0');
    quint64 index = 0;
    int rc = unzGoToFirstFile(uz);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(uz), ++index) {
        unz_file_info64 info;
        rc = unzGetCurrentFileInfo64(uz, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0);
        if (rc == UNZ_OK && info.size_filename > uLong(name.size())) {
            name.resize(int(info.size_filename));
            rc = unzGetCurrentFileInfo64(uz, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0);
        }
        unz64_file_pos pos;
        if (rc != UNZ_OK || unzGetFilePos64(uz, &pos) != UNZ_OK)
            break;
        Entry e;
        e.flags = quint16(info.flag);
        e.method = quint16(info.compression_method);
        e.internalAttr = quint16(info.internal_fa);
        e.crc = quint32(info.crc);
        e.dosDate = quint32(info.dosDate);
        e.externalAttr = quint32(info.external_fa);
        e.dirPos = quint64(pos.pos_in_zip_directory);
        e.index = quint64(pos.num_of_file);
        e.packedSize = quint64(info.compressed_size);
        e.size = qint64(info.uncompressed_size);
        addEntry(name.constData(), int(info.size_filename), info.flag & UNZ_ENCODING_UTF8, e);
    }
    return rc == UNZ_END_OF_LIST_OF_FILE;
}

// The zip directory through minizip, for what readDirectory leaves: each entry's header read
// once, its position kept, so that reads jump straight to it.
bool Package::list(QString* error)
{
    if (!walkDirectory()) {
        clearEntries();
        if (error)
            *error = QCoreApplication::translate("fixdoc", "文件不是有效的 OFD 包（无法读取 zip 目录）");
        return false;
    }
    // QuaZipFile opens the zip's current entry only once QuaZip itself has chosen one.
    m_zip->goToFirstFile();
    return true;
}

bool Package::seek(const QString& n) const
{
    const Entry* e = entry(n);
    if (!e || !zip() || !m_zip->hasCurrentFile())
        return false;
    unz64_file_pos pos;
    pos.pos_in_zip_directory = ZPOS64_T(e->dirPos);
    pos.num_of_file = ZPOS64_T(e->index);
    return unzGoToFilePos64(m_zip->getUnzFile(), &pos) == UNZ_OK;
}

QString Package::find(const QString& path) const
{
    const QString n = normalize(path);
    if (m_removed.contains(n))
        return QString();
    if (m_changed.contains(n) || entry(n))
        return n;
    const QString l = n.toLower();
    for (auto it = m_changed.constBegin(); it != m_changed.constEnd(); ++it)
        if (it.key().toLower() == l)
            return it.key();
    if (m_lower.isEmpty())
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_lower.insert(nameOf(m_entries[i]).toLower(), int(i));
    auto hit = m_lower.constFind(l);
    if (hit == m_lower.constEnd())
        return QString();
    const QString name = nameOf(m_entries[size_t(hit.value())]);
    return m_removed.contains(name) ? QString() : name;
}

bool Package::contains(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return !find(path).isEmpty();
}

qint64 Package::dataOffset(const Entry& e, qint64 size) const
{
    uchar dir[46], local[30];
    if ((e.flags & 1) || (e.method != 0 && e.method != Z_DEFLATED) || size > kMaxEntrySize
        || !readAt(qint64(e.dirPos), reinterpret_cast<char*>(dir), 46) || le32(dir) != 0x02014b50u)
        return -1;
    const qint64 at = le32(dir + 42);
    if (at == 0xffffffffLL || !readAt(at, reinterpret_cast<char*>(local), 30) || le32(local) != 0x04034b50u)
        return -1;
    const qint64 data = at + 30 + le16(local + 26) + le16(local + 28);
    if (data + qint64(e.packedSize) > total() || (e.method == 0 && qint64(e.packedSize) != size))
        return -1;
    return data;
}

// An unencrypted stored or deflated entry straight from the package's bytes, found through its
// directory record; sizes and checksum as the directory declares them. False (nothing read)
// for what it cannot place with certainty: the locked QuaZip path then reads it.
bool Package::readDirect(const Entry& e, qint64 size, QByteArray* out) const
{
    const qint64 data = dataOffset(e, size);
    if (data < 0)
        return false;
    QByteArray packed;
    const uchar* base = reinterpret_cast<const uchar*>(m_bytes.constData()) + data;
    if (m_file) {
        packed.resize(int(e.packedSize));
        if (!readAt(data, packed.data(), qint64(e.packedSize)))
            return false;
        base = reinterpret_cast<const uchar*>(packed.constData());
    }
    QByteArray bytes(int(size), Qt::Uninitialized);
    if (e.method == 0) {
        memcpy(bytes.data(), base, size_t(size));
    } else {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return false;
        z.next_in = const_cast<Bytef*>(base);
        z.avail_in = uInt(e.packedSize);
        z.next_out = reinterpret_cast<Bytef*>(bytes.data());
        z.avail_out = uInt(size);
        const int rc = inflate(&z, Z_FINISH);
        const bool whole = rc == Z_STREAM_END && qint64(z.total_out) == size;
        inflateEnd(&z);
        if (!whole)
            return false;
    }
    if (crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(size)) != e.crc)
        return false;
    *out = bytes;
    return true;
}

QByteArray Package::read(const QString& path, QString* error) const
{
    Entry found;
    qint64 size = 0;
    {
        QMutexLocker lock(&m_mutex);
        const QString n = find(path);
        if (n.isEmpty()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "包内缺少文件：%1").arg(normalize(path));
            return QByteArray();
        }
        auto ch = m_changed.constFind(n);
        if (ch != m_changed.constEnd())
            return inflated(ch.value());
        const Entry* e = entry(n);
        if (!e || !fvbase::isPlausibleZipEntry(quint64(e->size), e->packedSize)) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "包内文件过大：%1").arg(n);
            return QByteArray();
        }
        found = *e;
        size = found.size;
    }
    // Outside the lock: renders and text requests of several pages read side by side.
    QByteArray direct;
    if (readDirect(found, size, &direct))
        return direct;
    return readLocked(path, error);
}

std::unique_ptr<PartStream> Package::stream(const QString& path, QString* error) const
{
    std::unique_ptr<PartStream> s(new PartStream);
    {
        QMutexLocker lock(&m_mutex);
        const QString n = find(path);
        const Entry* it = n.isEmpty() || m_changed.contains(n) ? nullptr : entry(n);
        const qint64 size = it ? it->size : 0;
        if (it && fvbase::isPlausibleZipEntry(quint64(size), it->packedSize)) {
            const qint64 data = dataOffset(*it, size);
            if (data >= 0) {
                if (m_file) {
                    s->m_file = m_file;
                    s->m_packedAt = data;
                } else {
                    s->m_source = m_bytes;
                    s->m_packed = reinterpret_cast<const uchar*>(s->m_source.constData()) + data;
                }
                s->m_packedSize = qint64(it->packedSize);
                s->m_size = size;
                s->m_wantCrc = it->crc;
                s->m_deflated = it->method == Z_DEFLATED;
                return s;
            }
        }
    }
    // Changed parts and entries only QuaZip can place are read whole.
    QString err;
    s->m_source = read(path, &err);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return nullptr;
    }
    s->m_size = s->m_source.size();
    return s;
}

PartStream::~PartStream()
{
    if (m_zOpen)
        inflateEnd(static_cast<z_stream*>(m_z));
    delete static_cast<z_stream*>(m_z);
}

qint64 PartStream::fail()
{
    m_damaged = true;
    return -1;
}

// Hands zlib the next packed piece; false when all was handed over.
bool PartStream::morePacked()
{
    z_stream* z = static_cast<z_stream*>(m_z);
    const qint64 n = m_file ? qMin<qint64>(32 * 1024, m_packedSize - m_packedRead) : m_packedSize - m_packedRead;
    if (n <= 0)
        return false;
    if (m_file) {
        m_piece.resize(int(n));
        if (!readFileAt(m_file.get(), m_packedAt + m_packedRead, m_piece.data(), n))
            return false;
        z->next_in = reinterpret_cast<Bytef*>(m_piece.data());
    } else {
        z->next_in = const_cast<Bytef*>(m_packed);
    }
    z->avail_in = uInt(n);
    m_packedRead += n;
    return true;
}

qint64 PartStream::read(char* out, qint64 max)
{
    if (m_damaged)
        return -1;
    const bool direct = m_packed || m_file;
    const qint64 want = qMin(max, m_size - m_done);
    if (want <= 0) {
        if (m_done != m_size)
            return fail();
        // A deflated part must also end its packed data here.
        if (direct && m_deflated && !m_ended) {
            if (!m_zOpen)
                return fail();
            z_stream* z = static_cast<z_stream*>(m_z);
            char extra;
            for (;;) {
                z->next_out = reinterpret_cast<Bytef*>(&extra);
                z->avail_out = 1;
                if (z->avail_in == 0 && !morePacked())
                    return fail();
                const int rc = inflate(z, Z_NO_FLUSH);
                if (rc == Z_STREAM_END && z->avail_out == 1)
                    break;
                if ((rc != Z_OK && rc != Z_BUF_ERROR) || z->avail_out == 0)
                    return fail();
            }
            m_ended = true;
        }
        return 0;
    }
    if (!direct) {
        memcpy(out, m_source.constData() + m_done, size_t(want));
        m_done += want;
        return want;
    }
    qint64 got = want;
    if (!m_deflated) {
        if (!m_file)
            memcpy(out, m_packed + m_done, size_t(want));
        else if (!readFileAt(m_file.get(), m_packedAt + m_done, out, want))
            return fail();
    } else {
        if (!m_z) {
            m_z = new z_stream{};
            if (inflateInit2(static_cast<z_stream*>(m_z), -MAX_WBITS) != Z_OK)
                return fail();
            m_zOpen = true;
        }
        z_stream* z = static_cast<z_stream*>(m_z);
        z->next_out = reinterpret_cast<Bytef*>(out);
        z->avail_out = uInt(want);
        while (z->avail_out > 0 && !m_ended) {
            if (z->avail_in == 0 && !morePacked())
                break;
            const int rc = inflate(z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                m_ended = true;
            else if (rc != Z_OK)
                return fail();
        }
        got = want - qint64(z->avail_out);
        // Short of the declared size only while more packed data waits.
        if (got == 0 || (m_ended && m_done + got != m_size))
            return fail();
    }
    if (m_checked)
        m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef*>(out), uInt(got)));
    m_done += got;
    return m_checked && m_done == m_size && m_crc != m_wantCrc ? fail() : got;
}

// Through QuaZip's one reading position, so one read at a time.
QByteArray Package::readLocked(const QString& path, QString* error) const
{
    QMutexLocker lock(&m_mutex);
    const QString n = find(path);
    if (n.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "包内缺少文件：%1").arg(normalize(path));
        return QByteArray();
    }
    // zlib reads stored and deflated entries only; say so rather than "cannot read".
    const Entry* e = entry(n);
    const quint16 method = e ? e->method : 0;
    if (method != 0 && method != Z_DEFLATED) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "包内文件使用了不支持的压缩方式（%1）：%2").arg(method).arg(n);
        return QByteArray();
    }
    if (!seek(n)) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "无法定位包内文件：%1").arg(n);
        return QByteArray();
    }
    QuaZipFile f(m_zip.get());
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "无法读取包内文件：%1").arg(n);
        return QByteArray();
    }
    // The declared size may lie: read in chunks and stop past it (zip bombs).
    const qint64 declared = e ? e->size : 0;
    QByteArray out;
    out.reserve(int(qMin<qint64>(declared, 64 * 1024 * 1024)));
    char buf[65536];
    for (;;) {
        qint64 got = f.read(buf, sizeof buf);
        if (got < 0) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "包内文件已损坏：%1").arg(n);
            return QByteArray();
        }
        if (got == 0)
            break;
        if (out.size() + got > declared || out.size() + got > kMaxEntrySize) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "包内文件大小与声明不符：%1").arg(n);
            return QByteArray();
        }
        out.append(buf, int(got));
    }
    f.close();
    if (f.getZipError() != 0) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "包内文件校验失败：%1").arg(n);
        return QByteArray();
    }
    return out;
}

QByteArray Package::readPrefix(const QString& path, int max, bool* complete) const
{
    *complete = true;
    bool small = true;
    {
        QMutexLocker lock(&m_mutex);
        const QString n = find(path);
        if (n.isEmpty())
            return QByteArray();
        auto ch = m_changed.constFind(n);
        if (ch != m_changed.constEnd()) {
            *complete = ch.value().size <= max;
            return inflated(ch.value()).left(max);
        }
        const Entry* e = entry(n);
        small = !e || e->size <= max;
    }
    // Only the head is inflated, straight from the package and outside the lock where it can be.
    std::unique_ptr<PartStream> s = small ? nullptr : stream(path);
    if (s) {
        s->m_checked = false;   // the head only: the checksum covers the whole part
        QByteArray out(max, Qt::Uninitialized);
        qint64 got = 0;
        while (got < max) {
            const qint64 n = s->read(out.data() + got, max - got);
            if (n <= 0)
                break;
            got += n;
        }
        if (got == max || (got > 0 && got == s->size())) {
            out.truncate(int(got));
            *complete = got == s->size();
            return out;
        }
    }
    return read(path);
}

QStringList Package::names() const
{
    QMutexLocker lock(&m_mutex);
    QStringList r;
    r.reserve(int(m_entries.size()) + m_changed.size());
    for (const Entry& e : m_entries) {
        const QString n = nameOf(e);
        if (!m_removed.contains(n))
            r << n;
    }
    for (auto it = m_changed.constBegin(); it != m_changed.constEnd(); ++it)
        if (!entry(it.key()))
            r << it.key();
    return r;
}

} // namespace fixdoc
