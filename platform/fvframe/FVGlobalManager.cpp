/*
 * Finds the program's resources and the user's data folder, and keeps remembered folders in
 * Config.ini inside that data folder. Paths below the data folder are built by one method that
 * refuses to leave it and yields an empty string on failure; the log setup, the remembered paths
 * and the recent-file list all go through it. Remembered values are read from the file at every
 * call, so nothing has to be loaded first.
 */
#include "FVGlobalManager.h"
#include "fvbase/datafolder.h"
#include "FVFileDialog.h"
#include "FVRecentFileManager.h"
#include "Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
const char kPathsGroup[] = "Paths";
}

FVGlobalManager::FVGlobalManager()
{
    // A save headed for a private folder starts in the last folder saved to instead.
    FVSetPickerFallbackFolder([this] { return lastSaveFilePath(); });
}

void FVGlobalManager::applyLogSettings()
{
    // The trailing slash makes config() create the folder, so the log file has a place to go.
    const QString folder = config(QStringLiteral("log/"));
    if (!folder.isEmpty())
        Log::instance()->setLogFile(folder + QStringLiteral("fvsuite.log"));
    const QString ini = configData(QStringLiteral("Config.ini"));
    if (ini.isEmpty() || !QFileInfo::exists(ini))
        return;
    QSettings s(ini, QSettings::IniFormat);
    // A missing or non-numeric level leaves ok false, and the threshold stays as it was.
    bool ok = false;
    const int level = s.value(QStringLiteral("Log/Level")).toInt(&ok);
    if (ok)
        Log::instance()->setThreshold(level);
    if (s.contains(QStringLiteral("Log/Debug")))
        Log::instance()->setDebugEnabled(s.value(QStringLiteral("Log/Debug")).toBool());
}

// Created at the first call and never deleted, so it stays usable while other static objects are
// torn down at exit.
FVGlobalManager* FVGlobalManager::instance()
{
    static FVGlobalManager* s = new FVGlobalManager;
    return s;
}

QString FVGlobalManager::programPath() const
{
    return QCoreApplication::applicationDirPath();
}

QString FVGlobalManager::shareFolder() const
{
    // cleanPath drops a trailing slash, so it is added afterwards. A program in /opt/fv/bin gives
    // /opt/fv/share/fvsuite/.
    return QDir::cleanPath(programPath() + QStringLiteral("/../share/fvsuite")) + QLatin1Char('/');
}

QString FVGlobalManager::resource(const QString& relativePath) const
{
    if (relativePath.isEmpty())
        return QString();
    // The order matters: a file in the share folder hides a built-in one with the same relative
    // path.
    const QString candidates[] = {
        shareFolder() + relativePath,
        QStringLiteral(":/resources/") + relativePath,
        QStringLiteral(":/") + relativePath,
    };
    for (const QString& c : candidates) {
        if (QFileInfo(c).isFile())
            return c;
    }
    Log::instance()->info(0, QStringLiteral("FVGlobalManager::resource: not found: %1").arg(relativePath));
    return QString();
}

// Creates the folder if needed. Callers rely on the trailing slash and on an empty result when
// there is no usable folder.
QString FVGlobalManager::dataFolder() const
{
    const QString root = fvbase::dataRoot();
    if (root.isEmpty() || !QDir().mkpath(root))
        return QString();
    return root + QLatin1Char('/');
}

QString FVGlobalManager::config(const QString& relative) const
{
    const QString root = dataFolder();
    if (root.isEmpty())
        return QString();
    // A leading "/" means the data folder's own root ("/template/x" is "template/x").
    QString rel = relative;
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    if (rel.isEmpty())
        return root;
    const QString full = QDir::cleanPath(root + rel);
    // With root "/d/", "../x" cleans to "/x" and is refused, while "a/.." cleans to "/d" and
    // passes thanks to the added slash. The absolute-path test catches drive letters, which
    // stripping slashes leaves in place.
    if (!(full + QLatin1Char('/')).startsWith(root) || QDir::isAbsolutePath(rel))
        return QString();
    // Only a name ending in a slash is created. For a file name the path alone is returned, and
    // its parent folder is not made.
    const bool folder = rel.endsWith(QLatin1Char('/'));
    if (folder) {
        if (!QDir().mkpath(full))
            return QString();
        return full + QLatin1Char('/');
    }
    return full;
}

QString FVGlobalManager::configData(const QString& fileName) const
{
    return config(fileName);
}

QString FVGlobalManager::rememberedPath(const QString& key, const QString& fallback) const
{
    const QString ini = configData(QStringLiteral("Config.ini"));
    if (ini.isEmpty())
        return fallback;
    QSettings s(ini, QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    const QString v = s.value(QLatin1String(kPathsGroup) + QLatin1Char('/') + key).toString();
    // An empty saved value counts as none, so remembering an empty path brings the fallback back.
    return v.isEmpty() ? fallback : v;
}

// Without a data folder the value is silently dropped.
void FVGlobalManager::remember(const QString& key, const QString& value)
{
    const QString ini = configData(QStringLiteral("Config.ini"));
    if (ini.isEmpty())
        return;
    QSettings s(ini, QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    s.setValue(QLatin1String(kPathsGroup) + QLatin1Char('/') + key, value);
    s.sync();
}

QString FVGlobalManager::lastOpenFilePath() const { return rememberedPath("lastOpenFilePath", QDir::homePath()); }
void FVGlobalManager::setLastOpenFilePath(const QString& path) { remember("lastOpenFilePath", path); }
QString FVGlobalManager::lastSaveFilePath() const { return rememberedPath("lastSaveFilePath", QDir::homePath()); }
void FVGlobalManager::setLastSaveFilePath(const QString& path) { remember("lastSaveFilePath", path); }
QString FVGlobalManager::lastWatermarkPicturePath() const { return rememberedPath("lastWatermarkPicturePath", QString()); }
void FVGlobalManager::setLastWatermarkPicturePath(const QString& fullPath) { remember("lastWatermarkPicturePath", fullPath); }

FVRecentFileManager* FVGlobalManager::recentFileManager() const
{
    // Made at the first request and owned by this object; the const_cast is needed because a const
    // method has to name itself as the parent.
    if (!m_recent)
        m_recent = new FVRecentFileManager(config(QStringLiteral("recentfiles.json")),
                                           const_cast<FVGlobalManager*>(this));
    return m_recent;
}
