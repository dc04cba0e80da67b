#include "FVModuleManager.h"
#include "FVAbstractPlugin.h"
#include "Log.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

FVModuleManager::FVModuleManager(FVMainWindow* mainWindow, QObject* parent)
    : QObject(parent), m_mainWindow(mainWindow)
{
}

FVModuleManager::~FVModuleManager()
{
    qDeleteAll(m_plugins);
    m_plugins.clear();
    // The libraries stay mapped: objects and windows made by their code may outlive us.
    qDeleteAll(m_libraries);
}

void FVModuleManager::fail(const QString& file, const QString& reason)
{
    m_errors.append(LoadError{file, reason});
    Log::instance()->info(1, QStringLiteral("FVModuleManager::loadPlugins: %1: %2").arg(file, reason));
}

void FVModuleManager::loadPlugins(const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        fail(folder, QStringLiteral("plug-in folder not found"));
        return;
    }
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : entries) {
        const QString file = fi.absoluteFilePath();
        if (!QLibrary::isLibrary(file))
            continue;
        auto* lib = new QLibrary(file);
        if (!lib->load()) {
            fail(file, lib->errorString());
            delete lib;
            continue;
        }
        auto entry = reinterpret_cast<FVLoadPluginFunction>(lib->resolve("loadPlugin"));
        if (!entry) {
            fail(file, QStringLiteral("no loadPlugin export"));
            lib->unload();
            delete lib;
            continue;
        }
        FVAbstractPlugin* plugin = entry(m_mainWindow);
        if (!plugin) {
            fail(file, QStringLiteral("loadPlugin answered no plug-in"));
            m_libraries.append(lib);   // stays loaded: its code may have left state behind
            continue;
        }
        plugin->initPlugin();
        m_plugins.append(plugin);
        m_libraries.append(lib);
        Log::instance()->info(1, QStringLiteral("FVModuleManager::loadPlugins: %1 %2").arg(file, plugin->version()));
    }
}

FVAbstractPlugin* FVModuleManager::pluginForSuffix(const QString& suffix) const
{
    const QString wanted = suffix.toLower();
    if (wanted.isEmpty())
        return nullptr;
    for (FVAbstractPlugin* p : m_plugins) {
        for (const QString& s : p->supportFileFormat()) {
            if (s.toLower() == wanted)
                return p;
        }
    }
    return nullptr;
}

void FVModuleManager::offerControl(const QString& id, FVRibbonBar* bar, FVChildFrame* frame)
{
    for (FVAbstractPlugin* p : m_plugins)
        p->createControl(id, bar, frame);
}

QList<QWidget*> FVModuleManager::funcButtons(const QString& name, int area)
{
    QList<QWidget*> out;
    for (FVAbstractPlugin* p : m_plugins) {
        if (QWidget* w = p->createFuncBtn(name, area))
            out.append(w);
    }
    return out;
}
