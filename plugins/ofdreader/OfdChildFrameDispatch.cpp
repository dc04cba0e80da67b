// The window's ribbon commands: control events, named actions, tab selection and the switch
// between the page view and the page grid.
#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedDocViewScene.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "PageEditScene.h"

#include <QAbstractButton>

namespace {
// The values are separate bits, so a command can accept several events: EditingFinished |
// IndexChanged is 6, which matches 2 and 4 but not Clicked (1).
enum Event { Clicked = 1, EditingFinished = 2, IndexChanged = 4 };

// Turns the signal's text into one of the event bits. The comparison is exact, so the signature
// must arrive in this normalized form, without spaces or parameter names.
int eventOf(const QString& signature)
{
    if (signature == QLatin1String("clicked()"))
        return Clicked;
    if (signature == QLatin1String("editingFinished()"))
        return EditingFinished;
    if (signature == QLatin1String("currentIndexChanged(int)"))
        return IndexChanged;
    // Zero shares no bit with any mask, so a signal that is not listed can never start a command.
    return 0;
}

// The read mode a layout button leads to from mode m; even modes are the continuous ones.
int readModeAfter(const QString& id, int m)
{
    // Modes come in pairs of one layout, (0,1), (2,3) and (4,5), with the continuous one first.
    // The parity therefore tells how the pages flow and the pair tells the layout.
    const bool continuous = m % 2 == 0;
    // Switches to the other mode of the same pair and so keeps the layout: 3 becomes 2, and 2
    // becomes 3.
    if (id == QLatin1String("page_button_continuity"))
        return (m == 1 || m == 3 || m == 5) ? m - 1 : m + 1;
    // The layout buttons change the pair and keep the parity. From mode 5, single gives 1 and
    // double gives 3; from mode 4 they give 0 and 2.
    if (id == QLatin1String("page_button_single"))
        return continuous ? 0 : 1;
    if (id == QLatin1String("page_button_double"))
        return continuous ? 2 : 3;
    // Every id not matched above ends here too, so a new layout button needs its own test before
    // this line.
    return continuous ? 4 : 5; // page_button_right
}
} // namespace

// A command row; the lambdas are members' friends, so they reach the window's private parts.
#define FV_RUN(...) [](OfdChildFrame* w, const QList<void*>& args) { Q_UNUSED(args) __VA_ARGS__; }

