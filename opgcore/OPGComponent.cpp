/*
 * Reads an OPG package archive into a tree of components, sections, catalogues and nested
 * packages, and turns the edited tree back into a description. A root package enters through
 * createFile or openFile and a nested one through parseFile; both ways of reading meet in
 * parseOPG, which reads the description first and then the property files and signatures it points
 * to. Each package has its own ZipManager, while a nested package also holds an entry in its
 * holder's archive. Edits pass through markXmlModified, which also marks the enclosing packages
 * for rebuilding, and getFileDataChecked later supplies the new bytes. Return values differ:
 * openFile and parseFile answer true on failure, whereas createFile, parseOPG, parseOPGXml and
 * save answer true on success.
 */
#include "OPGComponent.h"
#include "OPGLog.h"
#include "CatalogueComponent.h"
#include "OFDComponent.h"
#include "OPGAttached.h"
#include "OPGProperty.h"
#include "OPGSignature.h"
#include "OPGXmlWriter.h"
#include "PDFComponent.h"
#include "SectionComponent.h"
#include "ZipFileEntity.h"
#include "ZipManager.h"
#include "OPGXmlReader.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {
// A package that holds itself (a zip quine) would otherwise be opened without end.
const int MaxNesting = 16;
// Packages opened below one root in all: a few levels of a few packages each is what real
// files hold; a tree of thousands only multiplies the work of one small archive.
const int MaxNestedPackages = 256;

// The fixed context keeps these texts under one heading for translators, since the free functions
// and lambdas here have no class context of their own. The Chinese text is both the lookup key and
// the fallback.
QString tr(const char* text) { return QCoreApplication::translate("OPGComponent", text); }
// Parts (components, sections, catalogues) one description may list; elements past it stay
// in the description unread.
const int MaxComponents = 10000;

bool is(const QString& key, const char* name)
{
    // Attribute keys and Format values are matched without regard to case, so "ofd" and "OFD"
    // select the same branch.
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The folder as "/name" ("/" for the root), or empty when no entry could lie in it
// ("..", control characters and the like): properties set there would be lost on saving.
QString usableFolder(const QString& dir)
{
    // The folder is tested by asking whether a sample file in it would have an acceptable entry
    // name: "Props" is tried as "Props/p.xml" and comes back as "/Props". The root folder is empty
    // here, skips the test and comes back as "/".
    const QString folder = ZipManager::folderOf(dir);
    if (!folder.isEmpty() && !ZipManager::isSafeEntryName(folder + QStringLiteral("/p.xml")))
        return QString();
    return QLatin1Char('/') + folder;
}
}

OPGComponent::OPGComponent(AbstractComponent* parent)
    : AbstractComponent(parent), zip(new ZipManager), xmlEntry(nullptr), nestedEntry(nullptr)
{
    // The signature object works on this package's archive, so the destructor has to delete it
    // before zip.
    sign = new OPGSignature(zip, nullptr);
}

OPGComponent::~OPGComponent()
{
    // An entry must not keep a callback to a deleted object. The nested entry matters most,
    // because it lives in the holder's archive, which goes on after this package is gone. The
    // comparison leaves alone an entry that has since been given to another owner.
    if (xmlEntry && xmlEntry->callBack() == this)
        xmlEntry->setCallBack(nullptr);
    if (nestedEntry && nestedEntry->callBack() == this)
        nestedEntry->setCallBack(nullptr);
    // Everything that points into the storage goes before the storage itself.
    const QObjectList kids = QObject::children();
    // The loop runs over a copy of the list because deleting a QObject takes it out of its
    // parent's own list. QObject::children() is spelled out since the member named children hides
    // it.
    for (QObject* kid : kids)
        delete kid;
    // These pointers went stale with the deletions above, so the list is emptied before anything
    // else can walk it.
    children.clear();
    qDeleteAll(m_properties);
    m_properties.clear();
    clearAttachments(attachments);
    delete sign;
    sign = nullptr;
    delete zip;
    zip = nullptr;
}

int OPGComponent::type()
{
    return OPG;
}

QVariant OPGComponent::getAttritute(QString key)
{
    if (is(key, "PackageType"))
        return PackageType;
    if (is(key, "Version"))
        return Version;
    if (is(key, "PropertyDir"))
        return PropertyDir;
    if (is(key, "FileName"))
        return FileName;
    if (is(key, "Attachs"))
        return attachments;
    return AbstractComponent::getAttritute(key);
}

ZipManager* OPGComponent::zipManager() const
{
    return zip;
}

QString OPGComponent::errorString() const
{
    return zip ? zip->errorString() : QString();
}

