#include "FVFixedChildFrame.h"
#include "FVBusyMark.h"
#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVUtil.h"
#include "Log.h"
#include "fvbase/cores.h"
#ifdef FV_HAVE_DOCUMENT_MODEL
#include "FVDecryptDlg.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "fixdoc/fixdocument.h"
#include "FVFindDialog.h"
#include "FVMergeDlg.h"
#endif
#include "FVMessageBox.h"

#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLayout>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
std::function<void(int, int)> g_newFromFileHook;
} // namespace

// Shared with the worker, which the window waits for before this goes.
struct FVFixedChildFrame::NewFromFile {
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    std::atomic<bool> stop{false};
    // Written by the worker, read once the task has finished.
    QString path;
    QString failed; // of several files, the one that could not be read
    QString source; // the first file chosen, whose name the new document is saved under
#ifdef FV_HAVE_DOCUMENT_MODEL
    fixdoc::ConvertReport report;
#endif
    QFuture<int> task;
    QPointer<FVBusyMark> busy;
    QPointer<QTimer> poll; // a child of the window
};

FVFixedChildFrame::FVFixedChildFrame(FVMainWindow* mainWindow, bool flag)
    : FVChildFrame(mainWindow, flag)
{
}

FVFixedChildFrame::~FVFixedChildFrame()
{
    // A conversion still running for "从文件新建" stops at its next page; what it made goes.
    if (m_newFrom) {
        m_newFrom->stop = true;
        m_newFrom->task.waitForFinished();
        if (m_newFrom->task.result() == 0)
            QFile::remove(m_newFrom->path);
        m_newFrom.reset();
    }
    releaseDocument();
    // The find dialog is the main window's child: it would outlive the window it searches.
    delete m_findDialog.data();
}

void FVFixedChildFrame::releaseDocument(const QString& managerName)
{
    if (FVDocument* doc = detachDocument())
        FVDocManager::instance()->close(managerName.isEmpty() ? doc->fileName() : managerName);
}

FVDocument* FVFixedChildFrame::detachDocument()
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    // A running export reads the document: it stops at its next page and is waited for. One
    // still queued on the pool runs here and stops at once, so that it never finds the window gone.
    m_exportCancel = true;
    m_exportTask.waitForFinished();
    m_exportRunning.lock();
    m_exportCancel = false;
    m_exportRunning.unlock();
    // The view renders from the document: it goes first.
    delete m_viewScene;
    m_viewScene = nullptr;
    FVDocument* doc = m_document;
    m_document = nullptr;
    if (doc)
        disconnect(doc, nullptr, this, nullptr);
    return doc;
#else
    return nullptr;
#endif
}

FVDocument* FVFixedChildFrame::handOverDocument()
{
    FVDocument* shown = getDoc();
    if (m_bCloseLock || !shown || m_bModified || shown->isDocModifyed())
        return nullptr;
    FVDocument* doc = detachDocument();
    closeFile(); // without a document the window closes without a question
    return doc;
}

FVDocument* FVFixedChildFrame::getDoc() const
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    return m_document.data();
#else
    return nullptr;
#endif
}

void FVFixedChildFrame::onDocumentGone()
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    if (!m_document)
        return;
    Log::instance()->info(1, QStringLiteral("FVFixedChildFrame: document closed under its window: %1").arg(filePath()));
    m_document = nullptr;   // already going: the view and any export only let go of it
    closeFile();
#endif
}

void FVFixedChildFrame::setMenuBarVisible(bool visible)
{
    if (QWidget* bar = menuWidget())
        bar->setVisible(visible);
    // Without the menu row the ribbon is that much lower.
    if (!m_ribbonBar)
        return;
    FVTheme* theme = FVThemeManager::instance()->theme();
    const int h = theme ? theme->findInt(QStringLiteral("FVRibbonBar.Height")) : 0;
    m_ribbonBar->setFixedHeight(visible ? h : h - FVUtil_scalePixel(41));
}

void FVFixedChildFrame::autoVerifySign() {}

#ifdef FV_HAVE_DOCUMENT_MODEL
void FVFixedChildFrame::setSeparatorColor()
{
    paintSeparatorIn(QColor(setting(QStringLiteral("PageBG")).toString()));
}
#endif

