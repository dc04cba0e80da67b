/*
 * Holds one zip package in memory and rewrites it as a whole. openFileByStream() checks the
 * archive and indexes it once into m_names, which the lookup and listing methods then use. Entries
 * that components claim or create are registered as ZipFileEntity objects in entities, and the
 * manager deletes them. On a save, writeArchive() first copies the entries no entity stands for,
 * then those whose names were rejected, and last asks each registered entity for its bytes.
 * Opening or creating must come first, which m_bound records.
 */
#include "ZipManager.h"
#include "OPGLog.h"
#include "ZipFileEntity.h"

#include <fvbase/atomicfile.h>
#include <fvbase/zipentry.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextCodec>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

#include <QVector>

#include <algorithm>
#include <atomic>
#include <limits>

const qint64 ZipManager::MaxEntrySize = fvbase::kMaxZipEntrySize;
const qint64 ZipManager::MaxPartSize = 16 * 1024 * 1024;
const qint64 ZipManager::MaxComponentSize = 256 * 1024 * 1024;
// Two components at their largest, held while the package is shown.
const qint64 ZipManager::MaxPackageInflated = 512 * 1024 * 1024;

QString ZipManager::folderOf(const QString& dir)
{
    // Listing methods accept "/Docs/", "Docs" or "/"; these become "Docs", "Docs" and the empty
    // string, which stands for the package root.
    QString f = dir;
    while (f.startsWith(QLatin1Char('/')))
        f.remove(0, 1);
    while (f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

namespace {
const char* const NameCodec = "GBK";
std::atomic<qint64> inflated{0};
// These two are per thread, so a watch or budget set up in one thread does not affect reads in
// another, whereas the counter above is shared by all threads.
thread_local ZipManager::ReadWatch* readWatch = nullptr;
thread_local ZipManager::InflateBudget* inflateBudget = nullptr;

// A package holds its components, properties, signatures and attachments: a few hundred entries
// at most. Thousands more only make the archive's index expensive to build and to save.
const int MaxEntries = 8192;
// What all entries together may claim once inflated, in bytes. Each component is read whole into
// memory, so a package claiming more could never be shown; real ones stay far below.
const quint64 MaxInflatedTotal = 2ULL * 1024 * 1024 * 1024;

// Where one entry's compressed bytes lie in the archive.
struct Span {
    quint64 start;
    quint64 end;
};

// The compressed bytes of the current entry, read from its local header without inflating.
bool currentSpan(QuaZip* zip, const QuaZipFileInfo64& info, Span* span)
{
    unzFile file = zip->getUnzFile();
    int method = 0, level = 0;
    // The last argument asks for raw access, which checks the local header and finds the data
    // without decompressing it.
    if (unzOpenCurrentFile2(file, &method, &level, 1) != UNZ_OK)
        return false;
    span->start = quint64(unzGetCurrentFileZStreamPos64(file));
    span->end = span->start + info.compressedSize;
    unzCloseCurrentFile(file);
    // The unsigned sum wraps for a huge compressed size, which would put the end before the start.
    return span->end >= span->start;
}

// True when two entries share compressed bytes: a zip bomb that makes one small piece of data
// stand for many large entries (every honest archive keeps them apart).
bool spansOverlap(QVector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    // After sorting by start, comparing neighbours is enough: if any two spans overlap, some
    // adjacent pair does too. Ends are exclusive, so 0 to 100 followed by 100 to 150 passes, while
    // 0 to 100 followed by 99 to 150 counts as shared.
    for (int i = 1; i < spans.size(); ++i) {
        if (spans.at(i).start < spans.at(i - 1).end)
            return true;
    }
    return false;
}

QString tr(const char* text) { return QCoreApplication::translate("ZipManager", text); }

bool absurdSize(const QuaZipFileInfo64& info)
{
    return !fvbase::isPlausibleZipEntry(info.uncompressedSize, info.compressedSize);
}
}

ZipManager::ZipManager()
    : buffer(nullptr), archive(nullptr), m_bound(false)
{
}

ZipManager::~ZipManager()
{
    if (archive) {
        // The QuaZip object works on the buffer, so it is closed and deleted before the buffer
        // goes.
        if (archive->isOpen())
            archive->close();
        delete archive;
    }
    delete buffer;
    qDeleteAll(entities);
    entities.clear();
}

void ZipManager::resetSource()
{
    if (archive) {
        if (archive->isOpen())
            archive->close();
        delete archive;
        archive = nullptr;
    }
    delete buffer;
    buffer = nullptr;
    m_names.clear();
    m_nameSet.clear();
    m_unsafe.clear();
    m_unsafeNames.clear();
}

QString ZipManager::errorString() const
{
    return m_error;
}

QString ZipManager::refusal() const { return m_refusal; }

QStringList ZipManager::unsafeEntryNames() const
{
    return m_unsafeNames;
}

bool ZipManager::isSafeEntryName(const QString& name)
{
    return fvbase::isSafeZipEntryName(name);
}

QByteArray ZipManager::readEntry(QuaZip* zip, const QString& name, bool* ok, qint64 limit, bool* tooLarge)
{
    // Failure is set up front, so each early return below reports it without further code; ok
    // turns true only at the very end.
    if (ok)
        *ok = false;
    if (tooLarge)
        *tooLarge = false;
    if (!zip || !zip->isOpen() || !zip->setCurrentFile(name, QuaZip::csSensitive))
        return QByteArray();
    QuaZipFileInfo64 info;
    if (!zip->getCurrentFileInfo(&info) || info.isEncrypted() || absurdSize(info))
        return QByteArray();
    // A caller can lower the limit but never raise it above MaxEntrySize. The claimed size is
    // tested before anything is allocated, and this is the one failure that also sets tooLarge.
    limit = qMin(limit, MaxEntrySize);
    if (qint64(info.uncompressedSize) > limit) {
        if (tooLarge)
            *tooLarge = true;
        return QByteArray();
    }
    QuaZipFile file(zip);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    ++inflated;
    const qint64 claimed = qint64(info.uncompressedSize);
    QByteArray data;
    data.reserve(int(claimed));
    // What is inflated is held to the claim, and so to the limit: a claim that lies is caught
    // by the bytes, never believed past it.
    char chunk[65536];
    bool good = true;
    for (;;) {
        const qint64 n = file.read(chunk, sizeof(chunk));
        if (n < 0) {
            good = false;
            break;
        }
        if (n == 0)
            break;
        // With a claim of 100 bytes and 90 already held, a chunk of 11 is refused before it is
        // appended. A stop request takes the same exit, so a caller sees a stopped read as a
        // failed one.
        if (data.size() + n > claimed || stopRequested()) {
            good = false;
            break;
        }
        data.append(chunk, int(n));
        if (readWatch && readWatch->m_inflated)
            *readWatch->m_inflated += n;
    }
    file.close();
    // minizip compares the checksum when the entry is closed, so the error can only be judged
    // after close().
    if (file.getZipError() != UNZ_OK)
        good = false;
    if (!good)
        return QByteArray();
    if (ok)
        *ok = true;
    return data;
}

// Watches nest like a stack: the newest one is consulted alone until its destructor puts the
// previous one back. They must therefore be destroyed in reverse order, on the thread that made
// them.
ZipManager::ReadWatch::ReadWatch(const std::atomic<bool>* stop, std::atomic<qint64>* inflated)
    : m_stop(stop), m_inflated(inflated), m_previous(readWatch)
{
    readWatch = this;
}

ZipManager::ReadWatch::~ReadWatch() { readWatch = m_previous; }

// The outermost budget on a thread does the counting, and any budget made inside it points to that
// one. Nested operations thus draw on a single allowance, and only the outermost destructor ends
// it.
ZipManager::InflateBudget::InflateBudget() : m_shared(inflateBudget ? inflateBudget : this)
{
    if (!inflateBudget)
        inflateBudget = this;
}

ZipManager::InflateBudget::~InflateBudget()
{
    if (inflateBudget == this)
        inflateBudget = nullptr;
}

bool ZipManager::InflateBudget::allows(qint64 bytes) const
{
    // Written as a subtraction so that adding a large request cannot overflow. After 256 MiB are
    // spent, another 256 MiB still fits exactly; one byte more is refused.
    return bytes >= 0 && bytes <= MaxPackageInflated - m_shared->m_spent;
}

void ZipManager::InflateBudget::spend(qint64 bytes) { m_shared->m_spent += qMax<qint64>(0, bytes); }

qint64 ZipManager::claimedSize(QuaZip* archive, const QString& name)
{
    QuaZipFileInfo64 info;
    if (!archive || !archive->isOpen() || !archive->setCurrentFile(name, QuaZip::csSensitive)
        || !archive->getCurrentFileInfo(&info))
        return -1;
    // The value is capped so that the conversion to a signed number cannot turn negative and be
    // mistaken for the -1 above.
    return qint64(qMin<quint64>(info.uncompressedSize, quint64(std::numeric_limits<qint64>::max())));
}

bool ZipManager::stopRequested() { return readWatch && readWatch->m_stop && readWatch->m_stop->load(); }

qint64 ZipManager::entriesInflated()
{
    return inflated;
}

bool ZipManager::openFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1").arg(path);
        m_refusal = tr("无法读取文件");
        return false;
    }
    const QByteArray data = file.readAll();
    file.close();
    return openFileByStream(data);
}