QStringList OPGComponent::unreadComponents() const
{
    // Starts with this package's own unread parts and adds those of nested packages with the
    // titles leading to them. If package A holds package B and B could not read x.pdf, the root
    // reports "A / B / " followed by the entry for x.pdf.
    QStringList unread = m_unread;
    for (AbstractComponent* child : children) {
        if (!child || child->type() != OPG)
            continue;
        const QString title = child->getAttritute(QStringLiteral("Title")).toString();
        for (const QString& inner : static_cast<OPGComponent*>(child)->unreadComponents())
            unread << title + QStringLiteral(" / ") + inner;
    }
    return unread;
}

QString OPGComponent::refusal() const
{
    // A reason given by the archive wins over the one noted while reading the description, because
    // m_refusal may be empty or less exact when the archive itself was refused.
    const QString archive = zip ? zip->refusal() : QString();
    return archive.isEmpty() ? m_refusal : archive;
}

OPGSignature* OPGComponent::signature() const
{
    return sign;
}

QList<OPGProperty*> OPGComponent::properties() const
{
    return m_properties;
}

void OPGComponent::markXmlModified()
{
    // Before the description has an entry there is nothing to mark, but the enclosing archives are
    // still told.
    if (xmlEntry)
        xmlEntry->setStatus(ZipFileEntity::Modified);
    markArchiveChanged();
}

void OPGComponent::markArchiveChanged()
{
    // A change deep inside alters the bytes of each package around it. With root > A > B, a change
    // in B marks B's entry in A and A's entry in root, then stops at root, which has no
    // nestedEntry. Clearing m_rebuilt drops bytes cached before this change.
    for (OPGComponent* p = this; p && p->nestedEntry; p = qobject_cast<OPGComponent*>(p->parent)) {
        p->m_rebuild = true;
        p->m_rebuilt.clear();
        p->nestedEntry->setStatus(ZipFileEntity::Modified);
    }
}

bool OPGComponent::structureLocked() const
{
    // Only settings change a nested package: its components are neither added nor removed.
    return parent != nullptr;
}

bool OPGComponent::createFile(QString path)
{
    FileName = path;
    // A new package keeps its property files where a read one without PropertyDir does.
    PropertyDir = QStringLiteral("/Props");
    if (!zip->createFile(path))
        return false;
    // The archive may already hold an entry for the description; it is reused then, and created
    // only when absent.
    xmlEntry = zip->readZipFile(uri);
    if (xmlEntry)
        zip->pushEntity(uri, xmlEntry);
    else
        xmlEntry = zip->createZipFile(uri);
    if (!xmlEntry)
        return false;
    xmlEntry->setCallBack(this);
    return true;
}

bool OPGComponent::openFile(QString path)
{
    // True means failure here, so the result of parseOPG is inverted. FileName is set even when
    // opening fails.
    FileName = path;
    if (!zip->openFile(path))
        return true;
    return !parseOPG();
}

bool OPGComponent::parseOPG()
{
    // True means the package was read. The description must be handled first, since it sets the
    // PropertyDir and signatureDir that the last two steps use.
    m_refusal.clear();
    ZipFileEntity* entry = zip->readZipFile(uri);
    if (!entry) {
        m_refusal = tr("文件包中没有描述文件");
        return false;
    }
    // Registered before the description is read, so that nothing named in it can
    // take over the description's own entry.
    zip->pushEntity(uri, entry);
    entry->setCallBack(this);
    xmlEntry = entry;
    bool ok = false;
    bool tooLarge = false;
    const QByteArray bytes = entry->readPart(&ok, &tooLarge);
    // The XML is parsed only if its bytes could be read in full. When parsing itself fails,
    // parseOPGXml has already set m_refusal where it has a reason to give, and neither branch
    // below overwrites it.
    if (!ok || !parseOPGXml(bytes)) {
        if (tooLarge)
            m_refusal = tr("文件包的描述文件解压后超过 %1 MB").arg(ZipManager::MaxPartSize >> 20);
        else if (!ok)
            m_refusal = tr("文件包的描述文件无法读取");
        // Undoes the registration made above: the callback is cleared while the entry is still
        // held, then the entry is unregistered and released. xmlEntry must end up null so that
        // later marking and saving do not use a released entry.
        entry->setCallBack(nullptr);
        zip->popEntity(entry);
        zip->realseEntity(entry);
        xmlEntry = nullptr;
        return false;
    }
    parseProperty();
    parseSign();
    return true;
}