// Maps a control's object name to the events it reacts to and the code to run. Adding a control
// means adding a row whose key equals that object name exactly, with a mask made of the bits
// eventOf can return. The zoom boxes list two bits because a value can be typed or picked from the
// list. The rows hold no permission checks; named actions keep theirs in the table of
// onRibbonControlAction.
const QHash<QString, OfdChildFrame::RibbonRow>& OfdChildFrame::ribbonCommands()
{
    // Built once, on the first call, and shared by all windows. That is why a row captures nothing
    // and is given the window as a parameter. The table never changes afterwards, so references
    // and iterators into it stay valid.
    static const QHash<QString, RibbonRow> table = {
        // tools, navigation, zoom, page-grid drag modes
        {"ribbon_button_yidong", {Clicked, FV_RUN(w->onMoveaction())}},
        {"ribbon_button_xuanze", {Clicked, FV_RUN(w->onSelectaction())}},
        {"ribbon_button_dhck", {Clicked, FV_RUN(w->triggeredNaviPanel())}},
        {"ribbon_button_bili", {EditingFinished | IndexChanged, FV_RUN(w->onScaleChange("ribbon_button_bili"))}},
        {"ribbon_button_bilijian", {Clicked, FV_RUN(w->onScaleDown())}},
        {"ribbon_button_bilijia", {Clicked, FV_RUN(w->onScaleUp())}},
        {"ribbon_button_sjdx", {Clicked, FV_RUN(w->triggeredShowRate(2))}},
        {"ribbon_button_shiying", {Clicked, FV_RUN(w->triggeredShowRate(3))}},
        {"ribbon_button_yegao", {Clicked, FV_RUN(w->triggeredShowRate(4))}},
        {"ribbon_button_shiyingye", {Clicked, FV_RUN(w->triggeredShowRate(5))}},
        {"ribbon_button_diyiye", {Clicked, FV_RUN(w->triggeredHeadPage())}},
        {"ribbon_button_shangyiye", {Clicked, FV_RUN(w->triggeredFrontPage())}},
        {"ribbon_button_xiayiye", {Clicked, FV_RUN(w->triggeredNextPage())}},
        {"ribbon_button_zuihouyiye", {Clicked, FV_RUN(w->triggeredTailPage())}},
        {"ribbon_button_goto", {EditingFinished, FV_RUN(w->onGotoAction())}},
        {"ribbon_button_textfind", {Clicked, FV_RUN(w->triggeredTextFind())}},
        {"ribbon_button_movepage", {Clicked, FV_RUN(w->setPageDrag(0))}},
        {"ribbon_button_copypage", {Clicked, FV_RUN(w->setPageDrag(1))}},
        {"ribbon_button_exchange", {Clicked, FV_RUN(w->setPageDrag(2))}},
        {"ribbon_button_fullscreen", {Clicked, FV_RUN(w->onFullScreenRead())}},
        // the page tab
        {"page_button_bili", {EditingFinished | IndexChanged, FV_RUN(w->onScaleChange("page_button_bili"))}},
        {"page_button_bilijian", {Clicked, FV_RUN(w->onScaleDown())}},
        {"page_button_bilijia", {Clicked, FV_RUN(w->onScaleUp())}},
        {"page_button_sjdx", {Clicked, FV_RUN(w->triggeredShowRate(2))}},
        {"page_button_shiying", {Clicked, FV_RUN(w->triggeredShowRate(3))}},
        {"page_button_yegao", {Clicked, FV_RUN(w->triggeredShowRate(4))}},
        {"page_button_shiyingye", {Clicked, FV_RUN(w->triggeredShowRate(5))}},
        {"page_button_continuity", {Clicked, FV_RUN(w->applyReadModeButton("page_button_continuity"))}},
        {"page_button_single", {Clicked, FV_RUN(w->applyReadModeButton("page_button_single"))}},
        {"page_button_double", {Clicked, FV_RUN(w->applyReadModeButton("page_button_double"))}},
        {"page_button_right", {Clicked, FV_RUN(w->applyReadModeButton("page_button_right"))}},
        {"page_button_cover", {Clicked, FV_RUN(if (w->m_viewScene) w->m_viewScene->setdispCover(!w->m_viewScene->dispCover()); w->updateReadModeBtn())}},
        {"page_button_fm", {Clicked, FV_RUN(w->triggeredShowMode(4))}},
        {"page_button_ssz", {Clicked, FV_RUN(w->triggeredRightTurn())}},
        {"page_button_ni", {Clicked, FV_RUN(w->triggeredLeftTurn())}},
        {"page_button_ssz_page", {Clicked, FV_RUN(w->triggeredPageRightTurn())}},
        {"page_button_ni_page", {Clicked, FV_RUN(w->triggeredPageLeftTurn())}},
        {"page_button_watermark", {Clicked, FV_RUN(w->triggeredWatermarkDialog())}},
        {"page_button_watermark_mng", {Clicked, FV_RUN(w->triggeredWatermarkMngDialog())}},
        {"page_button_extractpage", {Clicked, FV_RUN(w->m_pageEdit->extractPages({}))}},
        {"page_button_insertempty", {Clicked, FV_RUN(w->m_pageEdit->insertEmptyPage(-1))}},
        {"page_button_insertfile", {Clicked, FV_RUN(w->m_pageEdit->insertFile(-1))}},
        {"page_button_replacepage", {Clicked, FV_RUN(w->m_pageEdit->replacePage(-1))}},
        {"page_button_clippage", {Clicked, FV_RUN(w->m_pageEdit->clipPage({}))}},
        {"page_button_appendfile", {Clicked, FV_RUN(w->m_pageEdit->appendFile())}},
        {"page_button_deletepage", {Clicked, FV_RUN(w->m_pageEdit->deletePages({}))}},
        // annotation tools
        {"annot_button_pen", {Clicked, FV_RUN(w->triggeredAnnotPanel(0))}},
        {"annot_button_range", {Clicked, FV_RUN(w->triggeredAnnotPanel(1))}},
        {"annot_button_print_mask", {Clicked, FV_RUN(w->triggeredAnnotPanel(2))}},
        {"annot_button_display_mask", {Clicked, FV_RUN(w->triggeredAnnotPanel(3))}},
        {"annot_button_circle", {Clicked, FV_RUN(w->triggeredAnnotPanel(4))}},
        {"annot_button_line", {Clicked, FV_RUN(w->triggeredAnnotPanel(5))}},
        {"annot_button_arrow", {Clicked, FV_RUN(w->triggeredAnnotPanel(6))}},
        {"annot_button_free_text", {Clicked, FV_RUN(w->triggeredAnnotPanel(7))}},
        {"annot_button_note_box", {Clicked, FV_RUN(w->triggeredAnnotPanel(8))}},
        {"annot_button_polygon", {Clicked, FV_RUN(w->triggeredAnnotPanel(9))}},
        {"annot_button_polyline", {Clicked, FV_RUN(w->triggeredAnnotPanel(10))}},
        {"annot_button_wacom", {Clicked, FV_RUN(w->triggeredAnnotPanel(11))}},
        {"annot_button_cloud", {Clicked, FV_RUN(w->triggeredAnnotPanel(12))}},
        {"annot_button_high_light", {Clicked, FV_RUN(w->triggeredAnnotPanel(13))}},
        {"annot_button_under_line", {Clicked, FV_RUN(w->triggeredAnnotPanel(14))}},
        {"annot_button_squiggly_line", {Clicked, FV_RUN(w->triggeredAnnotPanel(15))}},
        {"annot_button_strikeout_line", {Clicked, FV_RUN(w->triggeredAnnotPanel(16))}},
        {"annot_button_link", {Clicked, FV_RUN(w->triggeredAnnotPanel(17))}},
        {"annot_button_print_area", {Clicked, FV_RUN(w->triggeredAnnotPanel(33))}},
        {"annot_button_setting_line", {Clicked, FV_RUN(w->triggeredAnnotPanel(35))}},
        {"annot_button_setting_color", {Clicked, FV_RUN(w->triggeredAnnotPanel(36))}},
        // revision marks
        {"review_button_showrevise", {Clicked, FV_RUN(w->onTriggeredShowRevise())}},
        {"review_button_incspacerevise", {Clicked, FV_RUN(w->triggeredAnnotPanel(18))}},
        {"review_button_reducespacerevise", {Clicked, FV_RUN(w->triggeredAnnotPanel(19))}},
        {"review_button_movebackrevise", {Clicked, FV_RUN(w->triggeredAnnotPanel(20))}},
        {"review_button_moveforwardrevise", {Clicked, FV_RUN(w->triggeredAnnotPanel(21))}},
        {"review_button_annotrevise", {Clicked, FV_RUN(w->triggeredAnnotPanel(22))}},
        {"review_button_deleterevise", {Clicked, FV_RUN(w->triggeredAnnotPanel(23))}},
        {"review_button_insertrevise", {Clicked, FV_RUN(w->triggeredAnnotPanel(24))}},
        {"review_button_replacerevise", {Clicked, FV_RUN(w->triggeredAnnotPanel(25))}},
        {"review_button_moverevise", {Clicked, FV_RUN(w->triggeredAnnotPanel(26))}},
        {"review_button_clearrevise", {Clicked, FV_RUN(w->clearRevisions())}},
        {"review_button_prerevise", {Clicked, FV_RUN(w->showRevise(false))}},
        {"review_button_nextrevise", {Clicked, FV_RUN(w->showRevise(true))}},
        // conversion, merge, split
        {"modify_button_OFD2PDF", {Clicked, FV_RUN(w->onTriggeredOFD2PDF())}},
        {"modify_button_PDF2OFD", {Clicked, FV_RUN(w->onTriggeredPDF2OFD())}},
        {"modify_button_OFD2PNG", {Clicked, FV_RUN(w->onConvertDlg(0, 5))}},
        {"modify_button_OFD2JPG", {Clicked, FV_RUN(w->onConvertDlg(0, 6))}},
        {"modify_button_PDF2PNG", {Clicked, FV_RUN(w->onConvertDlg(4, 5))}},
        {"modify_button_PDF2JPG", {Clicked, FV_RUN(w->onConvertDlg(4, 6))}},
        {"modify_button_PNG2OFD", {Clicked, FV_RUN(w->onConvertDlg(5, 0))}},
        {"modify_button_PNG2PDF", {Clicked, FV_RUN(w->onConvertDlg(5, 4))}},
        {"modify_button_JPG2OFD", {Clicked, FV_RUN(w->onConvertDlg(6, 0))}},
        {"modify_button_JPG2PDF", {Clicked, FV_RUN(w->onConvertDlg(6, 4))}},
        {"modify_button_docmerge", {Clicked, FV_RUN(w->onMergeDlg())}},
        {"modify_button_docsplit", {Clicked, FV_RUN(w->onSplitDlg())}},
        // seals, signatures, stamps, encryption
        {"stamp_button_sign", {Clicked, FV_RUN(w->triggeredSignStamp())}},
        {"stamp_button_cross_page_sign", {Clicked, FV_RUN(w->triggeredCrossSignStamp())}},
        {"stamp_button_batch_verify", {Clicked, FV_RUN(w->triggeredBatchVerify())}},
        {"stamp_button_chapter", {Clicked, FV_RUN(w->triggeredChapter())}},
        {"stamp_button_preseal", {Clicked, FV_RUN(w->triggeredPreSeal())}},
        {"stamp_button_stamp", {Clicked, FV_RUN(w->triggeredStamp())}},
        {"stamp_button_affix", {Clicked, FV_RUN(w->triggeredAffix())}},
        {"stamp_button_encrypt", {Clicked, FV_RUN(w->on_appmenu_docEncrypt_clicked())}},
        // quick-access bar
        {"quick_access_open", {Clicked, FV_RUN(if (w->m_mainWindow) w->m_mainWindow->dynamicCall("openFile", {}))}},
        {"quick_access_save", {Clicked, FV_RUN(w->save())}},
        {"quick_access_saveas", {Clicked, FV_RUN(w->saveAs(QString()))}},
        {"quick_access_print", {Clicked, FV_RUN(w->on_appmenu_print_clicked())}},
        // application menu
        {"ribbon_start_popup_open_openlocal", {Clicked, FV_RUN(w->on_appmenu_openmenu_local_clicked())}},
        {"ribbon_start_popup_new_fromfile", {Clicked, FV_RUN(w->on_appmenu_openmenu_fromfile_clicked())}},
        {"ribbon_start_popup_new_fromfiles", {Clicked, FV_RUN(w->on_appmenu_openmenu_fromfiles_clicked())}},
        {"ribbon_start_popup_new_blankfile", {Clicked, FV_RUN(w->on_appmenu_openmenu_blankfile_clicked())}},
        {"ribbon_start_popup_open_openremote", {Clicked, FV_RUN(w->on_appmenu_openmenu_cloud_clicked())}},
        {"ribbon_start_action_save", {Clicked, FV_RUN(w->on_appmenu_save_clicked())}},
        {"ribbon_start_action_saveAs", {Clicked, FV_RUN(w->on_appmenu_saveas_clicked())}},
        {"ribbon_start_action_export", {Clicked, FV_RUN(w->on_appmenu_export_clicked())}},
        {"ribbon_start_action_exportImg", {Clicked, FV_RUN(w->on_appmenu_exportImg_clicked())}},
        {"ribbon_start_action_print", {Clicked, FV_RUN(w->on_appmenu_print_clicked())}},
        {"ribbon_start_action_property", {Clicked, FV_RUN(w->on_appmenu_docproperty_clicked())}},
        {"ribbon_start_action_encrypt", {Clicked, FV_RUN(w->on_appmenu_docEncrypt_clicked())}},
        {"ribbon_start_action_setting", {Clicked, FV_RUN(w->on_appmenu_setting_clicked())}},
        {"ribbon_start_popup_help_about", {Clicked, FV_RUN(w->on_appmenu_about_clicked())}},
        {"ribbon_start_popup_help_manual", {Clicked, FV_RUN(w->on_appmenu_helpmenu_manual_clicked())}},
        {"ribbon_start_popup_help_website", {Clicked, FV_RUN(w->openWebSite())}},
        {"ribbon_start_popup_help_thanks", {Clicked, FV_RUN(w->on_appmenu_thanks_clicked())}},
        {"ribbon_start_action_exit", {Clicked, FV_RUN(w->on_appmenu_exit_clicked())}},
        {"ribbon_start_action_close", {Clicked, FV_RUN(w->on_appmenu_close_clicked())}},
        {"ribbon_start_popup_help_update", {Clicked, FV_RUN(w->on_appmenu_update_clicked())}},
        {"ribbon_start_popup_help_fileAssico", {Clicked, FV_RUN(w->on_appmenu_fileAssoc_clicked())}},
        {"ribbon_start_action_recentFile",
         {Clicked, FV_RUN(if (!args.isEmpty() && args.first())
                              w->on_appmenu_historyfile_clicked(*static_cast<const QString*>(args.first())))}},
        // objects, handling, content editing
        {"object_button_addText", {Clicked, FV_RUN(w->triggeredObject(35))}},
        {"object_button_addImage", {Clicked, FV_RUN(w->triggeredObject(36))}},
        {"handle_button_antifake", {Clicked, FV_RUN(w->triggeredAntiFakeDialog())}},
        {"handle_button_schemacheck", {Clicked, FV_RUN(w->runSchemaCheck())}},
        {"ribbon_edit_edittxt", {Clicked, FV_RUN(w->setTool(35, 36))}},
    };
    return table;
}

