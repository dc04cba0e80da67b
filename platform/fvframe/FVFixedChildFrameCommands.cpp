// The commands the OFD and PDF windows share: navigation, zoom, rotation, reading modes, the
// find dialog, the page/zoom/reading-mode state of the ribbon, the application-menu forwards,
// the document link and the ribbon dispatcher's shared rows.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFindDialog.h"
#include "FVRibbonState.h"
#include "FVFixedChildFrame.h"
#include "FVGlobalManager.h"
#include "FVLauncher.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVRecentFileManager.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "FVUtil.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "UILoad.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QIntValidator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QUrl>
#include <cmath>
#include <fvbase/location.h>

namespace {
// User actions on the ribbon, the context menu and the application menu end here as calls on the
// view, the document or the main window. A ribbon event is matched by control id to a row of
// sharedRibbonCommands, whose function runs a handler; zoom and reading-mode handlers change the
// view first and then write the new state back to the ribbon. The context menu calls the same
// handlers, so both routes leave the same state. Commands meant for the host program go by name
// through the main window's dynamicCall. The view, document, main window and ribbon may each be
// absent, so handlers test those they use.
const float kMinPercent = 10.0f;
// Both limits are percentages for the step buttons, while the document holds its scale as a
// factor: 10 here is 0.1 there.
const float kMaxPercent = 6400.0f;
// Goes along with the enabled_orgin and enabled_range updates as the last argument of
// updateControlProp; updates of checked, checkable and text do not name it.
const QString kEnabled = QStringLiteral("enabled");

// The goto field accepts the page numbers of the document.
void setGotoValidator(FVRibbonBar* bar, int pageCount)
{
    if (!bar)
        return;
    auto* control = bar->control(QStringLiteral("ribbon_button_goto"));
    auto* edit = control ? qobject_cast<QLineEdit*>(control->contentWidget()) : nullptr;
    if (!edit)
        return;
    // The old validator is remembered before it is replaced and deleted only afterwards, so the
    // field never points to a deleted one. One with another parent is left alone, as its owner
    // still answers for it.
    const QValidator* old = edit->validator();
    edit->setValidator(new QIntValidator(1, pageCount, edit));
    // Refreshes are frequent: drop the validator this window gave before.
    if (old && old->parent() == edit)
        delete old;
}

// Null without a main window or title bar, so a caller that gets an item may use both without
// testing them again.
FVTitleBarTabItem* tabOf(FVMainWindow* mainWindow, QWidget* window)
{
    if (!mainWindow || !mainWindow->titleBar())
        return nullptr;
    return mainWindow->titleBar()->naviBar()->findItem(window);
}
} // namespace

// Without a main window the result is an invalid QVariant, which callers convert to 0, an empty
// string or an empty map.
QVariant FVFixedChildFrame::setting(const QString& key) const
{
    if (!m_mainWindow)
        return QVariant();
    return m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {key});
}

// ---------------------------------------------------------------- ribbon

void FVFixedChildFrame::setPageFieldRange(int pageCount)
{
    setGotoValidator(m_ribbonBar, pageCount);
}

// True means that the window has a ribbon, either from this call or from an earlier one. On
// failure m_ribbonBar is null, and the ribbon code elsewhere tests for that.
bool FVFixedChildFrame::installRibbon(UILoad* loader, const QString& kind)
{
    if (m_ribbonBar) {
        // A second loader is not needed once the bar exists. This is the one path on which the
        // loader is disposed of here.
        loader->deleteLater();
        return true;
    }
    // Connected before loadRibbonXml, because controls created during the load would otherwise be
    // announced with nobody listening.
    connect(loader, &UILoad::createControl, this, &FVChildFrame::onCreateControl);
    // Only the first tab shows at launch; the others (and the plug-ins their controls need) are
    // built when first shown or looked up.
    loader->setTabsBuiltWhenNeeded(true);
    // The host may supply its own ribbon per kind. Its bytes, empty if there are none, go to the
    // loader together with the path of the resource file; a kind of "ofd" gives
    // ribbon/ribbon_ofd.xml.
    const QByteArray xml = setting(QStringLiteral("RibbonXml")).toMap().value(kind).toByteArray();
    const QString path = FVGlobalManager::instance()->resource(QStringLiteral("ribbon/ribbon_%1.xml").arg(kind));
    loader->loadRibbonXml(xml, path);
    FVRibbonBar* bar = loader->bar();
    m_ribbonBar = bar;
    if (!bar) {
        Log::instance()->info(0, QStringLiteral("FVFixedChildFrame::installRibbon: no ribbon: %1").arg(loader->errorString()));
        return false;
    }
    bar->setParent(this);
    // By now m_ribbonBar is set, which the handler needs to look up the page by its name.
    connect(bar, &FVRibbonBar::pageBuilt, this, &FVChildFrame::onRibbonPageBuilt);
    FVTheme* theme = FVThemeManager::instance()->theme();
    // Without a theme the bar's own size hint sets the height.
    bar->setFixedHeight(theme ? theme->findInt(QStringLiteral("FVRibbonBar.Height")) : bar->sizeHint().height());
    addToolBar(bar);
    FVUtil_launchMark("ribbon built");
    // "最近文件" lists the frame's recent files as they are when the menu opens.
    if (FVRibbonSystemMenu* menu = bar->systemMenu())
        menu->setRecentFileProvider([] { return FVGlobalManager::instance()->recentFileManager()->paths(); });
    return true;
}

