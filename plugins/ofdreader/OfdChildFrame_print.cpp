// The OFD window's print command and print verbs; the print controller does the work.
#include "OfdChildFrame.h"
#include "PrintDialog/FVPrintDialog_Ofd.h"
#include "PrintDialog/FVPrintSet_Ofd.h"

#include "FVDocument.h"
#include "FVMainWindow.h"
#include "Log.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Signature print status and duplex from the options text of "PrintOut".
struct PrintOptions {
    // These defaults hold whenever the options text is empty, is not a JSON object or lacks the
    // key: status 1 and single-sided.
    int signStatus = 1;
    bool duplex = false;
};

PrintOptions parsePrintOptions(const QString& text)
{
    PrintOptions o;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
    if (!json.isObject())
        return o;
    const QJsonObject obj = json.object();
    // The key must be spelled in the caller's text exactly as it is here. A missing or non-numeric
    // value gives 1, so {"doublesideprint":true} yields status 1 with duplex on.
    o.signStatus = obj.value(QStringLiteral("signsatus")).toInt(1);
    o.duplex = obj.value(QStringLiteral("doublesideprint")).toBool(false);
    return o;
}

// The copy counts a printer is given as asked; any other count prints nothing rather than a
// different number of copies.
bool copiesAllowed(int copies)
{
    // Both ends are included: 1 and 999 pass, 0 and 1000 are logged and refused. The dialog paths
    // do not ask this function and hand the count on unchanged.
    if (copies >= 1 && copies <= 999)
        return true;
    Log::instance()->info(1, QStringLiteral("OfdChildFrame: %1 copies refused, 1 to 999 allowed").arg(copies));
    return false;
}
} // namespace

void OfdChildFrame::on_appmenu_print_clicked()
{
    // Printing is given up when the running edit cannot be finished.
    if (!finishEdit())
        return;
    // The controller stays with the window so that accepting its dialog prints.
    auto* controller = new FVPrintSet_Ofd(m_mainWindow, this);
    controller->showPrintDialog();
}

bool OfdChildFrame::WebPrint(int copies, const QString& printerName, const QString& pageArea, bool showDlg,
                             int signstatus, bool doubleSidePrint)
{
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::WebPrint: printerName(%1) pageArea(%2)")
                                 .arg(printerName, pageArea));
    auto* controller = new FVPrintSet_Ofd(m_mainWindow, this);
    // Without a printer name there is nothing to print to directly, so the dialog opens even if
    // showDlg is false. The controller is not released on this path. The -1 stands in for the
    // content flags, which this verb does not have.
    if (showDlg || printerName.isEmpty())
        return controller->showPrintDialogWithParam(copies, printerName, pageArea, signstatus, doubleSidePrint, -1);
    bool printed = false;
    // The tests run from left to right, so the print right is checked only with a document and an
    // allowed count. If one fails, the call still releases the controller and returns false.
    if (m_document && copiesAllowed(copies) && controller->checkPrintRight()) {
        // Signatures are verified before the job is set up, and all settings are made before
        // printDocument, which starts the job.
        controller->verifySignsIfAsked();
        controller->setPrintCopies(copies);
        controller->setPrinter(printerName);
        controller->setPrintArea(pageArea);
        controller->setSignPrintStatus(signstatus);
        controller->setDoubleSidePrint(doubleSidePrint);
        controller->printDocument();
        // The result must be read before release, and only JobDone counts as printed.
        printed = controller->lastResult() == FVPrintSet_Ofd::JobDone;
    }
    controller->release();
    return printed;
}

bool OfdChildFrame::PrintOut(const QString& printerName, const QString& pageArea, int contentFlags, int copies,
                             const QString& options)
{
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::PrintOut: printerName(%1) pageArea(%2)")
                                 .arg(printerName, pageArea));
    auto* controller = new FVPrintSet_Ofd(m_mainWindow, this);
    const PrintOptions o = parsePrintOptions(options);
    // The options are parsed before this branch because the dialog is given them too, together
    // with the content flags.
    if (printerName.isEmpty())
        return controller->showPrintDialogWithParam(copies, printerName, pageArea, o.signStatus, o.duplex, contentFlags);
    bool printed = false;
    if (m_document && copiesAllowed(copies) && controller->checkPrintRight()) {
        controller->verifySignsIfAsked();
        controller->setPrintCopies(copies);
        controller->setPrinter(printerName);
        controller->setPrintArea(pageArea);
        // The content flags are the one setting that WebPrint's direct path does not make.
        controller->setContentFlg(contentFlags);
        controller->setSignPrintStatus(o.signStatus);
        controller->setDoubleSidePrint(o.duplex);
        controller->printDocument();
        printed = controller->lastResult() == FVPrintSet_Ofd::JobDone;
    }
    // Reached after a refused job as well as a printed one, so each direct call gives its
    // controller back.
    controller->release();
    return printed;
}
