/*
 * Holds one property file of a package as a type and a map of names to values. The constructor
 * binds the object to a zip entity and registers itself as that entity's callback, parser() fills
 * the map from the entity's XML, and edits mark the entity as modified. getFileData() is the
 * callback side, building the XML again from the map. Without an entity the object still works as
 * a plain map in memory.
 */
#include "OPGProperty.h"
#include "OPGLog.h"
#include "AbstractComponent.h"
#include "OPGXmlWriter.h"
#include "ZipFileEntity.h"
#include "ZipManager.h"
#include "OPGXmlReader.h"

#include <QDomDocument>

OPGProperty::OPGProperty(ZipManager* z, QString path)
    : zip(z), entity(nullptr), m_path(path)
{
    if (!zip)
        return;
    entity = zip->readZipFile(path);
    if (entity) {
        // An entity that already answers to another callback is given back and not shared. The
        // object then stays without an entity, so parser() reports failure.
        if (entity->callBack() && entity->callBack() != this) {
            zip->realseEntity(entity);
            entity = nullptr;
            return;
        }
        zip->pushEntity(path, entity);
    } else {
        entity = zip->createZipFile(path);
    }
    if (entity)
        entity->setCallBack(this);
}

OPGProperty::~OPGProperty()
{
    // Detaches only its own registration, so a callback set by another object since then stays in
    // place.
    if (entity && entity->callBack() == this)
        entity->setCallBack(nullptr);
}

bool OPGProperty::parser()
{
    if (!entity)
        return true;
    QDomDocument doc;
    QString error;
    if (!OPGXmlReader::read(&doc, entity->readPart(), &error)) {
        qCWarning(lcOpgcore) << "unreadable property file, skipped:" << error;
        return true;
    }
    const QDomElement root = doc.documentElement();
    if (!AbstractComponent::compareNode(root.tagName(), QStringLiteral("Properties")))
        return true;
    m_type = root.attribute(QStringLiteral("Type"));
    for (QDomElement p = root.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
        // Other elements are skipped. A repeated name keeps the last value, since insert()
        // replaces the earlier one.
        if (AbstractComponent::compareNode(p.tagName(), QStringLiteral("Property")))
            properties.insert(p.attribute(QStringLiteral("Name")), p.text());
    }
    return false;
}

QString OPGProperty::type() const
{
    return m_type;
}

void OPGProperty::setType(QString type)
{
    m_type = type;
}

QString OPGProperty::path() const
{
    return m_path;
}

QMap<QString, QString> OPGProperty::getProperty() const
{
    return properties;
}

void OPGProperty::setProperty(QString name, QString value)
{
    if (name.isEmpty())
        return;
    properties.insert(name, value);
    if (entity)
        entity->setStatus(ZipFileEntity::Modified);
}

void OPGProperty::delProperty(QString name)
{
    if (name.isEmpty())
        return;
    properties.remove(name);
    if (entity)
        entity->setStatus(ZipFileEntity::Modified);
}

QByteArray OPGProperty::getFileData(QString)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Properties"));
    root.setAttribute(QStringLiteral("Type"), m_type);
    doc.appendChild(root);
    // QMap iterates in ascending key order, so the output order does not depend on the order of
    // edits.
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        QDomElement p = doc.createElement(QStringLiteral("Property"));
        p.setAttribute(QStringLiteral("Name"), it.key());
        p.setAttribute(QStringLiteral("DataType"), QStringLiteral("String"));
        p.appendChild(doc.createTextNode(it.value()));
        root.appendChild(p);
    }
    return OPGXmlWriter::toBytes(doc);
}
