/*
 * Ties a PDF document to its view, navigation panel and ribbon. The constructor builds the view
 * and panel without a document; both loadFile() overloads then meet in finishLoading(), which
 * reports a failure, sets the document up at once, or shows a busy mark until a download ends.
 * onDocLoadFinished() does the set-up once and is reached directly or by the download signal.
 * m_bPanelOpen holds the panel's state for the dock and the ribbon button, and m_document decides
 * whether saving and closing have anything to do.
 */
#include "PdfChildFrame.h"
#include "FVBusyMark.h"
#include "FVDocSignatureManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel_Pdf.h"
#include "FVPDFDocViewScene.h"
#include "FVRibbonBar.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "Log.h"
#include "PDFFrameUILoad.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QCoreApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QShortcut>
#include <QUrl>

PdfChildFrame::PdfChildFrame(FVMainWindow* mainWindow, bool flag) : FVFixedChildFrame(mainWindow, flag)
{
    auto* central = new QWidget(this);
    central->installEventFilter(this);
    auto* view = new FVPDFDocViewScene(mainWindow, central);
    // Set before createDockWindows(), which passes this pointer to the navigation panel.
    m_viewScene = view;
    setCentralWidget(central);
    // The view fills the central widget.
    auto* lay = new QHBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(view);
    ensureFindDialog();

    QColor bg;
    bg.setNamedColor(setting(QStringLiteral("PageBG")).toString());
    view->setBgColor(bg);
    // The view gets a copy of the map as it is now; a later change reaches it only through another
    // updateToolEnabled() call.
    view->updateToolEnabled(setting(QStringLiteral("ToolEnabled")).toMap());
    // currentPageChanged has two overloads: the text one goes to the page number display here, the
    // number one to updatePageBtn() below.
    connect(view, qOverload<QString>(&FVDocViewScene::currentPageChanged), this, &FVChildFrame::OnPageNoChange);

    createAnnotMenu();
    createRightMenu();
    createDockWindows();

    connect(view, &FVDocViewScene::rightContextMenu, this, &PdfChildFrame::onRightContextMenu);
    connect(view, &FVDocViewScene::SignFinished, this, &PdfChildFrame::onSignFinished);
    connect(view, &FVDocViewScene::rightSignMenu, this, &PdfChildFrame::onRightSignMenu);
    // Sent after each mask drag or click, among others, so the window leaves the drawing tool when
    // one is done.
    connect(view, &FVDocViewScene::annotFinished, this, &PdfChildFrame::onMoveaction);
    connect(view, &FVDocViewScene::rightAnnotMenu, this, &PdfChildFrame::onRightAnnotMenu);
    connect(view, &FVDocViewScene::addLinkAnnot, this, &PdfChildFrame::onAddLinkAnnot);
    connect(view, qOverload<int>(&FVDocViewScene::currentPageChanged), this, &PdfChildFrame::updatePageBtn);

    addShortcuts({
        {"Ctrl+Tab", &FVFixedChildFrame::on_change_item_index},
        {"F1", &FVFixedChildFrame::on_appmenu_helpmenu_manual_clicked},
        {"Ctrl+P", &FVFixedChildFrame::on_appmenu_print_clicked},
        {"Ctrl+S", &FVFixedChildFrame::on_appmenu_save_clicked},
        {"Ctrl+F", &FVFixedChildFrame::triggeredTextFind},
    });
}

PdfChildFrame::~PdfChildFrame() = default;

FVPDFDocViewScene* PdfChildFrame::pdfView() const
{
    // Null when m_viewScene is null or not the PDF view.
    return qobject_cast<FVPDFDocViewScene*>(m_viewScene);
}

FVNaviPanel_Pdf* PdfChildFrame::naviPanel() const
{
    return m_naviPanel;
}

