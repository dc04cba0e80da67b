/*
 * Opens files and already loaded documents in windows of one main window, for a given set of
 * suffixes and a range of document types. A path is filtered by suffix and handed to openPath(),
 * which refuses in this class. A document goes to the m_open function, and a successful open is
 * then entered in the recent files list.
 */
#include "FVReaderPlugin.h"
#include "FVChildFrame.h"
#include "FVDocument.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVRecentFileManager.h"

#include <QFileInfo>
#include <QUrl>

FVReaderPlugin::FVReaderPlugin(FVMainWindow* mainWindow, const QStringList& suffixes, int firstType, int lastType,
                               OpenWindow open)
    : FVAbstractPlugin(nullptr), m_mainWindow(mainWindow), m_suffixes(suffixes), m_firstType(firstType),
      m_lastType(lastType), m_open(open)
{}

FVReaderPlugin::FVReaderPlugin(FVMainWindow* mainWindow, const QStringList& suffixes)
    : FVAbstractPlugin(nullptr), m_mainWindow(mainWindow), m_suffixes(suffixes)
{}

FVReaderPlugin::~FVReaderPlugin() = default;

QStringList FVReaderPlugin::supportFileFormat() { return m_suffixes; }

FVMainWindow* FVReaderPlugin::mainWindow() const { return m_mainWindow; }

bool FVReaderPlugin::openFile(const QString& path, bool)
{
    // The suffix is lower-cased before the lookup, so m_suffixes must hold lower-case entries:
    // "Plan.OFD" matches "ofd".
    return m_mainWindow && QUrl::fromUserInput(path).isLocalFile()
           && m_suffixes.contains(QFileInfo(path).suffix().toLower()) && openPath(path);
}

bool FVReaderPlugin::openPath(const QString&) { return false; }

bool FVReaderPlugin::openFile(FVDocument* doc, bool flag)
{
    if (!doc || !m_mainWindow || !m_open)
        return false;
    const int type = doc->getDocType();
    // Both ends of the range belong to it.
    if (type < m_firstType || type > m_lastType)
        return false;
    // Read before loading: a window whose load fails closes, and its document with it.
    const QString path = doc->fileName();
    QPointer<FVChildFrame> window;
    if (!m_open(m_mainWindow, doc, flag, window))
        return false;
    // With the flag set, the open succeeds without touching the recent files list.
    if (flag)
        return true;
    // The QPointer is null if no window was set or it has since been destroyed; the path read
    // earlier then supplies both texts.
    const QString title = window ? window->getTitle(2) : QFileInfo(QUrl::fromUserInput(path).path()).fileName();
    const QString full = window ? window->getTitle(3) : path;
    FVGlobalManager::instance()->recentFileManager()->add(title, full, QFileInfo(title).suffix().toLower());
    return true;
}
