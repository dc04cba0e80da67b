/*
 * Ties the image suffixes and document types to the reader plug-in base and gives it
 * openImageWindow, which builds the window for a document.
 */
#include "FVImageRead.h"

#include "FVDocument.h"
#include "FVMainWindow.h"
#include "ImageChildFrame.h"

namespace {

bool openImageWindow(FVMainWindow* mainWindow, FVDocument* doc, bool flag, QPointer<FVChildFrame>& window)
{
    auto* image = new ImageChildFrame(mainWindow, flag);
    // Handed out before loading, and through a QPointer, so it turns null by itself if the window
    // is destroyed.
    window = image;
    image->loadFile(doc);
    mainWindow->addChildFrame(image, true);
    return true;
}

} // namespace

FVImageRead::FVImageRead(FVMainWindow* mainWindow)
    : FVReaderPlugin(mainWindow,
                     {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp"),
                      QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("gif")},
                     FVDOC_TYPE_PNG, FVDOC_TYPE_GIF, openImageWindow)
{}

FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow) { return new FVImageRead(mainWindow); }