// The ids come out in the hash's own order, which is arbitrary; a caller that needs a stable order
// has to sort them.
QStringList OfdChildFrame::ribbonCommandIds()
{
    return ribbonCommands().keys();
}

// Entry point for the ribbon's control signals: the signature becomes an event bit, the object
// name finds the row, and the row runs if its mask contains the bit. Unknown controls and events a
// row does not list are ignored without a message.
void OfdChildFrame::onRibbonControlEvent(QObject* control, const QString& signature, QList<void*> args)
{
    if (!control)
        return;
    const QString id = control->objectName();
    const int event = eventOf(signature);
    // Clicks are logged before the lookup, so a click on a control without a row leaves a trace as
    // well. Typing and list changes are not logged.
    if (event == Clicked)
        Log::instance()->info(13, QStringLiteral("OfdChildFrame::onRibbonControlEvent: %1").arg(id));
    const auto it = ribbonCommands().constFind(id);
    // The order of the tests matters. finishEdit() acts on the view, so it comes last and is
    // reached only when a command is really about to run; if it returns false, the command is
    // dropped. The iterator must be compared with constEnd() before it is used.
    if (event && it != ribbonCommands().constEnd() && (it->events & event) && finishEdit())
        it->run(this, args);
}

// Asks the view to end an edit in progress before a command runs; false means the command must not
// go on. Both the control events and the named actions pass through here.
bool OfdChildFrame::finishEdit()
{
    auto* view = qobject_cast<FVFixedDocViewScene*>(m_viewScene);
    // qobject_cast gives null for a missing view as well as for one of another class. Neither has
    // an edit to finish, so the answer is true.
    return !view || view->finishEdit();
}

