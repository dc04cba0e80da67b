#ifndef ABSTRACTCOMPONENT_H
#define ABSTRACTCOMPONENT_H

#include "OPGCoreGlobal.h"
#include "ZipFileEntityCallBack.h"
#include <QDomElement>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class QDomDocument;
class OPGAttached;
class ZipManager;

// Common base of every node of a package's component tree.
class FVOPGCORE_EXPORT AbstractComponent : public QObject, public ZipFileEntityCallBack
{
    Q_OBJECT
public:
    enum Kind { Catalogue = 0, Section = 1, OFD = 2, PDF = 3, OPG = 4 };

    explicit AbstractComponent(AbstractComponent* parent);
    ~AbstractComponent() override;

    AbstractComponent* parentComponent() const;

    virtual int type();
    virtual bool parser(QDomElement* element);
    virtual void saveToXml(QDomElement* placeholder, QDomDocument* document);
    virtual QVariant getAttritute(QString key);

    AbstractComponent* getCatalogue() const;
    void setCatalogue(AbstractComponent* catalogue);
    AbstractComponent* getSection() const;
    void setSection(AbstractComponent* section);

    static QString absolutepath(QString path, QString base);
    static bool compareNode(QString name, QString expected);

    // Where the component's element stood when its package description was read,
    // so that an update writes it back in place with what the program does not know.
    int sourceIndex() const;
    void setSource(int index, const QDomElement& element);

protected:
    // Attribute keys are matched in any case ("ID", "id", "Id").
    static bool isKey(const QString& key, const char* name);
    // ID, Title, FileLoc and uri, which every component has; false for any other key.
    bool setCommonAttribute(const QString& key, const QVariant& value);

    // Copies attributes and child elements of the stored element that the writer
    // does not produce itself.
    void copyForeign(QDomElement* target, QDomDocument* document,
                     const QStringList& knownAttributes, const QStringList& knownChildren) const;
    bool inNestedPackage() const;

    // Reads ID and Title when `element` is a `tag` element of the description; false otherwise.
    bool readIdentity(QDomElement* element, const QString& tag);
    // A new `tag` element with this component's ID and Title.
    QDomElement newElement(QDomDocument* document, const QString& tag) const;
    // Appends the FileLoc child to `e`.
    void appendFileLoc(QDomElement* e, QDomDocument* document) const;
    // Puts `e`, with what the stored element had beyond the names the writer knows (copyForeign),
    // in the place of `placeholder`, which then is `e`.
    void replacePlaceholder(QDomElement* placeholder, QDomElement e, QDomDocument* document,
                            const QStringList& knownAttributes, const QStringList& knownChildren) const;

    // The Component element shared by file components and nested packages.
    bool readComponentElement(QDomElement* element, ZipManager* attachZip,
                              QMap<QString, QVariant>& attachments);
    void writeComponentElement(QDomElement* placeholder, QDomDocument* document,
                               const QString& format, const QMap<QString, QVariant>& attachments);
    static void clearAttachments(QMap<QString, QVariant>& attachments);
    // Takes the attachment `name` out of the package and out of `attachments`; false when there is none.
    static bool removeAttachment(QMap<QString, QVariant>& attachments, const QString& name);
    // Stores the local file as the attachment `name` in `zip` (replacing one of that name); null when
    // it cannot be read or stored.
    OPGAttached* storeAttachment(ZipManager* zip, QMap<QString, QVariant>& attachments, const QString& name,
                                 const QString& filePath) const;

    AbstractComponent* parent;
    AbstractComponent* catalogue;
    AbstractComponent* section;
    QString uri;
    QString ID;
    QString Title;
    QString FileLoc;

private:
    int m_sourceIndex;
    QDomElement m_sourceElement;
};

#endif
