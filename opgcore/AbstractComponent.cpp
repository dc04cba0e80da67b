/*
 * Keeps what the nodes of an OPG package tree share: identity, location, links to other nodes, and
 * the steps for reading them from XML and writing them back. Reading checks the tag, takes the
 * identity and resolves paths against `uri`, so `uri` must be right beforehand. Writing builds a
 * fresh element, adds from the element remembered by setSource whatever the caller does not list
 * as known, and puts the result in the placeholder's position. Attachments live in maps passed in
 * by the caller, as raw OPGAttached pointers that the helpers here create and delete.
 */
#include "AbstractComponent.h"
#include "OPGAttached.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

// The parent is passed to QObject, which deletes children along with it, and also kept as a typed
// pointer for walking up the tree. Index -1 stands until setSource is called.
AbstractComponent::AbstractComponent(AbstractComponent* parentComponent)
    : QObject(parentComponent), parent(parentComponent), catalogue(nullptr), section(nullptr),
      uri(QStringLiteral("/OPG.xml")), m_sourceIndex(-1)
{
}

AbstractComponent::~AbstractComponent()
{
}

AbstractComponent* AbstractComponent::parentComponent() const
{
    return parent;
}

int AbstractComponent::type()
{
    return OPG;
}

// The base accepts no element, and its saveToXml writes nothing.
bool AbstractComponent::parser(QDomElement* element)
{
    Q_UNUSED(element);
    return false;
}

void AbstractComponent::saveToXml(QDomElement* placeholder, QDomDocument* document)
{
    Q_UNUSED(placeholder);
    Q_UNUSED(document);
}

bool AbstractComponent::isKey(const QString& key, const char* name)
{
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Keys match in any case, and an unknown key gives an invalid QVariant. An empty Title falls back
// to the file name up to its first dot, so /Docs/plan.v2.ofd reads as "plan".
QVariant AbstractComponent::getAttritute(QString key)
{
    if (isKey(key, "ID"))
        return ID;
    if (isKey(key, "Title"))
        return Title.isEmpty() ? QFileInfo(FileLoc).baseName() : Title;
    if (isKey(key, "FileLoc"))
        return FileLoc;
    if (isKey(key, "uri"))
        return uri;
    return QVariant();
}

// False means the key is not a common one and nothing was changed, so a caller can try its own
// keys.
bool AbstractComponent::setCommonAttribute(const QString& key, const QVariant& value)
{
    if (isKey(key, "ID"))
        ID = value.toString();
    else if (isKey(key, "Title"))
        Title = value.toString();
    else if (isKey(key, "FileLoc"))
        FileLoc = value.toString();
    else if (isKey(key, "uri"))
        uri = value.toString();
    else
        return false;
    return true;
}

AbstractComponent* AbstractComponent::getCatalogue() const
{
    return catalogue;
}

void AbstractComponent::setCatalogue(AbstractComponent* c)
{
    catalogue = c;
}

AbstractComponent* AbstractComponent::getSection() const
{
    return section;
}

void AbstractComponent::setSection(AbstractComponent* s)
{
    section = s;
}

// `base` is a file, not a folder: "Doc/a.ofd" against "/P/OPG.xml" gives "/P/Doc/a.ofd". A path
// with a leading slash is returned as it is, and ".." is not resolved.
QString AbstractComponent::absolutepath(QString path, QString base)
{
    if (path.isEmpty())
        return QString();
    if (path.startsWith(QLatin1Char('/')))
        return path;
    const int slash = base.lastIndexOf(QLatin1Char('/'));
    return (slash < 0 ? QString() : base.left(slash + 1)) + path;
}

// Drops everything up to the first colon, so "opg:Title" matches "Title" in any case. The second
// comparison accepts a doubled prefix such as "x:opg:Title".
bool AbstractComponent::compareNode(QString name, QString expected)
{
    const int colon = name.indexOf(QLatin1Char(':'));
    const QString rest = colon < 0 ? name : name.mid(colon + 1);
    return rest.compare(expected, Qt::CaseInsensitive) == 0
        || rest.compare(QLatin1String("opg:") + expected, Qt::CaseInsensitive) == 0;
}

int AbstractComponent::sourceIndex() const
{
    return m_sourceIndex;
}

// QDomElement is a shared handle, so this keeps hold of the source node itself and not a copy.
void AbstractComponent::setSource(int index, const QDomElement& element)
{
    m_sourceIndex = index;
    m_sourceElement = element;
}

// Carries over attributes and children this code does not model, so that loading and saving a
// package does not lose them. A node without a source element adds nothing.
void AbstractComponent::copyForeign(QDomElement* target, QDomDocument* document,
                                    const QStringList& knownAttributes,
                                    const QStringList& knownChildren) const
{
    if (m_sourceElement.isNull())
        return;
    const QDomNamedNodeMap attrs = m_sourceElement.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomNode a = attrs.item(i);
        // Attribute names must match exactly, case and prefix included, while children go through
        // the looser compareNode.
        if (!knownAttributes.contains(a.nodeName()))
            target->setAttribute(a.nodeName(), a.nodeValue());
    }
    for (QDomNode c = m_sourceElement.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.isElement()) {
            bool known = false;
            for (const QString& k : knownChildren) {
                if (compareNode(c.toElement().tagName(), k)) {
                    known = true;
                    break;
                }
            }
            if (known)
                continue;
        } else if (!c.isComment() && !c.isProcessingInstruction()) {
            // Text between the elements is dropped; comments and processing instructions are kept.
            continue;
        }
        // A node has to be imported before another document can hold it. The deep copy leaves the
        // source whole for the next save.
        target->appendChild(document->importNode(c, true));
    }
}

