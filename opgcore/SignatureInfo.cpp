/*
 * Reads a package signature's XML description into plain fields and builds that description again
 * when the package is saved. parser() needs fileLoc set beforehand, and it claims the description
 * entry and the signed value entry from the ZipManager with this object as their callback. A later
 * save then reaches getFileData() through those entries once they are marked as changed.
 * verifyStatus starts true and parser() only ever lowers it, when the description cannot be
 * claimed, read or recognised.
 */
#include "SignatureInfo.h"
#include "AbstractComponent.h"
#include "OPGXmlWriter.h"
#include "ZipFileEntity.h"
#include "ZipManager.h"
#include "OPGXmlReader.h"

#include <QDomDocument>

namespace {
bool named(const QDomElement& e, const char* name)
{
    return AbstractComponent::compareNode(e.tagName(), QLatin1String(name));
}

QDomElement textElement(QDomDocument& doc, const QString& name, const QString& text)
{
    QDomElement e = doc.createElement(name);
    e.appendChild(doc.createTextNode(text));
    return e;
}
}

SignatureInfo::SignatureInfo(OPGSignature* o, ZipManager* z)
    : owner(o), zip(z), xmlEntity(nullptr), valueEntity(nullptr), verifyStatus(true), id(0)
{
}

SignatureInfo::~SignatureInfo()
{
    // The entity may have been handed to another owner since, so the callback is cleared only
    // while it still points here. Both entities are dereferenced, and the ZipManager deletes its
    // registered ones, so this object must be destroyed before the manager.
    if (xmlEntity && xmlEntity->callBack() == this)
        xmlEntity->setCallBack(nullptr);
    if (valueEntity && valueEntity->callBack() == this)
        valueEntity->setCallBack(nullptr);
    xmlEntity = nullptr;
    valueEntity = nullptr;
}

void SignatureInfo::parser()
{
    // A signature whose description cannot be read is not shown as valid.
    xmlEntity = zip ? zip->claimZipFile(fileLoc, this) : nullptr;
    // A null entity covers no manager, no such entry, and an entry that another owner has already
    // claimed.
    if (!xmlEntity) {
        verifyStatus = false;
        return;
    }
    QDomDocument doc;
    if (!OPGXmlReader::read(&doc, xmlEntity->readPart())) {
        verifyStatus = false;
        return;
    }
    const QDomElement root = doc.documentElement();
    if (!named(root, "Signature")) {
        verifyStatus = false;
        return;
    }
    // Results are added to references and appearances without clearing them first, so a second
    // call on the same object would list each stamp twice.
    for (QDomElement c = root.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (named(c, "SignedValue")) {
            signedValue = AbstractComponent::absolutepath(c.text(), fileLoc);
            // zip cannot be null here, since xmlEntity could not have been claimed without it. A
            // failed claim leaves valueEntity as it was and does not touch verifyStatus.
            ZipFileEntity* v = zip->claimZipFile(signedValue, this);
            if (v)
                valueEntity = v;
        } else if (named(c, "SignedInfo")) {
            for (QDomElement i = c.firstChildElement(); !i.isNull(); i = i.nextSiblingElement()) {
                if (named(i, "Provider")) {
                    providerName = i.attribute(QStringLiteral("ProviderName"));
                    company = i.attribute(QStringLiteral("Company"));
                    version = i.attribute(QStringLiteral("Version"));
                    protocolVer = i.attribute(QStringLiteral("ProtocolVer"));
                } else if (named(i, "References")) {
                    checkMethod = i.attribute(QStringLiteral("CheckMethod"));
                    for (QDomElement r = i.firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
                        if (!named(r, "Reference"))
                            continue;
                        // The first CheckValue counts and later ones are ignored; a Reference
                        // without one is left out of the map altogether.
                        QDomElement value;
                        for (QDomElement v = r.firstChildElement(); !v.isNull(); v = v.nextSiblingElement()) {
                            if (named(v, "CheckValue")) {
                                value = v;
                                break;
                            }
                        }
                        if (value.isNull())
                            continue;
                        // The path is resolved against the description's own location before it
                        // becomes the key. If two references resolve to the same path, the later
                        // value replaces the earlier.
                        references.insert(AbstractComponent::absolutepath(r.attribute(QStringLiteral("FileRef")), fileLoc),
                                          value.text());
                    }
                } else if (named(i, "SignatureDateTime")) {
                    signatureDateTime = i.text();
                } else if (named(i, "SignatureMethod")) {
                    signatureMethod = i.text();
                } else if (named(i, "StampAnnot")) {
                    OPGSignature::SignAppearance a;
                    // toInt() without an ok flag yields 0 for missing or malformed numbers, so a
                    // stamp with a bad ID is still kept.
                    a.id = i.attribute(QStringLiteral("ID")).toInt(nullptr, 10);
                    a.componentId = i.attribute(QStringLiteral("ComponentID"));
                    a.pageRef = i.attribute(QStringLiteral("PageRef")).toInt(nullptr, 10);
                    a.boundary = OPGSignature::textToRect(i.attribute(QStringLiteral("Boundary")));
                    a.clip = OPGSignature::textToRect(i.attribute(QStringLiteral("Clip")));
                    appearances.append(a);
                }
            }
        }
    }
}

