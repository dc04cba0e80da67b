#include "FVOFDRead.h"
#include "FVDocEncryptManager.h"
#include "FVDocument.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVRecentFileManager.h"
#include "OfdChildFrame.h"

#include <QFileInfo>
#include <QPointer>

FVOFDRead::FVOFDRead(FVMainWindow* mainWindow) : FVAbstractPlugin(nullptr), m_mainWindow(mainWindow) {}

FVOFDRead::~FVOFDRead() = default;

void FVOFDRead::initPlugin() {}

QString FVOFDRead::icon()
{
    return QString();
}

QString FVOFDRead::text()
{
    return QString();
}

QString FVOFDRead::version()
{
    return QStringLiteral("1.0");
}

bool FVOFDRead::openFile(FVDocument* doc, bool flag)
{
    if (!doc || !m_mainWindow)
        return false;
    const int type = doc->getDocType();
    if (type < 0 || type > 3)
        return false;

    QPointer<OfdChildFrame> window = new OfdChildFrame(m_mainWindow, flag);
    // The window is the active one while it loads, so that its set-up refreshes its ribbon,
    // and a window that fails to load can take itself out of the main window again.
    m_mainWindow->addChildFrame(window, true);
    // A failed load is reported by the window itself; the frame must not count it as opened.
    const bool loaded = window->loadFile(doc);
    if (!window || !loaded)
        return false;

    if (!doc->isUrl()) {
        int bits = 0;
        if (doc->verifyDocproperty(QString()) != 2)
            bits |= 1;
        if (FVDocEncryptManager* enc = doc->getEncryptManager()) {
            if (enc->isEncrypted())
                bits |= 2;
        }
        m_mainWindow->setChildFrameEncrypt(window, bits);
    }
    if (flag)
        return true;

    const QString name = window->getTitle(2);
    FVGlobalManager::instance()->recentFileManager()->add(name, window->getTitle(3),
                                                          QFileInfo(name).suffix().toLower());
    return true;
}

QStringList FVOFDRead::supportFileFormat()
{
    return {QStringLiteral("ofd")};
}

extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow)
{
    return new FVOFDRead(mainWindow);
}