// A control's own entry in the map wins over the entry "all". With "all" at 2 and one id at 1,
// that id stays and the ids without an entry are removed. An id covered by neither counts as 0 and
// stays.
bool FVFixedChildFrame::ribbonToolRemoved(FVMainWindow* mainWindow, const QString& id)
{
    if (id.isEmpty() || !mainWindow)
        return false;
    // Read for every node: the host may change the map while the ribbon is built.
    const QVariantMap map =
        mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("ToolEnabled")}).toMap();
    int value = 0;
    if (map.contains(id))
        value = map.value(id).toInt();
    else if (map.contains(QStringLiteral("all")))
        value = map.value(QStringLiteral("all")).toInt();
    return value == 2;
}

// Turns a signal signature into the flag used in the table's event masks. The flags are combined
// with |, as in the zoom box rows, and 0 for an unknown signature shares no bit with any mask.
int FVFixedChildFrame::ribbonEventOf(const QString& signature)
{
    if (signature == QLatin1String("clicked()"))
        return RibbonClicked;
    if (signature == QLatin1String("editingFinished()"))
        return RibbonEditingFinished;
    if (signature == QLatin1String("currentIndexChanged(int)"))
        return RibbonIndexChanged;
    return 0;
}

// Reading modes come in pairs: 0 and 1 single, 2 and 3 double, 4 and 5 right, the even one of each
// being continuous. A layout button changes the pair and keeps the evenness, so "double" pressed
// in mode 1 gives 3 and in mode 4 gives 2.
int FVFixedChildFrame::readModeAfter(const QString& id, int m)
{
    const bool continuous = m % 2 == 0;
    // Continuity flips within the pair and leaves the layout alone: 3 becomes 2, and 2 becomes 3.
    if (id == QLatin1String("page_button_continuity"))
        return (m == 1 || m == 3 || m == 5) ? m - 1 : m + 1;
    if (id == QLatin1String("page_button_single"))
        return continuous ? 0 : 1;
    if (id == QLatin1String("page_button_double"))
        return continuous ? 2 : 3;
    return continuous ? 4 : 5; // page_button_right
}

void FVFixedChildFrame::applyReadModeButton(const QString& id)
{
    if (m_viewScene)
        triggeredShowMode(readModeAfter(id, m_viewScene->readMode()));
}

// Wraps a statement in a lambda without captures: the window comes in as w and the event's raw
// arguments as args. Being variadic, the macro also takes a body that contains commas.
#define FV_RUN(...) [](FVFixedChildFrame* w, const QList<void*>& args) { Q_UNUSED(args) __VA_ARGS__; }

