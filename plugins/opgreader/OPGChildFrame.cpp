/*
 * Runs the window of one package from opening through editing and saving to closing. loadFile
 * reads the package on a worker thread and createEmptyFile makes a new one; both end in
 * onDocLoadFinished, which gives the document to the scene, builds the panel and connects the
 * signals. The document's modified signal then drives the tab mark and the save button, and
 * m_newFile decides whether a save must ask for a path. Scene and panel work on the document, so
 * both let go of it before it is deleted.
 */
#include "OPGChildFrame.h"

#include "FVBusyMark.h"
#include "FVChangedFile.h"
#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVOPGPanel.h"
#include "FVRibbonBar.h"
#include "FVTestSeams.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "ContentComponent.h"
#include "OPGDocument.h"
#include "OPGPropertyDlg.h"
#include "OPGScene.h"
#include "ZipManager.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {

// The window is the parent of the shortcut and deletes it. WindowShortcut lets the keys work
// wherever the focus is inside the window.
void addShortcut(OPGChildFrame* window, const QKeySequence& keys, void (OPGChildFrame::*slot)())
{
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, slot, Qt::DirectConnection);
}

// One package open on its worker: what the worker hands back and what the window asks of it.
struct OpenRun {
    // Both threads use these two while the worker runs, hence the atomics. The plain fields are
    // touched on the window's thread, or written by the worker before it finishes and read only
    // afterwards.
    std::atomic<bool> stop{false};
    std::atomic<qint64> inflated{0};
    bool finished = false;  // the worker is done (set on the window's thread)
    bool abandoned = false; // the window stopped waiting: the document, if any, is dropped
    OPGDocument* document = nullptr;
    QString error;
};

// Free functions have no class of their own for translation, so the texts are looked up under the
// window class.
QString tr(const char* text) { return QCoreApplication::translate("OPGChildFrame", text); }

// One name a line; a damaged package may name thousands, and the first ones tell the story.
QString listed(const QStringList& names)
{
    const int shown = 20;
    // With 25 names the first 20 are listed and a last line gives the total of 25; 20 or fewer are
    // listed whole.
    QString text = names.mid(0, shown).join(QLatin1Char('\n'));
    if (names.size() > shown)
        text += QLatin1Char('\n') + tr("……共 %1 个").arg(names.size());
    return text;
}

// Keeps a busy mark over the whole of the window it covers while that is resized.
class CoverWatch : public QObject {
public:
    // The watch is a child of the cover, so it disappears with it, and Qt then drops the event
    // filter from the covered widget.
    CoverWatch(QWidget* cover, QWidget* covered) : QObject(cover), m_cover(cover) { covered->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_cover->setGeometry(static_cast<QWidget*>(watched)->rect());
        // The event is only observed; returning true would keep the resize from the covered
        // widget.
        return false;
    }

private:
    QWidget* m_cover;
};