// True from the second level down: the root and its direct children give false, a grandchild gives
// true.
bool AbstractComponent::inNestedPackage() const
{
    for (const AbstractComponent* p = parent; p; p = p->parent) {
        if (p->parent)
            return true;
    }
    return false;
}

// On a null element or another tag the old ID and Title stay; on a match, a missing attribute
// empties its field.
bool AbstractComponent::readIdentity(QDomElement* element, const QString& tag)
{
    if (!element || element->isNull() || !compareNode(element->tagName(), tag))
        return false;
    ID = element->attribute(QStringLiteral("ID"));
    Title = element->attribute(QStringLiteral("Title"));
    return true;
}

QDomElement AbstractComponent::newElement(QDomDocument* document, const QString& tag) const
{
    QDomElement e = document->createElement(tag);
    e.setAttribute(QStringLiteral("ID"), ID);
    e.setAttribute(QStringLiteral("Title"), Title);
    return e;
}

void AbstractComponent::appendFileLoc(QDomElement* e, QDomDocument* document) const
{
    QDomElement loc = document->createElement(QStringLiteral("FileLoc"));
    // Paths read by readComponentElement were made absolute there, so a relative one is written
    // back in absolute form.
    loc.appendChild(document->createTextNode(FileLoc));
    e->appendChild(loc);
}

void AbstractComponent::replacePlaceholder(QDomElement* placeholder, QDomElement e, QDomDocument* document,
                                           const QStringList& knownAttributes, const QStringList& knownChildren) const
{
    copyForeign(&e, document, knownAttributes, knownChildren);
    // Foreign content is already in, after the element's own children. The caller's handle is then
    // moved to the new element, as the old one has left the tree.
    placeholder->parentNode().replaceChild(e, *placeholder);
    *placeholder = e;
}

