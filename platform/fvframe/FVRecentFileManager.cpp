/*
 * Keeps a newest-first list of opened files in memory and mirrors it to a JSON file. The
 * constructor loads the stored list; each accepted add() reorders it, writes it out completely and
 * then emits changed(). The list in memory leads, and a failed write is only logged.
 */
#include "FVRecentFileManager.h"
#include "FVSaveFile.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#ifdef FV_HAVE_DOCUMENT_MODEL
#include "FVDocManager.h"
#include "FVDocument.h"
#endif

namespace {
// A new document's scratch file goes with the document: never a file to come back to.
bool isScratchFile(const QString& path)
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    // Paths are compared as plain strings, against both the current and the original name of each
    // new document.
    for (const FVDocument* doc : FVDocManager::instance()->documents())
        if (doc->isNew() && (doc->fileName() == path || doc->originFileName() == path))
            return true;
#else
    Q_UNUSED(path)
#endif
    return false;
}
} // namespace

FVRecentFileManager::FVRecentFileManager(const QString& storePath, QObject* parent)
    : QObject(parent), m_storePath(storePath)
{
    load();
}

void FVRecentFileManager::add(const QString& name, const QString& pathOrUrl, const QString& type)
{
    if (pathOrUrl.isEmpty() || isScratchFile(pathOrUrl))
        return;
    // Going backwards keeps the indexes still to be visited valid after a removal. Adding B to A,
    // B, C thus ends as B, A, C.
    for (int i = m_files.size() - 1; i >= 0; --i) {
        if (m_files.at(i).path == pathOrUrl)
            m_files.removeAt(i);
    }
    m_files.prepend(FVRecentFile{name, pathOrUrl, type});
    while (m_files.size() > MaxEntries)
        m_files.removeLast();
    // The entry stays in memory and changed() still follows when writing fails, which includes an
    // empty store path.
    if (!save())
        Log::instance()->info(1, QStringLiteral("FVRecentFileManager::add: cannot write %1").arg(m_storePath));
    emit changed();
}

QStringList FVRecentFileManager::paths() const
{
    QStringList out;
    for (const FVRecentFile& f : m_files)
        out << f.path;
    return out;
}

void FVRecentFileManager::load()
{
    QFile f(m_storePath);
    if (m_storePath.isEmpty() || !f.open(QIODevice::ReadOnly))
        return;
    // Content that is not a JSON array gives an empty array here, so the list simply starts empty.
    const QJsonArray arr = QJsonDocument::fromJson(f.readAll()).array();
    for (const QJsonValue& v : arr) {
        const QJsonObject o = v.toObject();
        FVRecentFile e{o.value("name").toString(), o.value("path").toString(), o.value("type").toString()};
        // An element that is no object has an empty path and is skipped. File order is kept, so
        // the newest entries survive the limit.
        if (!e.path.isEmpty() && m_files.size() < MaxEntries)
            m_files.append(e);
    }
}

bool FVRecentFileManager::save() const
{
    if (m_storePath.isEmpty())
        return false;
    // Creates missing parent folders first, since the write needs an existing folder.
    QDir().mkpath(QFileInfo(m_storePath).absolutePath());
    QJsonArray arr;
    for (const FVRecentFile& e : m_files)
        arr.append(QJsonObject{{"name", e.name}, {"path", e.path}, {"type", e.type}});
    // Written whole and renamed, so a crash never leaves half a list.
    return FVUtil_saveFile(m_storePath, QJsonDocument(arr).toJson());
}
