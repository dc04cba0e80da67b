#ifndef OPGPROPERTY_H
#define OPGPROPERTY_H

#include "OPGCoreGlobal.h"
#include "ZipFileEntityCallBack.h"
#include <QMap>
#include <QString>

class ZipManager;
class ZipFileEntity;

// One property group file of a package.
class FVOPGCORE_EXPORT OPGProperty : public ZipFileEntityCallBack
{
public:
    OPGProperty(ZipManager* zip, QString path);
    ~OPGProperty() override;

    // True when the file could not be read as a property file.
    bool parser();
    QString type() const;
    void setType(QString type);
    QMap<QString, QString> getProperty() const;
    void setProperty(QString name, QString value);
    void delProperty(QString name);
    QString path() const;
    QByteArray getFileData(QString path) override;

private:
    ZipManager* zip;
    ZipFileEntity* entity;
    QString m_path;
    QString m_type;
    QMap<QString, QString> properties;
};

#endif
