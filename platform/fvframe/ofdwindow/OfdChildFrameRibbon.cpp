// The window's ribbon: loading it, and keeping its enabled and checked state in step with the
// document, the host's settings and the window's own state.
#include "FVDocument.h"
#include "FVDocument_Ofd.h"
#include "FVDocViewScene.h"
#include "FVGlobalManager.h"
#include "FVRecentFileManager.h"
#include "FVMainWindow.h"
#include "FVNaviPanel.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "FixedFrameUILoad.h"
#include "Log.h"
#include "OfdChildFrame.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QUrl>
#include <cmath>

namespace {
// Writes control state into the ribbon under separate keys: host settings go to enabled_if,
// EnableTools to enabled_enableTool and the cover check to enabled_orgin, so one source does not
// overwrite another's answer. updateRibbons takes a bit mask and works through the groups it
// names; a mask with the low sixteen bits all set goes on to fullRefresh, which also places the
// navigation panel. updatePermsBtn applies the document's rights, and the update methods at the
// end copy the view's current tool, page and read mode into the controls.
const QString kEnabled = QStringLiteral("enabled");
}

// A ribbon that is already there ends the call, so the loader is not made twice and its signals
// are not connected twice.
void OfdChildFrame::loadRibbonBar()
{
    Log::instance()->info(0, QStringLiteral("OfdChildFrame::loadRibbonBar"));
    if (m_ribbonBar)
        return;
    m_uiLoad = new FixedFrameUILoad(m_mainWindow, this);
    if (!installRibbon(m_uiLoad, QStringLiteral("ofd")))
        return;
    // m_ribbonBar was null until installRibbon ran, so connecting to its signal has to wait until
    // that call has succeeded.
    connect(m_uiLoad, &UILoad::controlSignal, this, &OfdChildFrame::onRibbonControlEvent);
    connect(m_ribbonBar, &FVRibbonBar::pageIndexChanged, this, &OfdChildFrame::onRibbinPageChanged);
}

// Works only while this window is the main window's active child. A change made in a background
// window therefore shows only when this is called again after activation. A false from
// refreshRibbonParts ends the update too.
void OfdChildFrame::updateRibbons(int flags)
{
    FVDocument* doc = m_document;
    if (!doc || !m_mainWindow || m_mainWindow->activeMdiChild() != this)
        return;
    Log::instance()->info(0, QStringLiteral("OfdChildFrame::updateRibbons %1").arg(flags));
    if (!refreshRibbonParts(flags))
        return;
    if (flags & 0x80)
        setSeparatorColor();
    // These buttons follow the host's settings alone; the document's rights reach them separately
    // through updatePermsBtn.
    if (flags & 0x40) {
        const bool sealSign = setting(QStringLiteral("SealSignEnable")).toBool();
        const bool crossSign = setting(QStringLiteral("CrossSignEnable")).toBool();
        const bool verifySign = setting(QStringLiteral("VerifySignEnable")).toBool();
        updateControlProp(QStringLiteral("stamp_button_sign"), QStringLiteral("enabled_if"), sealSign, kEnabled);
        updateControlProp(QStringLiteral("stamp_button_sign"), QStringLiteral("checkable"), true, QString());
        updateControlProp(QStringLiteral("stamp_button_cross_page_sign"), QStringLiteral("enabled_if"), crossSign, kEnabled);
        updateControlProp(QStringLiteral("stamp_button_cross_page_sign"), QStringLiteral("checkable"), true, QString());
        updateControlProp(QStringLiteral("stamp_button_batch_verify"), QStringLiteral("enabled_if"), verifySign, kEnabled);
        // The four share the VerifySignEnable answer with batch verifying, so switching that
        // setting off writes false for them as well.
        for (const char* id : {"stamp_button_chapter", "stamp_button_preseal", "stamp_button_stamp", "stamp_button_affix"}) {
            updateControlProp(QString::fromLatin1(id), QStringLiteral("enabled_if"), verifySign, kEnabled);
            updateControlProp(QString::fromLatin1(id), QStringLiteral("checkable"), true, QString());
        }
    }

    // fullRefresh uses its own cast to FVDocument_Ofd without testing it, so this check has to
    // stay ahead of that call.
    if (!qobject_cast<FVDocument_Ofd*>(doc))
        return;
    // Only a complete mask counts: 0xFFFF and -1 both pass, while 0xC0 runs just the separator and
    // settings groups above and skips the full refresh.
    if ((flags & 0xFFFF) == 0xFFFF)
        fullRefresh();
    hideFileAssocEntry();
}