// Opens the package at `path` on a worker thread while the window goes on answering, a busy
// mark with the bytes read so far and a cancel button over `over` (when given). The document,
// now on this thread, or null with the reason in *error (*cancelled when the user stopped it).
OPGDocument* openOffThread(const QString& path, QWidget* over, QString* error, bool* cancelled)
{
    // Shared, because after a cancel this function returns while the worker still uses the record.
    // The copies held by the lambdas keep it alive.
    auto run = std::make_shared<OpenRun>();
    QThread* home = QThread::currentThread();
    QThread* worker = QThread::create([run, path, home] {
        // Stays in scope for the whole worker function, so the stop flag and the byte counter
        // apply to all of the open call.
        const ZipManager::ReadWatch watch(&run->stop, &run->inflated);
        auto* document = new OPGDocument;
        if (document->open(path)) {
            // A QObject can be moved to another thread only from the thread it lives in, so the
            // worker hands it over itself before it publishes the pointer.
            document->moveToThreadWhole(home);
            run->document = document;
        } else {
            run->error = document->errorString();
            // A document that failed to open is deleted on the thread that made it; only the error
            // text crosses over.
            delete document;
        }
    });
    QEventLoop loop;
    // The loop is a local variable and is gone once a cancelled wait returns. The guard is null by
    // then, so the handler below does not touch it.
    QPointer<QEventLoop> waiting(&loop);
    // The thread object outlives the wait when the user cancels; a late document goes with it.
    QObject::connect(worker, &QThread::finished, worker, [run, worker, waiting] {
        // The thread object is the context here and lives on the window's thread, so this runs
        // there from the event loop, not on the worker.
        run->finished = true;
        if (waiting)
            waiting->quit();
        // After a cancel nobody else holds the document, so it is dropped here; for a failed open
        // the pointer is null and delete does nothing.
        if (run->abandoned)
            delete run->document;
        worker->deleteLater();
    });
    // Without a widget to cover there is no mark and no cancel button, and the wait ends only when
    // the worker does.
    std::unique_ptr<FVBusyMark> busy(over ? new FVBusyMark(tr("正在打开文件包"), over) : nullptr);
    QTimer progress;
    if (busy) {
        busy->setGeometry(over->rect());
        // Not a lost pointer: the cover owns the watch.
        new CoverWatch(busy.get(), over);
        QObject::connect(busy.get(), &FVBusyMark::cancelBtnClicked, &loop, [run, &loop] {
            // The flag asks the worker to stop, and the loop ends without waiting for it, so the
            // window answers at once.
            run->stop = true;
            loop.quit();
        });
        // Shifting by 20 divides by 1048576 and drops the rest: 5767168 bytes, or 5.5 MB, shows as
        // 5. The mark is the context object, so no tick reaches it after it is deleted.
        QObject::connect(&progress, &QTimer::timeout, busy.get(), [run, &busy] {
            busy->setText(tr("正在打开文件包，已读取 %1 MB").arg(run->inflated.load() >> 20));
        });
        progress.start(250);
        busy->show();
        busy->raise();
    }
    // Started after the connections are made. Even a worker that ends at once is noticed, because
    // its finished signal is queued and delivered inside loop.exec().
    worker->start();
    loop.exec();
    busy.reset();
    *cancelled = !run->finished;
    if (*cancelled) {
        run->abandoned = true;
        *error = tr("打开已取消");
        return nullptr;
    }
    *error = run->error;
    return run->document;
}
}

OPGChildFrame::OPGChildFrame(FVMainWindow* mainWindow) : FVChildFrame(mainWindow, false)
{
    auto* central = new QWidget(this);
    // The scene is placed on the central widget without a layout; eventFilter makes it follow each
    // resize.
    central->installEventFilter(this);
    m_scene = new OPGScene(this, central);
    setCentralWidget(central);
    addShortcut(this, QKeySequence(Qt::CTRL + Qt::Key_O), &OPGChildFrame::on_appmenu_openmenu_local_clicked);
    addShortcut(this, QKeySequence(Qt::CTRL + Qt::Key_S), &OPGChildFrame::on_appmenu_save_clicked);
    addShortcut(this, QKeySequence(Qt::CTRL + Qt::Key_Tab), &OPGChildFrame::on_change_item_index);
    connect(m_scene, &OPGScene::addSignatureSuccess, this, &OPGChildFrame::onAddSignatureSuccess);
    // The text overload feeds the base class and is connected once here. The int overload is
    // connected in onDocLoadFinished, when there is a document to page through.
    connect(m_scene, qOverload<QString>(&OPGScene::currentPageChanged), this, &FVChildFrame::OnPageNoChange);
}

OPGChildFrame::~OPGChildFrame()
{
    // The view and the panel point into the document: they go first.
    delete m_panel;
    m_panel = nullptr;
    delete m_scene;
    m_scene = nullptr;
    delete m_document;
    m_document = nullptr;
}

bool OPGChildFrame::eventFilter(QObject* watched, QEvent* event)
{
    // During full-screen reading the scene does not take its size from the central widget, so
    // resizes are ignored then.
    if (event->type() == QEvent::Resize && watched == centralWidget() && m_scene && !m_scene->isFullScreenRead())
        m_scene->resize(centralWidget()->size());
    return FVChildFrame::eventFilter(watched, event);
}

// Lets other parts call the window by name; the panel asks for "updatePageBtn" this way after a
// change to the components. Names not handled here go on to the base class.
QVariant OPGChildFrame::dynamicCall(const QString& name, QList<QVariant> args)
{
    // The pointer travels as void*, so the receiver has to cast it back to FVRibbonBar.
    if (name == QLatin1String("ribbonBar"))
        return QVariant::fromValue<void*>(ribbonBar());
    if (name == QLatin1String("updatePageBtn")) {
        updatePageBtn();
        return QVariant();
    }
    if (name == QLatin1String("getFilePath"))
        return getTitle(3);
    if (name == QLatin1String("getPageCount"))
        return printPageCount();
    if (name == QLatin1String("WebPrint")) {
        // The count is checked before args is indexed; any number other than six gives an invalid
        // QVariant and prints nothing.
        if (args.size() != 6)
            return QVariant();
        return WebPrint(args[0].toInt(), args[1].toString(), args[2].toString(), args[3].toBool(), args[4].toInt(),
                        args[5].toBool());
    }
    return FVChildFrame::dynamicCall(name, args);
}

