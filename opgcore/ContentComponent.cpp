/*
 * Wraps the nodes of a package's component tree for callers that show and edit them. A
 * ContentComponent points to an AbstractComponent and copies its section and catalogue settings
 * once, when it is built. Type, name and attachments are asked from the wrapped component, while
 * the two settings getters return the copies. Edits change the package component first or hand the
 * work to it, and tell the OPGDocument through changeDocStatus, with a reset when structure or
 * settings changed.
 */
#include "ContentComponent.h"
#include "CatalogueComponent.h"
#include "OFDComponent.h"
#include "OPGAttached.h"
#include "OPGComponent.h"
#include "OPGDocument.h"
#include "SectionComponent.h"

#include <QFileInfo>
#include <QMap>
#include <QUuid>
#include <QVariant>

// State behind one ContentComponent. The document and the component are borrowed and not deleted
// here; the children are owned.
class ContentComponentPrivate
{
public:
    ContentComponentPrivate(ContentComponent* n, ContentComponent* p, OPGDocument* doc, AbstractComponent* c)
        : node(n), parent(p), document(doc), component(c)
    {
    }

    virtual ~ContentComponentPrivate()
    {
        // Children made with the node as QObject parent leave its child list as they are deleted,
        // so the QObject destructor that runs later does not meet them again.
        qDeleteAll(children);
        children.clear();
    }

    void init();
    QMap<QString, QVariant> attachments() const;
    OPGAttached* attachedAt(int index, QString* name = nullptr) const;
    OPGComponent* package() const;
    // True when a change of this component would be lost or must be refused: it lies
    // inside a nested package, which is written back as it was read.
    bool insideNestedPackage() const;

    ContentComponent* node;
    ContentComponent* parent;
    OPGDocument* document;
    AbstractComponent* component;
    QList<ContentComponent*> children;
    // Not stored in the package: init derives it from displayFormat and startIndex.
    bool noPageNumber = false;
    int sectionType = SectionComponent::Odd;
    int startIndex = -1;
    QString displayFormat;
    QString sectionTitle;
    bool includeFileName = true;
    bool includeFileOutline = true;
    int fileOutlineDepth = 2;
    QString catalogueTitle;
};

// Copies the settings that govern the component. Without a section or a catalogue the defaults of
// the members stay as they are.
void ContentComponentPrivate::init()
{
    if (!component)
        return;
    if (AbstractComponent* section = component->getSection()) {
        sectionTitle = section->getAttritute(QStringLiteral("Title")).toString();
        sectionType = section->getAttritute(QStringLiteral("SectionType")).toInt();
        displayFormat = section->getAttritute(QStringLiteral("DisplayFormat")).toString();
        startIndex = section->getAttritute(QStringLiteral("StartIndex")).toInt();
        // Both conditions are needed: an empty format with start index -1 means no number, but an
        // empty format with start index 1 still counts as numbered.
        noPageNumber = displayFormat.isEmpty() && startIndex < 0;
    }
    if (AbstractComponent* catalogue = component->getCatalogue()) {
        catalogueTitle = catalogue->getAttritute(QStringLiteral("Title")).toString();
        includeFileName = catalogue->getAttritute(QStringLiteral("IncludeFileName")).toBool();
        includeFileOutline = catalogue->getAttritute(QStringLiteral("IncludeFileOutline")).toBool();
        fileOutlineDepth = catalogue->getAttritute(QStringLiteral("FileOutlineDepth")).toInt();
    }
}

QMap<QString, QVariant> ContentComponentPrivate::attachments() const
{
    if (!component)
        return QMap<QString, QVariant>();
    return component->getAttritute(QStringLiteral("Attachs")).toMap();
}

// An index is a position in the key order of the map, so a change of the attachments can shift it:
// with a.txt and c.txt, adding b.txt moves c.txt from 1 to 2. Indexes must not be kept across
// edits.
OPGAttached* ContentComponentPrivate::attachedAt(int index, QString* name) const
{
    const QMap<QString, QVariant> map = attachments();
    if (index < 0 || index >= map.size())
        return nullptr;
    auto it = map.constBegin() + index;
    if (name)
        *name = it.key();
    // Null when the stored value holds no such pointer, so callers test the result even for a
    // valid index.
    return it.value().value<OPGAttached*>();
}

OPGComponent* ContentComponentPrivate::package() const
{
    // The static_cast relies on type() giving OPG only for objects that really are an
    // OPGComponent.
    return component && component->type() == AbstractComponent::OPG ? static_cast<OPGComponent*>(component)
                                                                     : nullptr;
}

bool ContentComponentPrivate::insideNestedPackage() const
{
    // The holder is the package around the component, and it is nested when it has a parent
    // itself. A direct child of the root package gives false, also when that child is a package; a
    // component inside that child package gives true.
    AbstractComponent* holder = component ? component->parentComponent() : nullptr;
    return holder && holder->parentComponent();
}