void OfdChildFrame::placeNaviPanel(FVDocument_Ofd* doc)
{
    FVNaviPanel* panel = naviPanel();
    if (!panel || !doc)
        return;
    // During loading the document's own wish about the window UI decides. Afterwards the view
    // does: isVisibleTo(this) tells whether it would show if this window were shown, so a window
    // that is itself hidden at the moment does not hide the panel.
    const bool uiShown = m_bLoading ? !doc->docHideWindowUI() : (m_viewScene && m_viewScene->isVisibleTo(this));
    panel->setVisible(setting(QStringLiteral("NavigatorVisible")).toBool() && uiShown);
    // The open state is passed on even when the panel as a whole was just hidden.
    panel->setPanelVisible(m_bPanelOpen);
}

// Expects m_document to be an OFD document, which updateRibbons has checked before calling. It is
// costlier than the single groups because it goes through the start menu, the quick access bar and
// the navigation panel.
void OfdChildFrame::fullRefresh()
{
    auto* doc = qobject_cast<FVDocument_Ofd*>(m_document);
    const bool toolbarVisible = setting(QStringLiteral("ToolbarVisible")).toBool();
    const bool menuBarVisible = setting(QStringLiteral("MenuBarVisible")).toBool();
    const bool openEnable = setting(QStringLiteral("OpenEnable")).toBool();
    const bool printEnable = setting(QStringLiteral("PrintEnable")).toBool();
    const bool exitEnable = setting(QStringLiteral("ExitEnable")).toBool();
    const bool closeEnable = setting(QStringLiteral("CloseEnable")).toBool();

    if (m_ribbonBar) {
        // The document can hide a toolbar the host allows but cannot bring back one the host
        // hides: ToolbarVisible true with docHideToolbar true gives hidden, and ToolbarVisible
        // false gives hidden in either case. The menu bar follows its setting alone.
        m_ribbonBar->setVisible(toolbarVisible && !doc->docHideToolbar());
        setMenuBarVisible(menuBarVisible);
        QWidget* menu = m_ribbonBar->getSystemMenu();
        QWidget* quick = m_ribbonBar->getQuickAccessBar();
        updateToolEnabled(QStringLiteral("ribbon_start_action_open"), openEnable, menu);
        updateToolEnabled(QStringLiteral("quick_access_open"), openEnable, quick);
        updateToolEnabled(QStringLiteral("ribbon_start_action_print"), printEnable, menu);
        updateToolEnabled(QStringLiteral("ribbon_start_action_exit"), exitEnable, menu);
        updateToolEnabled(QStringLiteral("ribbon_start_action_close"), closeEnable, menu);
        updateToolEnabled(QStringLiteral("quick_access_print"), printEnable, quick);
    }
    placeNaviPanel(doc);
    refreshPagesToolsAndNavi(m_bPanelOpen);
    updateControlProp(QStringLiteral("ribbon_button_movepage"), QStringLiteral("checked"), true, QString());
    // Written straight to the enabled property, not to one of the partial keys, and off for a
    // document opened from a URL.
    updateControlProp(QStringLiteral("handle_button_schemacheck"), kEnabled, !doc->isUrl(), QString());
}

// Combines the flags from permState with whether the document is remote. Export needs both
// exportEnable and exportPerm: with the first true and the second false, the panel's export and
// the conversion, extract, merge and split buttons are all off.
void OfdChildFrame::updatePermsBtn()
{
    if (!m_document)
        return;
    const PermState p = permState();
    const bool exportOn = p.exportEnable && p.exportPerm;
    const bool remote = m_document->isUrl();
    if (FVNaviPanel* panel = naviPanel()) {
        panel->setExportEnabled(exportOn);
        panel->setImportEnabled(p.importEnable && p.edit);
    }
    updateSharedPermsRows(p, exportOn);
    // The same condition as for stamp_button_encrypt below; the menu entry and the button have to
    // change together.
    if (m_ribbonBar)
        updateToolEnabled(QStringLiteral("ribbon_start_action_encrypt"), p.edit && !remote,
                          m_ribbonBar->getSystemMenu());
    // Placing a seal changes the file, so the signature right alone is not enough: edit must be
    // granted too.
    enablePerms({"stamp_button_sign", "stamp_button_cross_page_sign", "stamp_button_chapter", "stamp_button_preseal",
                 "stamp_button_stamp", "stamp_button_affix"},
                p.edit && p.signature);
    enablePerms({"stamp_button_encrypt"}, p.edit && !remote);
    enablePerms({"modify_button_OFD2PDF", "modify_button_OFD2PNG", "page_button_extractpage",
                 "modify_button_docmerge", "modify_button_docsplit"},
                exportOn);
}

