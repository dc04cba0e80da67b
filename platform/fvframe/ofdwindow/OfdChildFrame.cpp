/*
 * Runs the window of one opened OFD document: it builds the page view, the page editor and the
 * navigation dock, loads a local or downloaded document into them and applies its viewer
 * preferences. Both loadFile versions meet in finishLoading, which either reports an error or
 * connects the document and leads to onDocLoadFinished, at once or when the download ends. That
 * slot sets up the view from the window's settings, then doVPerferences lets the document's own
 * wishes override them. The view and the document report back through the signals joined in
 * createConnect and connectDocument.
 */
#include "OfdChildFrame.h"
#include "FVSensors.h"
#include "FVBusyMark.h"
#include "FVDocAnnotManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocument.h"
#include "FVDocument_Ofd.h"
#include "FVFixedDocViewScene.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel.h"
#include "FVNavigationBar.h"
#include "FVRibbonBar.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "FVUtil.h"
#include "Log.h"
#include "OfdFileCommands.h"
#include "OfdMarks.h"
#include "OfdSignVerbs.h"
#include "OfdViewVerbs.h"
#include "PageEditScene.h"

#include <QDate>
#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

namespace {
// Null when the window has no title bar yet or findItem knows no tab for it, so callers must test
// the result.
FVTitleBarTabItem* tabOf(FVMainWindow* mainWindow, QWidget* window)
{
    if (!mainWindow || !mainWindow->titleBar())
        return nullptr;
    return mainWindow->titleBar()->naviBar()->findItem(window);
}
}

// The four helpers are constructed before the body sets m_central, m_viewScene and m_pageEdit, so
// their constructors must not reach for these through the frame. In the body the order matters
// too: createDockWindows hands m_viewScene to the panel and createConnect connects to it, so both
// must come after the scenes are made.
OfdChildFrame::OfdChildFrame(FVMainWindow* mainWindow, bool flag)
    : FVFixedChildFrame(mainWindow, flag), m_viewVerbs(new OfdViewVerbs(*this)), m_signVerbs(new OfdSignVerbs(*this)),
      m_marks(new OfdMarks(*this)), m_fileCommands(new OfdFileCommands(*this))
{
    m_central = new QWidget(this);
    m_central->installEventFilter(this);
    m_viewScene = new FVFixedDocViewScene(mainWindow, this, m_central);
    m_pageEdit = new PageEditScene(mainWindow, m_central);
    m_viewScene->setVisible(true);
    m_pageEdit->setVisible(false);
    setCentralWidget(m_central);
    createDockWindows();

    // Puts the find dialog and the context menus off until a second after construction, so they
    // don't slow the window's appearance. The timer is a child of the window and goes with it, so
    // delayInit can't fire on a destroyed frame.
    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &OfdChildFrame::delayInit);
    timer->start();

    createConnect();

    addShortcuts({
        {"Ctrl+O", &FVFixedChildFrame::on_appmenu_openmenu_local_clicked},
        {"Ctrl+S", &FVFixedChildFrame::on_appmenu_save_clicked},
        {"Ctrl+Shift+S", &FVFixedChildFrame::on_appmenu_saveas_clicked},
        {"Ctrl+P", &FVFixedChildFrame::on_appmenu_print_clicked},
        {"Ctrl+Tab", &FVFixedChildFrame::on_change_item_index},
        {"F1", &FVFixedChildFrame::on_appmenu_helpmenu_manual_clicked},
        {"Ctrl+F", &FVFixedChildFrame::triggeredTextFind},
    });
}

// The annotation argument is cleared only if it is this window's own pen record; a record put
// there by someone else stays in place.
OfdChildFrame::~OfdChildFrame()
{
    // The pen record dies with the pen panel; the document may outlive the window a little.
    if (m_document)
        if (FVDocAnnotManager* am = m_document->getAnnotManager())
            if (am->getAnnotationArg() == annotPenSettings())
                am->setAnnotationArg(nullptr);
    sensors_analytics::Sdk::DumpAllRecordsToDisk();
}