QByteArray SignatureInfo::getFileData(QString path)
{
    // The bytes come from memory and parser() does not fill them, so signedValueData must be set
    // before the value entry is marked as changed. Until then a save reads that entry from the
    // archive and never asks here.
    if (!signedValue.isEmpty() && path.compare(signedValue, Qt::CaseInsensitive) == 0)
        return signedValueData;
    // An empty fileLoc must not match an empty path, hence the separate test. Any path this object
    // does not own yields no bytes.
    if (fileLoc.isEmpty() || path.compare(fileLoc, Qt::CaseInsensitive) != 0)
        return QByteArray();

    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Signature"));
    doc.appendChild(root);
    QDomElement info = doc.createElement(QStringLiteral("SignedInfo"));
    root.appendChild(info);

    QDomElement provider = doc.createElement(QStringLiteral("Provider"));
    provider.setAttribute(QStringLiteral("ProviderName"), providerName);
    provider.setAttribute(QStringLiteral("Company"), company);
    provider.setAttribute(QStringLiteral("Version"), version);
    info.appendChild(provider);
    info.appendChild(textElement(doc, QStringLiteral("SignatureMethod"), signatureMethod));
    info.appendChild(textElement(doc, QStringLiteral("SignatureDateTime"), signatureDateTime));

    // Without any appearance a default one is used, so the StampAnnot element is written either
    // way.
    const OPGSignature::SignAppearance a =
        appearances.isEmpty() ? OPGSignature::SignAppearance() : appearances.last();
    QDomElement stamp = doc.createElement(QStringLiteral("StampAnnot"));
    stamp.setAttribute(QStringLiteral("ID"), QString::number(a.id));
    stamp.setAttribute(QStringLiteral("PageRef"), QString::number(a.pageRef));
    stamp.setAttribute(QStringLiteral("ComponentID"), a.componentId);
    stamp.setAttribute(QStringLiteral("Boundary"), OPGSignature::rectToText(a.boundary));
    info.appendChild(stamp);

    QDomElement refs = doc.createElement(QStringLiteral("References"));
    refs.setAttribute(QStringLiteral("CheckMethod"), checkMethod);
    // QMap iterates in key order, so the references come out in the same order however they were
    // inserted.
    for (auto it = references.constBegin(); it != references.constEnd(); ++it) {
        QDomElement r = doc.createElement(QStringLiteral("Reference"));
        r.setAttribute(QStringLiteral("FileRef"), it.key());
        r.appendChild(textElement(doc, QStringLiteral("CheckValue"), it.value().toString()));
        refs.appendChild(r);
    }
    info.appendChild(refs);
    root.appendChild(textElement(doc, QStringLiteral("SignedValue"), signedValue));
    return OPGXmlWriter::toBytes(doc);
}