// Sets the grid's drag operation and makes its three buttons behave as one exclusive group. `op`
// is 0, 1 or 2.
void OfdChildFrame::setPageDrag(int op)
{
    m_pageEdit->setPageOpe(PageEditScene::PageOperator(op));
    // The position in this array is the operation number that the same button passes in
    // ribbonCommands, so both must change together.
    const char* ids[] = {"ribbon_button_movepage", "ribbon_button_copypage", "ribbon_button_exchange"};
    // Every button is written, not just the new one, because the previous one has to lose its
    // check: with op 1, copypage is checked and the other two are cleared.
    for (int i = 0; i < 3; ++i)
        updateControlProp(QString::fromLatin1(ids[i]), QStringLiteral("checked"), i == op, QString());
}

void OfdChildFrame::applyReadModeButton(const QString& id)
{
    // The new mode depends on the current one, so without a view there is nothing to start from
    // and the click has no effect.
    if (m_viewScene)
        triggeredShowMode(readModeAfter(id, m_viewScene->readMode()));
}

// Removes the revision marks after a confirmation and redraws only when the manager reports that
// the removal succeeded.
void OfdChildFrame::clearRevisions()
{
    const int answer = FVMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("您确定删除所有修订吗？"),
                                                 FVMessageBox::Yes | FVMessageBox::No, FVMessageBox::Information);
    // The document and view are tested after the answer, not before the question, since events are
    // still handled while the box is open and either could have gone by then. Anything but Yes,
    // including closing the box, leaves the marks alone.
    if (answer != FVMessageBox::Yes || !m_document || !m_viewScene)
        return;
    FVDocAnnotManager* am = m_document->getAnnotManager();
    if (am && am->removeAllRevisions(0))
        m_viewScene->updateView(-1);
}