bool AbstractComponent::readComponentElement(QDomElement* element, ZipManager* attachZip,
                                             QMap<QString, QVariant>& attachments)
{
    if (!readIdentity(element, QStringLiteral("Component")))
        return false;
    for (QDomElement c = element->firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (compareNode(c.tagName(), QStringLiteral("FileLoc"))) {
            FileLoc = absolutepath(c.text(), uri);
        } else if (compareNode(c.tagName(), QStringLiteral("Attachs"))) {
            for (QDomElement a = c.firstChildElement(); !a.isNull(); a = a.nextSiblingElement()) {
                if (!compareNode(a.tagName(), QStringLiteral("Attach")))
                    continue;
                const QString name = a.attribute(QStringLiteral("Name"));
                OPGAttached* attached = new OPGAttached(attachZip, absolutepath(a.text(), uri), false);
                // The last of several equal names wins. The map holds plain pointers, so the
                // earlier object must be deleted before insert overwrites its only record.
                if (attachments.contains(name))
                    delete attachments.value(name).value<OPGAttached*>();
                attachments.insert(name, QVariant::fromValue(attached));
            }
        }
    }
    return true;
}

void AbstractComponent::writeComponentElement(QDomElement* placeholder, QDomDocument* document,
                                              const QString& format,
                                              const QMap<QString, QVariant>& attachments)
{
    if (!placeholder || !document)
        return;
    QDomElement e = newElement(document, QStringLiteral("Component"));
    e.setAttribute(QStringLiteral("Format"), format);
    QDomElement attachs = document->createElement(QStringLiteral("Attachs"));
    // QMap iterates by key, so the Attach elements come out in name order, whatever order they
    // were added in.
    for (auto it = attachments.constBegin(); it != attachments.constEnd(); ++it) {
        OPGAttached* attached = it.value().value<OPGAttached*>();
        if (!attached)
            continue;
        QDomElement a = document->createElement(QStringLiteral("Attach"));
        a.setAttribute(QStringLiteral("Name"), it.key());
        a.appendChild(document->createTextNode(attached->getFilePath()));
        attachs.appendChild(a);
    }
    e.appendChild(attachs);
    appendFileLoc(&e, document);
    // These lists must name everything written above: without "Format" the source's old value
    // would overwrite the new one, and without "FileLoc" the element would appear twice.
    replacePlaceholder(placeholder, e, document,
                       {QStringLiteral("ID"), QStringLiteral("Title"), QStringLiteral("Format")},
                       {QStringLiteral("Attachs"), QStringLiteral("FileLoc")});
}

// Frees the objects only; unlike removeAttachment it does not call delAttached.
void AbstractComponent::clearAttachments(QMap<QString, QVariant>& attachments)
{
    for (auto it = attachments.begin(); it != attachments.end(); ++it)
        delete it.value().value<OPGAttached*>();
    attachments.clear();
}

// An unknown name or a null entry gives false and leaves the map as it was.
bool AbstractComponent::removeAttachment(QMap<QString, QVariant>& attachments, const QString& name)
{
    auto it = attachments.find(name);
    if (it == attachments.end())
        return false;
    OPGAttached* attached = it.value().value<OPGAttached*>();
    if (!attached)
        return false;
    attached->delAttached();
    delete attached;
    attachments.erase(it);
    return true;
}

// Returns an object the map owns, or null on failure, with any attachment already under `name`
// left in place.
OPGAttached* AbstractComponent::storeAttachment(ZipManager* zip, QMap<QString, QVariant>& attachments,
                                                const QString& name, const QString& filePath) const
{
    // The path starts with a slash, so absolutepath returns it unchanged. The fresh UUID keeps the
    // new file from colliding with the one it may replace; only the last suffix is kept, so
    // scan.v2.pdf ends in .pdf.
    const QString path = absolutepath(
        QStringLiteral("/Attachs/%1.%2").arg(QUuid::createUuid().toString(), QFileInfo(filePath).suffix()), uri);
    OPGAttached* attached = new OPGAttached(zip, path);
    if (!attached->addAttached(filePath)) {
        attached->delAttached();
        delete attached;
        return nullptr;
    }
    // The old attachment goes only once the new one is stored.
    if (attachments.contains(name)) {
        if (OPGAttached* old = attachments.value(name).value<OPGAttached*>()) {
            old->delAttached();
            delete old;
        }
    }
    attachments.insert(name, QVariant::fromValue(attached));
    return attached;
}
