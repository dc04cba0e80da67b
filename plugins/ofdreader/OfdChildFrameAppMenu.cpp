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
#include "SchemaCheckDlg.h"

#include <QPointer>
#include <QUrl>
#include <fvbase/location.h>

// exec() runs its own event loop and returns when the dialog closes, so the dialog can live on the
// stack.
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
    // With components A and B installed and B the default, the list becomes A, B, B. Without a
    // default it ends after the installed ones.
    QStringList names;
    OES::OESPluginManager* oes = OES::OESPluginManager::instance();
    // Has to come before the two reads below, which take the components and the default from the
    // same manager.
    oes->loadOES();
    for (const OES::stOESInfo* info : oes->getVecOESInfo())
        names << info->providerName;
    if (const OES::stOESInfo* def = oes->getDefaultOES())
        names << def->providerName;
    // Wrapping the list in one QVariant hands it over as a single argument instead of one argument
    // per name.
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("showAppSet"), {QVariant(names)});
}

void OfdChildFrame::on_appmenu_exit_clicked()
{
    // Closes the top-level window around this frame, not just the frame. close() sends a close
    // event, which a handler may still refuse.
    if (QWidget* top = window())
        top->close();
}

// An empty path: the list had nothing to offer. A file gone since is reported by the frame.
void OfdChildFrame::on_appmenu_historyfile_clicked(QString const& path)
{
    if (!m_mainWindow)
        return;
    if (path.isEmpty()) {
        FVMessageBox::information(this, tr("提示"), tr("没有最近打开的文件。"), FVMessageBox::Ok, 1);
        return;
    }
    // The path travels as the single argument; the quick_access_open command calls the same verb
    // with an empty argument list.
    m_mainWindow->dynamicCall(QStringLiteral("openFile"), {path});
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
    // The button takes the state read back from the view, not the value just requested, so the two
    // agree even if the view did not take the change.
    updateControlProp(QStringLiteral("review_button_showrevise"), QStringLiteral("checked"),
                      m_viewScene->reviseVisible(), QString());
}

// The numbers stand for formats, as the ribbon commands show: 0 is OFD, 4 PDF, 5 PNG and 6 JPG.
// JPG2PDF, for example, arrives as (6, 4).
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
    // The launcher may report back after this window is gone; the guarded pointer then reads null
    // and the message is dropped.
    QPointer<OfdChildFrame> self(this);
    // Captures copies, not references, because the callback below can run after this function has
    // returned and its locals have ended.
    auto failed = [self, address] {
        if (self)
            FVMessageBox::information(self, tr("提示"), tr("无法启动浏览器打开官网：%1").arg(address), FVMessageBox::Ok, 1);
    };
    if (!fvbase::isWebAddress(address)) {
        Log::instance()->info(13, QStringLiteral("OfdChildFrame::openWebSite: refused: %1").arg(address));
        failed();
        return;
    }
    FVLauncher::openLink(address, this, [failed](bool ok) {
        if (!ok)
            failed();
    });
}

void OfdChildFrame::runSchemaCheck()
{
    if (!m_document)
        return;
    // The dialog receives the document's file name, not the document object.
    SchemaCheckDlg dlg(m_document->fileName(), this);
    dlg.exec();
}
