// The application menu, the conversion, merge and split commands and the web-site entry.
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

#include <QPointer>
#include <QUrl>
#include <fvbase/location.h>
#include <fvbase/module.h>

void OfdChildFrame::on_appmenu_export_clicked()
{
    Export dlg(this);
    dlg.exec();
}

void OfdChildFrame::on_appmenu_exportImg_clicked()
{
    ExportImg dlg(this);
    dlg.exec();
}

void OfdChildFrame::onTriggeredShowRevise()
{
    if (!m_viewScene)
        return;
    m_viewScene->setReviseVisible(!m_viewScene->reviseVisible());
    updateControlProp(QStringLiteral("review_button_showrevise"), QStringLiteral("checked"),
                      m_viewScene->reviseVisible(), QString());
}

void OfdChildFrame::onConvertDlg(int source, int target)
{
    FVConvertDlg dlg(m_mainWindow, source, target);
    dlg.doModel();
}

// The usage event goes out whatever the user did in the dialog.
void OfdChildFrame::onTriggeredOFD2PDF()
{
    onConvertDlg(0, 4);
    sendUsageEvent(QStringLiteral("OFD2PDF"));
}

void OfdChildFrame::onTriggeredPDF2OFD()
{
    onConvertDlg(4, 0);
    sendUsageEvent(QStringLiteral("PDF2OFD"));
}

void OfdChildFrame::onMergeDlg()
{
    FVMergeDlg dlg(m_mainWindow, 0, QString());
    dlg.doModel();
}

void OfdChildFrame::onSplitDlg()
{
    FVSplitDlg dlg(m_mainWindow, 0);
    dlg.doModel();
}

void OfdChildFrame::runSchemaCheck()
{
    if (!m_document)
        return;
    // The check lives in a library of its own, loaded with the first check.
    using Run = void (*)(const QString&, QWidget*);
    QString why;
    const auto run = reinterpret_cast<Run>(
        fvbase::moduleFunction(QStringLiteral("libFVOFDSchemaCheck.so"), "fvOfdSchemaCheck", &why));
    if (!run) {
        FVMessageBox::information(this, tr("提示"), tr("合规性检查不可用：%1").arg(why), FVMessageBox::Ok, 1);
        return;
    }
    run(m_document->fileName(), this);
}
