#include "FVPDFRead.h"
#include "FVDocument.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVRecentFileManager.h"
#include "PdfChildFrame.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

FVPDFRead::FVPDFRead(FVMainWindow* mainWindow) : FVAbstractPlugin(nullptr), m_mainWindow(mainWindow) {}

void FVPDFRead::initPlugin() {}

QString FVPDFRead::icon()
{
    return QString();
}

QString FVPDFRead::text()
{
    return QString();
}

QString FVPDFRead::version()
{
    return QStringLiteral("1.0");
}

bool FVPDFRead::openFile(FVDocument* doc, bool flag)
{
    if (!doc || !m_mainWindow || doc->getDocType() != 4)
        return false;
    QPointer<PdfChildFrame> window = new PdfChildFrame(m_mainWindow, flag);
    // Added first, so that the window is the active one while it sets itself up and a failed
    // load can take it out again.
    m_mainWindow->addChildFrame(window, true);
    // Read before loading: a failed load closes the window.
    const QString path = doc->fileName();
    window->loadFile(doc);
    if (flag)
        return true;
    const QString title = window ? window->getTitle(2) : QFileInfo(QUrl::fromUserInput(path).path()).fileName();
    const QString full = window ? window->getTitle(3) : path;
    FVGlobalManager::instance()->recentFileManager()->add(title, full, QFileInfo(title).suffix().toLower());
    return true;
}

QStringList FVPDFRead::supportFileFormat()
{
    return {QStringLiteral("pdf")};
}

extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow)
{
    return new FVPDFRead(mainWindow);
}
