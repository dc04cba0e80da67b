/*
 * Ties the file of a package component to a document opened in the vdx engine. One parser overload
 * reads an element of the package description, the other takes a local file, gives it a new ID and
 * path and opens it through parseFile. parseFile finds or creates the ZIP entry for FileLoc and
 * registers this object as its callback, so that getFileData can supply the bytes. Attachments are
 * kept in a map beside the document and do not pass through the engine.
 */
#include "OFDComponent.h"
#include "OPGAttached.h"
#include "OPGComponent.h"
#include "ZipFileEntity.h"
#include "ZipManager.h"
#include "vdx.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

OFDComponent::OFDComponent(ZipManager* z, AbstractComponent* parent)
    : AbstractComponent(parent), zip(z), entry(nullptr), document(nullptr)
{
}

OFDComponent::~OFDComponent()
{
    // The entry can outlive this component and must not keep a pointer to it. A callback that
    // belongs to another owner is left alone.
    if (entry && entry->callBack() == this)
        entry->setCallBack(nullptr);
    if (document) {
        vdx_close_document(document);
        document = nullptr;
    }
    clearAttachments(attachments);
}

int OFDComponent::type()
{
    return OFD;
}

QString OFDComponent::formatName() const
{
    return QStringLiteral("OFD");
}

QVariant OFDComponent::getAttritute(QString key)
{
    if (key.compare(QLatin1String("Attachs"), Qt::CaseInsensitive) == 0)
        return attachments;
    return AbstractComponent::getAttritute(key);
}

bool OFDComponent::parser(QDomElement* element)
{
    // Emptied first, so that reading a second time does not mix old attachments with new ones.
    clearAttachments(attachments);
    return readComponentElement(element, zip, attachments);
}

void OFDComponent::saveToXml(QDomElement* placeholder, QDomDocument* doc)
{
    writeComponentElement(placeholder, doc, formatName(), attachments);
}

vdx_document_s* OFDComponent::getDoc() const
{
    return document;
}

bool OFDComponent::parseFile(const QByteArray& bytes)
{
    if (!zip)
        return false;
    const QString fileName = QFileInfo(FileLoc).fileName();
    ZipFileEntity* found = zip->readZipFile(FileLoc);
    if (found) {
        // An entry that another owner answers for is not a document of this component.
        if (found->callBack() && found->callBack() != this) {
            zip->realseEntity(found);
            return false;
        }
        zip->pushEntity(FileLoc, found);
        entry = found;
    } else {
        // No entry has this path yet, which is the normal case for a file being added.
        entry = zip->createZipFile(FileLoc);
        if (!entry)
            return false;
    }
    entry->setCallBack(this);

    // A repeated call replaces the open document; without the close the old one would be lost.
    if (document) {
        vdx_close_document(document);
        document = nullptr;
    }
    if (vdx_document_url_init(&document) != 0) {
        document = nullptr;
        return false;
    }
    const QByteArray name = fileName.toUtf8();
    // All bytes are at hand, so they are set before opening and the download is reported finished
    // right after it. The first step that fails skips the rest, and document is then null again.
    if (vdx_document_url_set_bytes(document, bytes) != 0 || vdx_document_url_open(document, name.constData()) != 0
        || vdx_document_url_download_finished(document) != 0) {
        vdx_close_document(document);
        document = nullptr;
        return false;
    }
    return true;
}

bool OFDComponent::parser(QString title, QString filePath)
{
    ID = QUuid::createUuid().toString();
    Title = title;
    clearAttachments(attachments);
    // The new UUID keeps files of the same name apart: two files called a.ofd get different paths,
    // both ending in .ofd.
    FileLoc = QStringLiteral("/Component/") + QUuid::createUuid().toString() + QLatin1Char('.')
              + QFileInfo(filePath).suffix();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return parseFile(file.readAll());
}

QByteArray OFDComponent::getFileData(QString path)
{
    if (path != FileLoc || !entry)
        return QByteArray();
    // Only for an entry with the status Added do the bytes come from the engine; otherwise the
    // entry supplies them itself.
    if (entry->status() != ZipFileEntity::Added)
        return entry->getFileData(true);
    if (!document)
        return QByteArray();
    unsigned char* data = nullptr;
    const long length = vdx_document_url_get_content(document, &data);
    if (length <= 0 || !data)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(data), int(length));
}

void OFDComponent::markPackageModified()
{
    // A parent that is no package gives null here, and there is nothing to mark.
    if (OPGComponent* package = qobject_cast<OPGComponent*>(parent))
        package->markXmlModified();
}

OPGAttached* OFDComponent::addAttached(QString name, QString filePath)
{
    // Nothing below a nested package is written back, so nothing is added there.
    if (inNestedPackage())
        return nullptr;
    OPGAttached* attached = storeAttachment(zip, attachments, name, filePath);
    // Marked only after success: a file that could not be stored must not cause the description to
    // be written again.
    if (attached)
        markPackageModified();
    return attached;
}

bool OFDComponent::delAttached(QString name)
{
    // The nested test stands first because removeAttachment already changes the map.
    if (inNestedPackage() || !removeAttachment(attachments, name))
        return false;
    markPackageModified();
    return true;
}

bool OFDComponent::deleteComponent()
{
    // The entry is not deleted, only given the Removed status, and only while this component
    // answers for it.
    if (entry && entry->callBack() == this)
        entry->setStatus(ZipFileEntity::Removed);
    if (document) {
        vdx_close_document(document);
        document = nullptr;
    }
    return true;
}
