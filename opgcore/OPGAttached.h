#ifndef OPGATTACHED_H
#define OPGATTACHED_H

#include "OPGCoreGlobal.h"
#include "ZipFileEntityCallBack.h"
#include <QByteArray>
#include <QMetaType>
#include <QString>

class ZipManager;
class ZipFileEntity;

// One attachment of a component: an entry of the package archive.
class FVOPGCORE_EXPORT OPGAttached : public ZipFileEntityCallBack
{
public:
    // With create false (an attachment listed in a package description) a missing
    // entry is not made up; the reference is kept as read.
    OPGAttached(ZipManager* zip, QString path, bool create = true);
    ~OPGAttached() override;

    QString getFilePath() const;
    bool addAttached(QString filePath);
    void delAttached();
    QByteArray getFileData(QString path) override;

private:
    ZipManager* zip;
    ZipFileEntity* entry;
    QString path;
    QByteArray data;
    bool m_ownsEntry;
};

Q_DECLARE_METATYPE(OPGAttached*)

#endif
