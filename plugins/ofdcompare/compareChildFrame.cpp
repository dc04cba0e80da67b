/*
 * Runs one comparison window: it loads a pair of documents into the panes, starts comparisons and
 * takes the window down again. A layout run reaches the worker thread by the doCompare signal and
 * reports back through compareDone, while a text run is a plain call on the GUI thread; a run that
 * is not abandoned ends in on_compare_done(). runInProgress marks the time in which the worker
 * fills the difference lists, and abortCompare asks it to stop. The thread has to end before the
 * window closes its documents, because a layout run reads them through the frame.
 */
#include "compareChildFrame.h"

#include "CentralWidget.h"
#include "CompareRun.h"
#include "CompareThread.h"
#include "FVBusyMark.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel_Compare.h"
#include "FVRibbonState.h"
#include "FVNavigationBar.h"
#include "FVRibbonBar.h"
#include "FVTitleBar.h"
#include "TwinsDoc.h"
#include "UILoad.h"

#include <QEvent>
#include <QPointer>
#include <QThread>

compareChildFrame::compareChildFrame(FVMainWindow* mainWindow) : FVChildFrame(mainWindow, false)
{
    // comparePageWanted carries this type to another thread, and a queued connection can only copy
    // argument types that the meta-object system knows.
    qRegisterMetaType<LayoutPageRenders>();
    central = new CentralWidget(this);
    // Lets eventFilter() see the workspace being resized, so that the busy overlay can follow.
    central->installEventFilter(this);
    setCentralWidget(central);
    compareThread = new QThread(this);
    startCompareThread();
    createDockWindows();
    connect(central, &CentralWidget::changeCompareFile, this, &compareChildFrame::soltChangeCompareFile);
    // The worker appends to the lists that the panes paint from: the panes let go of them first.
    connect(this, &compareChildFrame::doCompare, this, [this] {
        runInProgress = true;
        withdrawDiffAreas(*central);
    });
}

compareChildFrame::~compareChildFrame()
{
    // A window deleted without close() (a failed load) still must not leave its thread running.
    exitCompareThread();
    // A layout run reads twinsDoc through the frame, so the thread must have ended before this.
    delete twinsDoc;
}

// Expects the thread to be stopped, as QThread::start() does nothing on a running one. The same
// QThread is started again each time but with a new worker, because the former one is deleted when
// the thread finishes.
void compareChildFrame::startCompareThread()
{
    // Cleared before the thread starts: left set by exitCompareThread(), it would make the new
    // worker drop page requests and report no run.
    abortCompare = false;
    // Requests of a stopped worker never come back.
    pagesAsked.clear();
    auto* worker = new CompareThread(this);
    // These connections may be made before moveToThread(): an automatic connection picks direct or
    // queued delivery at each emission, by the thread the receiver lives in then.
    connect(this, &compareChildFrame::doCompare, worker, &CompareThread::onDoCompare);
    connect(this, &compareChildFrame::comparePageWanted, worker, &CompareThread::onComparePage);
    connect(worker, &CompareThread::compareDone, this, &compareChildFrame::on_compare_done);
    connect(compareThread, &QThread::finished, worker, &QObject::deleteLater);
    worker->moveToThread(compareThread);
    compareThread->start(QThread::InheritPriority);
}

void compareChildFrame::exitCompareThread()
{
    // Set before exit(), which ends the event loop only after the slot in hand returns; the flag
    // is what lets a long layout run return early. The wait blocks the GUI thread. On a thread
    // that has already stopped the loop is skipped, so close() followed by the destructor is fine.
    abortCompare = true;
    if (!compareThread)
        return;
    compareThread->exit(0);
    while (compareThread->isRunning())
        compareThread->wait(100);
}

void compareChildFrame::createDockWindows()
{
    // Without a main window the name stays empty, and the colour made from it is an invalid
    // QColor.
    const QString background =
        m_mainWindow
            ? m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("PageBG")}).toString()
            : QString();
    paintSeparatorIn(QColor(background));
    resultPanel = new FVNaviPanel_Compare(central, tr("对比结果"), this, Qt::WindowFlags());
    resultPanel->setAllowedAreas(Qt::LeftDockWidgetArea);
    resultPanel->setFloating(false);
    // With no dock features the user cannot float, move or close the panel by its frame;
    // triggeredNaviPanel() shows and hides it.
    resultPanel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    addDockWidget(Qt::LeftDockWidgetArea, resultPanel);
    resultPanel->hide();
    connect(resultPanel, &FVNaviPanel_Compare::closePanel, this, &compareChildFrame::triggeredNaviPanel);
    connect(resultPanel, &FVNaviPanel_Compare::openPanel, this, &compareChildFrame::triggeredNaviPanel);
}

void compareChildFrame::loadRibbonBar()
{
    UILoad* loader = loadRibbonDescription(QStringLiteral("ribbon/ribbon_compare.xml"));
    FVRibbon_answer(loader, this, [this](const QString& id) { return ribbonRows(id); });
}