bool ZipManager::openFileByStream(QByteArray data)
{
    m_error.clear();
    m_refusal.clear();
    // An empty input returns before resetSource(), so the archive opened earlier stays in place.
    if (data.isEmpty()) {
        m_error = QStringLiteral("empty archive");
        m_refusal = tr("文件为空");
        return false;
    }
    resetSource();
    buffer = new QBuffer;
    buffer->setData(data);
    archive = new QuaZip(buffer);
    archive->setFileNameCodec(NameCodec);
    if (!archive->open(QuaZip::mdUnzip)) {
        // Only the first four bytes and the tail are examined, to tell a truncated archive from a
        // file of another kind in the message.
        const bool cut = fvbase::isCutShortZip(data.left(4), data.right(fvbase::kZipTailSize));
        m_error = cut ? QStringLiteral("zip archive cut short") : QStringLiteral("not a zip archive");
        m_refusal = cut ? tr("文件不完整或已损坏，无法打开") : tr("不是有效的文件包");
        resetSource();
        return false;
    }
    // Index the entries once: unsafe names are never offered; absurd sizes, too many entries,
    // too much in all or entries sharing their bytes refuse the archive.
    if (archive->getEntriesCount() > MaxEntries) {
        m_error = QStringLiteral("more than %1 entries").arg(MaxEntries);
        m_refusal = tr("文件包内的文件超过 %1 个").arg(MaxEntries);
        resetSource();
        return false;
    }
    QuaZipFileInfo64 info;
    QVector<Span> spans;
    quint64 claimed = 0;
    int position = 0;
    for (bool more = archive->goToFirstFile(); more; more = archive->goToNextFile(), ++position) {
        if (position >= MaxEntries || !archive->getCurrentFileInfo(&info)) {
            m_error = position >= MaxEntries ? QStringLiteral("more than %1 entries").arg(MaxEntries)
                                             : QStringLiteral("broken zip directory");
            m_refusal =
                position >= MaxEntries ? tr("文件包内的文件超过 %1 个").arg(MaxEntries) : tr("文件包目录已损坏");
            resetSource();
            return false;
        }
        // An entry whose bytes cannot be found is never read either; it refuses only itself.
        Span span{0, 0};
        // Entries without compressed bytes, or whose span runs past the end of the data, take no
        // part in the overlap test.
        if (currentSpan(archive, info, &span) && span.end <= quint64(data.size()) && span.end > span.start)
            spans.append(span);
        // The sum is tested after every entry, so the archive is refused at the first one that
        // crosses the total. In the message the shift by 20 turns 2 GiB into 2048.
        claimed += info.uncompressedSize;
        if (absurdSize(info) || claimed > MaxInflatedTotal) {
            m_error = absurdSize(info)
                          ? QStringLiteral("entry %1 claims an impossible size").arg(info.name)
                          : QStringLiteral("entries claim more than %1 bytes in all").arg(MaxInflatedTotal);
            m_refusal = absurdSize(info) ? tr("文件包内文件的大小不可信：%1").arg(info.name)
                                         : tr("文件包解压后超过 %1 MB").arg(MaxInflatedTotal >> 20);
            resetSource();
            return false;
        }
        // Folder entries are not indexed; folders are later inferred from the names of the files
        // in them.
        if (info.name.endsWith(QLatin1Char('/')))
            continue;
        if (!isSafeEntryName(info.name)) {
            qCWarning(lcOpgcore) << "entry with an unsafe name kept as it is, never extracted:" << info.name;
            // The position counts every entry, folders included, because the loop header advances
            // it even on continue. copyUnsafeEntries() walks the archive the same way and depends
            // on equal numbering.
            m_unsafe.append(position);
            m_unsafeNames.append(info.name);
            continue;
        }
        // The set makes a repeated name appear once in m_names and serves hasEntry(), while the
        // list keeps the archive's order.
        if (!m_nameSet.contains(info.name)) {
            m_nameSet.insert(info.name);
            m_names.append(info.name);
        }
    }
    // goToNextFile() returns false both at the end and on an error, so the error code tells a full
    // walk from a broken one.
    if (archive->getZipError() != UNZ_OK) {
        m_error = QStringLiteral("broken zip directory");
        m_refusal = tr("文件包目录已损坏");
        resetSource();
        return false;
    }
    if (spansOverlap(spans)) {
        m_error = QStringLiteral("entries share their bytes");
        m_refusal = tr("文件包内的文件相互重叠");
        resetSource();
        return false;
    }
    m_bound = true;
    return true;
}