bool FVFixedChildFrame::loadFile(FVDocument* doc)
{
    if (!doc)
        return false;
#ifdef FV_HAVE_DOCUMENT_MODEL
    if (m_document && m_document != doc)
        releaseDocument();
    m_document = doc;
    connect(doc, &FVDocument::aboutToBeDestroyed, this, &FVFixedChildFrame::onDocumentGone, Qt::DirectConnection);
    connectFullScreenKeys();
    setFilePath(doc->fileName());
    m_bModified = doc->isDocModifyed();
    Log::instance()->info(1, QStringLiteral("FVFixedChildFrame::loadFile: %1").arg(doc->fileName()));
    return true;
#else
    Log::instance()->info(1, QStringLiteral("FVFixedChildFrame::loadFile: no document model"));
    return false;
#endif
}

// F11 switches full-screen reading wherever the focus is in the window; the page view's own
// F11 and Escape (it has the focus in full screen) reach the same switch. Wired once.
void FVFixedChildFrame::connectFullScreenKeys()
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    if (!m_viewScene || findChild<QShortcut*>(QStringLiteral("fullScreenKey"), Qt::FindDirectChildrenOnly))
        return;
    auto* key = new QShortcut(QKeySequence(Qt::Key_F11), this);
    key->setObjectName(QStringLiteral("fullScreenKey"));
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, &FVFixedChildFrame::onFullScreenRead);
    connect(m_viewScene, &FVDocViewScene::fullScreenRead, this, &FVFixedChildFrame::onFullScreenRead);
#endif
}

bool FVFixedChildFrame::loadFile(const QString& pathOrUrl)
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(pathOrUrl, status);
    if (!doc)
        return false;
    // A protected file is unlocked before the window reads it.
    if (status == 5 && !FVDecryptDlg::unlockOpened(m_mainWindow, doc, pathOrUrl)) {
        FVDocManager::instance()->close(doc->fileName());
        return false;
    }
    // The base's own step: a window's loadFile(FVDocument*) would build its ribbon a second time.
    return FVFixedChildFrame::loadFile(doc);
#else
    return FVChildFrame::loadFile(pathOrUrl);
#endif
}

bool FVFixedChildFrame::saveFile(const QString& path, bool flag)
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    if (!m_document)
        return false;
    const bool own = path.isEmpty() || path == m_document->fileName();
    const bool ok = own ? m_document->save() : m_document->saveAs(path, flag, true);
    Log::instance()->info(1, QStringLiteral("FVFixedChildFrame::saveFile: %1 %2").arg(path, ok ? "ok" : "failed"));
    if (ok) {
        m_bModified = false;
        setFilePath(m_document->fileName());
    } else {
        // Every road that saves through the window (the properties dialog too) relies on this.
        FVMessageBox::information(this, QStringLiteral("错误"), QStringLiteral("保存失败！"), FVMessageBox::Ok, 1);
    }
    return ok;
#else
    Q_UNUSED(path)
    Q_UNUSED(flag)
    return false;
#endif
}

bool FVFixedChildFrame::close()
{
    if (m_bCloseLock)
        return false;
    releaseDocument();
    OnClose();
    return true;
}

void FVFixedChildFrame::showNaviPanel(bool visible)
{
    if (m_naviDock)
        m_naviDock->setVisible(visible);
}

QString FVFixedChildFrame::currentFileName()
{
    return getTitle(2);
}

QString FVFixedChildFrame::currentFile()
{
    return getTitle(3);
}

// The find dialog works on the document's text; there is nothing to search without it.
#ifdef FV_HAVE_DOCUMENT_MODEL
void FVFixedChildFrame::setFindDialog(FVFindDialog* dialog)
{
    if (m_findDialog && m_findDialog != dialog)
        delete m_findDialog.data();
    m_findDialog = dialog;
}

FVFindDialog* FVFixedChildFrame::findDialog() const
{
    return qobject_cast<FVFindDialog*>(m_findDialog.data());
}
#endif

void FVFixedChildFrame::FindNext()
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    if (FVFindDialog* dlg = findDialog())
        dlg->findNext();