bool compareChildFrame::loadFile(const QString& source, const QString& compared, int kind)
{
    compareType = kind;
    twinsDoc = new TwinsDoc(this);
    busyMark = new FVBusyMark(tr("正在文件比较中，请等待"), this);
    busyMark->setGeometry(0, 0, width(), height());
    // Cancelling on the overlay closes the whole window, not just the run.
    connect(busyMark, &FVBusyMark::cancelBtnClicked, this, &compareChildFrame::on_appmenu_close_clicked);
    busyMark->show();
    if (twinsDoc->open(source, compared) != 0) {
        m_loadFailure = twinsDoc->failedPath().isEmpty()
                            ? QString()
                            : TwinsDoc::openFailureText(twinsDoc->failedPath(), twinsDoc->failure());
        // The left document may have opened before the right one failed, so the pair has to close
        // what it holds before it is deleted.
        twinsDoc->close();
        delete twinsDoc;
        twinsDoc = nullptr;
        return false;
    }
    onDocLoadFinished();
    // A layout run is still going when this returns, so true means loaded, not compared; the
    // overlay stays up until on_compare_done() hides it. A text run is finished on return.
    if (compareType == 1) {
        emit doCompare();
    } else {
        compareWholeFileText();
        on_compare_done();
    }
    return true;
}

// Runs after the first load and again after a side is replaced. The ribbon test and the unique
// connections keep a repeat from building the ribbon twice or calling the slots twice. The panes
// get the documents before the controls are updated, since the controls show the panes' page and
// zoom.
void compareChildFrame::onDocLoadFinished()
{
    if (!ribbonBar())
        loadRibbonBar();
    central->loadDoc(twinsDoc->leftDoc, twinsDoc->rightDoc);
    central->setTool(0);
    updateZoom();
    updateMouseBtn();
    updatePageBtn();
    updateCompareModeBtn();
    connect(central, &CentralWidget::currentPageChanged, this, &compareChildFrame::updatePageBtn, Qt::UniqueConnection);
    connect(central, &CentralWidget::scaleChanged, this, &compareChildFrame::updateZoom, Qt::UniqueConnection);
    OnOpen();
}

QList<FVRibbonRow> compareChildFrame::ribbonRows(const QString& id)
{
    const QString clicked = QStringLiteral("clicked()");
    // The id matters only to the shared view rows; the window's own rows are returned whatever it
    // is.
    return FVRibbon_viewRows(this, id)
           + QList<FVRibbonRow>{
               {{"ribbon_button_diff_up"}, {clicked}, [this] { on_button_diff_up_clicked(); }},
               {{"ribbon_button_diff_next"}, {clicked}, [this] { on_button_diff_next_clicked(); }},
               {{"ribbon_button_diff_image"}, {clicked}, [this] { on_button_diff_image_clicked(); }},
               {{"ribbon_button_diff_text"}, {clicked}, [this] { on_button_diff_text_clicked(); }},
               {{"ribbon_button_diff_result"}, {clicked}, [this] { triggeredNaviPanel(); }},
               {{"ribbon_button_diff_export"}, {clicked}, [this] { on_button_diff_export_clicked(); }},
           };
}

void compareChildFrame::on_button_diff_image_clicked()
{
    // The worker's run owns the lists until it ends.
    if (compareType == 1 || runInProgress) {
        // The click may already have flipped the checkable button, so the buttons are set back to
        // the mode in force.
        updateCompareModeBtn();
        return;
    }
    compareType = 1;
    central->clearCompareResult();
    // Pages render on the worker: a page that takes long must not hold the window.
    showBusyMark();
    emit doCompare();
    updateCompareModeBtn();
}

void compareChildFrame::on_button_diff_text_clicked()
{
    if (compareType == 2 || runInProgress) {
        updateCompareModeBtn();
        return;
    }
    compareType = 2;
    central->clearCompareResult();
    // Runs on the GUI thread, so the window does not respond until the last page is done. No
    // worker signals the end here, hence the direct call of on_compare_done().
    compareWholeFileText();
    on_compare_done();
    updateCompareModeBtn();
}

void compareChildFrame::showBusyMark()
{
    // The overlay does not exist until loadFile() has made it.
    if (!busyMark)
        return;
    busyMark->setGeometry(0, 0, width(), height());
    busyMark->show();
    busyMark->raise();
}

void compareChildFrame::triggeredNaviPanel()
{
    if (!resultPanel)
        return;
    // isHidden() tells whether the dock itself was hidden. isVisible() is also false while the
    // window around it is not shown, which would turn the toggle the wrong way.
    if (resultPanel->isHidden()) {
        resultPanel->show();
        // The worker fills the lists until the run ends, which refreshes a shown dock.
        if (!runInProgress)
            resultPanel->OnUpdateContent();
    } else {
        resultPanel->hide();
    }
    updateControlProp(QStringLiteral("ribbon_button_diff_result"), QStringLiteral("checked"), !resultPanel->isHidden(),
                      QString());
}