// Built on the first call and then shared by all windows, so a row must reach its window through w
// alone. Each row pairs the events it answers to with its function. The recent-file row reads its
// first argument as a pointer to a QString; a missing or null one becomes an empty path, which
// on_appmenu_historyfile_clicked answers with a notice.
const FVFixedChildFrame::RibbonTable<FVFixedChildFrame>& FVFixedChildFrame::sharedRibbonCommands()
{
    static const RibbonTable<FVFixedChildFrame> table = {
        // navigation, zoom, find, full screen
        {"ribbon_button_bili", {RibbonEditingFinished | RibbonIndexChanged, FV_RUN(w->onScaleChange("ribbon_button_bili"))}},
        {"ribbon_button_bilijian", {RibbonClicked, FV_RUN(w->onScaleDown())}},
        {"ribbon_button_bilijia", {RibbonClicked, FV_RUN(w->onScaleUp())}},
        {"ribbon_button_sjdx", {RibbonClicked, FV_RUN(w->triggeredShowRate(2))}},
        {"ribbon_button_shiying", {RibbonClicked, FV_RUN(w->triggeredShowRate(3))}},
        {"ribbon_button_yegao", {RibbonClicked, FV_RUN(w->triggeredShowRate(4))}},
        {"ribbon_button_shiyingye", {RibbonClicked, FV_RUN(w->triggeredShowRate(5))}},
        {"ribbon_button_diyiye", {RibbonClicked, FV_RUN(w->triggeredHeadPage())}},
        {"ribbon_button_shangyiye", {RibbonClicked, FV_RUN(w->triggeredFrontPage())}},
        {"ribbon_button_xiayiye", {RibbonClicked, FV_RUN(w->triggeredNextPage())}},
        {"ribbon_button_zuihouyiye", {RibbonClicked, FV_RUN(w->triggeredTailPage())}},
        {"ribbon_button_goto", {RibbonEditingFinished, FV_RUN(w->onGotoAction())}},
        {"ribbon_button_textfind", {RibbonClicked, FV_RUN(w->triggeredTextFind())}},
        {"ribbon_button_fullscreen", {RibbonClicked, FV_RUN(w->onFullScreenRead())}},
        // the page tab
        {"page_button_bili", {RibbonEditingFinished | RibbonIndexChanged, FV_RUN(w->onScaleChange("page_button_bili"))}},
        {"page_button_bilijian", {RibbonClicked, FV_RUN(w->onScaleDown())}},
        {"page_button_bilijia", {RibbonClicked, FV_RUN(w->onScaleUp())}},
        {"page_button_sjdx", {RibbonClicked, FV_RUN(w->triggeredShowRate(2))}},
        {"page_button_shiying", {RibbonClicked, FV_RUN(w->triggeredShowRate(3))}},
        {"page_button_yegao", {RibbonClicked, FV_RUN(w->triggeredShowRate(4))}},
        {"page_button_shiyingye", {RibbonClicked, FV_RUN(w->triggeredShowRate(5))}},
        {"page_button_continuity", {RibbonClicked, FV_RUN(w->applyReadModeButton("page_button_continuity"))}},
        {"page_button_single", {RibbonClicked, FV_RUN(w->applyReadModeButton("page_button_single"))}},
        {"page_button_double", {RibbonClicked, FV_RUN(w->applyReadModeButton("page_button_double"))}},
        {"page_button_right", {RibbonClicked, FV_RUN(w->applyReadModeButton("page_button_right"))}},
        {"page_button_ssz", {RibbonClicked, FV_RUN(w->triggeredRightTurn())}},
        {"page_button_ni", {RibbonClicked, FV_RUN(w->triggeredLeftTurn())}},
        // annotation tools: each window arms its own
        {"annot_button_pen", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(0))}},
        {"annot_button_range", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(1))}},
        {"annot_button_print_mask", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(2))}},
        {"annot_button_display_mask", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(3))}},
        {"annot_button_circle", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(4))}},
        {"annot_button_line", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(5))}},
        {"annot_button_arrow", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(6))}},
        {"annot_button_free_text", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(7))}},
        {"annot_button_note_box", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(8))}},
        {"annot_button_polygon", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(9))}},
        {"annot_button_polyline", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(10))}},
        {"annot_button_wacom", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(11))}},
        {"annot_button_cloud", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(12))}},
        {"annot_button_high_light", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(13))}},
        {"annot_button_under_line", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(14))}},
        {"annot_button_squiggly_line", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(15))}},
        {"annot_button_strikeout_line", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(16))}},
        {"annot_button_link", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(17))}},
        {"annot_button_setting_line", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(35))}},
        {"annot_button_setting_color", {RibbonClicked, FV_RUN(w->triggeredAnnotPanel(36))}},
        // quick-access bar
        {"quick_access_open", {RibbonClicked, FV_RUN(w->on_appmenu_openmenu_local_clicked())}},
        {"quick_access_save", {RibbonClicked, FV_RUN(w->save())}},
        {"quick_access_saveas", {RibbonClicked, FV_RUN(w->saveAs(QString()))}},
        {"quick_access_print", {RibbonClicked, FV_RUN(w->on_appmenu_print_clicked())}},
        // application menu
        {"ribbon_start_popup_open_openlocal", {RibbonClicked, FV_RUN(w->on_appmenu_openmenu_local_clicked())}},
        {"ribbon_start_popup_new_fromfile", {RibbonClicked, FV_RUN(w->on_appmenu_openmenu_fromfile_clicked())}},
        {"ribbon_start_popup_new_fromfiles", {RibbonClicked, FV_RUN(w->on_appmenu_openmenu_fromfiles_clicked())}},
        {"ribbon_start_popup_new_blankfile", {RibbonClicked, FV_RUN(w->on_appmenu_openmenu_blankfile_clicked())}},
        {"ribbon_start_popup_open_openremote", {RibbonClicked, FV_RUN(w->on_appmenu_openmenu_cloud_clicked())}},
        {"ribbon_start_action_save", {RibbonClicked, FV_RUN(w->on_appmenu_save_clicked())}},
        {"ribbon_start_action_saveAs", {RibbonClicked, FV_RUN(w->on_appmenu_saveas_clicked())}},
        {"ribbon_start_action_print", {RibbonClicked, FV_RUN(w->on_appmenu_print_clicked())}},
        {"ribbon_start_action_setting", {RibbonClicked, FV_RUN(w->on_appmenu_setting_clicked())}},
        {"ribbon_start_popup_help_about", {RibbonClicked, FV_RUN(w->on_appmenu_about_clicked())}},
        {"ribbon_start_popup_help_manual", {RibbonClicked, FV_RUN(w->on_appmenu_helpmenu_manual_clicked())}},
        {"ribbon_start_popup_help_website", {RibbonClicked, FV_RUN(w->openWebSite())}},
        {"ribbon_start_popup_help_thanks", {RibbonClicked, FV_RUN(w->on_appmenu_thanks_clicked())}},
        {"ribbon_start_action_exit", {RibbonClicked, FV_RUN(w->on_appmenu_exit_clicked())}},
        {"ribbon_start_action_close", {RibbonClicked, FV_RUN(w->on_appmenu_close_clicked())}},
        {"ribbon_start_popup_help_update", {RibbonClicked, FV_RUN(w->on_appmenu_update_clicked())}},
        {"ribbon_start_popup_help_fileAssico", {RibbonClicked, FV_RUN(w->on_appmenu_fileAssoc_clicked())}},
        {"ribbon_start_action_recentFile",
         {RibbonClicked, FV_RUN(w->on_appmenu_historyfile_clicked(args.isEmpty() || !args.first()
                                                                       ? QString()
                                                                       : *static_cast<const QString*>(args.first())))}},
    };
    return table;
}

