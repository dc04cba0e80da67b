/*
 * Declares a package component that holds together the ZIP entry of its file, the engine document
 * opened from it and its attachments.
 */
#ifndef OFDCOMPONENT_H
#define OFDCOMPONENT_H

#include "AbstractComponent.h"
#include <QMap>
#include <QVariant>

class ZipManager;
class ZipFileEntity;
class OPGAttached;
struct vdx_document_s;

// An OFD document of a package, opened in the fixed-document engine.
class FVOPGCORE_EXPORT OFDComponent : public AbstractComponent
{
    Q_OBJECT
public:
    OFDComponent(ZipManager* zip, AbstractComponent* parent);
    ~OFDComponent() override;

    int type() override;
    bool parser(QDomElement* element) override;
    void saveToXml(QDomElement* placeholder, QDomDocument* document) override;
    QVariant getAttritute(QString key) override;
    virtual QByteArray getFileData(QString path) override;

    bool parseFile(const QByteArray& bytes);
    bool parser(QString title, QString filePath);
    vdx_document_s* getDoc() const;

    OPGAttached* addAttached(QString name, QString filePath);
    bool delAttached(QString name);
    bool deleteComponent();

protected:
    // The format text that saveToXml writes; a subclass for another format overrides it.
    virtual QString formatName() const;
    void markPackageModified();

    ZipManager* zip;
    // Null until parseFile has found or created the entry.
    ZipFileEntity* entry;
    // Owned here: closed on destruction, on deleteComponent and before another parse; null while
    // nothing is open.
    vdx_document_s* document;
    QMap<QString, QVariant> attachments;
};

#endif