// Steps to the next or previous revision mark and turns the marks on first, so that the one
// reached can be seen.
void OfdChildFrame::showRevise(bool next)
{
    if (!m_viewScene)
        return;
    m_viewScene->setReviseVisible(true);
    if (next)
        m_viewScene->nextRevise();
    else
        m_viewScene->preRevise();
    // The marks were switched on above without using the toggle button, so its check mark has to
    // be brought into line here.
    updateControlProp(QStringLiteral("review_button_showrevise"), QStringLiteral("checked"), true, QString());
}

// ---------------------------------------------------------------- named actions

bool OfdChildFrame::permitted(const char* key) const
{
    // Without a document every permission counts as denied, so the checks built on this need no
    // document test of their own.
    return m_document && m_document->getDocProperty(QString::fromLatin1(key), -1, true).toBool();
}

// Watermarks need two permissions at once; a document that allows editing but not watermarks is
// refused.
bool OfdChildFrame::canEditWatermarks() const
{
    return permitted("PermsEdit") && permitted("PermsWatermark");
}

bool OfdChildFrame::canEditPages() const
{
    return permitted("PermsEdit");
}

bool OfdChildFrame::canExport() const
{
    // Two independent switches must both be on: the host's setting and the document's own
    // permission. The setting is tested first, so the document is not asked when exporting is
    // turned off.
    return setting(QStringLiteral("ExportEnable")).toBool() && permitted("PermsExport");
}

