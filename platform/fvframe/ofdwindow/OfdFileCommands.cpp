// The application menu's export entries, the conversion, merge and split commands, the
// revisions shown and the compliance check.
#include "Export.h"
#include "ExportImg.h"
#include "FVConvertDlg.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVLauncher.h"
#include "FVMainWindow.h"
#include "FVMergeDlg.h"
#include "FVMessageBox.h"
#include "FVSplitDlg.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "OfdChildFrame.h"
#include "OfdFileCommands.h"

#include <QPointer>
#include <QUrl>
#include <fvbase/location.h>
#include <fvbase/module.h>

void OfdFileCommands::on_appmenu_export_clicked()
{
    Export dlg(&m_w);
    dlg.exec();
}

void OfdFileCommands::on_appmenu_exportImg_clicked()
{
    ExportImg dlg(&m_w);
    dlg.exec();
}

void OfdFileCommands::onTriggeredShowRevise()
{
    if (!m_w.m_viewScene)
        return;
    m_w.m_viewScene->setReviseVisible(!m_w.m_viewScene->reviseVisible());
    m_w.updateControlProp(QStringLiteral("review_button_showrevise"), QStringLiteral("checked"),
                          m_w.m_viewScene->reviseVisible(), QString());
}

void OfdFileCommands::onConvertDlg(int source, int target)
{
    FVConvertDlg dlg(m_w.m_mainWindow, source, target);
    dlg.doModel();
}

// The usage event goes out whatever the user did in the dialog.
void OfdFileCommands::onTriggeredOFD2PDF()
{
    onConvertDlg(0, 4);
    m_w.sendUsageEvent(QStringLiteral("OFD2PDF"));
}

void OfdFileCommands::onTriggeredPDF2OFD()
{
    onConvertDlg(4, 0);
    m_w.sendUsageEvent(QStringLiteral("PDF2OFD"));
}

void OfdFileCommands::onMergeDlg()
{
    FVMergeDlg dlg(m_w.m_mainWindow, 0, QString());
    dlg.doModel();
}

void OfdFileCommands::onSplitDlg()
{
    FVSplitDlg dlg(m_w.m_mainWindow, 0);
    dlg.doModel();
}

void OfdFileCommands::runSchemaCheck()
{
    if (!m_w.m_document)
        return;
    // The check lives in a library of its own, loaded with the first check.
    using Run = void (*)(const QString&, QWidget*);
    QString why;
    const auto run = reinterpret_cast<Run>(
        fvbase::moduleFunction(QStringLiteral("libFVOFDSchemaCheck.so"), "fvOfdSchemaCheck", &why));
    if (!run) {
        FVMessageBox::information(&m_w, OfdChildFrame::tr("提示"), OfdChildFrame::tr("合规性检查不可用：%1").arg(why),
                                  FVMessageBox::Ok, 1);
        return;
    }
    run(m_w.m_document->fileName(), &m_w);
}
