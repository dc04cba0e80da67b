#include "OPGAttached.h"
#include "ZipFileEntity.h"
#include "ZipManager.h"

#include <QFile>

OPGAttached::OPGAttached(ZipManager* z, QString p, bool create)
    : zip(z), entry(nullptr), path(p), m_ownsEntry(false)
{
    static const int registered = qRegisterMetaType<OPGAttached*>("OPGAttached*");
    Q_UNUSED(registered);
    if (!zip)
        return;
    entry = zip->readZipFile(path);
    if (entry) {
        // An entry that another owner already answers for (the package description,
        // a component file) is only read, never taken over or removed.
        if (entry->callBack() && entry->callBack() != this)
            return;
        zip->pushEntity(path, entry);
    } else if (create) {
        entry = zip->createZipFile(path);
    }
    if (entry) {
        entry->setCallBack(this);
        m_ownsEntry = true;
    }
}

OPGAttached::~OPGAttached()
{
    if (entry && m_ownsEntry && entry->callBack() == this)
        entry->setCallBack(nullptr);
}

QString OPGAttached::getFilePath() const
{
    return path;
}

bool OPGAttached::addAttached(QString filePath)
{
    if (!entry || !m_ownsEntry || entry->status() != ZipFileEntity::Added)
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    return true;
}

void OPGAttached::delAttached()
{
    // The entry goes with the attachment, so the saved package keeps no orphan.
    if (entry && m_ownsEntry)
        entry->setStatus(ZipFileEntity::Removed);
}

QByteArray OPGAttached::getFileData(QString)
{
    if (!entry)
        return QByteArray();
    if (entry->status() != ZipFileEntity::Added)
        return entry->getFileData(true);
    return data;
}