#endif
}

void FVFixedChildFrame::newFromFile()
{
    const QString file = getOpenFileName(this, "新建文档", FVGlobalManager::instance()->lastOpenFilePath(),
                                         QStringLiteral("文件(*.ofd *.pdf *.jpg *.jpeg *.png *.bmp *.tif *.tiff)"));
    if (!file.isEmpty())
        openNewDocument({file});
}

void FVFixedChildFrame::newFromFiles()
{
    const QStringList files = getOpenFileNames(this, "新建文档", FVGlobalManager::instance()->lastOpenFilePath(),
                                               QStringLiteral("文件(*.ofd *.pdf *.jpg *.jpeg *.png *.bmp *.tif *.tiff)"));
    if (!files.isEmpty())
        openNewDocument(files);
}

void FVFixedChildFrame::newBlankFile()
{
    openNewDocument({});
}

void FVFixedChildFrame::setNewFromFileHook(std::function<void(int, int)> hook)
{
    g_newFromFileHook = std::move(hook);
}

// The new document stays with the document manager under its temporary name; the main
// window opens it like any other file.
void FVFixedChildFrame::openNewDocument(const QStringList& files)
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    QString error;
    FVDocument* doc = nullptr;
    if (files.isEmpty()) {
        int status = 0;
        doc = FVDocManager::instance()->newDocument(status);
        if (!doc)
            error = tr("无法新建文档");
    } else {
        // Away from the GUI thread, page by page; each file is converted whole, with its outline,
        // information and links.
        convertNewDocument(files);
        return;
    }
    showNewDocument(doc, error, QString());
#else
    Q_UNUSED(files)
#endif
}

void FVFixedChildFrame::convertNewDocument(const QStringList& files)
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    // The ribbon stays reachable above the overlay: one conversion at a time.
    if (m_newFrom)
        return;
    m_newFrom.reset(new NewFromFile);
    NewFromFile* job = m_newFrom.get();
    job->source = files.first();
    job->busy = new FVBusyMark(tr("正在转换中，请耐心等待"), this);
    job->busy->setObjectName(QStringLiteral("fvNewFromFileBusy"));
    job->busy->setGeometry(rect());
    connect(job->busy, &FVBusyMark::cancelBtnClicked, this, [job] { job->stop = true; });
    installEventFilter(this);
    job->busy->show();
    // Above the navigation strip too, which the window's layout may raise once shown.
    QTimer::singleShot(0, job->busy.data(), &QWidget::raise);
    job->poll = new QTimer(this);
    connect(job->poll, &QTimer::timeout, this, &FVFixedChildFrame::pollNewDocument);
    job->poll->start(100);
    job->task = QtConcurrent::run(fvbase::longJobPool(), [job, files] {
        const auto progress = [job](int done, int total) {
            job->total = total;
            // Asked again inside a long page: the hook hears of each page once.
            const bool advanced = job->done != done;
            job->done = done;
            if (g_newFromFileHook && advanced)
                g_newFromFileHook(done, total);
            return !job->stop;
        };
        QString path, failed;
        const int rc = files.size() == 1
                           ? FVDocManager::convertForNew(files.first(), progress, &path, &job->report)
                           : FVDocManager::mergeForNew(files, progress, &path, &job->report, &failed);
        job->path = path;
        job->failed = failed;
        return rc;
    });
#else
    Q_UNUSED(files)
#endif
}

void FVFixedChildFrame::pollNewDocument()
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    if (!m_newFrom)
        return;
    NewFromFile* job = m_newFrom.get();
    if (!job->task.isFinished()) {
        const int total = job->total;
        if (job->busy && total > 0 && !job->stop)
            job->busy->setText(tr("正在转换第 %1 页，共 %2 页").arg(qMin(job->done + 1, total)).arg(total));
        return;
    }
    const int rc = job->task.result();
    const QString path = job->path;
    const fixdoc::ConvertReport report = job->report;
    const QString failed = job->failed;
    const QString source = job->source;
    if (job->busy) {
        job->busy->hide();
        job->busy->deleteLater();
    }
    // This runs from the timer's own signal: it goes later.
    if (job->poll) {
        job->poll->stop();
        job->poll->deleteLater();
    }
    m_newFrom.reset();
    // A cancel leaves nothing behind and asks nothing.
    if (rc == 6)
        return;
    QString error, note;
    FVDocument* doc = FVDocManager::instance()->adoptConverted(rc, path, report, &error, &note, source);
    // Made from files and never saved: closing it asks, as for any change.
    if (doc)
        doc->changeDocStatus(true);
    // Of several files, the one that failed is named.
    if (!doc && !failed.isEmpty())
        error = QStringLiteral("%1：%2").arg(QFileInfo(failed).fileName(), error);
    showNewDocument(doc, error, note);
