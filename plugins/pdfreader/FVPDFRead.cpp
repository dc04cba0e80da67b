#include "FVPDFRead.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "PdfChildFrame.h"

namespace {

// True once the window is added, also when loading failed (the window says so).
bool openPdfWindow(FVMainWindow* mainWindow, FVDocument* doc, bool flag, QPointer<FVChildFrame>& window)
{
    auto* pdf = new PdfChildFrame(mainWindow, flag);
    window = pdf;
    // Added first, so that the window is the active one while it sets itself up and a failed
    // load can take it out again.
    mainWindow->addChildFrame(pdf, true);
    pdf->loadFile(doc);
    return true;
}

} // namespace

FVPDFRead::FVPDFRead(FVMainWindow* mainWindow)
    : FVReaderPlugin(mainWindow, {QStringLiteral("pdf")}, FVDOC_TYPE_PDF, FVDOC_TYPE_PDF, openPdfWindow)
{}

extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow) { return new FVPDFRead(mainWindow); }