// Takes control ids separated by semicolons. The return value is true whatever the ids are, so it
// does not tell the caller whether a control was found.
bool OfdChildFrame::EnableTools(const QString& toolNames, int enabled)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::EnableTools: toolNames(%1) Enabled(%2)")
                                  .arg(toolNames).arg(enabled));
    // Empty parts are kept: "a;b;" gives three ids, the last one empty, and that one is passed on
    // like the others.
    const QStringList ids = toolNames.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    // Only 1 enables; 0, 2 and -1 all write false.
    for (const QString& id : ids)
        updateControlProp(id, QStringLiteral("enabled_enableTool"), enabled == 1, kEnabled);
    return true;
}

// The argument decides only the navigation panel's export. The two menu entries are worked out
// afresh from the document's PermsExport and the ExportEnable setting, and both must be true.
void OfdChildFrame::setExportEnabled(bool enabled)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::setExportEnabled: %1").arg(enabled ? 1 : 0));
    if (FVNaviPanel* panel = naviPanel())
        panel->setExportEnabled(enabled);
    if (m_ribbonBar && m_document) {
        const bool on = m_document->getDocProperty(QStringLiteral("PermsExport"), -1, true).toBool()
            && setting(QStringLiteral("ExportEnable")).toBool();
        QWidget* menu = m_ribbonBar->getSystemMenu();
        updateToolEnabled(QStringLiteral("ribbon_start_action_export"), on, menu);
        updateToolEnabled(QStringLiteral("ribbon_start_action_exportImg"), on, menu);
    }
}

void OfdChildFrame::setImportEnabled(bool enabled)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::setImportEnabled: %1").arg(enabled ? 1 : 0));
    if (FVNaviPanel* panel = naviPanel())
        panel->setImportEnabled(enabled);
}

// ---------------------------------------------------------------- tools, pages, read modes

void OfdChildFrame::updateMouseBtn()
{
    if (!m_viewScene || !m_viewScene->getDoc())
        return;
    // The numbers match the mode, the second argument of setTool: 5 and 6 are what
    // chooseSealForTool passes for a seal and a cross-page seal, and 41 is the mode annotToolOf
    // gives for kind 33.
    checkToolButtons({
        {"annot_button_print_area", 41},
        {"review_button_annotrevise", 27}, {"review_button_deleterevise", 28}, {"review_button_insertrevise", 29},
        {"review_button_moverevise", 35}, {"review_button_replacerevise", 30}, {"review_button_incspacerevise", 31},
        {"review_button_reducespacerevise", 32}, {"review_button_moveforwardrevise", 33},
        {"review_button_movebackrevise", 34},
        {"stamp_button_sign", 5}, {"stamp_button_cross_page_sign", 6},
    });
    static const struct {
        const char* id;
        int tool;
    } editing[] = {{"object_button_addText", 36}, {"ribbon_edit_edittxt", 35}, {"object_button_addImage", 37}};
    // These are compared with the view's tool(), so their numbers are a separate series from the
    // list above; 35 appears in both with different buttons.
    for (const auto& e : editing) {
        const QString id = QString::fromLatin1(e.id);
        updateControlProp(id, QStringLiteral("checkable"), true, QString());
        updateControlProp(id, QStringLiteral("checked"), m_viewScene->tool() == e.tool, QString());
    }
}

void OfdChildFrame::updatePageBtn()
{
    FVFixedChildFrame::updatePageBtn();
    if (!m_viewScene || !m_document)
        return;
    // Page numbers start at 1, so a view reporting 0 still selects the first thumbnail, while 7
    // stays 7.
    if (FVNaviPanel* panel = naviPanel())
        panel->setThumbnailPage(qMax(1, m_viewScene->curPageNo()), QPointF(0, 0));
}

void OfdChildFrame::updateReadModeBtn()
{
    FVFixedChildFrame::updateReadModeBtn();
    if (!m_viewScene || !m_viewScene->getDoc())
        return;
    // The button is usable only when the document reports a cover; whether it is checked depends
    // on the view's dispCover instead.
    updateControlProp(QStringLiteral("page_button_cover"), QStringLiteral("enabled_orgin"),
                      m_document && m_document->getDocCover(nullptr), kEnabled);
    updateControlProp(QStringLiteral("page_button_cover"), QStringLiteral("checked"), m_viewScene->dispCover(), QString());
}