bool ZipManager::createFile(QString path)
{
    // An archive already at the path becomes the source, read into memory so that
    // saving over it never reads a file that is being replaced.
    QFile file(path);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        file.close();
        if (!data.isEmpty() && openFileByStream(data))
            return true;
    }
    // A missing, unreadable, empty or refused file leads to an empty package instead of a failure.
    // The archive is then null and m_names is empty, so a save writes just the registered
    // entities.
    resetSource();
    m_error.clear();
    m_bound = true;
    return true;
}

bool ZipManager::hasEntry(const QString& name) const
{
    return m_nameSet.contains(name);
}

ZipFileEntity* ZipManager::readZipFile(QString path)
{
    auto it = entities.constFind(path);
    // Ownership differs by branch: a registered entity belongs to the manager, but the new one
    // returned at the end is not in the map. The caller must hand it to pushEntity() or give it
    // back through realseEntity().
    if (it != entities.constEnd())
        return it.value();
    QString name = path;
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    if (!hasEntry(name))
        return nullptr;
    return new ZipFileEntity(path, archive);
}

ZipFileEntity* ZipManager::createZipFile(QString path)
{
    QString name = path;
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    // An existing entry is returned with the status it has and, if it came from the archive, still
    // unregistered. Only a brand new path is registered here and marked Added.
    if (entities.contains(path) || hasEntry(name))
        return readZipFile(path);
    if (!isSafeEntryName(name))
        return nullptr;
    ZipFileEntity* entity = new ZipFileEntity(path, archive);
    entity->setStatus(ZipFileEntity::Added);
    entities.insert(path, entity);
    return entity;
}

