#ifndef OPGCOMPONENT_H
#define OPGCOMPONENT_H

#include "AbstractComponent.h"
#include <QList>
#include <QRectF>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariant>

class ZipManager;
class ZipFileEntity;
class OPGSignature;
class OPGProperty;
class OPGAttached;

// An OPG package as a component: the root package, or a package nested in another.
class FVOPGCORE_EXPORT OPGComponent : public AbstractComponent
{
    Q_OBJECT
public:
    explicit OPGComponent(AbstractComponent* parent);
    ~OPGComponent() override;

    int type() override;
    bool parser(QDomElement* element) override;
    void saveToXml(QDomElement* placeholder, QDomDocument* document) override;
    QVariant getAttritute(QString key) override;
    virtual QByteArray getFileData(QString path) override;
    QByteArray getFileDataChecked(QString path, bool* ok) override;

    bool createFile(QString path);
    // These two answer true for failure.
    bool openFile(QString path);
    bool parseFile(const QByteArray& bytes);
    bool parseOPG();
    bool save(QString path);
    QByteArray openZipFile(QString path);

    QList<AbstractComponent*> childrenComponent() const;
    void insertComponent(int index, AbstractComponent* component);
    AbstractComponent* addComponent(QString title, QString format, QString filePath);
    // Why the last addComponent took nothing in, in the user's words; empty when no reason is known.
    QString addRefusal() const { return m_addRefusal; }
    bool deleteComponent(AbstractComponent* component);
    AbstractComponent* findComponentById(QString id);

    OPGAttached* addAttached(QString name, QString filePath);
    bool delAttached(QString name);

    OPGSignature* signature() const;
    void parseSign();
    // Signs the whole package; empty result on success, else the error text.
    QString addSignature(QString componentId, long pageId, QRectF rect, void* sealFunctions, QByteArray sealData);

    OPGProperty* getOPGProperty(QString type, bool create);
    void parseProperty();
    QList<OPGProperty*> properties() const;

    bool parseOPGXml(const QByteArray& bytes);
    QByteArray getOPGXmlData();
    QByteArray newOPGXmlData();

    // Marks the package description for rewriting on the next save; a nested package is then
    // written back into its parent (and that parent into its own) rebuilt from its archive.
    void markXmlModified();
    ZipManager* zipManager() const;
    // Why opening or saving failed, when the archive says so.
    QString errorString() const;
    // The user's words for why the last open refused the package (translated); empty after success.
    QString refusal() const;
    // The components the description names that could not be read, as "title（why）", those of
    // nested packages under the nested package's title; empty when all were read.
    QStringList unreadComponents() const;

private:
    void writeChild(AbstractComponent* child, QDomElement* parentElement, QDomDocument* document);
    void appendFolders(QDomElement* root, QDomDocument* document);
    bool structureLocked() const;
    // Has this nested package, and every package holding it, written back rebuilt.
    void markArchiveChanged();

    ZipManager* zip;
    ZipFileEntity* xmlEntry;
    ZipFileEntity* nestedEntry;
    bool m_rebuild = false; // a nested package changed since it was read
    // The rebuilt archive of a changed nested package, made once per change: each build
    // stamps its entries anew, and a seal, the save and a verification must see the same bytes.
    QByteArray m_rebuilt;
    OPGSignature* sign;
    QString FileName;
    QString PackageType;
    QString Version;
    QString PropertyDir;
    QString signatureDir;
    QList<OPGProperty*> m_properties;
    QMap<QString, QVariant> attachments;
    QList<AbstractComponent*> children;
    // Positions in the stored description of the elements that became components.
    QSet<int> m_readPositions;
    QString m_refusal;
    QString m_addRefusal;
    QStringList m_unread;
    int m_nestedOpened = 0; // packages opened below this one, counted at the root
};

#endif