// Building a node does not enter it in the child list of its parent; whoever makes it must also
// call addComponent on the parent.
ContentComponent::ContentComponent(OPGDocument* document, ContentComponent* parent, AbstractComponent* component)
    : QObject(parent), d(new ContentComponentPrivate(this, parent, document, component))
{
    d->init();
}

ContentComponent::~ContentComponent()
{
    delete d;
    d = nullptr;
}

AbstractComponent* ContentComponent::component() const
{
    return d->component;
}

ContentComponent* ContentComponent::parentComponent() const
{
    return d->parent;
}

QList<ContentComponent*> ContentComponent::childrenComponent() const
{
    return d->children;
}

// Links a node that already wraps a component; the package itself is not touched. The child then
// belongs to this node and is deleted with it.
bool ContentComponent::addComponent(ContentComponent* child)
{
    if (!d->package())
        return false;
    d->children.append(child);
    return true;
}

int ContentComponent::type() const
{
    if (!d->component)
        return Other;
    switch (d->component->type()) {
    // Section and Catalogue components have no kind of their own here and come out as Other, like
    // a node without a component.
    case AbstractComponent::OFD:
        return OFD;
    case AbstractComponent::PDF:
        return PDF;
    case AbstractComponent::OPG:
        return OPG;
    default:
        return Other;
    }
}

QString ContentComponent::name() const
{
    if (!d->component)
        return QString();
    // The root node has no parent and shows the file name of the package; nodes below it show
    // their title.
    return d->component->getAttritute(d->parent ? QStringLiteral("Title") : QStringLiteral("FileName")).toString();
}

int ContentComponent::attachedCount() const
{
    return d->attachments().size();
}

QString ContentComponent::attachedName(int index) const
{
    const QMap<QString, QVariant> map = d->attachments();
    if (index < 0 || index >= map.size())
        return QString();
    return (map.constBegin() + index).key();
}

QString ContentComponent::attachedSuffix(int index) const
{
    OPGAttached* attached = d->attachedAt(index);
    // The suffix comes from the path of the attachment, not from the name under which it is
    // listed.
    return attached ? QFileInfo(attached->getFilePath()).suffix() : QString();
}

QByteArray ContentComponent::getAttachedFile(int index) const
{
    OPGAttached* attached = d->attachedAt(index);
    return attached ? attached->getFileData(attached->getFilePath()) : QByteArray();
}

// Hands out the values copied by init. Changing the returned struct has no effect until it is
// given to setSectionSetting.
ContentComponent::SectionSetting ContentComponent::getSectionSetting() const
{
    SectionSetting s;
    s.noPageNumber = d->noPageNumber;
    s.sectionType = d->sectionType;
    s.startIndex = d->startIndex;
    s.displayFormat = d->displayFormat;
    s.title = d->sectionTitle;
    return s;
}

ContentComponent::CatalogSetting ContentComponent::getCatalogSetting() const
{
    CatalogSetting s;
    s.includeFileName = d->includeFileName;
    s.includeFileOutline = d->includeFileOutline;
    s.fileOutlineDepth = d->fileOutlineDepth;
    s.title = d->catalogueTitle;
    return s;
}

// The root package takes no attachments, because it has no parent component. Files and packages
// directly below it do, but nothing inside such a nested package does.
bool ContentComponent::acceptsAttachments() const
{
    if (!d->component || d->insideNestedPackage())
        return false;
    const int kind = d->component->type();
    return kind == AbstractComponent::OFD || kind == AbstractComponent::PDF
           || (kind == AbstractComponent::OPG && d->component->parentComponent());
}

bool ContentComponent::addAttachedFile(QString filePath)
{
    if (!acceptsAttachments())
        return false;
    if (d->document)
        d->document->changeDocStatus(true);
    const QString name = QFileInfo(filePath).fileName();
    if (d->component->type() == AbstractComponent::OPG)
        return static_cast<OPGComponent*>(d->component)->addAttached(name, filePath) != nullptr;
    // Serves the PDF kind as well, so the class behind that kind must derive from OFDComponent.
    return static_cast<OFDComponent*>(d->component)->addAttached(name, filePath) != nullptr;
}

bool ContentComponent::delAttachedFile(int index)
{
    QString name;
    // Covers a missing component too: its attachment map is empty, no index is valid, and
    // d->component can be used below without another test.
    if (!d->attachedAt(index, &name))
        return false;
    const int kind = d->component->type();
    if (kind != AbstractComponent::OFD && kind != AbstractComponent::PDF && kind != AbstractComponent::OPG)
        return false;
    if (d->insideNestedPackage())
        return false;
    // Set only after the refusals above, so a call that is turned down leaves the document state
    // alone.
    if (d->document)
        d->document->changeDocStatus(true);
    if (kind == AbstractComponent::OPG)
        return static_cast<OPGComponent*>(d->component)->delAttached(name);
    return static_cast<OFDComponent*>(d->component)->delAttached(name);
}

// Asks the package for its reason to refuse new components. A node that is no package gives an
// empty text, although addComponent returns false for it as well.
QString ContentComponent::addRefusal() const
{
    OPGComponent* package = d->package();
    return package ? package->addRefusal() : QString();
}

