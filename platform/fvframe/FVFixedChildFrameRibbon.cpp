// The ribbon refresh both document windows share: which parts a reason runs, the rows of the
// full refresh that are alike, and keeping buttons without a command off the ribbon.
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"

#include <QAbstractButton>
#include <QSet>
#include <QToolButton>
#include <QUrl>

namespace {
// Keeps the ribbon and its system menu in step with the document, the settings and the current
// tool. Callers pass a bit mask to refreshRibbonParts for the parts to update, while the other
// methods fill in rows and hide entries. Reasons for enabling a button are written under separate
// property names, such as "enabled_perms" and "enabled_enableTool", and handed over together with
// this base name. Missing documents, ribbon bars or menus are tolerated throughout.
const QString kEnabled = QStringLiteral("enabled");
}

// Bits select the parts: 0x06, for example, runs updateZoom and then updateSaveBtn, since the
// order is fixed by the code and not by the bit values. False means that no part ran.
bool FVFixedChildFrame::refreshRibbonParts(int flags)
{
    FVDocument* doc = m_document;
    if (!doc)
        return false;
    // A plain absolute path has no scheme, and fromUserInput turns it into a file URL, so it
    // counts as local. A document from elsewhere must have finished downloading before its state
    // is shown.
    if (!QUrl::fromUserInput(doc->fileName()).isLocalFile() && !doc->isDownloadCloudFileFinished())
        return false;
    if (flags & 0x04)
        updateZoom();
    if (flags & 0x08)
        updatePageBtn();
    if (flags & 0x10)
        updateReadModeBtn();
    if (flags & 0x02)
        updateSaveBtn();
    if (flags & 0x01)
        updateMouseBtn();
    if (flags & 0x20)
        updatePermsBtn();
    return true;
}

void FVFixedChildFrame::refreshPagesToolsAndNavi(bool panelOpen)
{
    // Without a document the count is 0, and both the label and the page field are still updated.
    const int pageCount = m_document ? m_document->getPageCount() : 0;
    updateControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text"), tr("共%1页").arg(pageCount),
                      QString());
    setPageFieldRange(pageCount);
    const QVariantMap toolEnabled = setting(QStringLiteral("ToolEnabled")).toMap();
    // The setting maps button ids to numbers; a value other than 1 disables the button.
    for (auto it = toolEnabled.constBegin(); it != toolEnabled.constEnd(); ++it)
        updateControlProp(it.key(), QStringLiteral("enabled_enableTool"), it.value().toInt() == 1, kEnabled);
    const QString navi = QStringLiteral("ribbon_button_dhck");
    // Set before "checked", because a Qt button that is not checkable ignores a checked state.
    updateControlProp(navi, QStringLiteral("checkable"), true, QString());
    updateControlProp(navi, QStringLiteral("checked"), panelOpen, QString());
    updateControlProp(navi, QStringLiteral("enabled_if"), setting(QStringLiteral("NavigatorVisible")).toBool(),
                      kEnabled);
}

void FVFixedChildFrame::updateSaveBtn()
{
    if (!m_ribbonBar)
        return;
    const bool saveEnable = setting(QStringLiteral("SaveEnable")).toBool();
    // Save-as needs the document's export right but no pending change, whereas the two save
    // buttons need a change and not that right. An unmodified document with the right therefore
    // has save off and save-as on.
    const bool exportPerm = m_document && m_document->getDocProperty(QStringLiteral("PermsExport"), -1, true).toBool();
    QWidget* menu = m_ribbonBar->getSystemMenu();
    updateToolEnabled(QStringLiteral("ribbon_start_action_save"), saveEnable && m_bCanSave && m_bModified, menu);
    updateToolEnabled(QStringLiteral("ribbon_start_action_saveAs"), saveEnable && m_bCanSave && exportPerm, menu);
    updateToolEnabled(QStringLiteral("quick_access_save"), saveEnable && m_bCanSave && m_bModified,
                      m_ribbonBar->getQuickAccessBar());
}

// Without a document the document rights keep the defaults of PermState, while the two settings
// are read regardless. The export right and the export setting stay separate, so the caller
// decides how to combine them.
FVFixedChildFrame::PermState FVFixedChildFrame::permState() const
{
    PermState p;
    if (FVDocument* doc = m_document) {
        auto perm = [doc](const char* key) { return doc->getDocProperty(QLatin1String(key), -1, true).toBool(); };
        p.edit = perm("PermsEdit");
        p.annot = perm("PermsAnnot");
        p.signature = perm("PermsSignature");
        p.watermark = perm("PermsWatermark");
        p.exportPerm = perm("PermsExport");
    }
    p.exportEnable = setting(QStringLiteral("ExportEnable")).toBool();
    p.importEnable = setting(QStringLiteral("ImportEnable")).toBool();
    return p;
}

// The value is a QVariant so that a row can pass a bool or an int; it is handed on unchanged to
// every id.
void FVFixedChildFrame::enablePerms(std::initializer_list<const char*> ids, const QVariant& value)
{
    for (const char* id : ids)
        updateControlProp(QString::fromLatin1(id), QStringLiteral("enabled_perms"), value, kEnabled);
}