bool OPGChildFrame::loadFile(const QString& path)
{
    setFilePath(path);
    m_openError.clear();
    // The busy mark covers the whole main window, not just this one, which has not been added to
    // it yet. The call returns only when the package is read, has failed or was cancelled.
    m_document = openOffThread(path, mainWindow() ? static_cast<QWidget*>(mainWindow()) : nullptr, &m_openError,
                               &m_openCancelled);
    if (!m_document)
        return false;
    // Parent and child must live on the same thread, which holds here because the worker has
    // already moved the document over.
    m_document->setParent(this);
    onDocLoadFinished();
    return true;
}

void OPGChildFrame::reportUnreadComponents()
{
    const QStringList unread = m_document ? m_document->unreadComponents() : QStringList();
    if (unread.isEmpty())
        return;
    FVMessageBox::information(this, tr("提示"), tr("文件包中以下组件无法读取，未能显示：\n%1").arg(listed(unread)),
                              0x400, 1);
}

void OPGChildFrame::createEmptyFile()
{
    m_document = new OPGDocument(this);
    const QString name = QStringLiteral("未命名_%1.opg").arg(FVTestSeams::now().toString(QStringLiteral("yyyyMMddhhmmss")));
    setFilePath(name);
    if (!m_document->createEmptyFile(name)) {
        delete m_document;
        m_document = nullptr;
        return;
    }
    // Set only once the package exists. filePath holds just a made-up name without a folder, so
    // the first save has to ask for a real path.
    m_newFile = true;
    onDocLoadFinished();
    if (FVRibbonBar* bar = ribbonBar())
        bar->selectTab(1);
}

QString OPGChildFrame::getTitle(int code)
{
    // Without a document the title is empty, even though a path may already be set.
    if (!m_document)
        return QString();
    switch (code) {
    case 0:
    case 2:
        return QFileInfo(filePath()).fileName();
    case 1:
    case 3:
    case 4:
        return filePath();
    default:
        return QString();
    }
}

int OPGChildFrame::titleSupportFlag()
{
    return m_newFile ? 0 : 60;
}

// The folder is made at the first request and shared by later ones. Deleting the QTemporaryDir
// also deletes the files in it, which close() relies on.
QTemporaryDir* OPGChildFrame::attachmentFolder()
{
    if (!m_attachmentDir) {
        m_attachmentDir.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fvopg-XXXXXX")));
        if (!m_attachmentDir->isValid()) {
            // A folder that could not be made is not kept, so the next request tries again.
            m_attachmentDir.reset();
            return nullptr;
        }
    }
    return m_attachmentDir.get();
}

void OPGChildFrame::onDocLoadFinished()
{
    loadRibbonBar();
    // The scene gets the document before the zoom, mouse, save and page buttons are updated for
    // the first time.
    m_scene->loadDoc(m_document);
    m_scene->resize(centralWidget()->size());
    m_scene->setTool(OPGScene::ToolMove);
    updateZoom();
    updateMouseBtn();
    updateSaveBtn();
    updatePageBtn();
    // The panel builds its models from getDoc() and getScene() in its constructor, so it can be
    // created only now.
    m_panel = new FVOPGPanel(this);
    m_panel->setAllowedAreas(Qt::LeftDockWidgetArea);
    m_panel->setFloating(false);
    m_panel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    addDockWidget(Qt::LeftDockWidgetArea, m_panel);
    updateControlProp(QStringLiteral("ribbon_button_dhck"), QStringLiteral("checked"), true, QString());
    // Connected after the first set-up, so signals sent while the scene loads do not run these
    // slots; the direct update calls above set the first state instead.
    connect(m_document, &OPGDocument::docModifyed, this, &OPGChildFrame::onDocContentChanged);
    connect(m_scene, &OPGScene::signFinished, this, &OPGChildFrame::onSignFinished);
    connect(m_scene, qOverload<int>(&OPGScene::currentPageChanged), this, &OPGChildFrame::updatePageBtn);
    connect(m_scene, &OPGScene::scaleChanged, this, &OPGChildFrame::updateZoom);
    connect(m_scene, &OPGScene::rightSignMenu, this, &OPGChildFrame::onRightSignMenu);
    OnOpen();
}