void PdfChildFrame::createDockWindows()
{
    setSeparatorColor();
    m_naviPanel = new FVNaviPanel_Pdf(m_viewScene, tr("导航"), this, Qt::WindowFlags());
    // Both pointers name the same dock, one with the PDF type and one for the base class.
    m_naviDock = m_naviPanel;
    m_naviPanel->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_naviPanel->setFloating(false);
    m_naviPanel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    addDockWidget(Qt::LeftDockWidgetArea, m_naviPanel);
    const int navi = setting(QStringLiteral("DefaultNaviIndex")).toInt();
    m_naviPanel->setDefaultNavi(navi);
    // A negative index starts with the panel collapsed: -1 is closed, 0 or 2 is open. A missing
    // setting reads as 0 and so opens it. The panel itself follows in onDocLoadFinished().
    m_bPanelOpen = navi >= 0;
    // Both signals lead to the same toggle, which flips m_bPanelOpen and does not look at which
    // one came. The flag must therefore match what the panel shows.
    connect(m_naviPanel, &FVNaviPanel_Pdf::closePanel, this, &PdfChildFrame::triggeredNaviPanel);
    connect(m_naviPanel, &FVNaviPanel_Pdf::openPanel, this, &PdfChildFrame::triggeredNaviPanel);
}

// ---------------------------------------------------------------- loading

bool PdfChildFrame::loadFile(const QString& path)
{
    Log::instance()->info(1, tr("PdfChildFrame::loadFile: %1").arg(path));
    const bool ok = FVFixedChildFrame::loadFile(path);
    // A plain file path counts as local and a web address as remote, which selects the error
    // report and whether to wait for a download.
    return finishLoading(ok, !QUrl::fromUserInput(path).isLocalFile());
}

bool PdfChildFrame::loadFile(FVDocument* doc)
{
    if (!doc)
        return false;
    const bool ok = FVFixedChildFrame::loadFile(doc);
    return finishLoading(ok, doc->isUrl());
}

bool PdfChildFrame::finishLoading(bool ok, bool remote)
{
    // Set by the base class while loading; it may still be null after a failure.
    FVDocument* doc = m_document;
    // A document read at once gets its ribbon once its first screen is asked for (onDocLoadFinished).
    if (!ok || !doc || (!remote && !doc->engine()) || (remote && !doc->isDownloadCloudFileFinished()))
        loadRibbonBar();
    // A document without its engine (still locked) has nothing the view can read.
    if (!ok || !doc || (!remote && !doc->engine())) {
        // A failed load still has its ribbon by now, and the report depends on where the document
        // came from.
        if (remote)
            onOpenURLError();
        else
            onOpenError();
        return false;
    }
    // Connected before the download state is tested, so that an end signalled from here on is not
    // missed.
    connectDocument(doc);
    // A local document, or one already downloaded, needs no waiting.
    if (!remote || doc->isDownloadCloudFileFinished()) {
        onDocLoadFinished();
        return true;
    }
    m_busyMark = new FVBusyMark(tr("正在加载中，请耐心等待"), this);
    // The mark lies over the whole window outside any layout, so resizeEvent() has to keep its
    // size in step.
    m_busyMark->setGeometry(0, 0, width(), height());
    connect(m_busyMark, &FVBusyMark::cancelBtnClicked, this, &PdfChildFrame::on_appmenu_close_clicked);
    m_busyMark->show();
    // Catches a download that ended while the mark was being put up. If the signal arrives as
    // well, the second run stops at the check in onDocLoadFinished().
    if (doc->isDownloadCloudFileFinished())
        onDocLoadFinished();
    return true;
}

