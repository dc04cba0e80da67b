// The PDF window's ribbon state: permissions, tools, save entries, signing switches and the
// full refresh after loading.
#include "FVDocument.h"
#include "FVDocViewScene.h"
#include "FVNaviPanel_Pdf.h"
#include "FVRibbonBar.h"
#include "Log.h"
#include "PdfChildFrame.h"

#include <QUrl>

namespace {
const QString kEnabled = QStringLiteral("enabled");
}

void PdfChildFrame::updateRibbons(int flags)
{
    Log::instance()->info(0, tr("PdfChildFrame::updateRibbons %1").arg(flags));
    // False ends the update here, so the signing switches, the full refresh and the
    // file-association entry are all left alone.
    if (!refreshRibbonParts(flags))
        return;
    if (flags & 0x40) {
        // Both seal buttons follow SealSignEnable, while the scan button follows CrossSignEnable.
        // They are made checkable so that updateMouseBtn can show the active tool on them.
        for (const char* id : {"esign_button_sign", "ukey_button_sign"}) {
            updateControlProp(QString::fromLatin1(id), QStringLiteral("enabled_if"),
                              setting(QStringLiteral("SealSignEnable")).toBool(), kEnabled);
            updateControlProp(QString::fromLatin1(id), QStringLiteral("checkable"), true, QString());
        }
        updateControlProp(QStringLiteral("scan_button_sign"), QStringLiteral("enabled_if"),
                          setting(QStringLiteral("CrossSignEnable")).toBool(), kEnabled);
        updateControlProp(QStringLiteral("scan_button_sign"), QStringLiteral("checkable"), true, QString());
    }
    // Bits above the low 16 are ignored: 0x1FFFF and -1 bring the full refresh, 0x7F does not.
    if ((flags & 0xFFFF) == 0xFFFF)
        fullRefresh();
    hideFileAssocEntry();
}

void PdfChildFrame::fullRefresh()
{
    const bool printEnable = setting(QStringLiteral("PrintEnable")).toBool();
    // These rows need the bar itself, since they pass its system menu and quick-access bar; the
    // ribbon button below is reached by id alone.
    if (m_ribbonBar) {
        setMenuBarVisible(setting(QStringLiteral("MenuBarVisible")).toBool());
        updateToolEnabled(QStringLiteral("ribbon_start_action_print"), printEnable, m_ribbonBar->getSystemMenu());
        updateToolEnabled(QStringLiteral("quick_access_print"), printEnable, m_ribbonBar->getQuickAccessBar());
    }
    updateControlProp(QStringLiteral("ribbon_button_print"), QStringLiteral("enabled_if"), printEnable, kEnabled);
    if (m_naviPanel)
        m_naviPanel->setPanelVisible(m_bPanelOpen);
    refreshPagesToolsAndNavi(m_bPanelOpen);
    updateAnnotColorSettingBtn();
}

void PdfChildFrame::updatePermsBtn()
{
    if (!m_document)
        return;
    const PermState p = permState();
    if (m_naviPanel) {
        // Exporting from the panel also needs the edit right, unlike the conversion and extraction
        // buttons below: with export allowed but edit refused, the panel's export is off while
        // "modify_button_PDF2OFD" stays on.
        m_naviPanel->setExportEnabled(p.exportPerm && p.exportEnable && p.edit);
        m_naviPanel->setImportEnabled(p.importEnable && p.edit);
    }
    updateSharedPermsRows(p, p.exportPerm && p.exportEnable && p.edit);
    enablePerms({"esign_button_sign", "ukey_button_sign", "scan_button_sign", "stamp_button_chapter",
                 "stamp_button_preseal", "stamp_button_stamp", "stamp_button_affix"},
                p.edit && p.signature);
    enablePerms({"modify_button_PDF2OFD", "modify_button_PDF2PNG", "page_button_extractpage",
                 "modify_button_docmerge", "modify_button_docsplit"},
                p.exportPerm && p.exportEnable);
}

void PdfChildFrame::updateMouseBtn()
{
    // The numbers are the toolMode values of the seal commands. The electronic seal and the key
    // share 5, so the mode alone does not tell which of the two was started.
    checkToolButtons({{"esign_button_sign", 5}, {"ukey_button_sign", 5}, {"scan_button_sign", 7}});
}

void PdfChildFrame::updatePageBtn()
{
    FVFixedChildFrame::updatePageBtn();
    // A current page below 1 is raised to 1, so the panel is not handed page 0.
    if (m_naviPanel && m_viewScene && m_document)
        m_naviPanel->setThumbnailPage(qMax(1, m_viewScene->curPageNo()), QPointF(0, 0));
}