bool OPGComponent::parseFile(const QByteArray& bytes)
{
    // True means failure, as in openFile. FileLoc must be set before the call, because the entry
    // in the holder's archive is looked up or created under that name.
    m_refusal.clear();
    if (bytes.isEmpty()) {
        m_refusal = tr("文件为空");
        return true;
    }
    // Climbs to the top of the tree, counting every ancestor and remembering the outermost
    // package. A package directly below the root has depth 1; depth 16 is still opened and 17 is
    // refused.
    int depth = 0;
    OPGComponent* root = this;
    for (AbstractComponent* p = parent; p; p = p->parentComponent()) {
        ++depth;
        if (OPGComponent* package = qobject_cast<OPGComponent*>(p))
            root = package;
    }
    if (depth > MaxNesting) {
        m_refusal = tr("封装包嵌套超过 %1 层").arg(MaxNesting);
        return true;
    }
    // The count is kept on the root so that all branches share one limit. It goes up before the
    // archive is opened, so packages that then fail count too. The 256th is still opened; the
    // 257th is refused and logged, and later ones are refused without a further log line.
    if (++root->m_nestedOpened > MaxNestedPackages) {
        if (root->m_nestedOpened == MaxNestedPackages + 1)
            qCWarning(lcOpgcore) << "more than" << MaxNestedPackages << "nested packages; the rest are not read";
        m_refusal = tr("嵌套的封装包超过 %1 个").arg(MaxNestedPackages);
        return true;
    }
    if (!zip->openFileByStream(bytes))
        return true;
    if (OPGComponent* holder = qobject_cast<OPGComponent*>(parent)) {
        // When a holder is being read, the entry already exists and is claimed here. When a
        // package is being added from a file, there is none yet and one is created. An entry with
        // another callback belongs to another part, and sharing it would let two objects answer
        // for the same bytes.
        ZipFileEntity* entry = holder->zip->readZipFile(FileLoc);
        if (entry) {
            if (entry->callBack() && entry->callBack() != this) {
                holder->zip->realseEntity(entry);
                m_refusal = tr("与其他组件使用同一文件");
                return true;
            }
            holder->zip->pushEntity(FileLoc, entry);
        } else {
            entry = holder->zip->createZipFile(FileLoc);
            if (!entry)
                return true;
        }
        // Set before the description is read, so that a failed parse still leaves nestedEntry for
        // the caller or the destructor to clean up.
        nestedEntry = entry;
        nestedEntry->setCallBack(this);
    }
    return !parseOPG();
}

bool OPGComponent::save(QString path)
{
    // An empty path saves to the file the package was created from, opened from or last saved to.
    const QString target = path.isEmpty() ? FileName : path;
    if (target.isEmpty())
        return false;
    if (zip->save(target) != 0)
        return false;
    // Only a path that was written to is remembered.
    FileName = target;
    return true;
}

QByteArray OPGComponent::openZipFile(QString path)
{
    // Empty bytes come back both for a missing entry and for one without content. The entry is
    // held just long enough to copy its data out.
    ZipFileEntity* entry = zip->readZipFile(path);
    if (!entry)
        return QByteArray();
    const QByteArray data = entry->getFileData(false);
    zip->realseEntity(entry);
    return data;
}

QList<AbstractComponent*> OPGComponent::childrenComponent() const
{
    return children;
}

void OPGComponent::insertComponent(int index, AbstractComponent* component)
{
    // Sections and catalogues: a nested package is written back rebuilt once it changes.
    if (!component)
        return;
    markXmlModified();
    // An index outside the list is clamped: with three children, -1 inserts at the front and 9
    // appends.
    children.insert(qBound(0, index, children.size()), component);
}

AbstractComponent* OPGComponent::addComponent(QString title, QString format, QString filePath)
{
    // Cleared first so that a reason from an earlier call is not taken for this one. Some
    // failures, such as an unknown format, return null and leave it empty.
    m_addRefusal.clear();
    if (structureLocked())
        return nullptr;
    // A file the package could not open again once saved is not taken in, nor read.
    if (QFileInfo(filePath).size() > ZipManager::MaxComponentSize) {
        m_addRefusal = tr("文件超过 %1 MB").arg(ZipManager::MaxComponentSize >> 20);
        return nullptr;
    }
    AbstractComponent* added = nullptr;
    if (is(format, "OFD") || is(format, "PDF")) {
        OFDComponent* file = is(format, "OFD") ? new OFDComponent(zip, this) : new PDFComponent(zip, this);
        // OFDComponent and PDFComponent answer true when the file was taken in, the opposite of
        // parseFile on a package below.
        if (!file->parser(title, filePath)) {
            // Its new entry must not be written empty.
            file->deleteComponent();
            file->deleteLater();
            return nullptr;
        }
        added = file;
    } else if (is(format, "OPG")) {
        // The ID, title and a fresh UUID-based FileLoc are given before parseFile runs, which
        // creates the holder's entry under that name.
        OPGComponent* package = new OPGComponent(this);
        package->ID = QUuid::createUuid().toString();
        package->Title = title;
        clearAttachments(package->attachments);
        package->FileLoc = QStringLiteral("/Component/") + QUuid::createUuid().toString() + QLatin1Char('.')
                           + QFileInfo(filePath).suffix();
        // If the file cannot be opened, parseFile is not run: the refusal stays empty and no entry
        // was created. If parsing fails after the entry was created, that entry is marked removed
        // so the failed package is not stored.
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly) || package->parseFile(file.readAll())) {
            m_addRefusal = package->refusal();
            if (package->nestedEntry)
                package->nestedEntry->setStatus(ZipFileEntity::Removed);
            package->deleteLater();
            return nullptr;
        }
        added = package;
    } else {
        return nullptr;
    }
    // The description is marked and the tree extended only after the file was accepted, so a
    // failed addition changes neither.
    markXmlModified();
    children.append(added);
    return added;
}

