#ifndef CONTENTCOMPONENT_H
#define CONTENTCOMPONENT_H

#include "OPGCoreGlobal.h"
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class AbstractComponent;
class ContentComponentPrivate;
class OPGDocument;

// A node of the public tree of a package: a package, OFD or PDF component, with the
// section and catalogue settings that govern it.
class FVOPGCORE_EXPORT ContentComponent : public QObject
{
    Q_OBJECT
public:
    enum Kind { OFD = 0, PDF = 1, OPG = 2, Other = 3 };

    struct SectionSetting
    {
        bool noPageNumber = false;
        int sectionType = 1;
        int startIndex = -1;
        QString displayFormat;
        QString title;
    };

    struct CatalogSetting
    {
        bool includeFileName = true;
        bool includeFileOutline = true;
        int fileOutlineDepth = 2;
        QString title;
    };

    ContentComponent(OPGDocument* document, ContentComponent* parent, AbstractComponent* component);
    ~ContentComponent() override;

    AbstractComponent* component() const;
    ContentComponent* parentComponent() const;
    QList<ContentComponent*> childrenComponent() const;
    bool addComponent(ContentComponent* child);

    int type() const;
    QString name() const;

    int attachedCount() const;
    QString attachedName(int index) const;
    QString attachedSuffix(int index) const;
    QByteArray getAttachedFile(int index) const;

    SectionSetting getSectionSetting() const;
    CatalogSetting getCatalogSetting() const;

    // Editing; the structural ones and the settings reset the document.
    bool addAttachedFile(QString filePath);
    // Whether addAttachedFile can keep an attachment here: file components and nested packages,
    // not what lies inside a nested package.
    bool acceptsAttachments() const;
    bool delAttachedFile(int index);
    bool addComponent(QString title, QString filePath);
    // Why the last addComponent(title, filePath) failed, in the user's words; empty when unknown.
    QString addRefusal() const;
    bool deleteComponent(ContentComponent* child);
    bool deleteComponent(int index);
    void setSectionSetting(ContentComponent::SectionSetting setting);
    void setCatalogSetting(ContentComponent::CatalogSetting setting);

private:
    ContentComponentPrivate* d;
};

#endif
