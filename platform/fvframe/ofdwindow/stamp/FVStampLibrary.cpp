/*
 * Stores a stamp list as an XML file in a configured folder next to its pictures. load turns the
 * file into entries, callers read them with value and renew them with rewritten, and save writes
 * them back through serialize. load also notes whether the file was damaged; save then copies that
 * file aside before replacing it.
 */
#include "FVStampLibrary.h"

#include "FVGlobalManager.h"
#include "fvbase/atomicfile.h"
#include "FVMessageBox.h"
#include "Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("FVStampLibrary", text); }

// Reads the children of the container element the reader stands on, up to its end.
QList<FVStampLibrary::Entry> readContainer(QXmlStreamReader& xml)
{
    QList<FVStampLibrary::Entry> entries;
    // skipCurrentElement consumes a child up to its own end, so the first EndElement seen here
    // closes the container. Nested content is passed over; an entry holds attributes only.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::EndElement)
            break;
        if (t == QXmlStreamReader::StartElement) {
            FVStampLibrary::Entry e;
            for (const QXmlStreamAttribute& a : xml.attributes())
                e.attributes.append({a.qualifiedName().toString(), a.value().toString()});
            entries.append(e);
            xml.skipCurrentElement();
        } else if (t == QXmlStreamReader::Comment || t == QXmlStreamReader::ProcessingInstruction
                   || (t == QXmlStreamReader::Characters && !xml.isWhitespace())) {
            FVStampLibrary::Entry e;
            e.element = false;
            entries.append(e);
        }
    }
    return entries;
}

} // namespace

QString FVStampLibrary::Entry::value(const QString& name) const
{
    for (const auto& a : attributes) {
        if (a.first == name)
            return a.second;
    }
    return QString();
}

// Puts the known attributes first, in the given order and with their new values, then the unknown
// ones sorted by name, so repeated saves keep one order. With known name and id, a read zoom, id
// and author become name, id, author, zoom.
FVStampLibrary::Entry FVStampLibrary::Entry::rewritten(const QList<QPair<QString, QString>>& known) const
{
    Entry out;
    out.attributes = known;
    QList<QPair<QString, QString>> foreign;
    for (const auto& a : attributes) {
        const bool isKnown = std::any_of(known.begin(), known.end(),
                                         [&a](const QPair<QString, QString>& k) { return k.first == a.first; });
        if (!isKnown)
            foreign.append(a);
    }
    std::stable_sort(
        foreign.begin(), foreign.end(),
        [](const QPair<QString, QString>& x, const QPair<QString, QString>& y) { return x.first < y.first; });
    out.attributes += foreign;
    return out;
}

FVStampLibrary::FVStampLibrary(const QString& folder, const QString& listName, const QString& rootName,
                               const QString& damagedText)
    : m_folder(folder), m_listName(listName), m_root(rootName), m_damagedText(damagedText)
{}

QString FVStampLibrary::folder() const { return FVGlobalManager::instance()->config(m_folder); }

QString FVStampLibrary::listPath() const
{
    // An empty folder must not yield a bare file name, which would refer to the working directory.
    // No separator is added, so the folder text has to end in a slash.
    const QString dir = folder();
    return dir.isEmpty() ? QString() : dir + m_listName;
}

QString FVStampLibrary::picturePath(const QString& name) const
{
    // Names come from a file anyone can edit: only a plain file name stays inside the folder.
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
        return QString();
    const QString dir = folder();
    return dir.isEmpty() ? QString() : dir + name;
}

QString FVStampLibrary::newPictureName() { return QUuid::createUuid().toString() + QStringLiteral(".png"); }

QList<FVStampLibrary::Entry> FVStampLibrary::load(bool* ok)
{
    if (ok)
        *ok = false;
    // A list that cannot be opened gives ok false but does not count as damaged, so no backup is
    // tried for it.
    m_damaged = false;
    QFile f(listPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // UTF-8 whatever the declaration says.
    QXmlStreamReader xml(QString::fromUtf8(f.readAll()));
    QList<Entry> entries;
    bool found = false;
    // The container and the items in it are both called files; the first such child of the root is
    // read, and children before it are skipped.
    if (xml.readNextStartElement() && xml.name() == m_root) {
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("files")) {
                entries = readContainer(xml);
                found = !xml.hasError();
                break;
            }
            xml.skipCurrentElement();
        }
    }
    if (found) {
        // Reading on to the end finds errors behind the container; entries already read are still
        // returned, but the file counts as damaged.
        while (!xml.atEnd())
            xml.readNext();
    }
    // A foreign or broken file is kept aside before it is first replaced.
    m_damaged = !found || xml.hasError();
    if (m_damaged)
        Log::instance()->info(
            1, QStringLiteral("FVStampLibrary::load: damaged list %1: %2").arg(f.fileName(), xml.errorString()));
    if (ok)
        *ok = !m_damaged;
    return entries;
}

QByteArray FVStampLibrary::serialize(const QList<Entry>& entries) const
{
    QByteArray bytes;
    // The writer escapes special characters and produces UTF-8, which load expects.
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeStartElement(m_root);
    xml.writeStartElement(QStringLiteral("files"));
    for (const Entry& e : entries) {
        xml.writeStartElement(QStringLiteral("files"));
        for (const auto& a : e.attributes)
            xml.writeAttribute(a.first, a.second);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// Returns true when no backup is needed and false when the copy fails, which makes save give up
// and leave the damaged file as it is.
bool FVStampLibrary::backupDamaged(QWidget* parent)
{
    const QString path = listPath();
    if (!m_damaged || !QFileInfo::exists(path))
        return true;
    const QString bak = path + QStringLiteral(".bak");
    // QFile::copy refuses an existing target, so an earlier backup has to go first.
    QFile::remove(bak);
    if (!QFile::copy(path, bak))
        return false;
    // Cleared after the copy, so copy and message come once per load.
    m_damaged = false;
    FVMessageBox::information(parent, tr("提示"), m_damagedText, FVMessageBox::Ok, FVMessageBox::Information);
    return true;
}

bool FVStampLibrary::save(QWidget* parent, const QList<Entry>& entries, const QStringList& obsoletePictures)
{
    const QString path = listPath();
    bool written = !path.isEmpty() && backupDamaged(parent);
    QString reason;
    if (written)
        written = fvbase::writeFileAtomically(path, serialize(entries), &reason);
    if (!written) {
        Log::instance()->info(1, QStringLiteral("FVStampLibrary::save: cannot write %1: %2").arg(path, reason));
        FVMessageBox::information(parent, tr("提示"), tr("保存失败"), FVMessageBox::Ok, FVMessageBox::Information);
        return false;
    }
    // Pictures go after the new list is on disk. A removal that fails is ignored, and save still
    // returns true.
    for (const QString& picture : obsoletePictures) {
        if (!picture.isEmpty() && QFileInfo(picture).isFile())
            QFile::remove(picture);
    }
    return true;
}