void ZipManager::pushEntity(QString path, ZipFileEntity* entity)
{
    if (!entity)
        return;
    // From here on the destructor deletes the entity. The path should start with a slash, because
    // saveDirWithNoChanged() looks entities up that way and writeArchive() cuts off the first
    // character.
    entities.insert(path, entity);
}

void ZipManager::popEntity(ZipFileEntity* entity)
{
    if (!entity)
        return;
    // key() returns an empty string for an unregistered entity, so the lookup is repeated before
    // removing anything. The entity itself is not deleted and passes to the caller.
    const QString key = entities.key(entity);
    if (entities.value(key) == entity)
        entities.remove(key);
}

void ZipManager::realseEntity(ZipFileEntity* entity)
{
    if (!entity)
        return;
    // Registered entities are left alone, which lets callers release whatever readZipFile() gave
    // them without knowing whether it was in the map.
    for (auto it = entities.constBegin(); it != entities.constEnd(); ++it) {
        if (it.value() == entity)
            return;
    }
    delete entity;
}

ZipFileEntity* ZipManager::claimZipFile(QString path, ZipFileEntityCallBack* owner)
{
    ZipFileEntity* entity = readZipFile(path);
    if (!entity)
        return nullptr;
    // One entry has one owner at a time, since a save asks a single callback for the bytes. The
    // same owner may claim again and gets the same entity back.
    if (entity->callBack() && entity->callBack() != owner) {
        realseEntity(entity);
        return nullptr;
    }
    pushEntity(path, entity);
    entity->setCallBack(owner);
    return entity;
}