// Runs a command by its plain name instead of through a ribbon control. A name has no control
// whose disabled state could hold it back, so each row carries its own check.
void OfdChildFrame::onRibbonControlAction(const QString& action)
{
    // The editing and exporting actions obey the same permissions as their ribbon controls.
    static const struct {
        const char* name;
        // A null pointer means the action is open to everyone. Otherwise the member is called on
        // this window just before the action runs, so a permission that has changed takes effect
        // at once.
        bool (OfdChildFrame::*allowed)() const;
        void (*run)(OfdChildFrame*);
    } actions[] = {
        {"print", nullptr, [](OfdChildFrame* w) { w->on_appmenu_print_clicked(); }},
        {"fullscreen", nullptr, [](OfdChildFrame* w) { w->onFullScreenRead(); }},
        {"textfind", nullptr, [](OfdChildFrame* w) { w->triggeredTextFind(); }},
        {"extractpage", &OfdChildFrame::canExport, [](OfdChildFrame* w) { w->m_pageEdit->extractPages({}); }},
        {"clippage", &OfdChildFrame::canEditPages, [](OfdChildFrame* w) { w->m_pageEdit->clipPage({}); }},
        {"docmerge", &OfdChildFrame::canExport, [](OfdChildFrame* w) { w->onMergeDlg(); }},
        {"docsplit", &OfdChildFrame::canExport, [](OfdChildFrame* w) { w->onSplitDlg(); }},
        {"compareofd", nullptr, [](OfdChildFrame* w) { w->compareOfd(); }},
        {"antifake", &OfdChildFrame::canEditWatermarks, [](OfdChildFrame* w) { w->triggeredAntiFakeDialog(); }},
        {"watermark", &OfdChildFrame::canEditWatermarks, [](OfdChildFrame* w) { w->triggeredWatermarkDialog(); }},
        {"clearwatermark", &OfdChildFrame::canEditWatermarks,
         [](OfdChildFrame* w) { w->triggeredWatermarkDialog(); }},
    };
    // The edit is finished before the name is looked up, so even an unknown name ends it;
    // onRibbonControlEvent does this only after it has found a matching row.
    if (action.isEmpty() || !finishEdit())
        return;
    for (const auto& a : actions) {
        if (action != QLatin1String(a.name))
            continue;
        // The parentheses around `this->*a.allowed` are required, because a call binds more
        // tightly than `->*`.
        if (!a.allowed || (this->*a.allowed)())
            a.run(this);
        // The names are unique, so the search stops at the first match whether or not the action
        // was allowed. A refused action ends here without a message.
        return;
    }
}

