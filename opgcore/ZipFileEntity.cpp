/*
 * Represents one archive entry and decides where its bytes come from. An unchanged entry is read
 * from the archive through ZipManager, while a changed or added one asks its callback, so the
 * owner must still be attached when the package is saved. Paths may carry a leading slash that
 * archive names lack, and it is stripped before each read.
 */
#include "ZipFileEntity.h"
#include "ZipFileEntityCallBack.h"
#include "ZipManager.h"

ZipFileEntity::ZipFileEntity(QString path, QuaZip* archive)
    : archive(archive), callback(nullptr), m_status(Read), m_path(path), m_dropped(false)
{
}

int ZipFileEntity::status() const
{
    return m_status;
}

void ZipFileEntity::setStatus(int status)
{
    if (m_status == Added) {
        // An added entry stays added; removing it means it is simply not written.
        if (status == Removed)
            m_dropped = true;
        return;
    }
    // Read and Modified may replace each other freely, but nothing leaves Removed: setting
    // Modified afterwards has no effect.
    if (m_status == Removed)
        return;
    m_status = status;
}

void ZipFileEntity::setCallBack(ZipFileEntityCallBack* cb)
{
    callback = cb;
}

ZipFileEntityCallBack* ZipFileEntity::callBack() const
{
    return callback;
}

QString ZipFileEntity::path() const
{
    return m_path;
}

bool ZipFileEntity::isDropped() const
{
    return m_dropped || m_status == Removed;
}

QByteArray ZipFileEntity::getFileData(bool fromArchive)
{
    return getFileData(fromArchive, nullptr);
}

QByteArray ZipFileEntity::getFileData(bool fromArchive, bool* ok)
{
    if (ok)
        *ok = true;
    if (!fromArchive && m_status != Read) {
        if (!callback)
            return QByteArray();
        // The callback contract demands a non-null flag, while ok may be null here, so a local one
        // is passed and copied back.
        bool made = true;
        const QByteArray data = callback->getFileDataChecked(m_path, &made);
        if (ok)
            *ok = made;
        return data;
    }
    if (m_path.isEmpty() || !archive) {
        if (ok)
            *ok = false;
        return QByteArray();
    }
    QString name = m_path;
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return ZipManager::readEntry(archive, name, ok);
}

QByteArray ZipFileEntity::readBounded(qint64 limit, bool* ok, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    QString name = m_path;
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    // Status and callback are not consulted: even a modified entry yields its stored bytes here.
    if (name.isEmpty() || !archive) {
        if (ok)
            *ok = false;
        return QByteArray();
    }
    return ZipManager::readEntry(archive, name, ok, limit, tooLarge);
}

qint64 ZipFileEntity::claimedSize() const
{
    const QString name = m_path.startsWith(QLatin1Char('/')) ? m_path.mid(1) : m_path;
    return name.isEmpty() ? -1 : ZipManager::claimedSize(archive, name);
}

QByteArray ZipFileEntity::readPart(bool* ok, bool* tooLarge)
{
    return readBounded(ZipManager::MaxPartSize, ok, tooLarge);
}
