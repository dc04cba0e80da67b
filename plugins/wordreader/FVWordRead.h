#pragma once
#include "FVReaderPlugin.h"

#include <QMap>

// The office-document plug-in: opens Word, Excel and PowerPoint files by path, each in a window
// that has the file converted to OFD first. One conversion at a time; a file already open is
// brought to the front.
class FVWordRead : public FVReaderPlugin {
    Q_OBJECT
public:
    // Leaves the windows to the main window that owns them.
    explicit FVWordRead(FVMainWindow* mainWindow);

public slots:
    // Forgets the window that sent destroyed().
    void childFrameDestory();

protected:
    // True, also when the file is ignored because another conversion runs or the window could
    // not start converting.
    bool openPath(const QString& path) override;

private:
    QMap<QString, QObject*> m_frames; // file path -> its window, not owned
    // A conversion asked of the main window has not reported yet. It stays set when its window
    // is closed early, so that the late result is dropped instead of reaching a newer window.
    bool m_resultPending = false;
};