bool OPGComponent::deleteComponent(AbstractComponent* component)
{
    // Only direct children of the root package qualify. A component inside a nested package is not
    // in this list, and a nested package refuses the change itself.
    if (!component || structureLocked() || !children.contains(component))
        return false;
    // The stored entry is dealt with first, while the component still exists. Sections and
    // catalogues have no file and are refused here; they leave the list along with their
    // component.
    const int kind = component->type();
    if (kind == OFD || kind == PDF) {
        static_cast<OFDComponent*>(component)->deleteComponent();
    } else if (kind == OPG) {
        OPGComponent* package = static_cast<OPGComponent*>(component);
        if (!package->nestedEntry)
            return false;
        package->nestedEntry->setStatus(ZipFileEntity::Removed);
    } else {
        return false;
    }
    markXmlModified();
    children.removeOne(component);
    // The section and catalogue are stored as elements ahead of their component. Left in the list,
    // they would be written back and then apply to the next component on reading. Removing one
    // that is not in the list does nothing.
    if (AbstractComponent* c = component->getCatalogue())
        children.removeOne(c);
    if (AbstractComponent* s = component->getSection())
        children.removeOne(s);
    delete component;
    return true;
}

AbstractComponent* OPGComponent::findComponentById(QString id)
{
    // Depth-first in list order: a package's own ID is compared before its contents, and the first
    // match wins if an ID occurs twice.
    for (AbstractComponent* child : qAsConst(children)) {
        if (!child)
            continue;
        if (child->getAttritute(QStringLiteral("ID")).toString() == id)
            return child;
        if (child->type() == OPG) {
            if (AbstractComponent* found = static_cast<OPGComponent*>(child)->findComponentById(id))
                return found;
        }
    }
    return nullptr;
}

OPGAttached* OPGComponent::addAttached(QString name, QString filePath)
{
    // A nested package's attachments are listed on its element in the holder's description
    // and stored beside it; the root package has no element to list its own.
    OPGComponent* holder = qobject_cast<OPGComponent*>(parent);
    if (!holder || inNestedPackage())
        return nullptr;
    // The file goes into the holder's archive, not this package's own, and the holder's
    // description is marked only if storing succeeded.
    OPGAttached* attached = storeAttachment(holder->zip, attachments, name, filePath);
    if (attached)
        holder->markXmlModified();
    return attached;
}

bool OPGComponent::delAttached(QString name)
{
    // A nested package's attachments are listed on its element in the holder's description.
    OPGComponent* holder = qobject_cast<OPGComponent*>(parent);
    // The order of the tests matters: removeAttachment changes the list, so it must run only after
    // the other two conditions have passed.
    if (!holder || inNestedPackage() || !removeAttachment(attachments, name))
        return false;
    holder->markXmlModified();
    return true;
}

void OPGComponent::parseSign()
{
    // The folder is empty when the description has no Signatures element, and there is nothing to
    // read then.
    if (!signatureDir.isEmpty())
        sign->parserSignatureXml(signatureDir);
}

QString OPGComponent::addSignature(QString componentId, long pageId, QRectF rect, void* sealFunctions,
                                   QByteArray sealData)
{
    // The first signature gives the package its folder. The description is marked so that
    // appendFolders can list it under Signatures.
    if (signatureDir.isEmpty()) {
        signatureDir = QStringLiteral("/Signs");
        markXmlModified();
    }
    return sign->addSignature(componentId, pageId, rect, sealFunctions, sealData);
}