bool ZipManager::folderExists(const QString& folder) const
{
    if (folder.isEmpty())
        return true;
    // The slash is part of the prefix so that folder "Doc" is not found through "Docs/a.xml".
    const QString prefix = folder + QLatin1Char('/');
    for (const QString& n : m_names) {
        if (n.startsWith(prefix))
            return true;
    }
    return false;
}

QStringList ZipManager::subFolders(const QString& folder) const
{
    const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    QStringList result;
    for (const QString& n : m_names) {
        if (!n.startsWith(prefix))
            continue;
        const QString rest = n.mid(prefix.size());
        const int slash = rest.indexOf(QLatin1Char('/'));
        // In folder "Docs", the name "Docs/a/b.xml" leaves "a/b.xml" and yields "a". No slash
        // means a file directly in the folder, and a slash at 0 an empty folder name; both are
        // skipped.
        if (slash <= 0)
            continue;
        const QString sub = rest.left(slash);
        if (!result.contains(sub))
            result.append(sub);
    }
    return result;
}

QStringList ZipManager::getFileList(QString dir)
{
    QStringList result;
    const QString folder = folderOf(dir);
    if (!folderExists(folder))
        return result;
    const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    for (const QString& n : m_names) {
        if (n.startsWith(prefix) && n.indexOf(QLatin1Char('/'), prefix.size()) < 0)
            result.append(n);
    }
    return result;
}

QStringList ZipManager::getAllFileList(QString dir, bool nested)
{
    QStringList result = getFileList(dir);
    const QString folder = folderOf(dir);
    if (folderExists(folder)) {
        for (const QString& sub : subFolders(folder)) {
            const QString path = folder.isEmpty() ? sub : folder + QLatin1Char('/') + sub;
            result += getAllFileList(path, true);
        }
    }
    // Pending changes are applied once, by the outermost call; the recursive calls pass true to
    // skip this step.
    if (!nested) {
        for (auto it = entities.constBegin(); it != entities.constEnd(); ++it) {
            const ZipFileEntity* e = it.value();
            if (e->status() == ZipFileEntity::Removed) {
                // Archive names have no leading slash while entity keys normally do, so
                // "/Doc/a.xml" must also match "Doc/a.xml". Added entries are appended with their
                // key unchanged, so the result can mix both forms.
                const QString bare = it.key().mid(it.key().startsWith(QLatin1Char('/')) ? 1 : 0);
                for (int i = 0; i < result.size(); ++i) {
                    if (result.at(i) == it.key() || result.at(i) == bare) {
                        result.removeAt(i);
                        break;
                    }
                }
            } else if (e->status() == ZipFileEntity::Added && !e->isDropped()) {
                result.append(it.key());
            }
        }
    }
    return result;
}

QByteArray ZipManager::getFileStream()
{
    // These are the bytes as they were opened; changes not yet saved are not in them.
    return buffer ? buffer->data() : QByteArray();
}

