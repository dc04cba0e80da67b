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

#include <atomic>

const qint64 ZipManager::MaxEntrySize = fvbase::kMaxZipEntrySize;

QString ZipManager::folderOf(const QString& dir)
{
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

QStringList ZipManager::unsafeEntryNames() const
{
    return m_unsafeNames;
}

bool ZipManager::isSafeEntryName(const QString& name)
{
    return fvbase::isSafeZipEntryName(name);
}

QByteArray ZipManager::readEntry(QuaZip* zip, const QString& name, bool* ok)
{
    if (ok)
        *ok = false;
    if (!zip || !zip->isOpen() || !zip->setCurrentFile(name, QuaZip::csSensitive))
        return QByteArray();
    QuaZipFileInfo64 info;
    if (!zip->getCurrentFileInfo(&info) || info.isEncrypted() || absurdSize(info))
        return QByteArray();
    QuaZipFile file(zip);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    ++inflated;
    const qint64 claimed = qint64(info.uncompressedSize);
    QByteArray data;
    data.reserve(int(claimed));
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
        if (data.size() + n > claimed) {
            good = false;
            break;
        }
        data.append(chunk, int(n));
    }
    file.close();
    if (file.getZipError() != UNZ_OK)
        good = false;
    if (!good)
        return QByteArray();
    if (ok)
        *ok = true;
    return data;
}

qint64 ZipManager::entriesInflated()
{
    return inflated;
}

bool ZipManager::openFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray data = file.readAll();
    file.close();
    return openFileByStream(data);
}

bool ZipManager::openFileByStream(QByteArray data)
{
    m_error.clear();
    if (data.isEmpty()) {
        m_error = QStringLiteral("empty archive");
        return false;
    }
    resetSource();
    buffer = new QBuffer;
    buffer->setData(data);
    archive = new QuaZip(buffer);
    archive->setFileNameCodec(NameCodec);
    if (!archive->open(QuaZip::mdUnzip)) {
        m_error = QStringLiteral("not a zip archive");
        resetSource();
        return false;
    }
    // Index the entries once: unsafe names are never offered, absurd sizes refuse the archive.
    QuaZipFileInfo64 info;
    int position = 0;
    for (bool more = archive->goToFirstFile(); more; more = archive->goToNextFile(), ++position) {
        if (!archive->getCurrentFileInfo(&info)) {
            m_error = QStringLiteral("broken zip directory");
            resetSource();
            return false;
        }
        if (absurdSize(info)) {
            m_error = QStringLiteral("entry %1 claims an impossible size").arg(info.name);
            resetSource();
            return false;
        }
        if (info.name.endsWith(QLatin1Char('/')))
            continue;
        if (!isSafeEntryName(info.name)) {
            qCWarning(lcOpgcore) << "entry with an unsafe name kept as it is, never extracted:" << info.name;
            m_unsafe.append(position);
            m_unsafeNames.append(info.name);
            continue;
        }
        if (!m_nameSet.contains(info.name)) {
            m_nameSet.insert(info.name);
            m_names.append(info.name);
        }
    }
    if (archive->getZipError() != UNZ_OK) {
        m_error = QStringLiteral("broken zip directory");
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
    entities.insert(path, entity);
}

void ZipManager::popEntity(ZipFileEntity* entity)
{
    if (!entity)
        return;
    const QString key = entities.key(entity);
    if (entities.value(key) == entity)
        entities.remove(key);
}

void ZipManager::realseEntity(ZipFileEntity* entity)
{
    if (!entity)
        return;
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
    if (!nested) {
        for (auto it = entities.constBegin(); it != entities.constEnd(); ++it) {
            const ZipFileEntity* e = it.value();
            if (e->status() == ZipFileEntity::Removed) {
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
    const bool utf8 = codec && codec->toUnicode(codec->fromUnicode(name)) != name;
    target->setUtf8Enabled(utf8);
    if (utf8)
        zipSetFlags(target->getZipFile(), ZIP_ENCODING_UTF8);
    const bool opened = out.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION, false,
                                 -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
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
    if (raw.size() != src.csize())
        return false;
    // Latin-1 gives every byte back as it was; the UTF-8 flag follows the source.
    QTextCodec* codec = target->getFileNameCodec();
    target->setFileNameCodec("ISO-8859-1");
    if (info.flags & ZIP_ENCODING_UTF8)
        zipSetFlags(target->getZipFile(), ZIP_ENCODING_UTF8);
    QuaZipNewInfo out(QString::fromLatin1(rawName));
    out.dateTime = info.dateTime;
    out.internalAttr = info.internalAttr;
    out.externalAttr = info.externalAttr;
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
        if (entities.contains(QLatin1Char('/') + name))
            continue;
        bool ok = false;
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
    if (!m_bound || path.isEmpty())
        return -1;
    m_error.clear();
    // Made whole in memory first (the source is held there too), then written beside the
    // target and renamed over it only when every byte reached the disk.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QuaZip target(&out);
    target.setAutoClose(false);
    target.setFileNameCodec(NameCodec);
    target.setUtf8Enabled(false);
    if (!target.open(QuaZip::mdCreate)) {
        m_error = saveError("无法创建压缩包");
        return 1;
    }
    bool good = saveDirWithNoChanged(&target, QString()) && copyUnsafeEntries(&target);
    for (auto it = entities.constBegin(); good && it != entities.constEnd(); ++it) {
        ZipFileEntity* e = it.value();
        if (e->isDropped())
            continue;
        bool ok = true;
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
    target.close();
    if (good && target.getZipError() != ZIP_OK) {
        m_error = saveError("无法完成压缩包");
        good = false;
    }
    if (!good)
        return 1;
    out.close();
    return fvbase::writeFileAtomically(path, bytes, &m_error) ? 0 : 1;
}
