#include "OPGXmlReader.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

const qint64 OPGXmlReader::MaxExpandedCharacters = 16 * 1024 * 1024;

namespace {

// Entities one document may declare: package XML declares none, and each declared one is counted
// through the whole document.
const int MaxEntityDeclarations = 64;

QString tr(const char* text) { return QCoreApplication::translate("OPGXmlReader", text); }

// Characters the entity `name` stands for once expanded, its references within counted through
// `sizes`; -1 for a reference loop or a size past the limit.
qint64 expandedSize(const QString& name, const QHash<QString, QString>& values, QHash<QString, qint64>* sizes,
                    QSet<QString>* open)
{
    if (sizes->contains(name))
        return sizes->value(name);
    if (open->contains(name))
        return -1;
    open->insert(name);
    const QString value = values.value(name);
    qint64 size = value.size();
    for (auto it = values.constBegin(); it != values.constEnd() && size >= 0; ++it) {
        const int uses = value.count(QLatin1Char('&') + it.key() + QLatin1Char(';'));
        if (uses == 0)
            continue;
        const qint64 each = expandedSize(it.key(), values, sizes, open);
        size = each < 0 ? -1 : size + uses * each;
        if (size > OPGXmlReader::MaxExpandedCharacters)
            size = -1;
    }
    open->remove(name);
    sizes->insert(name, size);
    return size;
}

// Reckons from the declarations how far the document's entities expand it, without expanding
// them; the reason when past the limit or when they cannot be read, else empty.
QString expansionRefusal(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd() && !reader.isDTD() && !reader.isStartElement())
        reader.readNext();
    if (!reader.isDTD())
        return tr("实体声明无法读取");
    const QXmlStreamEntityDeclarations declared = reader.entityDeclarations();
    if (declared.size() > MaxEntityDeclarations)
        return tr("声明的实体超过 %1 个").arg(MaxEntityDeclarations);
    QHash<QString, QString> values;
    for (const QXmlStreamEntityDeclaration& e : declared) {
        // An external entity would be read from elsewhere: never wanted in a package.
        if (!e.systemId().isEmpty() || !e.publicId().isEmpty())
            return tr("含外部实体");
        values.insert(e.name().toString(), e.value().toString());
    }
    QHash<QString, qint64> sizes;
    QSet<QString> open;
    qint64 total = bytes.size();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const qint64 each = expandedSize(it.key(), values, &sizes, &open);
        const qint64 uses = bytes.count(QByteArray("&") + it.key().toUtf8() + ';');
        total = each < 0 ? -1 : total + uses * each;
        if (total < 0 || total > OPGXmlReader::MaxExpandedCharacters)
            return tr("实体展开后超过 %1 个字符").arg(OPGXmlReader::MaxExpandedCharacters);
    }
    return QString();
}

} // namespace

bool OPGXmlReader::read(QDomDocument* document, const QByteArray& bytes, QString* error)
{
    // Only declared entities can make a document grow; the others need no second walk.
    if (bytes.contains("<!ENTITY")) {
        const QString refusal = expansionRefusal(bytes);
        if (!refusal.isEmpty()) {
            if (error)
                *error = refusal;
            return false;
        }
    }
    return document->setContent(bytes, false, error);
}
