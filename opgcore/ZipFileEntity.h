#ifndef ZIPFILEENTITY_H
#define ZIPFILEENTITY_H

#include "OPGCoreGlobal.h"
#include <QByteArray>
#include <QString>

class QuaZip;
class ZipFileEntityCallBack;

// One entry of a package archive that a component reads or writes.
class FVOPGCORE_EXPORT ZipFileEntity
{
public:
    enum Status { Read = 0, Modified = 1, Removed = 2, Added = 3 };

    ZipFileEntity(QString path, QuaZip* archive);

    int status() const;
    // Removed and added are final; removing an added entry only drops it from the next save.
    void setStatus(int status);
    void setCallBack(ZipFileEntityCallBack* callback);
    ZipFileEntityCallBack* callBack() const;
    QString path() const;

    QByteArray getFileData(bool fromArchive);
    // Like getFileData, but tells a failed read of the archive apart from an empty entry.
    QByteArray getFileData(bool fromArchive, bool* ok);
    // The entry as stored, read only while it stays within `limit` bytes inflated; *ok false
    // when it cannot be read, and *tooLarge (when given) true when that is for its size.
    QByteArray readBounded(qint64 limit, bool* ok, bool* tooLarge = nullptr);
    // The size the entry claims inflated; -1 when the archive has no such entry.
    qint64 claimedSize() const;
    // readBounded within ZipManager::MaxPartSize: for the XML parts, which are parsed whole.
    QByteArray readPart(bool* ok = nullptr, bool* tooLarge = nullptr);

    // True when the entry is not to be written by the next save.
    bool isDropped() const;

private:
    QuaZip* archive;
    ZipFileEntityCallBack* callback;
    int m_status;
    QString m_path;
    bool m_dropped;
};

#endif