// Null if the dock is missing or is not an FVNaviPanel; the callers here check for that.
FVNaviPanel* OfdChildFrame::naviPanel() const
{
    return qobject_cast<FVNaviPanel*>(m_naviDock);
}

void OfdChildFrame::createDockWindows()
{
    setSeparatorColor();
    auto* panel = new FVNaviPanel(m_viewScene, QStringLiteral("导航"), this, Qt::WindowFlags());
    m_naviDock = panel;
    panel->setAllowedAreas(Qt::LeftDockWidgetArea);
    panel->setFloating(false);
    panel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    addDockWidget(Qt::LeftDockWidgetArea, panel);
    // -1 means the panel starts closed. Any other value counts as open, including -2, which
    // doVPerferences takes as leave to use the document's page mode.
    const int navi = setting(QStringLiteral("DefaultNaviIndex")).toInt();
    panel->setDefaultNavi(navi);
    m_bPanelOpen = navi != -1;
    // Both signals end in the same toggle, so the slot relies on m_bPanelOpen matching what the
    // panel shows at that moment.
    connect(panel, &FVNaviPanel::closePanel, this, &OfdChildFrame::triggeredNaviPanel);
    connect(panel, &FVNaviPanel::openPanel, this, &OfdChildFrame::triggeredNaviPanel);
}

void OfdChildFrame::createConnect()
{
    // The signals of the page view whose commands the window carries out.
    FVDocViewScene* v = m_viewScene;
    connect(v, &FVDocViewScene::SignFinished, this, &OfdChildFrame::onSignFinished);
    connect(v, &FVDocViewScene::startUseSign, this, &OfdChildFrame::onStartUseSign);
    connect(v, &FVDocViewScene::annotFinished, this, &OfdChildFrame::onMoveaction);
    connect(v, &FVDocViewScene::rightSignMenu, this, &OfdChildFrame::onRightSignMenu);
    connect(v, &FVDocViewScene::rightAnnotMenu, this, &OfdChildFrame::onRightAnnotMenu);
    // currentPageChanged exists with an int and with a QString, hence qOverload: the number drives
    // the page buttons here, the text goes to the base class further down.
    connect(v, qOverload<int>(&FVDocViewScene::currentPageChanged), this, &OfdChildFrame::updatePageBtn);
    connect(v, &FVDocViewScene::rightContextMenu, this, &OfdChildFrame::onRightContextMenu);
    connect(v, &FVDocViewScene::addLinkAnnot, this, &OfdChildFrame::onAddLinkAnnot);
    connect(v, &FVDocViewScene::objectFinished, this, &OfdChildFrame::onObjectFinished);
    connect(v, qOverload<QString>(&FVDocViewScene::currentPageChanged), this, &FVChildFrame::OnPageNoChange);
}

// Each menu is tested first, so one that was already created before the timer fired is kept rather
// than built twice.
void OfdChildFrame::delayInit()
{
    ensureFindDialog();
    if (!m_annotMenu)
        createAnnotMenu();
    if (!m_signMenu)
        createRightMenu();
}

// ---------------------------------------------------------------- loading

bool OfdChildFrame::loadFile(const QString& path)
{
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::loadFile: %1").arg(path));
    const bool ok = FVFixedChildFrame::loadFile(path);
    return finishLoading(ok, QUrl::fromUserInput(path).isLocalFile());
}

// Takes a document object that already exists; whether it is local comes from the document itself,
// not from a path. A null document returns false without any error message or usage event.
bool OfdChildFrame::loadFile(FVDocument* doc)
{
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::loadCloudFile"));
    if (!doc)
        return false;
    const bool ok = FVFixedChildFrame::loadFile(doc);
    return finishLoading(ok, !doc->isUrl());
}

