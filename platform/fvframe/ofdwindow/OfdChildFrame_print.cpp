// The OFD window's print command and print verbs; the print controller does the work.
#include "OfdChildFrame.h"
#include "PrintDialog/FVPrintDialog_Ofd.h"
#include "PrintDialog/FVPrintSet_Ofd.h"

#include "FVDocument.h"
#include "FVMainWindow.h"
#include "Log.h"

void OfdChildFrame::on_appmenu_print_clicked()
{
    if (!finishEdit())
        return;
    // The controller stays with the window so that accepting its dialog prints.
    auto* controller = new FVPrintSet_Ofd(m_mainWindow, this);
    controller->showPrintDialog();
}

bool OfdChildFrame::WebPrint(int copies, const QString& printerName, const QString& pageArea, bool showDlg,
                             int signstatus, bool doubleSidePrint)
{
    Log::instance()->info(
        1, QStringLiteral("OfdChildFrame::WebPrint: printerName(%1) pageArea(%2)").arg(printerName, pageArea));
    auto* controller = new FVPrintSet_Ofd(m_mainWindow, this);
    return controller->webPrint(copies, printerName, pageArea, showDlg, signstatus, doubleSidePrint);
}

bool OfdChildFrame::PrintOut(const QString& printerName, const QString& pageArea, int contentFlags, int copies,
                             const QString& options)
{
    Log::instance()->info(
        1, QStringLiteral("OfdChildFrame::PrintOut: printerName(%1) pageArea(%2)").arg(printerName, pageArea));
    auto* controller = new FVPrintSet_Ofd(m_mainWindow, this);
    return controller->printOut(printerName, pageArea, contentFlags, copies, options);
}
