// The application menu, the conversion, merge and split commands and the web-site entry.
#include "Export.h"
#include "ExportImg.h"
#include "FVConvertDlg.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVLauncher.h"
#include "FVMainWindow.h"
#include "FVMergeDlg.h"
#include "FVSplitDlg.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "OfdChildFrame.h"
#include "SchemaCheckDlg.h"

#include <QUrl>
#include <fvbase/location.h>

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

// The settings name every installed seal component, the default one once more at the end.
void OfdChildFrame::on_appmenu_setting_clicked()
{
    QStringList names;
    OES::OESPluginManager* oes = OES::OESPluginManager::instance();
    oes->loadOES();
    for (const OES::stOESInfo* info : oes->getVecOESInfo())
        names << info->providerName;
    if (const OES::stOESInfo* def = oes->getDefaultOES())
        names << def->providerName;
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("showAppSet"), {QVariant(names)});
}

void OfdChildFrame::on_appmenu_exit_clicked()
{
    if (QWidget* top = window())
        top->close();
}

void OfdChildFrame::on_appmenu_historyfile_clicked(QString const& path)
{
    if (m_mainWindow)
        m_mainWindow->openFileByPath(path);
}

void OfdChildFrame::on_appmenu_openmenu_cloud_clicked()
{
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("openCloud"), {});
}

void OfdChildFrame::on_appmenu_about_clicked()
{
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("ShowAboutDlg"), {});
}

void OfdChildFrame::on_appmenu_thanks_clicked()
{
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("ShowThanksDlg"), {});
}

// Nothing is defined for it yet; the entry stays hidden (see updateRibbons).
void OfdChildFrame::on_appmenu_fileAssoc_clicked() {}

void OfdChildFrame::on_appmenu_update_clicked()
{
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("UpdateSoft"), {});
    Log::instance()->info(13, QStringLiteral("更新软件"));
}

void OfdChildFrame::triggeredFavorites()
{
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("FavoritesAdd"), {});
}

void OfdChildFrame::on_appmenu_openmenu_blankfile_clicked()
{
    newBlankFile();
}

void OfdChildFrame::on_appmenu_openmenu_fromfile_clicked()
{
    newFromFile();
}

void OfdChildFrame::on_appmenu_openmenu_fromfiles_clicked()
{
    newFromFiles();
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

// Only a web address is opened: the setting is outside input.
void OfdChildFrame::openWebSite()
{
    const QString address = setting(QStringLiteral("WebSite")).toString().trimmed();
    if (!fvbase::isWebAddress(address)) {
        Log::instance()->info(13, QStringLiteral("OfdChildFrame::openWebSite: refused: %1").arg(address));
        return;
    }
    FVLauncher::openLink(address);
}

void OfdChildFrame::runSchemaCheck()
{
    if (!m_document)
        return;
    SchemaCheckDlg dlg(m_document->fileName(), this);
    dlg.exec();
}
