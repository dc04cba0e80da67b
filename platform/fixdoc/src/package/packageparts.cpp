/*
 * Turns a zip package into a list of parts held whole in memory, and such a list back into zip
 * bytes. Reading walks the entries in stored order and is all or nothing: a failure on the way
 * leaves the list empty. Each call opens its own QuaZip, so calls share no state.
 */
#include "fixdoc/packageparts.h"
#include "package/package.h"
#include "core/xmlnode.h"

#include <fvbase/zipentry.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QCoreApplication>

namespace fixdoc {

namespace {

void setError(QString* error, const char* text)
{
    if (error)
        *error = QCoreApplication::translate("fixdoc", text);
}

// The root element's local name when the whole part is well-formed XML, else empty. Prefixes
// are taken off by hand so that a part with an undeclared prefix still names its type.
QString rootElementOf(const QByteArray& data) { return xmlRootName(data).section(QLatin1Char(':'), -1); }

} // namespace

bool packageEntryNames(const QString& path, QStringList* names, QString* error)
{
    return Package::listFile(path, names, error);
}

// `parts` must not be null and loses its old contents even when the open fails; `error` may be
// null.
bool readPackageParts(const QString& path, QList<PackagePart>* parts, QString* error)
{
    parts->clear();
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        setError(error, "文件不是有效的OFD包");
        return false;
    }
    bool hasRoot = false;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info) || info.name.endsWith(QLatin1Char('/')))
            continue;
        const qint64 limit = fvbase::kMaxZipEntrySize;
        QuaZipFile f(&zip);
        // The same entry rule as the engine's own reader: size limit and a believable deflate ratio.
        if (!fvbase::isPlausibleZipEntry(info.uncompressedSize, info.compressedSize) || !f.open(QIODevice::ReadOnly)) {
            setError(error, "包内文件过大或无法读取");
            parts->clear();
            return false;
        }
        PackagePart part;
        part.name = info.name;
        // Asks for one byte past the limit because the size checked above is only the declared
        // one: exactly `limit` bytes pass, `limit + 1` are refused.
        part.data = f.read(limit + 1);
        f.close();
        if (part.data.size() > limit) {
            setError(error, "包内文件过大或无法读取");
            parts->clear();
            return false;
        }
        if (part.name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            part.rootElement = rootElementOf(part.data);
        // The match is exact, so neither "ofd.xml" nor "Doc/OFD.xml" counts as the root.
        hasRoot = hasRoot || part.name == QLatin1String("OFD.xml");
        parts->append(part);
    }
    if (!hasRoot) {
        setError(error, "文件不是有效的OFD包");
        parts->clear();
        return false;
    }
    return true;
}

QByteArray packagePartsBytes(const QList<PackagePart>& parts, QString* error)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    QuaZip zip(&buf);
    // Set before opening, since QuaZip takes the UTF-8 name flag over when it opens.
    zip.setUtf8Enabled(true);
    bool ok = zip.open(QuaZip::mdCreate);
    for (int i = 0; ok && i < parts.size(); ++i) {
        QuaZipFile f(&zip);
        // A failed open or a short write clears `ok`, which ends the loop.
        ok = f.open(QIODevice::WriteOnly, QuaZipNewInfo(parts[i].name), nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION) &&
             f.write(parts[i].data) == parts[i].data.size();
        f.close();
    }
    // Closing writes the zip's directory, so `bytes` is complete and the error code final only
    // after it.
    zip.close();
    if (!ok || zip.getZipError() != 0) {
        setError(error, "无法写入OFD包");
        return QByteArray();
    }
    return bytes;
}

} // namespace fixdoc