QStringList FVFixedChildFrame::sharedRibbonCommandIds()
{
    // Taken from the table itself, so a new row shows up here without a second list to maintain.
    return sharedRibbonCommands().keys();
}

// ---------------------------------------------------------------- navigation

void FVFixedChildFrame::triggeredHeadPage()
{
    if (m_viewScene)
        m_viewScene->gotoPage(1, QPoint(-1, -1));
}

void FVFixedChildFrame::triggeredTailPage()
{
    // Pages are numbered from 1, so the page count is also the number of the last page.
    if (m_viewScene && m_document)
        m_viewScene->gotoPage(m_document->getPageCount(), QPoint(-1, -1));
}

void FVFixedChildFrame::triggeredFrontPage()
{
    if (!m_viewScene)
        return;
    const int r = m_viewScene->readMode();
    // In the two-up modes 2 and 3 a step covers a whole spread: from page 5 it goes to page 3.
    m_viewScene->gotoPage(m_viewScene->curPageNo() - ((r == 2 || r == 3) ? 2 : 1), QPoint(-1, -1));
}

void FVFixedChildFrame::triggeredNextPage()
{
    if (!m_viewScene)
        return;
    m_viewScene->gotoPage(m_viewScene->curPageNo() + (m_viewScene->readMode() < 2 ? 1 : 2), QPoint(-1, -1));
}

void FVFixedChildFrame::onGotoAction()
{
    // Text that is not a number converts to 0 and so leads to page 1, as a negative number does.
    // The upper bound is not tested here; the field's validator carries it.
    int page = getControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text")).toString().toInt(nullptr, 10);
    if (page <= 0)
        page = 1;
    if (m_viewScene)
        m_viewScene->gotoPage(page, QPoint(-1, -1));
}

void FVFixedChildFrame::triggeredShowMode(int mode)
{
    if (!m_viewScene)
        return;
    // The mode has to change first, because updateReadModeBtn reads it back from the view.
    m_viewScene->changeReadMode(mode);
    updateReadModeBtn();
}

void FVFixedChildFrame::triggeredLeftTurn()
{
    Log::instance()->info(13, QStringLiteral("左旋转"));
    if (m_document)
        m_document->setRotate((m_document->getRotate() - 90) % 360);
}

void FVFixedChildFrame::triggeredRightTurn()
{
    Log::instance()->info(13, QStringLiteral("右旋转"));
    // The remainder brings a full turn back to the start: 270 + 90 gives 0.
    if (m_document)
        m_document->setRotate((m_document->getRotate() + 90) % 360);
}

