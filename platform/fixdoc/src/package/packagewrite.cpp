// Writing packages: changed parts kept deflated in memory, and the whole package written anew
// with the parts nobody changed copied as they are stored.
#include "package/package.h"
#include "fvbase/cores.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>
#include <quazip/zip.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextCodec>
#include <zlib.h>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace fixdoc {

void Package::write(const QString& path, const QByteArray& data)
{
    QMutexLocker lock(&m_mutex);
    QString n = find(path);
    if (n.isEmpty())
        n = normalize(path);
    m_removed.remove(n);
    auto old = m_changed.constFind(n);
    if (old != m_changed.constEnd() && !old.value().settled)
        m_unpacked -= old.value().data.size();
    Changed c;
    c.data = data;
    // Bytes grown by appending keep their spare room while shared: the stored copy holds only itself.
    if (c.data.capacity() - c.data.size() > 4096)
        c.data = QByteArray(data.constData(), data.size());
    c.size = data.size();
    m_changed.insert(n, c);
    m_unpacked += c.size;
    packChanged();
}

namespace {
const qint64 kUnpackedBudget = 2 * 1024 * 1024; // written parts kept as they are, in bytes
const int kPackMin = 1024;                      // smaller parts are not worth deflating
} // namespace

QByteArray Package::inflated(const Changed& c)
{
    if (!c.deflated)
        return c.data;
    QByteArray out(int(c.size), Qt::Uninitialized);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return QByteArray();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.data.constData()));
    z.avail_in = uInt(c.data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(c.size);
    const int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && qint64(z.total_out) == c.size;
    inflateEnd(&z);
    return whole ? out : QByteArray();
}

namespace {

// `data` deflated at zlib's `level` as QuaZip deflates a part when saving, into *packed; false
// when deflating failed or would save under a tenth (pictures and the like stay as they are).
bool deflatePart(const QByteArray& data, int level, QByteArray* packed)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    const qint64 got = qint64(z.total_out);
    deflateEnd(&z);
    if (!done || got >= qint64(data.size()) * 9 / 10)
        return false;
    *packed = QByteArray(out.constData(), int(got));
    return true;
}

// Threads that deflate one batch of parts: the writer's cores, a few at most.
const int kMaxPackThreads = 4;

} // namespace

void Package::packChanged()
{
    if (m_unpacked <= kUnpackedBudget)
        return;
    std::vector<Changed*> batch;
    for (auto it = m_changed.begin(); it != m_changed.end(); ++it) {
        Changed& c = it.value();
        if (c.settled)
            continue;
        m_unpacked -= c.data.size();
        c.settled = true;
        // As QuaZip would deflate it when saving, so that saving copies these bytes as they are.
        if (c.size >= kPackMin && c.size <= 0x7FFFFFFFLL)
            batch.push_back(&c);
    }
    // Each part is deflated alone, so the batch is shared among threads; the bytes are the
    // same whichever thread deflates a part.
    std::vector<QByteArray> packed(batch.size());
    std::vector<char> ok(batch.size(), 0);
    std::atomic<size_t> next{0};
    const int level = m_packLevel;
    auto work = [&] {
        for (size_t i; (i = next++) < batch.size();)
            ok[i] = deflatePart(batch[i]->data, level, &packed[i]) ? 1 : 0;
    };
    std::vector<std::thread> helpers;
    const int threads = qMin(qMin(fvbase::usableCores(), kMaxPackThreads), int(batch.size()));
    try {
        for (int t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Without more threads this one deflates the rest.
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    for (size_t i = 0; i < batch.size(); ++i) {
        if (!ok[i])
            continue;
        Changed& c = *batch[i];
        c.crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(c.data.constData()), uInt(c.size)));
        c.data = packed[i];
        c.deflated = true;
        c.level = level;
    }
}

void Package::remove(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    const QString n = find(path);
    if (n.isEmpty())
        return;
    auto old = m_changed.constFind(n);
    if (old != m_changed.constEnd() && !old.value().settled)
        m_unpacked -= old.value().data.size();
    m_changed.remove(n);
    if (entry(n))
        m_removed.insert(n);
}

void Package::markSaved()
{
    QMutexLocker lock(&m_mutex);
    m_savedChanged = m_changed;
    m_savedRemoved = m_removed;
}

QByteArray Package::readSaved(const QString& path, bool* present) const
{
    *present = false;
    Entry found;
    QString stored;
    bool replaced = false;
    {
        QMutexLocker lock(&m_mutex);
        const QString n = normalize(path);
        auto saved = m_savedChanged.constFind(n);
        for (auto it = m_savedChanged.constBegin();
             saved == m_savedChanged.constEnd() && it != m_savedChanged.constEnd(); ++it)
            if (it.key().compare(n, Qt::CaseInsensitive) == 0)
                saved = it;
        if (saved != m_savedChanged.constEnd()) {
            *present = true;
            return inflated(saved.value());
        }
        const Entry* e = entry(n);
        if (!e) {
            if (m_lower.isEmpty())
                for (size_t i = 0; i < m_entries.size(); ++i)
                    m_lower.insert(nameOf(m_entries[i]).toLower(), int(i));
            auto hit = m_lower.constFind(n.toLower());
            e = hit == m_lower.constEnd() ? nullptr : &m_entries[size_t(hit.value())];
        }
        if (!e || !fvbase::isPlausibleZipEntry(quint64(e->size), e->packedSize))
            return QByteArray();
        stored = nameOf(*e);
        for (const QString& r : m_savedRemoved)
            if (r.compare(stored, Qt::CaseInsensitive) == 0)
                return QByteArray();
        found = *e;
        replaced = m_changed.contains(stored) || m_removed.contains(stored);
    }
    *present = true;
    QByteArray direct;
    if (readDirect(found, found.size, &direct))
        return direct;
    // Parts that cannot be read straight come through the zip reader, which reaches only the
    // parts not replaced since.
    return replaced ? QByteArray() : readLocked(stored, nullptr);
}