void PdfChildFrame::connectDocument(FVDocument* doc)
{
    // Unique connections keep a repeated call for the same document from running each slot twice.
    // Qt supports this only for member functions, so a lambda could not be used here.
    connect(doc, &FVDocument::scaleChanged, this, &PdfChildFrame::updateZoom, Qt::UniqueConnection);
    connect(doc, &FVDocument::docModifyed, this, &PdfChildFrame::onDocContentChanged, Qt::UniqueConnection);
    connect(doc, &FVDocument::openURLError, this, &PdfChildFrame::onOpenURLError, Qt::UniqueConnection);
    connect(doc, &FVDocument::downloadCloudFileFinished, this, &PdfChildFrame::onDocLoadFinished, Qt::UniqueConnection);
    // The signature connections are made only if the document has a manager.
    if (FVDocSignatureManager* sm = doc->getSignatureManager()) {
        connect(sm, &FVDocSignatureManager::veritySignatureFail, this, &PdfChildFrame::onVeritySignatureFail,
                Qt::UniqueConnection);
        connect(sm, &FVDocSignatureManager::addSignatureFail, this, &PdfChildFrame::onAddSignatureFail,
                Qt::UniqueConnection);
        connect(sm, &FVDocSignatureManager::addSignatureSuccess, this, &PdfChildFrame::onAddSignatureSuccess,
                Qt::UniqueConnection);
        connect(sm, &FVDocSignatureManager::deleteSignatureSuccess, this, &PdfChildFrame::onDeleteSignatureSuccess,
                Qt::UniqueConnection);
        connect(sm, &FVDocSignatureManager::veritySignatureSuccess, this, &PdfChildFrame::onVeritySignatureSuccess,
                Qt::UniqueConnection);
    }
}

void PdfChildFrame::onDocLoadFinished()
{
    FVDocument* doc = m_document;
    // Once per document: the download signal may come after the set-up ran.
    if (!doc || !m_viewScene || m_viewScene->getDoc() || (doc->isUrl() && !doc->isDownloadCloudFileFinished()))
        return;
    if (m_busyMark) {
        m_busyMark->deleteLater();
        // Cleared at once, since deletion comes later and resizeEvent() tests this pointer.
        m_busyMark = nullptr;
    }
    // From here the view has a document, which is what makes a second call of this method return
    // early.
    m_viewScene->loadDoc(doc);
    // The setting is in percent: 150 gives a scale of 1.5. The zoom mode is applied after it and
    // so has the last word.
    doc->setScale(float(setting(QStringLiteral("ZoomPercent")).toFloat() * 0.01));
    m_viewScene->changeReadMode(setting(QStringLiteral("PageLayout")).toInt());
    m_viewScene->changeZoomMode(setting(QStringLiteral("ZoomMode")).toInt());
    if (setting(QStringLiteral("CheckSignOnOpen")).toBool())
        autoVerifySign();
    m_viewScene->initFinished();
    // The panel is shown or hidden before the first screen is sized by the width it leaves.
    if (m_naviPanel)
        m_naviPanel->setPanelVisible(m_bPanelOpen);
    // The ribbon is loaded by a callback tied to the first screen, which lets the pages come
    // first; the second callback refreshes its buttons.
    firstScreenThenRibbon([this] { loadRibbonBar(); }, [this] { updateRibbons(0xFFFF); });
    if (m_naviPanel)
        m_naviPanel->OnUpdateContent();
    FVUtil_launchMark("document window set up");
    OnOpen();
    // Only a document from an address has a download to report as finished.
    if (doc->isUrl())
        OnFileDownloadFinished(true);
}

void PdfChildFrame::loadRibbonBar()
{
    // Called from finishLoading() and again from the first-screen callback; the ribbon is built
    // only once.
    if (m_ribbonBar)
        return;
    auto* loader = new PDFFrameUILoad(m_mainWindow, this);
    // Without an installed ribbon there are no buttons to connect or hide.
    if (!installRibbon(loader, QStringLiteral("pdf")))
        return;
    connect(loader, &UILoad::controlSignal, this, &PdfChildFrame::onRibbonControlEvent);
    // The ribbon keeps a button for every state the window shows; those without a command of
    // the PDF window are not offered.
    static const char* const stateOnly[] = {
        "esign_button_sign", "ukey_button_sign", "scan_button_sign", "stamp_button_chapter", "stamp_button_preseal",
        "stamp_button_stamp", "stamp_button_affix", "handle_button_antifake", "modify_button_docmerge",
        "modify_button_docsplit", "page_button_extractpage", "page_button_watermark", "page_button_watermark_mng",
        "object_button_addImage", "object_button_addText", "ribbon_edit_edittxt", "page_button_appendfile",
        "page_button_clippage", "page_button_cover", "page_button_deletepage", "page_button_insertempty",
        "page_button_insertfile", "page_button_ni_page", "page_button_replacepage", "page_button_ssz_page",
        "review_button_showrevise", "review_button_annotrevise", "review_button_deleterevise",
        "review_button_insertrevise", "review_button_replacerevise", "review_button_moverevise",
        "review_button_incspacerevise", "review_button_reducespacerevise", "review_button_moveforwardrevise",
        "review_button_movebackrevise", "review_button_clearrevise", "ribbon_button_copypage", "ribbon_button_exchange",
        "ribbon_button_movepage", "ribbon_start_action_exportImg"};
    // The list above names candidates only: an id that does have a command here keeps its button,
    // so adding a command is enough to bring the button back.
    const QStringList commands = ribbonCommandIds();
    QStringList hidden;
    for (const char* id : stateOnly)
        if (!commands.contains(QLatin1String(id)))
            hidden << QString::fromLatin1(id);
    hideRibbonButtons(hidden);
}