void FVFixedChildFrame::triggeredShowRate(int rate)
{
    // Rate 1 is ignored. The other rates map to the view's zoom modes one step apart: 2 to mode 0,
    // 3 to 1, 4 to 2, and 5 or anything else to 3.
    if (rate == 1 || !m_viewScene)
        return;
    switch (rate) {
    case 2:
        m_viewScene->changeZoomMode(0);
        // Actual size is the one rate that sets the scale itself; the other cases only choose a
        // mode.
        if (m_document)
            m_document->setScale(1.0f);
        break;
    case 3:
        m_viewScene->changeZoomMode(1);
        break;
    case 4:
        m_viewScene->changeZoomMode(2);
        break;
    default:
        m_viewScene->changeZoomMode(3);
        break;
    }
    updateZoom();
}

namespace {
// Free scale at `percent` (100 = actual size).
void applyScale(FVDocViewScene* view, FVDocument* doc, float percent)
{
    view->changeZoomMode(4);
    // Percent becomes a factor here: 150 is stored as 1.5.
    doc->setScale(percent / 100);
}
} // namespace

void FVFixedChildFrame::onScaleUp()
{
    if (!m_document || !m_viewScene)
        return;
    // The step is added to the present scale and not rounded to a multiple of ten: 73 percent goes
    // to 83. Near the top it is cut off, so 6395 goes to 6400.
    float p = m_document->getScale() * 100 + 10;
    if (p >= kMaxPercent)
        p = kMaxPercent;
    applyScale(m_viewScene, m_document, p);
    updateZoom();
}

void FVFixedChildFrame::onScaleDown()
{
    if (!m_document || !m_viewScene)
        return;
    float p = m_document->getScale() * 100 - 10;
    // From 15 percent the step would give 5, so the result is raised to 10 and the scale can never
    // reach zero or below.
    if (p < kMinPercent)
        p = kMinPercent;
    applyScale(m_viewScene, m_document, p);
    updateZoom();
}

void FVFixedChildFrame::onScaleChange(QString controlId)
{
    float p = 0;
    // Both zoom boxes share this handler, so the id says which one to read. If no value can be
    // read, neither the scale nor the box is touched here.
    if (!FVRibbon_readZoomBox(this, controlId, &p))
        return;
    // The tolerance is a tenth of a percent: at scale 1.0, an entry of 100.05 differs by 0.0005
    // and changes nothing. A box can report one entry both as an index change and as finished
    // editing, and the second report then stops here. It also means that entering the present
    // percentage leaves a fit mode in force.
    if (m_document && m_viewScene && std::fabs(p / 100 - m_document->getScale()) > 0.001f) {
        applyScale(m_viewScene, m_document, p);
        updateZoom();
    }
    // The box is rewritten even if the scale stayed the same, so that it shows the value that was
    // read.
    FVRibbon_writeZoomBox(this, controlId, p);
}

void FVFixedChildFrame::ensureFindDialog()
{
    // One dialog serves every later search, because it is made only while none is set.
    if (!findDialog())
        setFindDialog(new FVFindDialog(m_mainWindow));
}

// The dialog sits at the right edge of a window centred on the window's screen.
void FVFixedChildFrame::triggeredTextFind()
{
    ensureFindDialog();
    FVFindDialog* dlg = findDialog();
    // Shown before it is measured below, as Qt may settle a widget's size only when it is first
    // shown.
    dlg->setVisible(true);
    QScreen* screen = window()->screen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    const QRect w = geometry();
    const QRect d = dlg->geometry();
    // On a screen 1920 wide, with a window of 1200 and a dialog of 400, x is 360 + 1200 - 400 =
    // 1160 from the screen's left. The dialog then ends at 1560, where the centred window ends.
    dlg->move(s.left() + (s.width() - w.width()) / 2 + w.width() - d.width(),
              s.top() + (s.height() - w.height()) / 2 + FVUtil_scalePixel(100));
    dlg->raise();
    dlg->activateWindow();
}

void FVFixedChildFrame::onFullScreenRead()
{
    // Read at each call, so a changed setting takes effect the next time; a missing one counts as
    // 0.
    switchFullScreenRead(setting(QStringLiteral("FullScreen")).toInt());
}

// ---------------------------------------------------------------- ribbon state

