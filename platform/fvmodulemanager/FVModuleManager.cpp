/*
 * Keeps one entry per library file and turns it into a live plug-in at most once. loadPlugins
 * fills the entries, loading at once those without a manifest; the others wait until a suffix,
 * control or button lookup matches their manifest and calls ensureLoaded. A manifest only decides
 * when to load: once a plug-in exists, the plug-in itself is asked. Entries stay in file name
 * order, which settles who is asked first when several plug-ins serve the same thing.
 */
#include "FVModuleManager.h"
#include "FVAbstractPlugin.h"
#include "FVPluginManifest.h"
#include "FVUtil.h"
#include "Log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>

namespace {

// A missing key or a value that is not an array gives an empty list, and items that are not
// strings are dropped. Suffixes are lowered to match the lookups; control and button names are
// compared exactly.
QStringList stringsOf(const QJsonObject& o, const char* key, bool lower)
{
    QStringList out;
    for (const QJsonValue& v : o.value(QLatin1String(key)).toArray()) {
        const QString s = v.toString();
        if (!s.isEmpty())
            out << (lower ? s.toLower() : s);
    }
    return out;
}

} // namespace

FVModuleManager::FVModuleManager(FVMainWindow* mainWindow, QObject* parent)
    : QObject(parent), m_mainWindow(mainWindow)
{
}

// Plug-ins are deleted while their code is still mapped. Deleting a QLibrary object does not
// unload its file; only unload() does that.
FVModuleManager::~FVModuleManager()
{
    for (Entry& e : m_entries) {
        delete e.plugin;
        e.plugin = nullptr;
    }
    // The libraries stay mapped: objects and windows made by their code may outlive us.
    qDeleteAll(m_libraries);
}

void FVModuleManager::fail(const QString& file, const QString& reason)
{
    m_errors.append(LoadError{file, reason});
    Log::instance()->info(1, QStringLiteral("FVModuleManager::loadPlugins: %1: %2").arg(file, reason));
}

bool FVModuleManager::readManifest(Entry& e)
{
    // Read from the file's metadata section; the library is not loaded for it.
    const QJsonObject meta = QPluginLoader(e.file).metaData();
    // A library without Qt metadata has no IID, so it ends here too, with its lists empty.
    if (meta.value(QLatin1String("IID")).toString() != QLatin1String(FV_PLUGIN_MANIFEST_IID))
        return false;
    const QJsonObject m = meta.value(QLatin1String("MetaData")).toObject();
    e.suffixes = stringsOf(m, "suffixes", true);
    e.controls = stringsOf(m, "controls", false);
    e.buttons = stringsOf(m, "titleBarButtons", false);
    return true;
}

void FVModuleManager::loadPlugins(const QString& folder)
{
    const QDir dir(folder);
    // QDir takes an empty path as the working directory, so without the first test an empty folder
    // name would load libraries from wherever the program was started.
    if (folder.isEmpty() || !dir.exists()) {
        fail(folder, QStringLiteral("plug-in folder not found"));
        return;
    }
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : entries) {
        Entry e;
        e.file = fi.absoluteFilePath();
        // isLibrary judges by the file name alone; whether the file can really be loaded shows in
        // ensureLoaded.
        if (!QLibrary::isLibrary(e.file))
            continue;
        e.hasManifest = readManifest(e);
        m_entries.append(e);
        // append() stored a copy, so the list's own element is passed: the tried flag and the
        // plug-in pointer have to be set there, not in the local e.
        if (!e.hasManifest)
            ensureLoaded(m_entries.last());
    }
}