void OPGComponent::parseProperty()
{
    if (PropertyDir.isEmpty())
        return;
    // Runs after parseOPGXml, which settles PropertyDir. The listed names get a leading slash to
    // match the path form used for entries elsewhere here.
    const QStringList names = zip->getFileList(PropertyDir);
    for (const QString& name : names) {
        const QString path = QLatin1Char('/') + name;
        ZipFileEntity* found = zip->readZipFile(path);
        if (!found)
            continue;
        OPGProperty* property = new OPGProperty(zip, path);
        // A property's parser answers false when it succeeded. A file that is not a readable
        // property is dropped from the list without failing the package.
        if (!property->parser())
            m_properties.append(property);
        else
            delete property;
        zip->realseEntity(found);
    }
}

OPGProperty* OPGComponent::getOPGProperty(QString type, bool create)
{
    // Types are compared without regard to case and the first match is returned, even when create
    // is true, so asking twice for one type does not make a second file.
    for (OPGProperty* p : qAsConst(m_properties)) {
        if (p->type().compare(type, Qt::CaseInsensitive) == 0)
            return p;
    }
    if (!create)
        return nullptr;
    // "/" names the root: its files are "/PropertN.xml", not "//PropertN.xml".
    QString folder = PropertyDir;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString path;
    // Takes the lowest number with no entry: with Propert0.xml and Propert1.xml present, the new
    // file becomes Propert2.xml. Entries found on the way are released, as they were fetched only
    // to test for existence.
    for (int n = 0;; ++n) {
        const QString candidate = folder + QStringLiteral("/Propert%1.xml").arg(n);
        ZipFileEntity* found = zip->readZipFile(candidate);
        if (!found) {
            path = candidate;
            break;
        }
        zip->realseEntity(found);
    }
    path = absolutepath(path, PropertyDir);
    // The path is checked without its leading slash. A name the archive could not accept yields
    // null before any property is created.
    if (!path.startsWith(QLatin1Char('/')) || !ZipManager::isSafeEntryName(path.mid(1)))
        return nullptr;
    OPGProperty* property = new OPGProperty(zip, path);
    property->setType(type);
    m_properties.append(property);
    markXmlModified();
    return property;
}

bool OPGComponent::parser(QDomElement* element)
{
    clearAttachments(attachments);
    // Attachments listed on a nested package's element are stored in the holder's archive, so they
    // are looked up there. Without a holder the package's own archive is used.
    OPGComponent* holder = qobject_cast<OPGComponent*>(parent);
    return readComponentElement(element, holder ? holder->zip : zip, attachments);
}

void OPGComponent::saveToXml(QDomElement* placeholder, QDomDocument* document)
{
    writeComponentElement(placeholder, document, QStringLiteral("OPG"), attachments);
}