void FVFixedChildFrame::updatePageBtn()
{
    FVDocument* doc = m_document;
    if (!m_viewScene || !doc)
        return;
    // A current page below 1 is treated as page 1, both for the buttons and for the number written
    // to the goto field.
    int p = m_viewScene->curPageNo();
    const int n = doc->getPageCount();
    const bool notFirst = p >= 2;
    if (!notFirst)
        p = 1;
    updateControlProp(QStringLiteral("ribbon_button_diyiye"), QStringLiteral("enabled_orgin"), notFirst, kEnabled);
    updateControlProp(QStringLiteral("ribbon_button_shangyiye"), QStringLiteral("enabled_orgin"), notFirst, kEnabled);

    // The end of the document: the last page, or the last spread of the reading mode. Two-up
    // pages with the cover shown pair as the cover layout does: 1 alone, then 2-3, 4-5.
    const int r = m_viewScene->readMode();
    // Whether the last page stands alone depends on the count and the cover. Without the cover, 9
    // pages end at 9 alone and 10 pages end with 9-10. With it, 9 pages end with 8-9 and 10 pages
    // end at 10 alone. The last branch also serves modes 4 and 5.
    const bool odd = n % 2 != 0;
    bool atEnd;
    if (r <= 1)
        atEnd = p == n;
    else if (r <= 3 && !m_viewScene->dispCover())
        atEnd = odd ? p == n : p >= n - 1;
    else
        atEnd = odd ? p >= n - 1 : p == n;
    updateControlProp(QStringLiteral("ribbon_button_xiayiye"), QStringLiteral("enabled_orgin"), !atEnd, kEnabled);
    updateControlProp(QStringLiteral("ribbon_button_zuihouyiye"), QStringLiteral("enabled_orgin"), !atEnd, kEnabled);

    // Set again at each refresh, because the page count may have changed since the last one.
    setGotoValidator(m_ribbonBar, n);
    updateControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text"), tr("共%1页").arg(n), QString());
    updateControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text"), QString::number(p), QString());
}

void FVFixedChildFrame::updateReadModeBtn()
{
    if (!m_viewScene || !m_viewScene->getDoc())
        return;
    // Qt ignores setChecked on a button that is not checkable, so this has to come before the
    // states below.
    for (const char* id : {"page_button_continuity", "page_button_single", "page_button_double", "page_button_right",
                           "page_button_cover"})
        updateControlProp(QString::fromLatin1(id), QStringLiteral("checkable"), true, QString());
    const int r = m_viewScene->readMode();
    // Two buttons can be on together, since continuity is independent of the layout: mode 2 checks
    // both continuity and double.
    updateControlProp(QStringLiteral("page_button_continuity"), QStringLiteral("checked"), r == 0 || r == 2 || r == 4,
                      QString());
    updateControlProp(QStringLiteral("page_button_single"), QStringLiteral("checked"), r == 0 || r == 1, QString());
    updateControlProp(QStringLiteral("page_button_double"), QStringLiteral("checked"), r == 2 || r == 3, QString());
    updateControlProp(QStringLiteral("page_button_right"), QStringLiteral("checked"), r == 4 || r == 5, QString());
    // Where the last spread begins follows the layout just chosen.
    updatePageBtn();
}

void FVFixedChildFrame::updateZoom()
{
    FVDocument* doc = m_document;
    if (!doc)
        return;
    const float scale = doc->getScale();
    showZoomInRibbon(scale);
    // Compared with a tolerance, because a float that has been through percent and back need not
    // equal 0.1 exactly. This is the 10 percent floor of onScaleDown.
    const bool canShrink = std::fabs(scale - 0.1f) > 0.001f;
    const bool canGrow = std::fabs(scale - 12.0f) > 0.001f;
    updateControlProp(QStringLiteral("ribbon_button_bilijian"), QStringLiteral("enabled_range"), canShrink, kEnabled);
    updateControlProp(QStringLiteral("page_button_bilijian"), QStringLiteral("enabled_range"), canShrink, kEnabled);
    updateControlProp(QStringLiteral("ribbon_button_bilijia"), QStringLiteral("enabled_range"), canGrow, kEnabled);
    updateControlProp(QStringLiteral("page_button_bilijia"), QStringLiteral("enabled_range"), canGrow, kEnabled);

    // Mode 4, the free scale set by applyScale, matches none of the tests below, so every one of
    // these buttons is then unchecked.
    const int zoomMode = m_viewScene ? m_viewScene->zoomMode() : 0;
    for (const char* id : {"ribbon_button_sjdx", "ribbon_button_shiying", "ribbon_button_yegao"})
        updateControlProp(QString::fromLatin1(id), QStringLiteral("checkable"), true, QString());
    updateControlProp(QStringLiteral("ribbon_button_sjdx"), QStringLiteral("checked"), zoomMode == 0, QString());
    updateControlProp(QStringLiteral("ribbon_button_shiying"), QStringLiteral("checked"), zoomMode == 1, QString());
    updateControlProp(QStringLiteral("ribbon_button_yegao"), QStringLiteral("checked"), zoomMode == 2, QString());
    updateControlProp(QStringLiteral("ribbon_button_shiyingye"), QStringLiteral("checked"), zoomMode == 3, QString());
    for (const char* id : {"page_button_bili", "page_button_sjdx", "page_button_shiying", "page_button_yegao"})
        updateControlProp(QString::fromLatin1(id), QStringLiteral("checkable"), true, QString());
    updateControlProp(QStringLiteral("page_button_bili"), QStringLiteral("checked"), zoomMode == 3, QString());
    updateControlProp(QStringLiteral("page_button_sjdx"), QStringLiteral("checked"), zoomMode == 0, QString());
    updateControlProp(QStringLiteral("page_button_shiying"), QStringLiteral("checked"), zoomMode == 1, QString());
    updateControlProp(QStringLiteral("page_button_yegao"), QStringLiteral("checked"), zoomMode == 2, QString());
    updateControlProp(QStringLiteral("page_button_shiyingye"), QStringLiteral("checked"), zoomMode == 3, QString());
}

