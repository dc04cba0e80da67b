#include "FVImageRead.h"

#include "FVDocument.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVRecentFileManager.h"
#include "ImageChildFrame.h"

#include <QFileInfo>

FVImageRead::FVImageRead(FVMainWindow* mainWindow) : FVAbstractPlugin(nullptr), m_mainWindow(mainWindow) {}

FVImageRead::~FVImageRead() = default;

void FVImageRead::initPlugin() {}

QString FVImageRead::icon() { return QString(); }

QString FVImageRead::text() { return QString(); }

QString FVImageRead::version() { return QStringLiteral("1.0"); }

QStringList FVImageRead::supportFileFormat()
{
    return {QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("bmp"),
            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("gif")};
}

bool FVImageRead::openFile(FVDocument* doc, bool flag)
{
    if (!doc || !m_mainWindow)
        return false;
    const int type = doc->getDocType();
    if (type < FVDOC_TYPE_PNG || type > FVDOC_TYPE_GIF)
        return false;
    auto* window = new ImageChildFrame(m_mainWindow, flag);
    window->loadFile(doc);
    m_mainWindow->addChildFrame(window, true);
    if (flag)
        return true;
    const QString name = window->getTitle(2);
    FVGlobalManager::instance()->recentFileManager()->add(name, window->getTitle(3),
                                                          QFileInfo(name).suffix().toLower());
    return true;
}

FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow) { return new FVImageRead(mainWindow); }
