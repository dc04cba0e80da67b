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
#include "OfdFileCommands.h"
#include "OfdMarks.h"
#include "PageEditScene.h"

#include <QAbstractButton>

// A command row; the lambdas are members' friends, so they reach the window's private parts.
#define FV_RUN(...) [](OfdChildFrame* w, const QList<void*>& args) { Q_UNUSED(args) __VA_ARGS__; }

// The OFD window's own rows; the shared ones are FVFixedChildFrame's.
const FVFixedChildFrame::RibbonTable<OfdChildFrame>& OfdChildFrame::ribbonCommands()
{
    // Ties a control id to the event it answers and the code it runs. onRibbonControlEvent passes
    // this table to dispatchRibbon for each control event, while onRibbonControlAction keeps a
    // shorter list of its own for actions called by name. The table is built on first use and
    // shared by all windows of this class, so a row must reach its window through w and never
    // through a captured one. The rows hold no permission checks.
    static const RibbonTable<OfdChildFrame> table = {
        // tools, navigation, zoom, page-grid drag modes
        {"ribbon_button_yidong", {RibbonClicked, FV_RUN(w->onMoveaction())}},
        {"ribbon_button_xuanze", {RibbonClicked, FV_RUN(w->onSelectaction())}},
        {"ribbon_button_dhck", {RibbonClicked, FV_RUN(w->triggeredNaviPanel())}},
        {"ribbon_button_movepage", {RibbonClicked, FV_RUN(w->setPageDrag(0))}},
        {"ribbon_button_copypage", {RibbonClicked, FV_RUN(w->setPageDrag(1))}},
        {"ribbon_button_exchange", {RibbonClicked, FV_RUN(w->setPageDrag(2))}},
        // the page tab
        {"page_button_cover",
         {RibbonClicked, FV_RUN(if (w->m_viewScene) w->m_viewScene->setdispCover(!w->m_viewScene->dispCover());
                                w->updateReadModeBtn())}},
        {"page_button_fm", {RibbonClicked, FV_RUN(w->triggeredShowMode(4))}},
        {"page_button_ssz_page", {RibbonClicked, FV_RUN(w->triggeredPageRightTurn())}},
        {"page_button_ni_page", {RibbonClicked, FV_RUN(w->triggeredPageLeftTurn())}},
        {"page_button_watermark", {RibbonClicked, FV_RUN(w->marks()->triggeredWatermarkDialog())}},
        {"page_button_watermark_mng", {RibbonClicked, FV_RUN(w->marks()->triggeredWatermarkMngDialog())}},
        {"page_button_extractpage", {RibbonClicked, FV_RUN(w->m_pageEdit->extractPages({}))}},
        {"page_button_insertempty", {RibbonClicked, FV_RUN(w->m_pageEdit->insertEmptyPage(-1))}},
        {"page_button_insertfile", {RibbonClicked, FV_RUN(w->m_pageEdit->insertFile(-1))}},
        {"page_button_replacepage", {RibbonClicked, FV_RUN(w->m_pageEdit->replacePage(-1))}},
        {"page_button_clippage", {RibbonClicked, FV_RUN(w->m_pageEdit->clipPage({}))}},
        {"page_button_appendfile", {RibbonClicked, FV_RUN(w->m_pageEdit->appendFile())}},
        {"page_button_deletepage", {RibbonClicked, FV_RUN(w->m_pageEdit->deletePages({}))}},
        // annotation tools
        {"annot_button_print_area", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(33))}},
        // revision marks
        {"review_button_showrevise", {RibbonClicked, FV_RUN(w->fileCommands()->onTriggeredShowRevise())}},
        {"review_button_incspacerevise", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(18))}},
        {"review_button_reducespacerevise", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(19))}},
        {"review_button_movebackrevise", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(20))}},
        {"review_button_moveforwardrevise", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(21))}},
        {"review_button_annotrevise", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(22))}},
        {"review_button_deleterevise", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(23))}},
        {"review_button_insertrevise", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(24))}},
        {"review_button_replacerevise", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(25))}},
        {"review_button_moverevise", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(26))}},
        {"review_button_clearrevise", {RibbonClicked, FV_RUN(w->clearRevisions())}},
        {"review_button_prerevise", {RibbonClicked, FV_RUN(w->showRevise(false))}},
        {"review_button_nextrevise", {RibbonClicked, FV_RUN(w->showRevise(true))}},
        // conversion, merge, split
        {"modify_button_OFD2PDF", {RibbonClicked, FV_RUN(w->fileCommands()->onTriggeredOFD2PDF())}},
        {"modify_button_PDF2OFD", {RibbonClicked, FV_RUN(w->fileCommands()->onTriggeredPDF2OFD())}},
        {"modify_button_OFD2PNG", {RibbonClicked, FV_RUN(w->fileCommands()->onConvertDlg(0, 5))}},
        {"modify_button_OFD2JPG", {RibbonClicked, FV_RUN(w->fileCommands()->onConvertDlg(0, 6))}},
        {"modify_button_PDF2PNG", {RibbonClicked, FV_RUN(w->fileCommands()->onConvertDlg(4, 5))}},
        {"modify_button_PDF2JPG", {RibbonClicked, FV_RUN(w->fileCommands()->onConvertDlg(4, 6))}},
        {"modify_button_PNG2OFD", {RibbonClicked, FV_RUN(w->fileCommands()->onConvertDlg(5, 0))}},
        {"modify_button_PNG2PDF", {RibbonClicked, FV_RUN(w->fileCommands()->onConvertDlg(5, 4))}},
        {"modify_button_JPG2OFD", {RibbonClicked, FV_RUN(w->fileCommands()->onConvertDlg(6, 0))}},
        {"modify_button_JPG2PDF", {RibbonClicked, FV_RUN(w->fileCommands()->onConvertDlg(6, 4))}},
        {"modify_button_docmerge", {RibbonClicked, FV_RUN(w->fileCommands()->onMergeDlg())}},
        {"modify_button_docsplit", {RibbonClicked, FV_RUN(w->fileCommands()->onSplitDlg())}},
        // seals, signatures, stamps, encryption
        {"stamp_button_sign", {RibbonClicked, FV_RUN(w->triggeredSignStamp())}},
        {"stamp_button_cross_page_sign", {RibbonClicked, FV_RUN(w->triggeredCrossSignStamp())}},
        {"stamp_button_batch_verify", {RibbonClicked, FV_RUN(w->triggeredBatchVerify())}},
        {"stamp_button_chapter", {RibbonClicked, FV_RUN(w->marks()->triggeredChapter())}},
        {"stamp_button_preseal", {RibbonClicked, FV_RUN(w->marks()->triggeredPreSeal())}},
        {"stamp_button_stamp", {RibbonClicked, FV_RUN(w->marks()->triggeredStamp())}},
        {"stamp_button_affix", {RibbonClicked, FV_RUN(w->marks()->triggeredAffix())}},
        {"stamp_button_encrypt", {RibbonClicked, FV_RUN(w->on_appmenu_docEncrypt_clicked())}},
        // quick-access bar
        // application menu
        {"ribbon_start_action_export", {RibbonClicked, FV_RUN(w->fileCommands()->on_appmenu_export_clicked())}},
        {"ribbon_start_action_exportImg", {RibbonClicked, FV_RUN(w->fileCommands()->on_appmenu_exportImg_clicked())}},
        {"ribbon_start_action_property", {RibbonClicked, FV_RUN(w->on_appmenu_docproperty_clicked())}},
        {"ribbon_start_action_encrypt", {RibbonClicked, FV_RUN(w->on_appmenu_docEncrypt_clicked())}},
        // objects, handling, content editing
        {"object_button_addText", {RibbonClicked, FV_RUN(w->triggeredObject(35))}},
        {"object_button_addImage", {RibbonClicked, FV_RUN(w->triggeredObject(36))}},
        {"handle_button_antifake", {RibbonClicked, FV_RUN(w->marks()->triggeredAntiFakeDialog())}},
        {"handle_button_schemacheck", {RibbonClicked, FV_RUN(w->fileCommands()->runSchemaCheck())}},
        {"ribbon_edit_edittxt", {RibbonClicked, FV_RUN(w->toggleEditText())}},
    };
    return table;
}