bool OPGComponent::parseOPGXml(const QByteArray& bytes)
{
    QDomDocument doc;
    QString error;
    if (!OPGXmlReader::read(&doc, bytes, &error)) {
        qCWarning(lcOpgcore) << "unreadable OPG.xml:" << error;
        m_refusal = tr("文件包的描述文件无法读取：%1").arg(error);
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (!compareNode(root.tagName(), QStringLiteral("OPG")))
        return false;
    // The root element must be OPG and carry a non-empty PackageType; otherwise the file does not
    // count as a package.
    PackageType = root.attribute(QStringLiteral("PackageType"));
    if (PackageType.isEmpty())
        return false;
    Version = root.attribute(QStringLiteral("Version"));

    // A Section or Catalogue applies to the next component that is read successfully, and is then
    // used up. For Section, A, B, component A gets the section and B falls back to the package's
    // own one.
    AbstractComponent* pendingSection = nullptr;
    AbstractComponent* pendingCatalogue = nullptr;
    // Numbers every child node of all Components elements, including text, comments and skipped
    // parts, without restarting between them. getOPGXmlData numbers the nodes the same way, so the
    // two loops must stay in step.
    int position = 0;
    int components = 0;
    int unreadPast = 0; // components past MaxComponents
    m_unread.clear();
    // Entries read for a component, read or not: each is inflated once per package.
    QSet<QString> readEntries;
    ZipManager::InflateBudget budget;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (compareNode(e.tagName(), QStringLiteral("PropertyDir"))) {
            PropertyDir = absolutepath(e.text(), uri);
            continue;
        }
        if (compareNode(e.tagName(), QStringLiteral("Signatures"))) {
            signatureDir = absolutepath(e.text(), uri);
            continue;
        }
        if (!compareNode(e.tagName(), QStringLiteral("Components")))
            continue;
        for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling(), ++position) {
            // Checked once per node so that a long read can be cancelled between components.
            // Returning false makes parseOPG release the description entry.
            if (ZipManager::stopRequested()) {
                m_refusal = tr("打开已取消");
                return false;
            }
            if (!n.isElement())
                continue;
            QDomElement c = n.toElement();
            const bool isPart = compareNode(c.tagName(), QStringLiteral("Component"))
                                || compareNode(c.tagName(), QStringLiteral("Section"))
                                || compareNode(c.tagName(), QStringLiteral("Catalogue"));
            // With a limit of 10000, part 10001 is the first one skipped and the only one logged.
            // Just the skipped components are counted for the user; skipped sections and
            // catalogues are not.
            if (isPart && ++components > MaxComponents) {
                if (components == MaxComponents + 1)
                    qCWarning(lcOpgcore) << "more than" << MaxComponents << "components; the rest are not read";
                if (compareNode(c.tagName(), QStringLiteral("Component")))
                    ++unreadPast;
                continue;
            }
            // Parts that cannot be read are deleted at once: thousands of pending deletions
            // would make each deletion search them all.
            if (compareNode(c.tagName(), QStringLiteral("Catalogue"))
                || compareNode(c.tagName(), QStringLiteral("Section"))) {
                const bool isSection = compareNode(c.tagName(), QStringLiteral("Section"));
                AbstractComponent* setting = isSection ? static_cast<AbstractComponent*>(new SectionComponent(this))
                                                       : new CatalogueComponent(this);
                // An unreadable setting gets no entry in m_readPositions, so its element is kept
                // as it stands when the description is written again.
                if (!setting->parser(&c)) {
                    delete setting;
                    continue;
                }
                setting->setSource(position, c);
                children.append(setting);
                m_readPositions.insert(position);
                (isSection ? pendingSection : pendingCatalogue) = setting;
                continue;
            }
            if (!compareNode(c.tagName(), QStringLiteral("Component")))
                continue;

            const QString format = c.attribute(QStringLiteral("Format"));
            AbstractComponent* component = nullptr;
            if (is(format, "OFD"))
                component = new OFDComponent(zip, this);
            else if (is(format, "PDF"))
                component = new PDFComponent(zip, this);
            else if (is(format, "OPG"))
                component = new OPGComponent(this);
            else
                return false;

            // A component that cannot be read is dropped from the tree but its element
            // is kept in the description (see getOPGXmlData), and reading goes on; the user
            // is told which and why.
            if (!component->parser(&c)) {
                delete component;
                continue;
            }
            // FileLoc is known only after the element was parsed. The leading slash is cut off so
            // that "/a.ofd" and "a.ofd" count as one entry in readEntries.
            const QString fileLoc = component->getAttritute(QStringLiteral("FileLoc")).toString();
            // An entry that another part already answers for would be refused after reading
            // it, and one that failed fails again: a description naming one large file many
            // times must not inflate it each time.
            const QString entryName = fileLoc.startsWith(QLatin1Char('/')) ? fileLoc.mid(1) : fileLoc;
            // Named by its title, or where it has none by its file.
            const auto drop = [&](const QString& why) {
                const QString title = component->getAttritute(QStringLiteral("Title")).toString();
                m_unread << tr("%1（%2）").arg(title.isEmpty() ? entryName : title, why);
                delete component;
            };
            // A name seen before is not fetched again, which leaves entry null. The message below
            // therefore tests readBefore as well, to tell a shared file from a missing one.
            const bool readBefore = readEntries.contains(entryName);
            ZipFileEntity* entry = readBefore ? nullptr : zip->readZipFile(fileLoc);
            if (entry)
                readEntries.insert(entryName);
            if (!entry || entry->callBack()) {
                zip->realseEntity(entry);
                drop(entry || readBefore ? tr("与其他组件使用同一文件") : tr("文件包中没有此文件"));
                continue;
            }
            // Components past the package's budget are named, not read; one larger than any
            // may be refuses the package below.
            const qint64 claimed = entry->claimedSize();
            // A negative claim is not held against the budget, and a claim above the component
            // limit passes on purpose: readBounded then reports it as too large, and the whole
            // package is refused.
            if (claimed >= 0 && claimed <= ZipManager::MaxComponentSize && !budget.allows(claimed)) {
                zip->realseEntity(entry);
                drop(tr("文件包解压后超过 %1 MB").arg(ZipManager::MaxPackageInflated >> 20));
                continue;
            }
            bool ok = false;
            bool tooLarge = false;
            const QByteArray data = entry->readBounded(ZipManager::MaxComponentSize, &ok, &tooLarge);
            // A read that failed part-way may have inflated all it claimed.
            budget.spend(ok ? data.size() : qMax<qint64>(0, claimed));
            // A component larger than any the engine may hold refuses the package, as a size
            // that cannot be trusted does.
            if (tooLarge) {
                zip->realseEntity(entry);
                delete component;
                m_refusal =
                    tr("文件包内的文件解压后超过 %1 MB：%2").arg(ZipManager::MaxComponentSize >> 20).arg(entryName);
                return false;
            }
            bool failed = !ok;
            QString why = tr("文件无法解压");
            if (!failed) {
                if (component->type() == OPG) {
                    auto* package = static_cast<OPGComponent*>(component);
                    // The two parsers answer in opposite senses: true from a package means
                    // failure, true from an OFD or PDF component means success. Hence the negation
                    // in the other branch only.
                    failed = package->parseFile(data);
                    why = package->refusal().isEmpty() ? tr("不是可读的封装包") : package->refusal();
                } else {
                    failed = !static_cast<OFDComponent*>(component)->parseFile(data);
                    why = component->type() == PDF ? tr("不是可读的PDF文件") : tr("不是可读的OFD文件");
                }
            }
            // Released whether or not parsing worked. A nested package has by then fetched and
            // claimed the entry for itself in parseFile.
            zip->realseEntity(entry);
            if (failed) {
                drop(why);
                continue;
            }
            component->setCatalogue(pendingCatalogue ? pendingCatalogue : catalogue);
            component->setSection(pendingSection ? pendingSection : section);
            // The position and element tie the component to its place in the description. Only
            // successfully read parts enter m_readPositions; the rest are treated as foreign and
            // kept untouched.
            component->setSource(position, c);
            children.append(component);
            m_readPositions.insert(position);
            pendingSection = nullptr;
            pendingCatalogue = nullptr;
        }
    }
    if (unreadPast > 0)
        m_unread << tr("其余 %1 个组件（文件包的组件超过 %2 个）").arg(unreadPast).arg(MaxComponents);
    const QString folder = PropertyDir.isEmpty() ? QString() : usableFolder(PropertyDir);
    if (folder.isEmpty() && !PropertyDir.isEmpty())
        qCWarning(lcOpgcore) << "property folder no entry can lie in, the usual one is used:" << PropertyDir;
    // PropertyDir is never empty from here on. A description without one, or with an unusable one,
    // gets "/Props", where parseProperty then looks for files.
    PropertyDir = folder.isEmpty() ? QStringLiteral("/Props") : folder;
    return true;
}