bool ZipManager::writeEntry(QuaZip* target, const QString& name, const QByteArray& data)
{
    QuaZipFile out(target);
    QuaZipNewInfo info(name);
    info.dateTime = QDateTime::currentDateTime();
    // A name the package's code page cannot hold (read from a UTF-8 flagged entry) is
    // written flagged as UTF-8: as '?' the description would no longer find it.
    const QTextCodec* codec = target->getFileNameCodec();
    // The name is converted to the code page and back: if the result differs, some character was
    // lost and UTF-8 is needed.
    const bool utf8 = codec && codec->toUnicode(codec->fromUnicode(name)) != name;
    target->setUtf8Enabled(utf8);
    if (utf8)
        zipSetFlags(target->getZipFile(), ZIP_ENCODING_UTF8);
    // Negative window bits select raw deflate data without a zlib header, as the zip format
    // requires.
    const bool opened = out.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION, false,
                                 -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The flag belongs to the whole target and not to the entry, so it is cleared even when
    // opening failed; otherwise the following entries would be marked as UTF-8 too.
    zipClearFlags(target->getZipFile(), ZIP_ENCODING_UTF8);
    target->setUtf8Enabled(false);
    if (!opened)
        return false;
    const bool written = out.write(data) == data.size();
    out.close();
    return written && out.getZipError() == ZIP_OK;
}