bool ContentComponent::addComponent(QString title, QString filePath)
{
    OPGComponent* package = d->package();
    if (!package)
        return false;
    // The package is changed first and a wrapper is made only for a component it returned, so a
    // failed add leaves the list of children as it was.
    AbstractComponent* added = package->addComponent(title, QFileInfo(filePath).suffix(), filePath);
    if (!added)
        return false;
    addComponent(new ContentComponent(d->document, this, added));
    if (d->document) {
        d->document->reset();
        d->document->changeDocStatus(true);
    }
    return true;
}

bool ContentComponent::deleteComponent(ContentComponent* child)
{
    OPGComponent* package = d->package();
    if (!package || !child)
        return false;
    // Structure below a nested package is written back as read: refuse without a mark.
    if (package->parentComponent())
        return false;
    const bool removed = package->deleteComponent(child->component());
    // The child must leave the list before it is deleted, since the destructor deletes everything
    // still in it. deleteLater waits for the event loop, so code further up the call chain may
    // still hold the child when this returns.
    d->children.removeOne(child);
    child->deleteLater();
    if (d->document) {
        d->document->changeDocStatus(true);
        d->document->reset();
    }
    return removed;
}

bool ContentComponent::deleteComponent(int index)
{
    // Checks the index before the lookup, because at() on a QList requires a valid one.
    if (!d->package() || index < 0 || index >= d->children.size() || !d->children.at(index))
        return false;
    return deleteComponent(d->children.at(index));
}

namespace {
// The governing setting component of the given class, or a new one placed just before
// the component in its package. Null when the component has no package to hold it.
template <class Setting>
Setting* governing(AbstractComponent* component, AbstractComponent* current, bool* created)
{
    *created = false;
    // An existing setting is reused, so an edit reaches every component that points to the same
    // one. qobject_cast gives null for a null pointer or another class, and then a new setting is
    // made.
    if (Setting* existing = qobject_cast<Setting*>(current))
        return existing;
    OPGComponent* holder = qobject_cast<OPGComponent*>(component->parentComponent());
    if (!holder)
        return nullptr;
    Setting* setting = new Setting(holder);
    // A setting read from a description brings its ID along; one made here needs its own.
    setting->setAttritute(QStringLiteral("ID"), QUuid::createUuid().toString());
    *created = true;
    return setting;
}

// Finishes what governing began, after the caller has filled in the values: a new setting enters
// the child list of its package, a reused one only marks that package.
void place(AbstractComponent* component, AbstractComponent* setting, bool created)
{
    OPGComponent* holder = qobject_cast<OPGComponent*>(setting->parentComponent());
    if (!holder)
        return;
    if (created)
        holder->insertComponent(holder->childrenComponent().indexOf(component), setting);
    else
        // Edited in place: the description must still be written again.
        holder->markXmlModified();
}
}

void ContentComponent::setSectionSetting(ContentComponent::SectionSetting setting)
{
    // Also inside a nested package: it is written back rebuilt with the setting.
    if (!d->component)
        return;
    bool created = false;
    SectionComponent* section = governing<SectionComponent>(d->component, d->component->getSection(), &created);
    // Happens when the component has no section yet and no package above it, as with the root
    // package. Nothing has been changed at this point.
    if (!section)
        return;
    section->setAttritute(QStringLiteral("Title"), setting.title);
    section->setAttritute(QStringLiteral("SectionType"), setting.sectionType);
    section->setAttritute(QStringLiteral("DisplayFormat"), setting.displayFormat);
    section->setAttritute(QStringLiteral("StartIndex"), setting.startIndex);
    // Links the component to the setting, so that the next call finds it through getSection and
    // edits it instead of making a second one.
    d->component->setSection(section);
    place(d->component, section, created);
    if (d->document) {
        d->document->reset();
        d->document->changeDocStatus(true);
    }
}

// Goes through the same steps as setSectionSetting, with governing and place working on the
// catalogue: find or make, fill, link, place, then tell the document.
void ContentComponent::setCatalogSetting(ContentComponent::CatalogSetting setting)
{
    // Also inside a nested package: it is written back rebuilt with the setting.
    if (!d->component)
        return;
    bool created = false;
    CatalogueComponent* catalogue =
        governing<CatalogueComponent>(d->component, d->component->getCatalogue(), &created);
    // As for sections, a component without a catalogue and without a package above it keeps its
    // present state.
    if (!catalogue)
        return;
    catalogue->setAttritute(QStringLiteral("Title"), setting.title);
    catalogue->setAttritute(QStringLiteral("IncludeFileName"), setting.includeFileName);
    catalogue->setAttritute(QStringLiteral("IncludeFileOutline"), setting.includeFileOutline);
    catalogue->setAttritute(QStringLiteral("FileOutlineDepth"), setting.fileOutlineDepth);
    d->component->setCatalogue(catalogue);
    place(d->component, catalogue, created);
    if (d->document) {
        d->document->reset();
        d->document->changeDocStatus(true);
    }
}
