/*
 * Holds all parts of an OFD package in memory, passes its XML parts to a caller's checking
 * callback and writes the package back with replaced parts. openDoc must succeed first: it fills
 * the part order, the bytes by name and the XML types by name, and the other methods work on those
 * copies. A change made through changeXmlFile therefore reaches the disk only with save or saveAs.
 * A non-empty m_path marks an open package.
 */
#include "FVDocComplianceCheck_Ofd.h"
#include "FVSaveFile.h"

#include <fixdoc/packageparts.h>

namespace {
// The part type a package's file name usually stands for; empty when the name says nothing.
QString typeByName(const QString& entry)
{
    // Takes the text after the last slash, so "Doc_0/Pages/Page_0/Content.xml" is looked up as
    // "Content.xml" and gives "Page". A name without a slash is used whole.
    const QString file = entry.section(QLatin1Char('/'), -1);
    static const struct {
        const char* file;
        const char* type;
    } kNames[] = {{"OFD.xml", "OFD"},
                  {"Document.xml", "Document"},
                  {"PublicRes.xml", "Res"},
                  {"DocumentRes.xml", "Res"},
                  {"Res.xml", "Res"},
                  {"Content.xml", "Page"},
                  {"Annotations.xml", "Annotations"},
                  {"Annotation.xml", "PageAnnot"},
                  {"Signatures.xml", "Signatures"},
                  {"Signature.xml", "Signature"},
                  {"CustomTags.xml", "CustomTags"},
                  {"Extensions.xml", "Extensions"},
                  {"Attachments.xml", "Attachments"},
                  {"DocVersion.xml", "DocVersion"}};
    for (const auto& n : kNames) {
        if (file.compare(QLatin1String(n.file), Qt::CaseInsensitive) == 0)
            return QLatin1String(n.type);
    }
    return QString();
}
} // namespace

FVDocComplianceCheck_Ofd::FVDocComplianceCheck_Ofd(QObject* parent) : QObject(parent) {}

bool FVDocComplianceCheck_Ofd::openDoc(const QString& path)
{
    // Cleared before reading, so that after a failed open schemaCheck returns -1 and the saves
    // return false instead of working on the previous package.
    m_path.clear();
    m_order.clear();
    m_parts.clear();
    m_types.clear();
    QList<fixdoc::PackagePart> parts;
    if (!fixdoc::readPackageParts(path, &parts))
        return false;
    for (const fixdoc::PackagePart& part : qAsConst(parts)) {
        m_order << part.name;
        m_parts.insert(part.name, part.data);
        // Other parts stay in m_order and m_parts, because saveAs has to write them back. They
        // only get no type, which is how schemaCheck knows to skip them.
        if (!part.name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            continue;
        // Malformed XML is walked too, so that the check reports it, typed by its usual name.
        m_types.insert(part.name, part.rootElement.isEmpty() ? typeByName(part.name) : part.rootElement);
    }
    m_path = path;
    return true;
}

QString FVDocComplianceCheck_Ofd::partType(const QString& partPath) const
{
    // Names are stored without a leading slash while schemaCheck reports them with one. Dropping
    // it lets a path from the callback be passed straight back in.
    QString p = partPath;
    if (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    return m_types.value(p);
}

int FVDocComplianceCheck_Ofd::schemaCheck(int (*cb)(const unsigned char*, unsigned int, const char*, const char*, void*),
                                          void* user)
{
    if (m_path.isEmpty() || !cb)
        return -1;
    int n = 0;
    for (const QString& name : qAsConst(m_order)) {
        if (!m_types.contains(name))
            continue;
        const QByteArray data = m_parts.value(name);
        const QByteArray type = m_types.value(name).toUtf8();
        const QByteArray path = (QStringLiteral("/") + name).toUtf8();
        // The pointers refer to this round's local arrays, so the callback must copy what it wants
        // to keep. Its return value is ignored: the result of schemaCheck counts the parts handed
        // over, not the errors found.
        cb(reinterpret_cast<const unsigned char*>(data.constData()), uint(data.size()), type.constData(),
           path.constData(), user);
        ++n;
    }
    return n;
}

QByteArray FVDocComplianceCheck_Ofd::getXmlFileStream(const QString& partPath)
{
    QString p = partPath;
    if (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    return m_parts.value(p);
}

void FVDocComplianceCheck_Ofd::changeXmlFile(const QString& partPath, const QByteArray& data)
{
    QString p = partPath;
    if (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    // Replaces existing parts only and never adds one, so m_order stays complete. The type found
    // by openDoc is kept even if the new data has another root element.
    if (m_path.isEmpty() || !m_parts.contains(p))
        return;
    m_parts[p] = data;
}

bool FVDocComplianceCheck_Ofd::save() { return !m_path.isEmpty() && saveAs(m_path); }

bool FVDocComplianceCheck_Ofd::saveAs(const QString& path)
{
    if (m_path.isEmpty() || path.isEmpty())
        return false;
    QList<fixdoc::PackagePart> parts;
    // Parts go out in the order they were read. m_path is left alone, so a later save still writes
    // to the file that was opened.
    for (const QString& name : qAsConst(m_order))
        parts.append({name, m_parts.value(name), QString()});
    const QByteArray bytes = fixdoc::packagePartsBytes(parts);
    if (bytes.isEmpty())
        return false;
    return FVUtil_saveFile(path, bytes);
}