FVAbstractPlugin* FVModuleManager::ensureLoaded(Entry& e)
{
    if (e.tried)
        return e.plugin;
    // Set before loading, so a failed library is not tried and logged again on every lookup. It
    // also means that a lookup made from inside loadPlugin or initPlugin gets null instead of
    // starting a second load.
    e.tried = true;
    auto* lib = new QLibrary(e.file);
    if (!lib->load()) {
        fail(e.file, lib->errorString());
        delete lib;
        return nullptr;
    }
    auto entry = reinterpret_cast<FVLoadPluginFunction>(lib->resolve("loadPlugin"));
    if (!entry) {
        fail(e.file, QStringLiteral("no loadPlugin export"));
        // No plug-in entry function has been called yet, so the library can still be unloaded;
        // after the call below it stays.
        lib->unload();
        delete lib;
        return nullptr;
    }
    FVAbstractPlugin* plugin = entry(m_mainWindow);
    m_libraries.append(lib); // stays loaded even without a plug-in: its code may have left state behind
    if (!plugin) {
        fail(e.file, QStringLiteral("loadPlugin answered no plug-in"));
        return nullptr;
    }
    // The entry receives its plug-in only after initPlugin returns, so lookups made meanwhile do
    // not hand out a half-initialised one.
    plugin->initPlugin();
    e.plugin = plugin;
    Log::instance()->info(1, QStringLiteral("FVModuleManager::loadPlugins: %1 %2").arg(e.file, plugin->version()));
    FVUtil_launchMark(qPrintable(QStringLiteral("plug-in loaded: ") + QFileInfo(e.file).fileName()));
    return plugin;
}

QList<FVAbstractPlugin*> FVModuleManager::plugins() const
{
    QList<FVAbstractPlugin*> out;
    for (const Entry& e : m_entries)
        if (e.plugin)
            out << e.plugin;
    return out;
}

// Paths are compared in absolute form. A library still waiting for its first use and one that
// failed both answer false.
bool FVModuleManager::isLoaded(const QString& file) const
{
    const QString wanted = QFileInfo(file).absoluteFilePath();
    for (const Entry& e : m_entries)
        if (e.file == wanted)
            return e.tried && e.plugin;
    return false;
}

// For "PDF" the entries are searched for "pdf" in order. An untried library is loaded only if its
// manifest names the suffix, and even then its plug-in must list it in supportFileFormat; if
// loading fails or the plug-in does not list it, the search goes on to the next entry.
FVAbstractPlugin* FVModuleManager::pluginForSuffix(const QString& suffix)
{
    const QString wanted = suffix.toLower();
    if (wanted.isEmpty())
        return nullptr;
    for (Entry& e : m_entries) {
        if (!e.tried) {
            if (!e.suffixes.contains(wanted))
                continue;
            ensureLoaded(e);
        }
        if (!e.plugin)
            continue;
        for (const QString& s : e.plugin->supportFileFormat()) {
            if (s.toLower() == wanted)
                return e.plugin;
        }
    }
    return nullptr;
}

// A loaded plug-in's own list replaces its manifest's, and a library that failed to load adds
// nothing, so the answer can change after a load. Nothing is loaded here.
QStringList FVModuleManager::supportedSuffixes() const
{
    QStringList out;
    for (const Entry& e : m_entries) {
        if (e.plugin) {
            for (const QString& s : e.plugin->supportFileFormat())
                out << s.toLower();
        } else if (!e.tried) {
            out << e.suffixes;
        }
    }
    out.removeDuplicates();
    return out;
}

void FVModuleManager::offerControl(const QString& id, FVRibbonBar* bar, FVChildFrame* frame)
{
    for (Entry& e : m_entries) {
        if (!e.tried && e.controls.contains(id))
            ensureLoaded(e);
        // Every plug-in that exists by now is offered the control, whether or not a manifest names
        // the id, since those without a manifest can only decide for themselves.
        if (e.plugin)
            e.plugin->createControl(id, bar, frame);
    }
}

QList<QWidget*> FVModuleManager::funcButtons(const QString& name, int area)
{
    QList<QWidget*> out;
    for (Entry& e : m_entries) {
        if (!e.tried && e.buttons.contains(name))
            ensureLoaded(e);
        if (!e.plugin)
            continue;
        // A null answer means that the plug-in adds no button for this name and area, so the list
        // holds real widgets only.
        if (QWidget* w = e.plugin->createFuncBtn(name, area))
            out.append(w);
    }
    return out;
}