// ---------------------------------------------------------------- notices

void FVFixedChildFrame::onOpenError()
{
    // The main window is the parent of the message, not this window, which closeFile() is about to
    // close.
    FVMessageBox::information(m_mainWindow, tr("错误"), tr("文件打开失败"), 0x400, 1);
    closeFile();
}

void FVFixedChildFrame::onOpenURLError()
{
    FVMessageBox::information(m_mainWindow, tr("错误"), tr("文件下载失败"), 0x400, 1);
    // The download is reported as failed before the tab is taken away, while the window still has
    // its place in the title bar.
    OnFileDownloadFinished(false);
    if (m_document) {
        if (FVTitleBarTabItem* item = tabOf(m_mainWindow, this))
            m_mainWindow->titleBar()->naviBar()->removeTab(item);
    }
}

// ---------------------------------------------------------------- application menu

void FVFixedChildFrame::on_appmenu_openmenu_local_clicked()
{
    // The host's commands are found by their text, which the compiler cannot check: a name changed
    // on one side must be changed on the other.
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("openFile"), {});
}

void FVFixedChildFrame::on_appmenu_openmenu_cloud_clicked()
{
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("openCloud"), {});
}

void FVFixedChildFrame::on_appmenu_openmenu_blankfile_clicked()
{
    newBlankFile();
}

void FVFixedChildFrame::on_appmenu_openmenu_fromfile_clicked()
{
    newFromFile();
}

void FVFixedChildFrame::on_appmenu_openmenu_fromfiles_clicked()
{
    newFromFiles();
}

// An empty path: the list had nothing to offer. A file gone since is reported by the frame.
void FVFixedChildFrame::on_appmenu_historyfile_clicked(QString const& path)
{
    if (!m_mainWindow)
        return;
    if (path.isEmpty()) {
        FVMessageBox::information(this, tr("提示"), tr("没有最近打开的文件。"), FVMessageBox::Ok, 1);
        return;
    }
    m_mainWindow->dynamicCall(QStringLiteral("openFile"), {path});
}

void FVFixedChildFrame::on_appmenu_save_clicked()
{
    save();
}

void FVFixedChildFrame::on_appmenu_saveas_clicked()
{
    saveAs(QString());
}

void FVFixedChildFrame::on_appmenu_close_clicked()
{
    closeFile();
}

// The settings name every installed seal component, the default one once more at the end.
void FVFixedChildFrame::on_appmenu_setting_clicked()
{
    QStringList names;
    OES::OESPluginManager* oes = OES::OESPluginManager::instance();
    // Has to come before the list and the default are read, so that both reflect the loaded
    // components.
    oes->loadOES();
    for (const OES::stOESInfo* info : oes->getVecOESInfo())
        names << info->providerName;
    if (const OES::stOESInfo* def = oes->getDefaultOES())
        names << def->providerName;
    // Wrapped in a QVariant so that the list arrives as one argument and not as one argument per
    // name.
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("showAppSet"), {QVariant(names)});
}

void FVFixedChildFrame::on_appmenu_about_clicked()
{
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("ShowAboutDlg"), {});
}

void FVFixedChildFrame::on_appmenu_thanks_clicked()
{
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("ShowThanksDlg"), {});
}

// Nothing is defined for it yet; the entry stays hidden (see the windows' updateRibbons).
void FVFixedChildFrame::on_appmenu_fileAssoc_clicked() {}

void FVFixedChildFrame::on_appmenu_update_clicked()
{
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("UpdateSoft"), {});
    Log::instance()->info(13, QStringLiteral("更新软件"));
}