// The name as stored, whatever its encoding, so that a copy writes the same bytes.
static QByteArray currentRawName(QuaZip* zip)
{
    unz_file_info64 fi;
    // The first call only learns the length of the name, and the second fills a buffer of that
    // size. An empty result means failure, which copyCurrentRaw() refuses.
    if (unzGetCurrentFileInfo64(zip->getUnzFile(), &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return QByteArray();
    QByteArray name(int(fi.size_filename), '\0');
    if (unzGetCurrentFileInfo64(zip->getUnzFile(), &fi, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0)
        != UNZ_OK)
        return QByteArray();
    return name;
}

// Copies the current source entry's compressed bytes and header fields under its raw name.
bool ZipManager::copyCurrentRaw(QuaZip* target, const QByteArray& rawName)
{
    QuaZipFileInfo64 info;
    if (rawName.isEmpty() || !archive->getCurrentFileInfo(&info) || info.isEncrypted())
        return false;
    int method = 0, level = 0;
    QuaZipFile src(archive);
    if (!src.open(QIODevice::ReadOnly, &method, &level, true))
        return false;
    const QByteArray raw = src.readAll();
    src.close();
    // A short read would store a damaged entry under a valid header, so the length must equal the
    // recorded compressed size.
    if (raw.size() != src.csize())
        return false;
    // Latin-1 gives every byte back as it was; the UTF-8 flag follows the source.
    QTextCodec* codec = target->getFileNameCodec();
    // The early returns all lie above this line, so from here on the codec and flag are restored
    // on every path.
    target->setFileNameCodec("ISO-8859-1");
    if (info.flags & ZIP_ENCODING_UTF8)
        zipSetFlags(target->getZipFile(), ZIP_ENCODING_UTF8);
    QuaZipNewInfo out(QString::fromLatin1(rawName));
    out.dateTime = info.dateTime;
    out.internalAttr = info.internalAttr;
    out.externalAttr = info.externalAttr;
    // Raw writing never sees the inflated data, so its size and checksum must be taken over from
    // the source entry.
    out.uncompressedSize = ulong(info.uncompressedSize);
    QuaZipFile dst(target);
    bool good = dst.open(QIODevice::WriteOnly, out, nullptr, info.crc, method, level, true)
                && dst.write(raw) == raw.size();
    if (dst.isOpen())
        dst.close();
    good = good && dst.getZipError() == ZIP_OK;
    zipClearFlags(target->getZipFile(), ZIP_ENCODING_UTF8);
    target->setFileNameCodec(codec);
    return good;
}

namespace {
// Why a save failed, shown to the user.
QString saveError(const char* text) { return QCoreApplication::translate("ZipManager", text); }
} // namespace

bool ZipManager::copyUnsafeEntries(QuaZip* target)
{
    int position = 0;
    // The walk is skipped when nothing was rejected or no archive is open, which leaves nothing to
    // copy and counts as success.
    for (bool more = archive && !m_unsafe.isEmpty() && archive->goToFirstFile(); more;
         more = archive->goToNextFile(), ++position) {
        if (!m_unsafe.contains(position))
            continue;
        const QByteArray name = currentRawName(archive);
        if (!copyCurrentRaw(target, name)) {
            m_error = saveError("无法复制条目 %1").arg(archive->getCurrentFileName());
            return false;
        }
    }
    return true;
}

bool ZipManager::saveDirWithNoChanged(QuaZip* target, QString dir)
{
    const QString folder = folderOf(dir);
    for (const QString& name : getFileList(folder)) {
        // An entry with a registered entity is left to writeArchive(). This is also how removal
        // works: the dropped entity hides the entry here and is then skipped there.
        if (entities.contains(QLatin1Char('/') + name))
            continue;
        bool ok = false;
        // With no source archive m_names is empty, so this line is not reached with a null
        // archive.
        const QByteArray data = readEntry(archive, name, &ok);
        if (!ok) {
            m_error = saveError("无法读取条目 %1").arg(name);
            return false;
        }
        if (!writeEntry(target, name, data)) {
            m_error = saveError("无法写入条目 %1").arg(name);
            return false;
        }
    }
    for (const QString& sub : subFolders(folder)) {
        const QString path = folder.isEmpty() ? sub : folder + QLatin1Char('/') + sub;
        if (!saveDirWithNoChanged(target, QLatin1Char('/') + path))
            return false;
    }
    return true;
}

int ZipManager::save(QString path)
{
    // The result is -1 when nothing is bound or the path is empty, 1 when building or writing
    // failed, with the reason in errorString(), and 0 on success.
    if (!m_bound || path.isEmpty())
        return -1;
    // Made whole in memory first (the source is held there too), then written beside the
    // target and renamed over it only when every byte reached the disk.
    QByteArray bytes;
    if (!writeArchive(&bytes))
        return 1;
    return fvbase::writeFileAtomically(path, bytes, &m_error) ? 0 : 1;
}

bool ZipManager::writeArchive(QByteArray* bytes)
{
    m_error.clear();
    if (!m_bound)
        return false;
    QBuffer out(bytes);
    out.open(QIODevice::WriteOnly);
    QuaZip target(&out);
    // Closing the QuaZip must not close the buffer beneath it, which is closed separately at the
    // end.
    target.setAutoClose(false);
    target.setFileNameCodec(NameCodec);
    target.setUtf8Enabled(false);
    if (!target.open(QuaZip::mdCreate)) {
        m_error = saveError("无法创建压缩包");
        return false;
    }
    bool good = saveDirWithNoChanged(&target, QString()) && copyUnsafeEntries(&target);
    for (auto it = entities.constBegin(); good && it != entities.constEnd(); ++it) {
        ZipFileEntity* e = it.value();
        if (e->isDropped())
            continue;
        bool ok = true;
        // An entity that was claimed but not changed gets its bytes from the source archive; the
        // others ask their callback, which can make the whole save fail.
        const QByteArray data = e->getFileData(false, &ok);
        if (!ok) {
            m_error = saveError("无法读取条目 %1").arg(it.key());
            good = false;
            break;
        }
        const QString name = it.key().mid(1);
        if (!isSafeEntryName(name) || !writeEntry(&target, name, data)) {
            m_error = saveError("无法写入条目 %1").arg(it.key());
            good = false;
        }
    }
    // Closing writes the central directory, without which the archive cannot be read, so its error
    // is checked afterwards. When false is returned, bytes may hold a partial archive and must not
    // be used.
    target.close();
    if (good && target.getZipError() != ZIP_OK) {
        m_error = saveError("无法完成压缩包");
        good = false;
    }
    out.close();
    return good;
}
