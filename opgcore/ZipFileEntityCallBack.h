#ifndef ZIPFILEENTITYCALLBACK_H
#define ZIPFILEENTITYCALLBACK_H

#include "OPGCoreGlobal.h"
#include <QByteArray>
#include <QString>

// Owners of package entries supply the current bytes of their entries at save time.
class FVOPGCORE_EXPORT ZipFileEntityCallBack
{
public:
    virtual ~ZipFileEntityCallBack() {}
    virtual QByteArray getFileData(QString path) { Q_UNUSED(path); return QByteArray(); }
    // The same; ok (never null) false when the bytes could not be made and the save must fail.
    virtual QByteArray getFileDataChecked(QString path, bool* ok)
    {
        *ok = true;
        return getFileData(path);
    }
};

#endif