void PdfChildFrame::selectRibbinPage(const QString& pageId)
{
    if (!m_ribbonBar)
        return;
    // Only these three pages can be chosen: "tab_start" selects "ribbon_tab_start", and other ids
    // change nothing.
    for (const char* tab : {"tab_start", "tab_stamp", "tab_handle"}) {
        if (pageId == QLatin1String(tab)) {
            m_ribbonBar->selectTab(QStringLiteral("ribbon_") + pageId);
            return;
        }
    }
}

void PdfChildFrame::resizeEvent(QResizeEvent* event)
{
    if (m_busyMark)
        m_busyMark->setGeometry(0, 0, width(), height());
    FVFixedChildFrame::resizeEvent(event);
}

// Sets the state outright, where triggeredNaviPanel() flips it.
void PdfChildFrame::showNaviPanel(bool open)
{
    Log::instance()->info(13, tr("PdfChildFrame::showNaviPanel: %1").arg(open ? 1 : 0));
    if (!m_naviPanel)
        return;
    m_bPanelOpen = open;
    // Two separate things: the setting decides whether the dock shows at all, the flag whether it
    // is expanded or collapsed to its tab bar.
    m_naviPanel->setVisible(setting(QStringLiteral("NavigatorVisible")).toBool());
    m_naviPanel->setPanelVisible(m_bPanelOpen);
    // Keeps the ribbon button's check mark equal to the panel's state.
    updateControlProp(QStringLiteral("ribbon_button_dhck"), QStringLiteral("checked"), m_bPanelOpen, QString());
}

void PdfChildFrame::triggeredNaviPanel()
{
    if (!m_naviPanel)
        return;
    m_bPanelOpen = !m_bPanelOpen;
    updateControlProp(QStringLiteral("ribbon_button_dhck"), QStringLiteral("checked"), m_bPanelOpen, QString());
    // A hidden dock is shown first, whatever "NavigatorVisible" says; otherwise the toggle would
    // have no visible effect.
    if (!m_naviPanel->isVisible())
        m_naviPanel->setVisible(true);
    m_naviPanel->setPanelVisible(m_bPanelOpen);
}

void PdfChildFrame::onDocContentChanged(bool changed)
{
    // Stored before the refreshes below, so whatever they read from it is current. It also goes
    // back to false when the document reports no changes.
    m_bModified = changed;
    updateTab();
    updateSaveBtn();
    updatePermsBtn();
    if (m_naviPanel)
        m_naviPanel->OnUpdateContent();
}

// ---------------------------------------------------------------- saving and closing

bool PdfChildFrame::saveFile(const QString& path, bool flag)
{
    Log::instance()->info(1, tr("PdfChildFrame::saveFile: %1").arg(path));
    // False without a document; saveDocument() is then not called.
    return m_document && saveDocument(path, flag);
}

bool PdfChildFrame::close()
{
    // The lock comes first: while it is set the window refuses to close, with or without a
    // document.
    if (m_bCloseLock)
        return false;
    // With no document there is nothing to save or ask about, so closing may go on.
    if (!m_document)
        return true;
    Log::instance()->info(1, tr("PdfChildFrame::close: %1").arg(m_document->fileName()));
    // From here closeDocument() decides, and false keeps the window open.
    return closeDocument();
}