bool Package::isChanged(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_changed.contains(normalize(path));
}

bool Package::isRemoved(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    const QString n = normalize(path);
    for (const QString& r : m_removed)
        if (r.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An MS-DOS date and time as zip headers keep them; invalid parts give an invalid result.
static QDateTime dosDateTime(quint32 dos)
{
    const QDate date(int(dos >> 25) + 1980, int((dos >> 21) & 0xf), int((dos >> 16) & 0x1f));
    const QTime time(int((dos >> 11) & 0x1f), int((dos >> 5) & 0x3f), int(dos & 0x1f) * 2);
    return QDateTime(date, time);
}

QByteArray Package::build(QString* error) const
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    if (!writeTo(&buf, error))
        return QByteArray();
    return out;
}

bool Package::writeTo(QIODevice* out, QString* error) const
{
    if (total() == 0 && m_changed.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "没有可保存的内容");
        return false;
    }
    QuaZip zip(out);
    zip.setAutoClose(false);
    zip.setFileNameCodec(QTextCodec::codecForName("GBK"));
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate)) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "无法创建 zip 包");
        return false;
    }
    const QStringList all = names();
    for (const QString& n : all) {
        const Entry* stored = entry(n);
        const bool original = stored != nullptr;
        const Entry meta = stored ? *stored : Entry();
        // Names read without the UTF-8 flag were GBK and stay so.
        const bool utf8 = !original || (meta.flags & ZIP_ENCODING_UTF8);
        zip.setUtf8Enabled(utf8);   // the name's bytes
        if (utf8)                   // the flag: QuaZip sets it only once, when opening
            zipSetFlags(zip.getZipFile(), ZIP_ENCODING_UTF8);
        else
            zipClearFlags(zip.getZipFile(), ZIP_ENCODING_UTF8);
        QuaZipNewInfo info(n);
        if (original) {
            info.dateTime = dosDateTime(meta.dosDate);
            info.internalAttr = meta.internalAttr;
            info.externalAttr = meta.externalAttr;
        }
        QString copyErr;
        if (original && !isChanged(n) && copyRaw(zip, n, info, &copyErr))
            continue;
        if (!copyErr.isEmpty()) {
            if (error)
                *error = copyErr;
            return false;
        }
        if (copyPacked(zip, n, info, &copyErr))
            continue;
        if (!copyErr.isEmpty()) {
            if (error)
                *error = copyErr;
            return false;
        }
        QString err;
        QByteArray data = read(n, &err);
        if (data.isNull() && !err.isEmpty()) {
            if (error)
                *error = err;
            return false;
        }
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, m_packLevel) || f.write(data) != data.size()) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "写入包内文件失败：%1").arg(n);
            return false;
        }
        f.close();
        if (f.getZipError() != 0) {
            if (error)
                *error = QCoreApplication::translate("fixdoc", "写入包内文件失败：%1").arg(n);
            return false;
        }
    }
    zip.close();
    if (zip.getZipError() != 0) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "无法完成 zip 包");
        return false;
    }
    return true;
}

// Writes an entry's already compressed bytes into the target; false with *error when it failed.
static bool writeCompressed(QuaZip& zip, const QString& n, QuaZipNewInfo& info, const QByteArray& bytes, quint32 crc,
                            int method, int level, QString* error)
{
    QuaZipFile f(&zip);
    bool ok = f.open(QIODevice::WriteOnly, info, nullptr, crc, method, level, true) && f.write(bytes) == bytes.size();
    if (ok) {
        f.close();
        ok = f.getZipError() == 0;
    }
    if (!ok && error)
        *error = QCoreApplication::translate("fixdoc", "写入包内文件失败：%1").arg(n);
    return ok;
}

// Writes a changed part kept deflated as it is. False without *error when it is not kept so;
// false with *error when the target failed.
bool Package::copyPacked(QuaZip& zip, const QString& n, QuaZipNewInfo& info, QString* error) const
{
    Changed c;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_changed.constFind(n);
        if (it == m_changed.constEnd() || !it.value().deflated)
            return false;
        c = it.value();
    }
    info.uncompressedSize = ulong(c.size);
    return writeCompressed(zip, n, info, c.data, c.crc, Z_DEFLATED, c.level, error);
}

// Copies an unchanged entry's compressed bytes. False without *error when the entry
// cannot be copied that way (the caller then recompresses it); false with *error
// when the target failed.
bool Package::copyRaw(QuaZip& zip, const QString& n, QuaZipNewInfo& info, QString* error) const
{
    QByteArray raw;
    int method = 0, level = 0;
    Entry meta;
    {
        QMutexLocker lock(&m_mutex);
        // Encrypted entries and sizes the raw mode cannot state go the slow way.
        const Entry* e = entry(n);
        if (!e || (e->flags & 1) || e->size > 0xFFFFFFFFLL)
            return false;
        meta = *e;
        if (!seek(n))
            return false;
        QuaZipFile src(m_zip.get());
        if (!src.open(QIODevice::ReadOnly, &method, &level, true))
            return false;
        if (src.csize() > total())
            return false;
        raw = src.readAll();
        src.close();
        if (raw.size() != src.csize())
            return false;
    }
    info.uncompressedSize = ulong(meta.size);
    return writeCompressed(zip, n, info, raw, meta.crc, method, level, error);
}

} // namespace fixdoc