void FVFixedChildFrame::on_appmenu_exit_clicked()
{
    // Closes the top-level window, not just this document. Qt sends it a close event, which may
    // still be refused.
    if (QWidget* top = window())
        top->close();
}

void FVFixedChildFrame::on_change_item_index()
{
    if (m_mainWindow)
        m_mainWindow->activateNextSubWindow();
}

void FVFixedChildFrame::on_appmenu_helpmenu_manual_clicked()
{
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("Help"), {});
}

void FVFixedChildFrame::triggeredFavorites()
{
    if (m_mainWindow)
        m_mainWindow->dynamicCall(QStringLiteral("FavoritesAdd"), {});
}

// Only a web address is opened: the setting is outside input.
void FVFixedChildFrame::openWebSite()
{
    const QString address = setting(QStringLiteral("WebSite")).toString().trimmed();
    // The launcher reports back through a callback that may come after this window is gone; the
    // guarded pointer is then null and no message is shown.
    QPointer<FVFixedChildFrame> self(this);
    auto failed = [self, address] {
        if (self)
            FVMessageBox::information(self, tr("提示"), tr("无法启动浏览器打开官网：%1").arg(address), FVMessageBox::Ok, 1);
    };
    // A refused address never reaches the launcher, but the user gets the same message as for a
    // browser that did not start.
    if (!fvbase::isWebAddress(address)) {
        Log::instance()->info(13, QStringLiteral("FVFixedChildFrame::openWebSite: refused: %1").arg(address));
        failed();
        return;
    }
    FVLauncher::openLink(address, this, [failed](bool ok) {
        if (!ok)
            failed();
    });
}

// ---------------------------------------------------------------- document link

// The link is data for another program of the suite: the JSON text carries the path as it is,
// but a URL's user-info (a password) stays out of the clipboard, which every program can read.
QString FVFixedChildFrame::documentLink(const QString& pathOrUrl)
{
    // Kept character for character unless user-info has to be removed, since writing a parsed URL
    // out again may change its spelling.
    QString target = pathOrUrl;
    const QUrl url(pathOrUrl, QUrl::StrictMode);
    // A drive letter such as C: parses as a scheme of one letter, so schemes that short are taken
    // for local paths and left as they are.
    if (url.isValid() && url.scheme().size() > 1 && !url.isLocalFile() && !url.userInfo().isEmpty()) {
        QUrl plain = url;
        // Clears the user name together with the password; host, path and query stay.
        plain.setUserInfo(QString());
        target = plain.toString();
    }
    QJsonObject params;
    params.insert(QStringLiteral("openUrl"), target);
    QJsonObject link;
    link.insert(QStringLiteral("interface"), QStringLiteral("openFile"));
    link.insert(QStringLiteral("params"), params);
    // The compact JSON is UTF-8, so a path in any script survives, and Base64 leaves only ASCII,
    // which fromLatin1 converts without loss.
    return QStringLiteral("ofdfile://")
        + QString::fromLatin1(QJsonDocument(link).toJson(QJsonDocument::Compact).toBase64());
}

// The index is the menu entry's number, so entries and cases must be renumbered together. Entries
// 3 and 4 both choose the single layout, 3 page by page and 4 continuous; unknown numbers do
// nothing.
void FVFixedChildFrame::onRightContextMenu(int index)
{
    switch (index) {
    case 1: onScaleUp(); break;
    case 2: onScaleDown(); break;
    case 3: triggeredShowMode(1); break;
    case 4: triggeredShowMode(0); break;
    case 5: triggeredShowRate(2); break;
    case 6: triggeredShowRate(3); break;
    case 7: triggeredRightTurn(); break;
    case 8: triggeredLeftTurn(); break;
    case 9:
    case 10: onFullScreenRead(); break;
    case 11: onClearAnnotEntry(); break;
    case 12: triggeredFavorites(); break;
    case 13: copyDocumentLink(); break;
    default: break;
    }
}

void FVFixedChildFrame::addShortcuts(std::initializer_list<std::pair<const char*, Command>> keys)
{
    for (const auto& k : keys) {
        // The window owns the shortcut, which goes away with it. Adding the same key twice would
        // make it ambiguous, and Qt then no longer emits activated for it.
        auto* sc = new QShortcut(QKeySequence(QString::fromLatin1(k.first)), this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, k.second, Qt::DirectConnection);
    }
}

void FVFixedChildFrame::copyDocumentLink()
{
    // Replaces whatever text the clipboard held; going through documentLink keeps a URL's
    // user-info out of it.
    QApplication::clipboard()->setText(documentLink(getTitle(3)), QClipboard::Clipboard);
}
