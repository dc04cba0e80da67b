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
    if (!refreshRibbonParts(flags))
        return;
    if (flags & 0x40) {
        for (const char* id : {"esign_button_sign", "ukey_button_sign"}) {
            updateControlProp(QString::fromLatin1(id), QStringLiteral("enabled_if"),
                              setting(QStringLiteral("SealSignEnable")).toBool(), kEnabled);
            updateControlProp(QString::fromLatin1(id), QStringLiteral("checkable"), true, QString());
        }
        updateControlProp(QStringLiteral("scan_button_sign"), QStringLiteral("enabled_if"),
                          setting(QStringLiteral("CrossSignEnable")).toBool(), kEnabled);
        updateControlProp(QStringLiteral("scan_button_sign"), QStringLiteral("checkable"), true, QString());
    }
    if ((flags & 0xFFFF) == 0xFFFF)
        fullRefresh();
    hideFileAssocEntry();
}

void PdfChildFrame::fullRefresh()
{
    const bool printEnable = setting(QStringLiteral("PrintEnable")).toBool();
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
    FVDocument* doc = m_document;
    if (!doc)
        return;
    auto perm = [doc](const char* key) { return doc->getDocProperty(QString::fromLatin1(key), -1, true).toBool(); };
    const bool e = perm("PermsEdit");
    const bool a = perm("PermsAnnot");
    const bool s = perm("PermsSignature");
    const bool wm = perm("PermsWatermark");
    const bool x = perm("PermsExport");
    const bool xe = setting(QStringLiteral("ExportEnable")).toBool();
    const bool ie = setting(QStringLiteral("ImportEnable")).toBool();
    if (m_naviPanel) {
        m_naviPanel->setExportEnabled(x && xe && e);
        m_naviPanel->setImportEnabled(ie && e);
    }
    auto perms = [this](std::initializer_list<const char*> ids, const QVariant& value) {
        for (const char* id : ids)
            updateControlProp(QString::fromLatin1(id), QStringLiteral("enabled_perms"), value, kEnabled);
    };
    perms({"page_button_watermark", "page_button_watermark_mng", "handle_button_antifake"}, e && wm);
    perms({"annot_button_line", "annot_button_range", "annot_button_pen", "annot_button_circle", "annot_button_arrow",
           "annot_button_polygon", "annot_button_polyline", "annot_button_high_light", "annot_button_free_text",
           "annot_button_note_box", "annot_button_under_line", "annot_button_squiggly_line",
           "annot_button_strikeout_line", "annot_button_wacom", "annot_button_cloud", "annot_button_link",
           "annot_button_print_mask"},
          int(e && a));
    if (m_ribbonBar) {
        QWidget* menu = m_ribbonBar->getSystemMenu();
        updateToolEnabled(QStringLiteral("ribbon_start_action_export"), x && xe && e, menu);
        updateToolEnabled(QStringLiteral("ribbon_start_action_exportImg"), x && xe && e, menu);
    }
    perms({"review_button_annotrevise", "review_button_deleterevise", "review_button_insertrevise",
           "review_button_replacerevise", "review_button_moverevise", "review_button_incspacerevise",
           "review_button_reducespacerevise", "review_button_moveforwardrevise", "review_button_movebackrevise",
           "review_button_clearrevise"},
          int(e && a));
    perms({"ribbon_button_movepage", "ribbon_button_copypage", "ribbon_button_exchange", "page_button_insertempty",
           "page_button_replacepage", "page_button_insertfile", "page_button_clippage", "page_button_appendfile",
           "page_button_deletepage", "page_button_ssz_page", "page_button_ni_page", "ribbon_edit_edittxt",
           "object_button_addText", "object_button_addImage"},
          e);
    perms({"esign_button_sign", "ukey_button_sign", "scan_button_sign", "stamp_button_chapter", "stamp_button_preseal",
           "stamp_button_stamp", "stamp_button_affix"},
          e && s);
    perms({"modify_button_PDF2OFD", "modify_button_PDF2PNG", "page_button_extractpage", "modify_button_docmerge",
           "modify_button_docsplit"},
          x && xe);
}

void PdfChildFrame::updateSaveBtn()
{
    if (!m_ribbonBar)
        return;
    const bool saveEnable = setting(QStringLiteral("SaveEnable")).toBool();
    const bool exportPerm = m_document && m_document->getDocProperty(QStringLiteral("PermsExport"), -1, true).toBool();
    QWidget* menu = m_ribbonBar->getSystemMenu();
    updateToolEnabled(QStringLiteral("ribbon_start_action_save"), saveEnable && m_bCanSave && m_bModified, menu);
    updateToolEnabled(QStringLiteral("ribbon_start_action_saveAs"), saveEnable && m_bCanSave && exportPerm, menu);
    updateToolEnabled(QStringLiteral("quick_access_save"), saveEnable && m_bCanSave && m_bModified,
                      m_ribbonBar->getQuickAccessBar());
}

void PdfChildFrame::updateMouseBtn()
{
    static const struct {
        const char* id;
        int mode;
    } buttons[] = {
        {"ribbon_button_yidong", 0}, {"ribbon_button_xuanze", 1},
        // the annotation tools, one tool mode each: a click checks its own button, the others
        // are unchecked here
        {"annot_button_line", 2}, {"annot_button_range", 3}, {"annot_button_pen", 4}, {"annot_button_circle", 13},
        {"annot_button_arrow", 15}, {"annot_button_polygon", 16}, {"annot_button_polyline", 17},
        {"annot_button_wacom", 18}, {"annot_button_cloud", 21}, {"annot_button_link", 22},
        {"annot_button_high_light", 8}, {"annot_button_under_line", 10}, {"annot_button_squiggly_line", 11},
        {"annot_button_strikeout_line", 12}, {"annot_button_free_text", 9}, {"annot_button_note_box", 14},
        {"annot_button_print_mask", 19}, {"annot_button_display_mask", 20},
        {"esign_button_sign", 5},    {"ukey_button_sign", 5},     {"scan_button_sign", 7},
        {"stamp_button_chapter", 23}, {"stamp_button_preseal", 24}, {"stamp_button_stamp", 25},
        {"stamp_button_affix", 26},
    };
    for (const auto& b : buttons) {
        updateControlProp(QString::fromLatin1(b.id), QStringLiteral("checkable"), true, QString());
        updateControlProp(QString::fromLatin1(b.id), QStringLiteral("checked"), m_toolMode == b.mode, QString());
    }
}

void PdfChildFrame::updatePageBtn()
{
    FVFixedChildFrame::updatePageBtn();
    if (m_naviPanel && m_viewScene && m_document)
        m_naviPanel->setThumbnailPage(qMax(1, m_viewScene->curPageNo()), QPointF(0, 0));
}