// Sorts a load into three outcomes: an error report, an immediate onDocLoadFinished, or a wait for
// the download. The return value is the base class's result, so a local document without an engine
// runs onOpenError and can still return true. The usage event is sent for failed loads as well.
bool OfdChildFrame::finishLoading(bool ok, bool local)
{
    FVDocument* doc = m_document;
    // A document read at once gets its ribbon once its first screen is asked for (onDocLoadFinished).
    if (!ok || !doc || (local && !doc->engine()) || (!local && !doc->isDownloadCloudFileFinished()))
        loadRibbonBar();
    // A local document without its engine (still locked) has nothing any view can read.
    if (!ok || !doc || (local && !doc->engine())) {
        if (local)
            onOpenError();
        else
            onOpenURLError();
    } else {
        // Connected before anything is loaded, so that scale and modification reports made during
        // onDocLoadFinished, and the end of a download, already reach the window.
        connectDocument(doc);
        if (local) {
            onDocLoadFinished();
        } else {
            if (!doc->isDownloadCloudFileFinished()) {
                // The cover lies over the whole window, not just the page area, and its cancel
                // button closes the window. It stays until onDocLoadFinished removes it.
                m_busyMark = new FVBusyMark(QStringLiteral("正在加载中，请耐心等待"), this);
                m_busyMark->setGeometry(0, 0, width(), height());
                connect(m_busyMark, &FVBusyMark::cancelBtnClicked, this, &OfdChildFrame::on_appmenu_close_clicked);
                m_busyMark->show();
            }
            if (doc->isDownloadCloudFileFinished())
                onDocLoadFinished();
        }
    }
    sendUsageEvent(QStringLiteral("OpenFile"));
    return ok;
}

// Call this once per document: the connections are not unique, so a second call would run every
// slot twice per signal. Two signals, the end of the download and the end of opening, lead to
// onDocLoadFinished, which ignores the later one once the view has its document.
void OfdChildFrame::connectDocument(FVDocument* doc)
{
    connect(doc, &FVDocument::scaleChanged, this, &OfdChildFrame::updateZoom);
    connect(doc, &FVDocument::docModifyed, this, &OfdChildFrame::onDocContentChanged);
    connect(doc, &FVDocument::openURLError, this, &OfdChildFrame::onOpenURLError);
    connect(doc, &FVDocument::uploadURLError, this, &FVChildFrame::onUploadURLError);
    connect(doc, &FVDocument::downloadCloudFileFinished, this, &OfdChildFrame::onDocLoadFinished);
    connect(doc, &FVDocument::openCloudFileFinished, this, &OfdChildFrame::onDocLoadFinished);
    if (FVDocSignatureManager* sm = doc->getSignatureManager()) {
        connect(sm, &FVDocSignatureManager::veritySignatureFail, this, &OfdChildFrame::onVeritySignatureFail);
        connect(sm, &FVDocSignatureManager::addSignatureFail, this, &OfdChildFrame::onAddSignatureFail);
        connect(sm, &FVDocSignatureManager::addSignatureSuccess, this, &OfdChildFrame::onAddSignatureSuccess);
        connect(sm, &FVDocSignatureManager::deleteSignatureSuccess, this, &OfdChildFrame::onDeleteSignatureSuccess);
        connect(sm, &FVDocSignatureManager::veritySignatureSuccess, this, &OfdChildFrame::onVeritySignatureSuccess);
    }
}

// The usage-statistics recorder is not part of this build; the event goes to the log.
bool OfdChildFrame::saveFile(const QString& path, bool flag)
{
    if (!m_document)
        return false;
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::saveFile: %1").arg(path));
    return saveDocument(path, flag);
}

// False means the window must stay: either the close lock is set or closeDocument refused. A
// window without a document can go at once.
bool OfdChildFrame::close()
{
    if (m_bCloseLock)
        return false;
    if (!m_document)
        return true;
    Log::instance()->info(1, QStringLiteral("OfdChildFrame::close: %1").arg(m_document->fileName()));
    return closeDocument();
}

