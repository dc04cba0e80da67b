#pragma once
#include <QObject>
#include <QString>

class FVRecentFileManager;

// Process-wide paths of the suite: resources, the data folder, the program folder, the
// remembered folders and the recent-file list.
class FVGlobalManager : public QObject
{
    Q_OBJECT
public:
    static FVGlobalManager* instance();

    // The log goes to "log/fvsuite.log" in the data folder; Config.ini [Log] Level (lines below
    // it are dropped) and Debug (debug lines on) tune it.
    void applyLogSettings();

    // An installed file under the program's share folder, else ":/resources/" + rel, else
    // ":/" + rel (resources compiled into the plug-ins). Empty when none exists.
    QString resource(const QString& relativePath) const;
    // A file or folder in the data folder (env FV_DATA_DIR, else the generic data location +
    // "/FVSuite/"). A folder argument ("stamp/stamp/") gives a path ending with "/" and the folder
    // is created. A leading "/" is the data folder itself ("/template/" = "template/"). Empty
    // when the folder cannot be made or rel leaves the data folder.
    QString config(const QString& relative) const;
    // A configuration file of the data folder ("Config.ini").
    QString configData(const QString& fileName) const;
    // The folder of the running program.
    QString programPath() const;
    // The installed share folder (<program>/../share/fvsuite/), ending with "/".
    QString shareFolder() const;

    QString lastOpenFilePath() const;
    void setLastOpenFilePath(const QString& path);
    QString lastSaveFilePath() const;
    void setLastSaveFilePath(const QString& path);
    QString lastWatermarkPicturePath() const;
    void setLastWatermarkPicturePath(const QString& fullPath);

    FVRecentFileManager* recentFileManager() const;

private:
    FVGlobalManager();
    QString dataFolder() const;
    QString rememberedPath(const QString& key, const QString& fallback) const;
    void remember(const QString& key, const QString& value);

    mutable FVRecentFileManager* m_recent = nullptr;
};