#endif
}

void FVFixedChildFrame::showNewDocument(FVDocument* doc, const QString& error, const QString& note)
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    if (!doc) {
        FVMessageBox::information(this, tr("错误"), tr("新建文档失败：%1").arg(error), FVMessageBox::Ok,
                                  FVMessageBox::Information);
        return;
    }
    Log::instance()->info(13, QStringLiteral("FVFixedChildFrame::newDocument: %1").arg(doc->fileName()));
    if (m_mainWindow)
        m_mainWindow->openFileByPath(doc->fileName());
    if (!note.isEmpty())
        FVMessageBox::information(this, tr("提示"), note, FVMessageBox::Ok, FVMessageBox::Information);
#else
    Q_UNUSED(doc)
    Q_UNUSED(error)
    Q_UNUSED(note)
#endif
}

void FVFixedChildFrame::LockScreen()
{
    if (!m_lockCover) {
        m_lockCover = new QWidget(this);
        m_lockCover->setObjectName(QStringLiteral("fvLockCover"));
        m_lockCover->setAutoFillBackground(true);
        QPalette pal = m_lockCover->palette();
        pal.setColor(QPalette::Window, QColor(0x60, 0x60, 0x60));
        m_lockCover->setPalette(pal);
        installEventFilter(this);
    }
    m_lockCover->setGeometry(rect());
    m_lockCover->show();
    m_lockCover->raise();
    m_lockCover->setFocus();
}

void FVFixedChildFrame::UnLockScreen()
{
    if (m_lockCover)
        m_lockCover->hide();
}

bool FVFixedChildFrame::isScreenLocked() const
{
    return m_lockCover && !m_lockCover->isHidden();
}

bool FVFixedChildFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Resize) {
        if (m_lockCover)
            m_lockCover->setGeometry(rect());
        if (m_newFrom && m_newFrom->busy)
            m_newFrom->busy->setGeometry(rect());
    }
    return FVChildFrame::eventFilter(watched, event);
}

void FVFixedChildFrame::loadRibbonBar() {}
void FVFixedChildFrame::updateRibbons(int flags) { Q_UNUSED(flags) }

QVariant FVFixedChildFrame::dynamicCall(const QString& name, QList<QVariant> args)
{
    const int argc = args.size();
    if (name == QLatin1String("getPageCount"))
        return argc == 0 ? QVariant(getPageCount()) : QVariant();
    if (name == QLatin1String("updateRibbons")) {
        if (argc == 1)
            updateRibbons(args.at(0).toInt());
        return QVariant();
    }
    if (name == QLatin1String("saveFile"))
        return argc == 0 ? QVariant(save()) : QVariant();
    return FVChildFrame::dynamicCall(name, args);
}

bool FVFixedChildFrame::save()
{
    m_bSaveAs = false;
    return saveFile(currentFile(), false);
}

bool FVFixedChildFrame::saveAs(const QString& path)
{
    QString target = path;
    if (target.isEmpty()) {
        FVGlobalManager* gm = FVGlobalManager::instance();
        // The document's format, so that a name typed without its suffix gets the document's.
        const QString folder = saveAsFolder();
        QString name = saveAsName(), filter;
        const fixdoc::Document* engine = m_document ? m_document->engine() : nullptr;
        if (engine && engine->format() != fixdoc::Format::Image) {
            const bool pdf = engine->format() == fixdoc::Format::Pdf;
            filter = pdf ? tr("PDF文档(*.pdf)") : tr("OFD版式文档(*.ofd)");
            name = QFileInfo(name).completeBaseName() + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".ofd"));
        }
        target = getSaveFileName(this, QStringLiteral("另存为"), folder + QLatin1Char('/') + name, filter);
        if (target.isEmpty())
            return false;
        gm->setLastSaveFilePath(QFileInfo(target).absolutePath());
    }
    m_bSaveAs = true;
    const bool ok = saveFile(target, false);
    m_bSaveAs = false;
    return ok;
}