// Reached directly from finishLoading or through the document's signals, possibly more than once.
// It returns early while a download is still running and when the view already holds a document,
// so the set-up is not repeated.
void OfdChildFrame::onDocLoadFinished()
{
    FVDocument* doc = m_document;
    if (!doc || !m_viewScene || (doc->isUrl() && !doc->isDownloadCloudFileFinished()) || m_viewScene->getDoc())
        return;
    if (m_busyMark) {
        // The pointer is cleared right away because eventFilter resizes the cover whenever it is
        // set, while deleteLater destroys it only later.
        m_busyMark->deleteLater();
        m_busyMark = nullptr;
    }

    // Both ends of the period are inclusive, and a missing or unreadable date leaves that side
    // open: with no start and an end equal to today the document still opens, a day later it
    // doesn't.
    const QDate start = doc->getDocProperty(QStringLiteral("PermsValidPriodStart"), -1, true).toDate();
    const QDate end = doc->getDocProperty(QStringLiteral("PermsValidPriodEnd"), -1, true).toDate();
    const QDate today = QDate::currentDate();
    if ((start.isValid() && today < start) || (end.isValid() && today > end)) {
        // The normal path hands loadRibbonBar to firstScreenThenRibbon further down; this early
        // return never gets there, so the ribbon is loaded here.
        loadRibbonBar();
        showValidityNotice(start, end);
        return;
    }

    // Stays set while settings and preferences change zoom, mode and panel, and is cleared before
    // OnOpen.
    m_bLoading = true;
    if (auto* ofd = qobject_cast<FVDocument_Ofd*>(doc)) {
        // The tab keeps the title also when the window refreshes its tab later.
        if (ofd->getDocTabDisplay() == 1)
            setTabTitle(doc->getDocProperty(QStringLiteral("Title"), -1, true).toString());
    }
    m_viewScene->loadDoc(doc);
    m_pageEdit->load(doc);
    // The window's defaults go in first: the setting is in percent, so 150 becomes a scale of 1.5.
    // doVPerferences comes later and may replace the zoom and the reading mode, so swapping the
    // two would let the defaults win over the document.
    const int zoomPercent = setting(QStringLiteral("ZoomPercent")).toInt();
    const int pageLayout = setting(QStringLiteral("PageLayout")).toInt();
    const int zoomMode = setting(QStringLiteral("ZoomMode")).toInt();
    doc->setScale(float(zoomPercent * 0.01));
    m_viewScene->changeReadMode(pageLayout);
    m_viewScene->changeZoomMode(zoomMode);
    m_viewScene->initFinished();
    // The panel is shown or hidden before the first screen is sized by the width it leaves.
    placeNaviPanel(qobject_cast<FVDocument_Ofd*>(doc));
    // The ribbon is filled once, after the viewer preferences changed zoom, reading mode and
    // panel. A signature check may show a message before that, and full-screen reading keeps
    // whether the ribbon showed: then it is filled first as well.
    const bool checkSigns = setting(QStringLiteral("CheckSignOnOpen")).toBool();
    auto* ofdDoc = qobject_cast<FVDocument_Ofd*>(doc);
    const bool fillFirst = checkSigns || (ofdDoc && ofdDoc->getDocPageMode() == 1);
    firstScreenThenRibbon([this] { loadRibbonBar(); },
                          [this, fillFirst] {
                              if (fillFirst)
                                  updateRibbons(0xFFFF);
                          });
    if (FVNaviPanel* panel = naviPanel())
        panel->OnUpdateContent();
    FVUtil_launchMark("document window set up");
    if (checkSigns)
        autoVerifySign();
    doVPerferences();
    updateRibbons(0xFFFF);
    m_viewScene->initAction();
    m_bLoading = false;
    OnOpen();
    if (doc->isUrl())
        OnFileDownloadFinished(true);
}

