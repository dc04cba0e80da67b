#include "FVOFDRead.h"
#include "FVDocEncryptManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "OfdChildFrame.h"

namespace {

// The window reports a failed load itself; the frame must not count it as opened. The main
// window learns whether the document is protected.
bool openOfdWindow(FVMainWindow* mainWindow, FVDocument* doc, bool flag, QPointer<FVChildFrame>& window)
{
    auto* ofd = new OfdChildFrame(mainWindow, flag);
    window = ofd;
    // The window is the active one while it loads, so that its set-up refreshes its ribbon,
    // and a window that fails to load can take itself out of the main window again.
    mainWindow->addChildFrame(ofd, true);
    if (!ofd->loadFile(doc) || !window)
        return false;
    if (!doc->isUrl()) {
        int bits = 0;
        if (doc->verifyDocproperty(QString()) != 2)
            bits |= 1;
        if (FVDocEncryptManager* enc = doc->getEncryptManager()) {
            if (enc->isEncrypted())
                bits |= 2;
        }
        mainWindow->setChildFrameEncrypt(ofd, bits);
    }
    return true;
}

} // namespace

FVOFDRead::FVOFDRead(FVMainWindow* mainWindow)
    : FVReaderPlugin(mainWindow, {QStringLiteral("ofd")}, 0, 3, openOfdWindow)
{}

extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow) { return new FVOFDRead(mainWindow); }