// Joins the ids of this window's table with the shared ones. The lists are simply appended, so an
// id present in both would appear twice.
QStringList OfdChildFrame::ribbonCommandIds()
{
    return ribbonCommands().keys() + sharedRibbonCommandIds();
}

// Entry point for the events of the ribbon controls. The signature tells which event it was, and
// the row's event type is matched against it in dispatchRibbon.
void OfdChildFrame::onRibbonControlEvent(QObject* control, const QString& signature, QList<void*> args)
{
    // Only clicks are logged, which keeps other control events out of the log. The null test comes
    // first because the message reads the control's object name.
    if (control && ribbonEventOf(signature) == RibbonClicked)
        Log::instance()->info(13, QStringLiteral("OfdChildFrame::onRibbonControlEvent: %1").arg(control->objectName()));
    // Runs for every event, logged or not, and passes the control on even when it is null.
    dispatchRibbon(this, ribbonCommands(), control, signature, args);
}

// Closes an edit that is open in the page view and tells whether the caller may go on. dynamicCall
// and onRibbonControlAction both stop when it returns false, so that no command works on a
// document whose open edit has not been written back.
bool OfdChildFrame::finishEdit()
{
    // The cast gives null both without a view and for a view of another kind. Neither has an edit
    // to close here, so the answer is then true.
    auto* view = qobject_cast<FVFixedDocViewScene*>(m_viewScene);
    return !view || view->finishEdit();
}