// Shows the notice without blocking: setVisible returns at once, so the caller goes on while the
// box is open. Accepting and dismissing it both close the document window, and the box deletes
// itself. A date that is not set prints as empty text, leaving one side of the "~" blank.
void OfdChildFrame::showValidityNotice(const QDate& start, const QDate& end)
{
    QWidget* parent = m_mainWindow ? static_cast<QWidget*>(m_mainWindow) : this;
    auto* box = new FVMessageBox(parent);
    box->setModal(true);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setStandardButtons(FVMessageBox::Yes);
    box->setButtonText(FVMessageBox::Yes, QStringLiteral("确认"));
    box->setIcon(FVMessageBox::Information);
    box->setText(QStringLiteral("提示"), QStringLiteral("请在有效期内(%1~%2)阅读此文件！")
                                             .arg(start.toString(QStringLiteral("yyyy-MM-dd")),
                                                  end.toString(QStringLiteral("yyyy-MM-dd"))));
    connect(box, &QDialog::accepted, this, &OfdChildFrame::on_appmenu_close_clicked);
    connect(box, &QDialog::rejected, this, &OfdChildFrame::on_appmenu_close_clicked);
    box->setVisible(true);
}

void OfdChildFrame::onDocContentChanged(bool changed)
{
    // The modified state follows every report; only the tab's mark needs the tab.
    m_bModified = changed;
    FVTitleBarTabItem* item = tabOf(m_mainWindow, this);
    if (item)
        item->setChanged(changed);
    updateSaveBtn();
    updatePermsBtn();
    if (FVNaviPanel* panel = naviPanel())
        panel->OnUpdateContent();
    if (m_mainWindow && m_mainWindow->titleBar())
        m_mainWindow->titleBar()->update();
}

bool OfdChildFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The widget already has its new size when this event arrives, so both scenes can simply copy
    // it. Returning false lets the widget handle the event as well.
    if (watched == m_central && event->type() == QEvent::Resize) {
        // Full-screen reading keeps the view in the window: it takes the room the ribbon left.
        if (m_viewScene)
            m_viewScene->resize(m_central->size());
        m_pageEdit->resize(m_central->size());
        if (m_busyMark)
            m_busyMark->setGeometry(0, 0, width(), height());
        return false;
    }
    // The base keeps its screen-lock cover over the window.
    if (watched == this)
        FVFixedChildFrame::eventFilter(watched, event);
    return false;
}

// ---------------------------------------------------------------- viewer preferences

void OfdChildFrame::doVPerferences()
{
    auto* doc = qobject_cast<FVDocument_Ofd*>(m_document);
    if (!doc || !m_viewScene)
        return;
    const int navi = setting(QStringLiteral("DefaultNaviIndex")).toInt();
    FVNaviPanel* panel = naviPanel();

    const int pageMode = doc->getDocPageMode();
    if (pageMode == 1) {
        FullSize();
    } else if (navi == -2) {
        // Indexed by page mode; the document chooses the panel only when the setting is -2. Mode
        // 4, for example, opens navigation entry 3, and mode 6 entry 9. Modes 0 and 1 are handled
        // by their own branches, so the first two entries just keep the index aligned.
        static const int naviOfMode[] = {-1, -1, 0, 1, 3, 5, 9, 2};
        if (pageMode == 0)
            m_bPanelOpen = false;
        else if (pageMode >= 2 && pageMode <= 7 && panel)
            panel->setDefaultNavi(naviOfMode[pageMode]);
    }

    // Translates the document's layout number to the view's reading mode, which swaps each pair:
    // layout 0 gives mode 1, layout 1 gives mode 0, layout 4 gives mode 5.
    static const int readModeOfLayout[] = {1, 0, 3, 2, 5, 4};
    const int layout = doc->getDocPageLayout();
    if (layout >= 0 && layout <= 5)
        m_viewScene->changeReadMode(readModeOfLayout[layout]);

    if (!m_bConstructFlag && m_mainWindow) {
        const QString name = currentFileName();
        m_mainWindow->setWindowTitle(name.isEmpty() ? QStringLiteral("Folvane办公套件") : name);
    }

    // Hides the dock as a whole; m_bPanelOpen is left as it was.
    if (doc->docHideWindowUI() && m_naviDock)
        m_naviDock->setVisible(false);

    // The document and the view number their zoom modes differently: the document's 1 and 2 are
    // the view's 2 and 1, while 3 is the same in both.
    switch (doc->getDocZoomMode()) {
    case 0: {
        const float zoom = doc->getDocZoom();
        // A zoom of zero or next to it counts as not given, and the window's own zoom stays.
        // Otherwise the mode is switched first and the scale set last, so a zoom of 1.25 is the
        // final word.
        if (zoom > 0.01f) {
            m_viewScene->changeZoomMode(4);
            doc->setScale(zoom);
        }
        break;
    }
    case 1:
        m_viewScene->changeZoomMode(2);
        break;
    case 2:
        m_viewScene->changeZoomMode(1);
        break;
    case 3:
        m_viewScene->changeZoomMode(3);
        break;
    default:
        break;
    }
}