void OPGComponent::writeChild(AbstractComponent* child, QDomElement* parentElement, QDomDocument* document)
{
    QString name;
    switch (child->type()) {
    case OFD:
    case PDF:
    case OPG:
        name = QStringLiteral("Component");
        break;
    case Catalogue:
        name = QStringLiteral("Catalogue");
        break;
    case Section:
        name = QStringLiteral("Section");
        break;
    default:
        return;
    }
    // The element is attached first and filled afterwards. QDomElement copies refer to the same
    // node, so what saveToXml sets through the placeholder appears in the document.
    QDomElement placeholder = document->createElement(name);
    parentElement->appendChild(placeholder);
    child->saveToXml(&placeholder, document);
}

void OPGComponent::appendFolders(QDomElement* root, QDomDocument* document)
{
    // A folder is listed only while something uses it, so a package with neither properties nor
    // signatures gets neither element.
    if (!m_properties.isEmpty()) {
        QDomElement dir = document->createElement(QStringLiteral("PropertyDir"));
        dir.appendChild(document->createTextNode(PropertyDir));
        root->appendChild(dir);
    }
    if (sign && sign->getSignCount() != 0) {
        QDomElement dir = document->createElement(QStringLiteral("Signatures"));
        dir.appendChild(document->createTextNode(signatureDir));
        root->appendChild(dir);
    }
}

QByteArray OPGComponent::newOPGXmlData()
{
    // Builds the description from the tree alone, for a new package or when the stored description
    // is missing or unreadable.
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("OPG"));
    root.setAttribute(QStringLiteral("PackageType"), QStringLiteral("other"));
    root.setAttribute(QStringLiteral("Version"), QStringLiteral("1.0"));
    doc.appendChild(root);
    QDomElement components = doc.createElement(QStringLiteral("Components"));
    root.appendChild(components);
    for (AbstractComponent* child : qAsConst(children)) {
        if (child)
            writeChild(child, &components, &doc);
    }
    appendFolders(&root, &doc);
    return OPGXmlWriter::toBytes(doc);
}

