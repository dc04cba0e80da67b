/*
 * Opens office files by path, one window for each path, and starts no conversion while another is
 * pending or running. openPath() looks for an open window first, then for a conversion under way,
 * and only then has a new WordChildFrame start converting before the main window gets it.
 */
#include "FVWordRead.h"
#include "FVChildFrame.h"
#include "FVMainWindow.h"
#include "WordChildFrame.h"

#include <QFileInfo>
#include <QUrl>

FVWordRead::FVWordRead(FVMainWindow* mainWindow)
    : FVReaderPlugin(mainWindow,
                     {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"), QStringLiteral("xlsx"),
                      QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("pps"), QStringLiteral("ppsx"),
                      QStringLiteral("pot"), QStringLiteral("potx")})
{
    if (mainWindow)
        connect(mainWindow, &FVMainWindow::wps2OfdResult, this, [this] { m_resultPending = false; });
}

bool FVWordRead::openPath(const QString& path)
{
    const QString key = QFileInfo(path).filePath();
    if (auto* open = qobject_cast<FVChildFrame*>(m_frames.value(key))) {
        mainWindow()->setActiveSubWindow(open);
        return true;
    }
    if (m_resultPending)
        return true;
    for (QObject* o : qAsConst(m_frames)) {
        auto* w = qobject_cast<WordChildFrame*>(o);
        if (w && w->isInConvert())
            return true;
    }
    auto* window = new WordChildFrame(mainWindow(), false);
    if (!window->loadFile(path)) {
        window->deleteLater();
        return true;
    }
    // Read after loadFile(): a result that came in during that call has already cleared the
    // window's flag, so nothing is left pending.
    m_resultPending = window->waitsForMainWindow();
    mainWindow()->addChildFrame(window, true);
    m_frames.insert(key, window);
    connect(window, &QObject::destroyed, this, &FVWordRead::childFrameDestory);
    return true;
}

void FVWordRead::childFrameDestory()
{
    QObject* gone = sender();
    // Only the pointer's value is compared here; the window's derived parts are already destroyed
    // when destroyed() arrives.
    const QString key = m_frames.key(gone);
    m_frames.remove(key);
}

extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow)
{
    return new FVWordRead(mainWindow);
}