// Presses the ribbon's own button instead of calling a command. click() does nothing on a disabled
// button, so the button's state decides, and the action row needs no check.
void OfdChildFrame::compareOfd()
{
    auto* control = m_ribbonBar ? m_ribbonBar->findChild<FVRibbonControl*>(QStringLiteral("modify_button_compareofd"))
                                : nullptr;
    // The control is a wrapper and the clickable button is its content widget. A missing control,
    // or content that is not a button, ends the call quietly.
    if (auto* button = control ? qobject_cast<QAbstractButton*>(control->contentWidget()) : nullptr)
        button->click();
}

// ---------------------------------------------------------------- tabs

void OfdChildFrame::selectRibbinPage(const QString& name)
{
    // Callers use these short names, and only these are accepted; a new tab has to be added here
    // before it can be selected by name.
    static const char* const tabs[] = {"tab_start", "tab_page", "tab_annot", "tab_stamp",
                                       "tab_review", "tab_handle", "tab_edit"};
    if (!m_ribbonBar)
        return;
    for (const char* tab : tabs) {
        if (name == QLatin1String(tab)) {
            // The ribbon knows its tabs under a prefix: "tab_page" is selected as
            // "ribbon_tab_page", the name onRibbinPageChanged tests for.
            m_ribbonBar->selectTab(QStringLiteral("ribbon_") + name);
            return;
        }
    }
}

// Switches the window between its two faces, the page grid and the page view, so that one is
// hidden whenever the other is shown. The tab is recognized by object name and not by index, so
// the order of the tabs may change.
void OfdChildFrame::onRibbinPageChanged(int index)
{
    // Without a ribbon or a page at this index, the grid, view and panel all stay as they are.
    QWidget* page = m_ribbonBar ? m_ribbonBar->getPage(index) : nullptr;
    if (!page)
        return;
    // The page tab works on the grid alone; every other tab on the view.
    if (page->objectName() == QLatin1String("ribbon_tab_page")) {
        m_pageEdit->setVisible(true);
        if (m_viewScene)
            m_viewScene->setVisible(false);
        // Refreshed on every switch to the page tab, so the grid picks up changes made while the
        // view was in front.
        m_pageEdit->updateContent();
        if (m_naviDock)
            m_naviDock->setVisible(false);
        return;
    }
    // Reached for every other tab, also when moving between two of them; the calls then only
    // repeat the state already set.
    m_pageEdit->setVisible(false);
    if (m_viewScene)
        m_viewScene->setVisible(true);
    // The page tab hid the panel, so it is set again here, following the setting and not what was
    // visible before the switch.
    if (m_naviDock)
        m_naviDock->setVisible(setting(QStringLiteral("NavigatorVisible")).toBool());
}