QByteArray OPGComponent::getOPGXmlData()
{
    if (!xmlEntry)
        return newOPGXmlData();
    // Starts from the stored description, so that elements and attributes this class does not know
    // survive. The positions in m_readPositions refer to this same text.
    QDomDocument doc;
    if (!OPGXmlReader::read(&doc, xmlEntry->readPart()) || doc.documentElement().isNull())
        return newOPGXmlData();
    QDomElement root = doc.documentElement();

    // The index in slots_ equals the position counted in parseOPGXml; group says which Components
    // element the node came from, so it can go back there.
    struct Slot { QDomNode node; int group; };
    QList<QDomElement> groups;
    QList<Slot> slots_;
    QList<QDomElement> folders;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (compareNode(e.tagName(), QStringLiteral("PropertyDir"))
            || compareNode(e.tagName(), QStringLiteral("Signatures"))) {
            folders.append(e);
        } else if (compareNode(e.tagName(), QStringLiteral("Components"))) {
            for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling())
                slots_.append({n, groups.size()});
            groups.append(e);
        }
    }
    // Removed only after the walk above, since detaching an element during it would cut off its
    // next sibling. appendFolders adds current ones at the end.
    for (QDomElement& f : folders)
        root.removeChild(f);
    if (groups.isEmpty()) {
        // Another producer's description without Components: give the components one
        // where a new description has it.
        QDomElement components = doc.createElement(QStringLiteral("Components"));
        root.insertBefore(components, root.firstChild());
        groups.append(components);
    }
    // The groups are emptied, but the nodes stay usable through the handles in slots_ and can be
    // appended again in their new order.
    for (QDomElement& g : groups) {
        while (!g.firstChild().isNull())
            g.removeChild(g.firstChild());
    }

    // Elements read into components are rewritten from the tree in its order; elements
    // that were never read (foreign ones, components that failed to open) stay in place.
    int cursor = 0;
    auto keepUnread = [&](int upTo) {
        for (; cursor < upTo; ++cursor) {
            // A position that was read but is skipped here belongs to a component that was deleted
            // or moved. Its old element is dropped; if the component is still in the tree, it is
            // written separately.
            if (!m_readPositions.contains(cursor))
                groups[slots_.at(cursor).group].appendChild(slots_.at(cursor).node);
        }
    };
    // Children without a usable old position wait here until the next child that has one. For
    // slots A, foreign, B and tree A, New, B the result is A, foreign, New, B.
    QList<AbstractComponent*> pending;
    for (AbstractComponent* child : qAsConst(children)) {
        if (!child)
            continue;
        const int p = child->sourceIndex();
        // Positions must rise along the tree. If B from slot 2 now stands before A from slot 0, B
        // is written first and moves cursor to 3; A then fails the test and is written later as if
        // it were new.
        if (p >= cursor && p < slots_.size() && m_readPositions.contains(p)) {
            keepUnread(p);
            QDomElement group = groups[slots_.at(p).group];
            for (AbstractComponent* added : qAsConst(pending))
                writeChild(added, &group, &doc);
            pending.clear();
            writeChild(child, &group, &doc);
            cursor = p + 1;
        } else {
            pending.append(child);
        }
    }
    // Unread nodes after the last matched child go back first; children still waiting then follow
    // at the end of the last group.
    keepUnread(slots_.size());
    QDomElement last = groups.last();
    for (AbstractComponent* added : qAsConst(pending))
        writeChild(added, &last, &doc);

    appendFolders(&root, &doc);
    return OPGXmlWriter::toBytes(doc);
}

QByteArray OPGComponent::getFileData(QString path)
{
    // The outcome is dropped here, so a failed rebuild looks like empty data. Callers that must
    // tell the two apart use getFileDataChecked.
    bool ok = true;
    return getFileDataChecked(path, &ok);
}

QByteArray OPGComponent::getFileDataChecked(QString path, bool* ok)
{
    *ok = true;
    // This object answers for two entries: the description in its own archive and, for a nested
    // package, the package file in the holder's archive. Another path gives empty bytes with ok
    // left true.
    if (path.compare(uri, Qt::CaseInsensitive) == 0) {
        if (xmlEntry && xmlEntry->status() == ZipFileEntity::Added)
            return newOPGXmlData();
        return getOPGXmlData();
    }
    if (!FileLoc.isEmpty() && path.compare(FileLoc, Qt::CaseInsensitive) == 0 && nestedEntry) {
        if (m_rebuild) {
            // The archive is written once and kept until markArchiveChanged clears it. A failed
            // write stores nothing, so the next request tries again.
            if (m_rebuilt.isEmpty()) {
                QByteArray bytes;
                *ok = zip->writeArchive(&bytes);
                if (!*ok)
                    return QByteArray();
                m_rebuilt = bytes;
            }
            return m_rebuilt;
        }
        // An unchanged package is passed on without rebuilding: one that came with the holder from
        // its stored entry, one added in this session from the bytes it was opened with.
        if (nestedEntry->status() != ZipFileEntity::Added)
            return nestedEntry->getFileData(true, ok);
        return zip->getFileStream();
    }
    return QByteArray();
}