// Saves and reports a failure, with the document's reason when there is one. The caller updates
// path and titles only on true.
bool OPGChildFrame::saveTo(const QString& target)
{
    if (!m_document->save(target)) {
        QString text = tr("文件保存失败");
        const QString why = m_document->saveError();
        if (!why.isEmpty())
            text += QLatin1Char('\n') + tr("原因：%1").arg(why);
        FVMessageBox::information(this, tr("错误"), text, 1024, 1);
        return false;
    }
    return true;
}

void OPGChildFrame::showSavedPath()
{
    // Cleared before the early returns: the package now has a file, whether or not there is a tab
    // to rename.
    m_newFile = false;
    if (!m_mainWindow || !m_mainWindow->titleBar())
        return;
    FVTitleBarTabItem* item = m_mainWindow->titleBar()->naviBar()->findItem(this);
    if (!item)
        return;
    setTabTitle(filePath());
    item->setText(filePath());
    item->setTips(filePath());
    m_mainWindow->setWindowTitle(filePath().isEmpty() ? tr("Folvane办公套件") : filePath());
}

void OPGChildFrame::on_appmenu_save_clicked()
{
    // An unchanged document is not written again.
    if (!m_document || !m_document->isDocModifyed())
        return;
    // Stays empty for a package that already has its file; then the path is left as it is after
    // the save.
    QString target;
    if (m_newFile) {
        target = getSaveFileName(this, tr("保存文件"), FVGlobalManager::instance()->lastSaveFilePath() + QStringLiteral("/"),
                                 tr("封装包(*.opg)"));
        if (target.isEmpty())
            return;
        // The folder is remembered as soon as it is chosen, even if the save then fails.
        FVGlobalManager::instance()->setLastSaveFilePath(QFileInfo(target).absoluteDir().path());
    } else if (m_document->changedOnDisk()) {
        // Whatever the answer, the edits stay in the window until a save succeeds.
        switch (FVChangedFile::ask(this, filePath())) {
        case FVChangedFile::SaveWhole: break;
        // Save As asks for a path, saves and updates the titles by itself, so nothing is left to
        // do here.
        case FVChangedFile::SaveAs: on_appmenu_saveAs_clicked(); return;
        case FVChangedFile::Cancel: return;
        }
    }
    // The path, tab and title change only once the package is really there.
    if (!saveTo(target))
        return;
    if (!target.isEmpty())
        setFilePath(target);
    showSavedPath();
}

void OPGChildFrame::on_appmenu_saveAs_clicked()
{
    if (!m_document)
        return;
    const QString target = getSaveFileName(this, tr("保存文件"),
                                           FVGlobalManager::instance()->lastSaveFilePath() + QStringLiteral("/"),
                                           tr("封装包(*.opg)"));
    if (target.isEmpty())
        return;
    FVGlobalManager::instance()->setLastSaveFilePath(QFileInfo(target).absoluteDir().path());
    if (!saveTo(target))
        return;
    setFilePath(target);
    showSavedPath();
}

bool OPGChildFrame::close()
{
    if (m_document && m_document->isDocModifyed()) {
        FVMessageBox box(this);
        box.setStandardButtons(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel);
        box.setText(tr("提示"), tr("是否保存对文件%1的修改?").arg(filePath()));
        box.setButtonText(FVMessageBox::Yes, tr("保存"));
        box.setButtonText(FVMessageBox::No, tr("不保存"));
        box.setButtonText(FVMessageBox::Cancel, tr("取消"));
        const int answer = box.doModel();
        if (answer == FVMessageBox::Yes) {
            // A save that fails or is cancelled keeps the window and its changes.
            on_appmenu_save_clicked();
            // The save slot returns nothing, so the modified flag tells whether the save went
            // through.
            if (m_document->isDocModifyed())
                return false;
        } else if (answer != FVMessageBox::No) {
            // Any answer other than Yes or No, including a box closed without a choice, keeps the
            // window open.
            return false;
        }
    }
    if (m_document) {
        // Same order as in the destructor: the panel goes first, the scene lets go of the
        // document, and only then is the document closed and deleted. The scene itself stays until
        // the window is destroyed.
        delete m_panel;
        m_panel = nullptr;
        m_scene->loadDoc(nullptr);
        m_document->close();
        delete m_document;
        m_document = nullptr;
    }
    // Also removes the copies of attachments that were opened from this window.
    m_attachmentDir.reset();
    OnClose();
    return true;
}