// Chooses what dragging a page in the grid does and makes the three ribbon buttons act as a group
// with one of them checked. The table passes 0 for move, 1 for copy and 2 for exchange.
void OfdChildFrame::setPageDrag(int op)
{
    // The number is cast straight to PageOperator, so the enum's values have to agree with the
    // numbers in the ribbon rows.
    m_pageEdit->setPageOpe(PageEditScene::PageOperator(op));
    // The position in this array is the op value, so the order matters. With op 1,
    // "ribbon_button_copypage" is checked and the other two are unchecked.
    const char* ids[] = {"ribbon_button_movepage", "ribbon_button_copypage", "ribbon_button_exchange"};
    for (int i = 0; i < 3; ++i)
        updateControlProp(QString::fromLatin1(ids[i]), QStringLiteral("checked"), i == op, QString());
}

// Asks first, then removes the revision marks through the annotation manager, which holds them
// along with the annotations.
void OfdChildFrame::clearRevisions()
{
    const int answer = FVMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("您确定删除所有修订吗？"),
                                                 FVMessageBox::Yes | FVMessageBox::No, FVMessageBox::Information);
    // The view is required as well as the document, so without a view no revision is removed.
    if (answer != FVMessageBox::Yes || !m_document || !m_viewScene)
        return;
    FVDocAnnotManager* am = m_document->getAnnotManager();
    // The view is redrawn only when the manager reports that the removal succeeded.
    if (am && am->removeAllRevisions(0))
        m_viewScene->updateView(-1);
}

// Steps to the next or the previous revision mark. Marks that were hidden become visible and stay
// so afterwards.
void OfdChildFrame::showRevise(bool next)
{
    if (!m_viewScene)
        return;
    // Comes before the step, so that the mark moved to can be seen.
    m_viewScene->setReviseVisible(true);
    if (next)
        m_viewScene->nextRevise();
    else
        m_viewScene->preRevise();
    // Brings the show button in line with the visibility just forced on; otherwise it would still
    // look unchecked after a step from the hidden state.
    updateControlProp(QStringLiteral("review_button_showrevise"), QStringLiteral("checked"), true, QString());
}

// ---------------------------------------------------------------- named actions

bool OfdChildFrame::permitted(const char* key) const
{
    // Without a document the answer is no. A property value that can't be read as a bool, such as
    // an invalid QVariant, also counts as no.
    return m_document && m_document->getDocProperty(QString::fromLatin1(key), -1, true).toBool();
}

// Needs both permissions: a document that allows editing but not watermarks is refused, and so is
// the reverse.
bool OfdChildFrame::canEditWatermarks() const
{
    return permitted("PermsEdit") && permitted("PermsWatermark");
}

// Page changes depend on the edit permission alone. Among the named actions it guards "clippage".
bool OfdChildFrame::canEditPages() const
{
    return permitted("PermsEdit");
}

// Two sources must agree, the application's setting and the document's permission. Besides
// exporting, this guards extracting pages, merging and splitting, as these also bring content out
// into other files.
bool OfdChildFrame::canExport() const
{
    return setting(QStringLiteral("ExportEnable")).toBool() && permitted("PermsExport");
}