QString FVFixedChildFrame::saveAsName()
{
    // A new document's own file is a scratch one: its name means nothing to the user.
    if (!m_document || !m_document->isNew())
        return currentFileName();
    const QString source = m_document->sourceFileName();
    return source.isEmpty() ? tr("新建文档") : QFileInfo(source).fileName();
}

QString FVFixedChildFrame::saveAsFolder()
{
    const QFileInfo current(currentFile());
    if (m_document && !m_document->isNew() && current.isAbsolute() && current.absoluteDir().exists())
        return current.absolutePath();
    return userSaveFolder();
}

QString FVFixedChildFrame::userSaveFolder()
{
    const QString last = FVGlobalManager::instance()->lastSaveFilePath();
    if (!last.isEmpty() && QDir(last).exists())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

int FVFixedChildFrame::getCurPageNo() const
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    return m_viewScene ? m_viewScene->curPageNo() : (m_document && m_document->getPageCount() > 0 ? 1 : 0);
#else
    return 0;
#endif
}

int FVFixedChildFrame::getPageCount() const
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    return m_document ? m_document->getPageCount() : 0;
#else
    return 0;
#endif
}

bool FVFixedChildFrame::PrintRight() const
{
    if (!m_mainWindow)
        return true;
    const QVariant v = m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("PrintEnable")});
    return v.isValid() ? v.toBool() : true;
}

void FVFixedChildFrame::switchFullScreenRead(int kind)
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    if (!m_viewScene)
        return;
    QWidget* top = window();
    QWidget* tabs = m_mainWindow ? static_cast<QWidget*>(m_mainWindow->titleBar()) : nullptr;
    const bool on = !m_viewScene->isFullScreenRead();
    Log::instance()->info(13, QStringLiteral("FVFixedChildFrame::switchFullScreenRead: %1 %2").arg(kind).arg(on));
    if (on) {
        // Only the pages stay; kind 1 keeps the navigation panel beside them.
        m_fullScreen.wasFullScreen = top->isFullScreen();
        m_fullScreen.ribbon = m_ribbonBar && m_ribbonBar->isVisible();
        m_fullScreen.dock = m_naviDock && m_naviDock->isVisible();
        m_fullScreen.tabs = tabs && tabs->isVisible();
        if (m_ribbonBar)
            m_ribbonBar->hide();
        if (m_naviDock && kind != 1)
            m_naviDock->hide();
        if (tabs)
            tabs->hide();
        top->showFullScreen();
    } else {
        if (m_ribbonBar && m_fullScreen.ribbon)
            m_ribbonBar->show();
        if (m_naviDock && m_fullScreen.dock)
            m_naviDock->show();
        if (tabs && m_fullScreen.tabs)
            tabs->show();
        if (!m_fullScreen.wasFullScreen)
            top->showNormal();
    }
    m_viewScene->setFullScreenRead(on);
    m_viewScene->setFocus();
#else
    Q_UNUSED(kind)
#endif
}

#ifdef FV_HAVE_DOCUMENT_MODEL
void FVFixedChildFrame::firstScreenThenRibbon(const std::function<void()>& build, const std::function<void()>& refresh)
{
    // A zoom fitted to the height is known once the ribbon took its height: its tiles are
    // asked for as the view paints. A window not yet on screen asks at the size it was shown
    // with, and again as it is exposed.
    const int zoom = m_viewScene ? m_viewScene->zoomMode() : 0;
    if (isVisible() && m_viewScene && zoom != 2 && zoom != 3) {
        // The view's final width gives a width-fitted zoom's scale, and so the first screen's tiles.
        if (QLayout* frameLayout = layout())
            frameLayout->activate();
        m_viewScene->startRendering();
    }
    build();
    refresh();
}
#endif
