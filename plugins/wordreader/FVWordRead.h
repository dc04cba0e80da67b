#pragma once
#include "FVAbstractPlugin.h"

#include <QMap>
#include <QPointer>

class FVMainWindow;

// The office-document plug-in: opens Word, Excel and PowerPoint files by path, each in a window
// that has the file converted to OFD first. One conversion at a time; a file already open is
// brought to the front.
class FVWordRead : public FVAbstractPlugin
{
    Q_OBJECT
public:
    explicit FVWordRead(FVMainWindow* mainWindow);
    // Leaves the windows to the main window that owns them.
    ~FVWordRead() override;

    void initPlugin() override;
    QString icon() override;
    QString text() override;
    QString version() override;
    using FVAbstractPlugin::openFile;
    // False for a remote or relative path or another suffix; otherwise true, also when the file
    // is ignored because another conversion runs or the window could not start converting.
    bool openFile(const QString& path, bool flag) override;
    QStringList supportFileFormat() override;

public slots:
    // Forgets the window that sent destroyed().
    void childFrameDestory();

private:
    FVMainWindow* m_mainWindow;
    QMap<QString, QObject*> m_frames; // file path -> its window, not owned
    // A conversion asked of the main window has not reported yet. It stays set when its window
    // is closed early, so that the late result is dropped instead of reaching a newer window.
    bool m_resultPending = false;
};

extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow);