// Runs an action by its short name, such as "print" or "docmerge". It is also what the automation
// verb "ribbonControlAction" calls. Unknown names and refused actions end without a message.
void OfdChildFrame::onRibbonControlAction(const QString& action)
{
    // The editing and exporting actions obey the same permissions as their ribbon controls.
    static const struct {
        // Compared with case, like the verb names in dynamicCall.
        const char* name;
        // The permission test to pass first, or null for an action that is open to all documents.
        bool (OfdChildFrame::*allowed)() const;
        // Takes the window as a parameter, since the array is static and shared between windows.
        void (*run)(OfdChildFrame*);
    } actions[] = {
        {"print", nullptr, [](OfdChildFrame* w) { w->on_appmenu_print_clicked(); }},
        {"fullscreen", nullptr, [](OfdChildFrame* w) { w->onFullScreenRead(); }},
        {"textfind", nullptr, [](OfdChildFrame* w) { w->triggeredTextFind(); }},
        {"extractpage", &OfdChildFrame::canExport, [](OfdChildFrame* w) { w->m_pageEdit->extractPages({}); }},
        {"clippage", &OfdChildFrame::canEditPages, [](OfdChildFrame* w) { w->m_pageEdit->clipPage({}); }},
        {"docmerge", &OfdChildFrame::canExport, [](OfdChildFrame* w) { w->fileCommands()->onMergeDlg(); }},
        {"docsplit", &OfdChildFrame::canExport, [](OfdChildFrame* w) { w->fileCommands()->onSplitDlg(); }},
        {"compareofd", nullptr, [](OfdChildFrame* w) { w->compareOfd(); }},
        {"antifake", &OfdChildFrame::canEditWatermarks,
         [](OfdChildFrame* w) { w->marks()->triggeredAntiFakeDialog(); }},
        {"watermark", &OfdChildFrame::canEditWatermarks,
         [](OfdChildFrame* w) { w->marks()->triggeredWatermarkDialog(); }},
        {"clearwatermark", &OfdChildFrame::canEditWatermarks,
         [](OfdChildFrame* w) { w->marks()->triggeredWatermarkDialog(); }},
    };
    // An empty name returns before finishEdit is called, so it leaves an open edit alone. Any
    // other name closes the edit first, even one that turns out to be unknown.
    if (action.isEmpty() || !finishEdit())
        return;
    for (const auto& a : actions) {
        if (action != QLatin1String(a.name))
            continue;
        // The null test has to stand first, because calling through a null member pointer is
        // undefined. The permission is asked anew at each call, so a change in the document's
        // properties takes effect at once.
        if (!a.allowed || (this->*a.allowed)())
            a.run(this);
        // Leaves after the matching row whether it ran or was refused.
        return;
    }
}

// Presses the ribbon's own compare button instead of calling the work directly, so a disabled
// button stays without effect here too. Nothing happens when the ribbon, the control or a button
// inside it is absent.
void OfdChildFrame::compareOfd()
{
    auto* control = m_ribbonBar ? m_ribbonBar->control(QStringLiteral("modify_button_compareofd")) : nullptr;
    if (auto* button = control ? qobject_cast<QAbstractButton*>(control->contentWidget()) : nullptr)
        button->click();
}

// ---------------------------------------------------------------- tabs

void OfdChildFrame::selectRibbinPage(const QString& name)
{
    // The short names a caller may use. The list acts as a filter: a name outside it leaves the
    // current tab selected.
    static const char* const tabs[] = {"tab_start", "tab_page", "tab_annot", "tab_stamp",
                                       "tab_review", "tab_handle", "tab_edit"};
    if (!m_ribbonBar)
        return;
    for (const char* tab : tabs) {
        if (name == QLatin1String(tab)) {
            // The ribbon's own names carry a prefix, so "tab_page" selects "ribbon_tab_page", the
            // name that onRibbinPageChanged tests for.
            m_ribbonBar->selectTab(QStringLiteral("ribbon_") + name);
            return;
        }
    }
}

// Swaps the page grid and the page view when the ribbon tab changes, so that only one of them is
// shown.
void OfdChildFrame::onRibbinPageChanged(int index)
{
    QWidget* page = m_ribbonBar ? m_ribbonBar->getPage(index) : nullptr;
    // Without a ribbon, or with an index that has no page, grid, view and navigation panel all
    // stay as they are.
    if (!page)
        return;
    // The page tab works on the grid alone; every other tab on the view.
    if (page->objectName() == QLatin1String("ribbon_tab_page")) {
        m_pageEdit->setVisible(true);
        if (m_viewScene)
            m_viewScene->setVisible(false);
        // The grid is refreshed at each switch to it, since the document may have changed while
        // the view was in use.
        m_pageEdit->updateContent();
        if (m_naviDock)
            m_naviDock->setVisible(false);
        // Returning here keeps the code below from hiding the grid again and bringing the view
        // back.
        return;
    }
    m_pageEdit->setVisible(false);
    if (m_viewScene)
        m_viewScene->setVisible(true);
    // The panel was hidden for the page tab. Whether it comes back is decided by the stored
    // setting and not by its state before the switch, and this runs at each change to another tab,
    // not only when leaving the grid.
    if (m_naviDock)
        m_naviDock->setVisible(setting(QStringLiteral("NavigatorVisible")).toBool());
}