bool compareChildFrame::soltChangeCompareFile(QString path, bool isSource)
{
    if (!twinsDoc)
        twinsDoc = new TwinsDoc(this);
    // The empty path leaves the other side alone, but 0 still requires that side to hold a
    // document.
    const int result = isSource ? twinsDoc->open(path, QString()) : twinsDoc->open(QString(), path);
    if (result == 0) {
        central->clearCompareResult();
        onDocLoadFinished();
        compareAgain();
        return true;
    }
    if (result == 3 && (isSource ? twinsDoc->leftDoc : twinsDoc->rightDoc)) {
        // The side keeps the document it showed, with its results; the file bar names it again.
        central->showFileNames();
        FVMessageBox::information(this, tr("错误"), TwinsDoc::openFailureText(path, twinsDoc->failure()),
                                  FVMessageBox::Ok, 1);
        return false;
    }
    // Results 1 and 2 already name the side, while 3 does not, so it is taken from isSource: a
    // right file that failed gives 3 and becomes side 2.
    const int side = result == 3 ? (isSource ? 1 : 2) : result;
    // The pair has closed that side's old document: no pane may draw it again.
    central->close(side);
    (side == 1 ? central->leftDoc : central->rightDoc) = nullptr;
    central->clearCompareResult();
    // A document that stayed locked takes the window's tab away; after any other failure the
    // window stays with that side empty, and its page controls are refreshed.
    if (result != 3)
        removeOwnTab();
    else
        updatePageBtn();
    return false;
}

void compareChildFrame::compareAgain()
{
    if (compareType == 1) {
        showBusyMark();
        emit doCompare();
    } else {
        compareWholeFileText();
        on_compare_done();
    }
}

bool compareChildFrame::removeOwnTab()
{
    // A window without a main window, title bar or tab item also gives false, which callers treat
    // like a tab that stayed.
    FVNavigationBar* tabs = m_mainWindow && m_mainWindow->titleBar() ? m_mainWindow->titleBar()->naviBar() : nullptr;
    FVTitleBarTabItem* item = tabs ? tabs->findItem(this) : nullptr;
    return item && tabs->removeTab(item);
}

void compareChildFrame::on_appmenu_close_clicked()
{
    exitCompareThread();
    // The window is deleted later when its tab goes; a window that stays keeps a working worker.
    if (!removeOwnTab())
        startCompareThread();
}

void compareChildFrame::on_appmenu_exit_clicked()
{
    exitCompareThread();
    // Closing the top-level window can destroy this frame before the call returns, and then no
    // member may be touched. If the close is refused the frame lives on and needs a worker again.
    QPointer<compareChildFrame> self(this);
    if (!window()->close() && self)
        startCompareThread();
}

void compareChildFrame::on_appmenu_openmenu_local_clicked()
{
    if (m_mainWindow)
        m_mainWindow->openFileByPath(QString());
}

void compareChildFrame::on_change_item_index()
{
    if (m_mainWindow)
        m_mainWindow->activateNextSubWindow();
}

bool compareChildFrame::close()
{
    // The worker stops first because a layout run reads the documents closed below. twinsDoc is
    // null afterwards, so a second close() or the destructor finds no pair to handle.
    exitCompareThread();
    // Nothing may draw from the documents once the pair has closed them: tiles and pages still
    // rendering for the panes then come back to no document.
    pagesAsked.clear();
    central->loadDoc(nullptr, nullptr);
    if (twinsDoc) {
        twinsDoc->close();
        delete twinsDoc;
        twinsDoc = nullptr;
    }
    OnClose();
    return true;
}

bool compareChildFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The overlay covers the whole frame, so it takes the frame's size, not that of the watched
    // workspace. The event still goes on to the base class.
    if (watched == central && event->type() == QEvent::Resize && busyMark)
        busyMark->setGeometry(0, 0, width(), height());
    return FVChildFrame::eventFilter(watched, event);
}

QVariant compareChildFrame::dynamicCall(const QString& name, QList<QVariant> args)
{
    // Whoever receives the void* has to cast it back to exactly the pointer type that ribbonBar()
    // returns.
    if (name == QLatin1String("ribbonBar"))
        return QVariant::fromValue<void*>(ribbonBar());
    return FVChildFrame::dynamicCall(name, args);
}

QString compareChildFrame::currentFile() { return twinsDoc ? twinsDoc->getDocName() : tr("文件比较工具"); }

QString compareChildFrame::getTitle(int code)
{
    // Before loadFile() and after close() there is no pair, and the fixed title is used for every
    // code.
    if (twinsDoc && code >= 0 && code <= 4)
        return twinsDoc->getDocName();
    return tr("文件对比器");
}

int compareChildFrame::titleSupportFlag() { return 0; }