void OPGChildFrame::onAddFile()
{
    if (!m_scene || !m_document)
        return;
    const QStringList paths = getOpenFileNames(this, tr("添加文件"), addFileFolder(), tr("文档(*.ofd *.pdf *.opg)"));
    ContentComponent* root = m_document->getComponentRoot();
    if (paths.isEmpty() || !root)
        return;
    // The next call starts in this folder, even if none of the chosen files can be added.
    m_addFileDir = QFileInfo(paths.first()).absolutePath();
    // Every chosen file in the order given; the ones the package cannot hold are named afterwards,
    // a PDF locked by a password as such: the package could not show it without the password.
    QStringList refused, locked;
    // Components of added packages that cannot be read show no pages: they are named too.
    QStringList unread = m_document->unreadComponents();
    // A copy from before the adding, to subtract later so that only newly unreadable components
    // are reported.
    const QStringList unreadBefore = unread;
    int added = 0;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // "报告v1.2.ofd" is 报告v1.2: only the suffix goes.
        if (root->addComponent(QFileInfo(path).completeBaseName(), path)) {
            ++added;
        } else if (fixdoc::Document::needsPassword(path)) {
            // The password test runs only for a file the package has refused, so accepted files
            // are not examined again.
            locked << name;
        } else {
            // Read right after the refused call, before the next file in the loop is tried.
            const QString why = root->addRefusal();
            refused << tr("%1（%2）").arg(name, why.isEmpty() ? tr("不是可读的OFD、PDF或OPG文件") : why);
        }
    }
    // One refresh after the whole batch, and none when nothing was added.
    if (added > 0) {
        m_scene->reset();
        if (m_panel)
            m_panel->reset();
        updatePageBtn();
        unread = m_document->unreadComponents();
        // Each known name removes one match: with A before and A, A, B now, A and B are left, so a
        // new component that shares an old name is still reported.
        for (const QString& known : unreadBefore)
            unread.removeOne(known);
    } else {
        unread.clear();
    }
    // Each kind of problem gets its own message, and an empty list shows none.
    const auto tell = [this](const QString& text, const QStringList& names) {
        if (!names.isEmpty())
            FVMessageBox::information(this, tr("提示"), text.arg(listed(names)), 0x400, 1);
    };
    tell(tr("以下文件无法添加到封装包：\n%1"), refused);
    tell(tr("以下文件已加密，需要口令才能打开，无法添加到封装包：\n%1"), locked);
    tell(tr("已添加的文件包中以下组件无法读取，未能显示：\n%1"), unread);
}

// Picks the start folder in three steps: the one last used for adding in this window if it still
// exists, then the package's own folder, then the application's last open folder.
QString OPGChildFrame::addFileFolder()
{
    if (!m_addFileDir.isEmpty() && QFileInfo(m_addFileDir).isDir())
        return m_addFileDir;
    // The files that go into a package usually lie beside it.
    const QFileInfo package(getTitle(3));
    // A new package has only a bare name as its path, so it has no folder to offer. For /a/b.opg
    // the result is /a.
    if (!m_newFile && package.isAbsolute() && package.absoluteDir().exists())
        return package.absolutePath();
    return FVGlobalManager::instance()->lastOpenFilePath();
}

void OPGChildFrame::onDocContentChanged(bool modified)
{
    // Recorded before the early returns, so the window knows its state even without a tab.
    m_bModified = modified;
    if (!m_mainWindow || !m_mainWindow->titleBar())
        return;
    FVTitleBarTabItem* item = m_mainWindow->titleBar()->naviBar()->findItem(this);
    if (!item)
        return;
    item->setChanged(modified);
    updateSaveBtn();
    m_mainWindow->titleBar()->update();
}

void OPGChildFrame::on_appmenu_openmenu_local_clicked()
{
    if (m_mainWindow)
        m_mainWindow->openFileByPath(QString());
}

void OPGChildFrame::on_appmenu_close_clicked()
{
    if (!m_mainWindow || !m_mainWindow->titleBar())
        return;
    // The request goes to the window's tab in the navigation bar instead of calling close() here.
    FVNavigationBar* navi = m_mainWindow->titleBar()->naviBar();
    navi->removeTab(navi->findItem(this));
}

void OPGChildFrame::on_appmenu_exit_clicked()
{
    // Closes the main window, or this window's own top-level window when there is no main window.
    if (QWidget* top = m_mainWindow ? static_cast<QWidget*>(m_mainWindow) : window())
        top->close();
}

void OPGChildFrame::on_appmenu_docproperty_clicked()
{
    if (!m_document)
        return;
    OPGPropertyDlg dialog(m_document, this);
    dialog.doModel();
}

void OPGChildFrame::on_change_item_index()
{
    // Reached through Ctrl+Tab, set up in the constructor.
    if (m_mainWindow)
        m_mainWindow->activateNextSubWindow();
}