// The edit right is needed for all the button rows: with annotation allowed but editing denied,
// the annotation and review buttons are still disabled. The export entries ignore these rights and
// follow exportOn, which the caller works out.
void FVFixedChildFrame::updateSharedPermsRows(const PermState& p, bool exportOn)
{
    enablePerms({"page_button_watermark", "page_button_watermark_mng", "handle_button_antifake"},
                p.edit && p.watermark);
    enablePerms({"annot_button_line", "annot_button_range", "annot_button_pen", "annot_button_circle",
                 "annot_button_arrow", "annot_button_polygon", "annot_button_polyline", "annot_button_high_light",
                 "annot_button_free_text", "annot_button_note_box", "annot_button_under_line",
                 "annot_button_squiggly_line", "annot_button_strikeout_line", "annot_button_wacom",
                 "annot_button_cloud", "annot_button_link", "annot_button_print_mask", "annot_button_display_mask",
                 "review_button_annotrevise", "review_button_deleterevise", "review_button_insertrevise",
                 "review_button_replacerevise", "review_button_moverevise", "review_button_incspacerevise",
                 "review_button_reducespacerevise", "review_button_moveforwardrevise",
                 "review_button_movebackrevise", "review_button_clearrevise"},
                int(p.edit && p.annot));
    enablePerms({"ribbon_button_movepage", "ribbon_button_copypage", "ribbon_button_exchange",
                 "page_button_insertempty", "page_button_replacepage", "page_button_insertfile",
                 "page_button_clippage", "page_button_appendfile", "page_button_deletepage", "page_button_ssz_page",
                 "page_button_ni_page", "ribbon_edit_edittxt", "object_button_addText", "object_button_addImage"},
                p.edit);
    // These entries live in the system menu, so they are skipped when there is no ribbon bar or no
    // menu.
    if (QWidget* menu = m_ribbonBar ? m_ribbonBar->getSystemMenu() : nullptr) {
        updateToolEnabled(QStringLiteral("ribbon_start_action_export"), exportOn, menu);
        updateToolEnabled(QStringLiteral("ribbon_start_action_exportImg"), exportOn, menu);
    }
}

// The window passes its own extra buttons, which are compared with m_toolMode just like the shared
// ones. Modes 5 to 7 have no shared row, so in mode 5 the shared buttons are all unchecked and one
// is checked only if the window supplies it.
void FVFixedChildFrame::checkToolButtons(std::initializer_list<ToolButton> own)
{
    // One tool mode each: a click checks its own button, the others are unchecked here.
    static const ToolButton shared[] = {
        {"ribbon_button_yidong", 0},          {"ribbon_button_xuanze", 1},         {"annot_button_line", 2},
        {"annot_button_range", 3},            {"annot_button_pen", 4},             {"annot_button_circle", 13},
        {"annot_button_arrow", 15},           {"annot_button_polygon", 16},        {"annot_button_polyline", 17},
        {"annot_button_wacom", 18},           {"annot_button_cloud", 21},          {"annot_button_link", 22},
        {"annot_button_high_light", 8},       {"annot_button_under_line", 10},     {"annot_button_squiggly_line", 11},
        {"annot_button_strikeout_line", 12},  {"annot_button_free_text", 9},       {"annot_button_note_box", 14},
        {"annot_button_print_mask", 19},      {"annot_button_display_mask", 20},   {"stamp_button_chapter", 23},
        {"stamp_button_preseal", 24},         {"stamp_button_stamp", 25},          {"stamp_button_affix", 26},
    };
    auto check = [this](const ToolButton& b) {
        const QString id = QString::fromLatin1(b.id);
        updateControlProp(id, QStringLiteral("checkable"), true, QString());
        updateControlProp(id, QStringLiteral("checked"), m_toolMode == b.mode, QString());
    };
    for (const ToolButton& b : shared)
        check(b);
    // Runs after the shared rows, so an id listed in both ends up with the state of the window's
    // own row.
    for (const ToolButton& b : own)
        check(b);
}

void FVFixedChildFrame::hideFileAssocEntry()
{
    if (!m_ribbonBar)
        return;
    if (QWidget* menu = m_ribbonBar->getSystemMenu()) {
        // The entry is looked up by object name, and a menu without it is left as it is.
        if (auto* entry = menu->findChild<QWidget*>(QStringLiteral("ribbon_start_popup_help_fileAssico")))
            entry->setVisible(false);
    }
}

// An id may name a ribbon button, a system menu entry or both, so the list is applied to each
// place in turn.
void FVFixedChildFrame::hideRibbonButtons(const QStringList& ids)
{
    if (!m_ribbonBar)
        return;
    m_ribbonBar->hideButtons(ids);
    if (FVRibbonSystemMenu* menu = m_ribbonBar->systemMenu()) {
        QSet<QString> entries(ids.begin(), ids.end()); // the first entry of each id, as findChild finds it
        // Removing an id succeeds once, so a second menu button with the same name stays visible.
        // Ids without a menu entry simply remain in the set.
        for (QToolButton* entry : menu->findChildren<QToolButton*>())
            if (entries.remove(entry->objectName()))
                entry->setVisible(false);
    }
}
