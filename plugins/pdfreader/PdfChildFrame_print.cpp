// The PDF window's print command and print verbs; the print controller does the work.
#include "FVPrintSet_Pdf.h"
#include "PdfChildFrame.h"

#include "Log.h"

void PdfChildFrame::triggeredPrint()
{
    // The controller stays with the window so that accepting its dialog prints.
    auto* controller = new FVPrintSet_Pdf(m_mainWindow, this);
    controller->showPrintDialog();
}

void PdfChildFrame::on_appmenu_print_clicked() { triggeredPrint(); }

bool PdfChildFrame::WebPrint(int copies, const QString& printerName, const QString& pageArea, bool showDlg,
                             int signstatus, bool doubleSidePrint)
{
    Log::instance()->info(1, tr("PdfChildFrame::WebPrint: printerName(%1) pageArea(%2)").arg(printerName, pageArea));
    auto* controller = new FVPrintSet_Pdf(m_mainWindow, this);
    return controller->webPrint(copies, printerName, pageArea, showDlg, signstatus, doubleSidePrint);
}

// Answers whether the job printed (or the dialog is up), so that a print service never reports
// a print that did not happen.
bool PdfChildFrame::PrintOut(const QString& printerName, const QString& pageArea, int contentFlags, int copies,
                             const QString& options)
{
    Log::instance()->info(1, tr("PdfChildFrame::PrintOut: printerName(%1) pageArea(%2)").arg(printerName, pageArea));
    auto* controller = new FVPrintSet_Pdf(m_mainWindow, this);
    return controller->printOut(printerName, pageArea, contentFlags, copies, options, 0);
}