// Two separate states: the NavigatorVisible setting decides whether the dock shows at all and
// whether its ribbon button is enabled, while `open` decides whether the panel in it is unfolded.
// With the setting off, `open` is still remembered and shown as the button's checked mark.
void OfdChildFrame::showNaviPanel(bool open)
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::showNaviPanel: %1").arg(open ? 1 : 0));
    FVNaviPanel* panel = naviPanel();
    if (!panel)
        return;
    m_bPanelOpen = open;
    const bool visible = setting(QStringLiteral("NavigatorVisible")).toBool();
    panel->setVisible(visible);
    panel->setPanelVisible(m_bPanelOpen);
    updateControlProp(QStringLiteral("ribbon_button_dhck"), QStringLiteral("checked"), m_bPanelOpen, QString());
    updateControlProp(QStringLiteral("ribbon_button_dhck"), QStringLiteral("enabled_if"), visible,
                      QStringLiteral("enabled"));
}

// Flips the remembered state instead of taking one, so each call must stand for exactly one user
// action. A hidden dock is shown first, since unfolding the panel inside it would otherwise not be
// seen.
void OfdChildFrame::triggeredNaviPanel()
{
    FVNaviPanel* panel = naviPanel();
    if (!panel)
        return;
    m_bPanelOpen = !m_bPanelOpen;
    updateControlProp(QStringLiteral("ribbon_button_dhck"), QStringLiteral("checked"), m_bPanelOpen, QString());
    if (!panel->isVisible())
        panel->setVisible(true);
    panel->setPanelVisible(m_bPanelOpen);
}

// switchFullScreenRead gets the same argument for entering and for leaving, so the
// isFullScreenRead test is what keeps a second call from switching back. SmallSize has the
// opposite test.
void OfdChildFrame::FullSize()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::FullSize"));
    if (!m_viewScene || m_viewScene->isFullScreenRead())
        return;
    switchFullScreenRead(setting(QStringLiteral("FullScreen")).toInt());
}

void OfdChildFrame::SmallSize()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::SmallSize"));
    if (m_viewScene && m_viewScene->isFullScreenRead())
        switchFullScreenRead(setting(QStringLiteral("FullScreen")).toInt());
}

void OfdChildFrame::LockScreen()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::LockScreen"));
    if (m_viewScene) {
        m_viewScene->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_viewScene->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    FVFixedChildFrame::LockScreen();
}

// Sets both scroll bars to always on rather than restoring what LockScreen found, so another
// policy chosen before the lock is not kept.
void OfdChildFrame::UnLockScreen()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::UnLockScreen"));
    if (m_viewScene) {
        m_viewScene->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_viewScene->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    FVFixedChildFrame::UnLockScreen();
}

// ---------------------------------------------------------------- menu commands

