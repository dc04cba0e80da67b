/*
 * Runs the suite's main window: document windows sit in a stack, each with a tab in the title bar,
 * and m_frames is the list that decides which of them count as open. Files arrive by command, by
 * dialog or by a named call, and all pass through openFileByPath, which picks a plug-in by suffix.
 * Closing the program is a resumable process, because a document window may ask its question
 * without blocking and answer later through sureCloseFile. Settings come from an INI file laid
 * over typed defaults, with test values on top.
 */
#include "FVMainWindow.h"
#ifdef FV_HAVE_DOCUMENT_MODEL
#include "FVDecryptDlg.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVOfficeConverter.h"
#endif
#include "FVAbstractPlugin.h"
#include "FVChildFrame.h"
#include "FVFileDialog.h"
#include "FVFrameDialogs.h"
#include "FVGlobalManager.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVPluginHost.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "FVUtil.h"
#include "Log.h"

#include <fvbase/location.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMutex>
#include <QPointer>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QToolButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// "Settings.ini" as last read: every key by its full path, and each group's direct keys as a map
// with whole numbers typed.
struct IniValues {
    QVariantMap values;
    QMap<QString, QVariantMap> groups;
};

// The settings file's values, parsed again only when its path or bytes change: page views ask for
// their background at every paint, and a small file reads far faster than it parses. Empty when
// the file does not exist.
IniValues readSettingsFile(const QString& path)
{
    struct Snapshot {
        QString path;
        QByteArray bytes;
        IniValues ini;
    };
    // One snapshot is kept for the whole process, so reading two paths in turn parses each time.
    // The lock covers the comparison, the parse and the replacement.
    static QMutex lock;
    static Snapshot last;
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    QMutexLocker locked(&lock);
    // The bytes themselves are compared, so an edit that keeps the file's size and time is still
    // noticed.
    if (last.path == path && last.bytes == bytes)
        return last.ini;
    // Parsed from a copy of its own: QSettings keeps files by name and reads one again only when
    // its size or time changed, so a quick rewrite of the same size went unseen.
    QTemporaryFile copy;
    // If the temporary copy cannot be written in full, the real file is parsed instead.
    const bool copied = copy.open() && copy.write(bytes) == bytes.size() && copy.flush();
    QSettings s(copied ? copy.fileName() : path, QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    IniValues ini;
    for (const QString& k : s.allKeys())
        ini.values.insert(k, s.value(k));
    for (const QString& g : s.childGroups()) {
        QVariantMap m;
        s.beginGroup(g);
        for (const QString& k : s.childKeys()) {
            QVariant v = s.value(k);
            // Whole numbers in a group become ints: "1" is stored as 1, while "1.5" or a number
            // too large for int stays as read. Keys outside groups are typed later, by
            // settingValue.
            bool isInt = false;
            const int n = v.toString().toInt(&isInt);
            m.insert(k, isInt ? QVariant(n) : v);
        }
        s.endGroup();
        ini.groups.insert(g, m);
    }
    last = Snapshot{path, bytes, ini};
    return ini;
}

QVariantMap& testMap()
{
    static QVariantMap m;
    return m;
}

bool isRemote(const QString& s) { return fvbase::isRemoteLocation(s); }
QString localPath(const QString& s) { return fvbase::localPathOf(s); }

QString suffixOf(const QString& pathOrUrl)
{
    // For a URL only the path part counts, so a query behind the file name does not end up in the
    // suffix. The lower case lets "A.PDF" match "pdf".
    const QString path = isRemote(pathOrUrl) ? QUrl(pathOrUrl).path() : localPath(pathOrUrl);
    return QFileInfo(path).suffix().toLower();
}

// Same document: URLs compare as text, local files by their absolute, clean path.
bool samePath(const QString& a, const QString& b) { return fvbase::sameLocation(a, b); }

// Verbs of the catalogue that need services this host does not have (cloud uploads): answered,
// never faked.
struct UnservedVerb { const char* name; int argc; bool boolResult; };
// argc is the exact number of arguments the verb takes; boolResult makes the answer false instead
// of an invalid value. With the document model built in, dynamicCall serves wps2ofd before it
// reaches this table.
const UnservedVerb kUnserved[] = {
    {"uploadMyCloudFile", 4, true},
#ifndef FV_HAVE_DOCUMENT_MODEL
    {"wps2ofd", 1, true},
#endif
};
}

FVMainWindow::FVMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(applicationTitle());
    auto* central = new QWidget(this);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_titleBar = new FVTitleBar(central);
    m_titleBar->setTitle(applicationTitle());
    m_stack = new QStackedWidget(central);
    lay->addWidget(m_titleBar);
    lay->addWidget(m_stack, 1);
    setCentralWidget(central);
    resize(1200, 800);

    connect(m_titleBar->naviBar(), &FVNavigationBar::tabActivated, this,
            [this](QWidget* w) { setActiveSubWindow(w); });
    connect(m_titleBar->openButton(), &QToolButton::clicked, this, [this] { openFileCommand(); });
    // Also catches changes the stack makes by itself, such as choosing another page when the
    // current one is removed.
    connect(m_stack, &QStackedWidget::currentChanged, this, [this] { onCurrentChanged(); });
}

FVMainWindow::~FVMainWindow()
{
    // The windows go first, while the main window they call is still whole.
    const QList<FVChildFrame*> frames = m_frames;
    // Emptied before the deletions, so that a call coming back from a dying window finds no frames
    // to work on.
    m_frames.clear();
    for (FVChildFrame* w : frames) {
        // Without this, each deletion would run forgetChildFrame and queue a release of converted
        // files on a main window that is going away.
        disconnect(w, nullptr, this, nullptr);
        delete w;
    }
}

QString FVMainWindow::applicationTitle()
{
    return QStringLiteral("Folvane办公套件");
}

// ---------------------------------------------------------------- call by name

QVariant FVMainWindow::dynamicCall(const QString& name, QList<QVariant> args)
{
    // An unknown name or a wrong number of arguments gives an invalid QVariant, which a caller can
    // tell from a verb that ran and answered false.
    const int argc = args.size();
    if (name == QLatin1String("getSettingValue"))
        return argc == 1 ? settingValue(args.at(0).toString()) : QVariant();
    if (name == QLatin1String("getUserName"))
        return argc == 0 ? QVariant(userName()) : QVariant();
    if (name == QLatin1String("openFile")) {
        if (argc == 0)
            return openFileVerb(QString());
        if (argc == 1)
            return openFileVerb(args.at(0).toString());
        return QVariant();
    }
    if (name == QLatin1String("closeFile")) {
        if (argc != 0)
            return QVariant();
        FVChildFrame* w = activeMdiChild();
        if (!w)
            return false;
        // The window may only put up its question and return. The answer is then false although
        // the close can still go through later; true means the window has already left m_frames.
        w->closeFile();
        return !m_frames.contains(w);
    }
    // The return value says that the name was recognised, not that the verb succeeded. With a
    // wrong argument count, answer stays invalid and is returned like that.
    if (QVariant answer; frameDialogVerb(name, args, &answer))
        return answer;
#ifdef FV_HAVE_DOCUMENT_MODEL
    if (name == QLatin1String("wps2ofd")) {
        if (argc != 1)
            return QVariant();
        // True only says that the conversion was accepted; its outcome follows through
        // wps2OfdResult.
        const bool accepted = officeConverter()->start(args.at(0).toString());
        Log::instance()->info(1, QStringLiteral("FVMainWindow::dynamicCall: wps2ofd %1: %2")
                                     .arg(args.at(0).toString(), accepted ? QStringLiteral("accepted") : QStringLiteral("refused")));
        return accepted;
    }
#endif
    for (const UnservedVerb& v : kUnserved) {
        if (name == QLatin1String(v.name)) {
            if (argc != v.argc)
                return QVariant();
            Log::instance()->info(13, QStringLiteral("FVMainWindow::dynamicCall: %1 is not available").arg(name));
            return v.boolResult ? QVariant(false) : QVariant();
        }
    }
    return QVariant();
}

// Returns true for every name it knows, even with a wrong argument count, so that the caller stops
// searching. The verb's own result goes to answer, which is written only when the count fits.
bool FVMainWindow::frameDialogVerb(const QString& name, const QList<QVariant>& args, QVariant* answer)
{
    const int argc = args.size();
    auto notice = [this](const QString& text) {
        FVMessageBox::information(this, QStringLiteral("提示"), text, FVMessageBox::Ok, FVMessageBox::Information);
    };
    if (name == QLatin1String("ShowAboutDlg") || name == QLatin1String("ShowThanksDlg")) {
        if (argc == 0) {
            if (name == QLatin1String("ShowAboutDlg"))
                FVFrameDialogs::showAbout(this);
            else
                FVFrameDialogs::showThanks(this);
            *answer = true;
        }
        return true;
    }
    if (name == QLatin1String("showAppSet")) {
        // The single argument is the list of component names. The choice now in force is looked up
        // here, and the dialog writes to the same file that settingValue reads.
        if (argc == 1)
            *answer = FVFrameDialogs::showSettings(this, args.at(0).toStringList(),
                                                   settingValue(QStringLiteral("OESProviderName")).toString(),
                                                   settingsFilePath());
        return true;
    }
    // No update or cloud service is configured for this installation: the user is told so.
    if (name == QLatin1String("UpdateSoft")) {
        if (argc == 0) {
            notice(tr("未配置更新服务，无法在线检查更新。\n当前版本：%1").arg(FVFrameDialogs::version()));
            *answer = false;
        }
        return true;
    }
    if (name == QLatin1String("FavoritesAdd")) {
        if (argc == 0) {
            notice(tr("未配置收藏夹服务，无法添加至收藏夹。"));
            *answer = false;
        }
        return true;
    }
    // The manual ships with the program and opens in a window of its own.
    if (name == QLatin1String("Help")) {
        if (argc == 0)
            *answer = openFileVerb(FVGlobalManager::instance()->programPath()
                                   + QStringLiteral("/docs/Folvane用户手册.ofd"));
        return true;
    }
    if (name == QLatin1String("openCloud")) {
        if (argc == 0) {
            notice(tr("未配置云文档服务，无法打开云文档。"));
            *answer = false;
        }
        return true;
    }
    return false;
}

FVOfficeConverter* FVMainWindow::officeConverter()
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    // Created at the first use, so that releaseConvertedFiles can tell from a null pointer that
    // there is nothing to release.
    if (!m_officeConverter) {
        m_officeConverter = new FVOfficeConverter(this);
        // The signal goes out before the release: a receiver that opens the result at once has its
        // window in m_frames by then, and the file counts as used.
        connect(m_officeConverter, &FVOfficeConverter::finished, this, [this](bool ok, const QString& text) {
            emit wps2OfdResult(ok, text);
            // A result that no window took (its window was cancelled) goes at once.
            releaseConvertedFiles();
        });
    }
#endif
    return m_officeConverter;
}

void FVMainWindow::releaseConvertedFiles()
{
#ifdef FV_HAVE_DOCUMENT_MODEL
    if (!m_officeConverter)
        return;
    // A converted file is in use while a window names it as its path, the same getTitle(3) that
    // findChildFrame compares.
    QStringList shown;
    for (FVChildFrame* w : m_frames)
        shown << w->getTitle(3);
    m_officeConverter->releaseUnused(shown);
#endif
}

// Adds the error message to openFileByPath, which itself only records the reason. A declined
// unlock is as quiet as a cancelled dialog, because m_lastOpenError stays empty for both.
bool FVMainWindow::openFileVerb(const QString& path)
{
    if (openFileByPath(path))
        return true;
    // A cancelled file dialog leaves no reason and needs no message.
    if (!m_lastOpenError.isEmpty())
        FVMessageBox::information(this, QStringLiteral("错误"), m_lastOpenError,
                                  FVMessageBox::Ok, FVMessageBox::Information);
    return false;
}

// ---------------------------------------------------------------- opening

bool FVMainWindow::openFileByPath(const QString& pathOrUrl)
{
    // Results of the previous attempt must go first, or a cancelled dialog would be reported with
    // an old error.
    m_lastOpenError.clear();
    m_lastOpenReason.clear();
    m_openDeclined = false;
    QString path = pathOrUrl;
    if (path.isEmpty()) {
        QStringList patterns;
        // Suffixes ofd and pdf give the filter "*.ofd *.pdf" in front of the one for all files.
        // Without a plug-in host only the latter is offered.
        if (m_pluginHost) {
            for (const QString& s : m_pluginHost->supportedSuffixes())
                patterns << QStringLiteral("*.") + s;
        }
        QString filter;
        if (!patterns.isEmpty())
            filter = QStringLiteral("支持的文件 (%1);;").arg(patterns.join(QLatin1Char(' ')));
        filter += QStringLiteral("所有文件 (*)");
        FVGlobalManager* gm = FVGlobalManager::instance();
        path = getOpenFileName(this, QStringLiteral("打开"), openStartFolder(), filter);
        if (path.isEmpty())
            return false;
        // Remembered as soon as a file is picked, whether or not it then opens. Paths handed in by
        // a caller do not change the folder.
        gm->setLastOpenFilePath(QFileInfo(path).absolutePath());
    }

    // Done before the check on disk, so a document that is already open comes to the front even if
    // its file has since been removed.
    if (FVChildFrame* open = findChildFrame(path)) {
        setActiveSubWindow(open);
        return true;
    }
    if (!isRemote(path) && !QFileInfo(localPath(path)).isFile()) {
        m_lastOpenError = QStringLiteral("文件不存在：%1").arg(localPath(path));
        return false;
    }
    const QString suffix = suffixOf(path);
    FVAbstractPlugin* plugin = m_pluginHost ? m_pluginHost->pluginForSuffix(suffix) : nullptr;
    if (!plugin) {
        m_lastOpenError = QStringLiteral("没有能打开此类文件的插件：%1").arg(path);
        Log::instance()->info(1, QStringLiteral("FVMainWindow::openFileByPath: no plug-in for \"%1\": %2").arg(suffix, path));
        return false;
    }
    // The plug-in gets a remote location unchanged and a local one as a plain path.
    if (!openWithPlugin(plugin, isRemote(path) ? path : localPath(path), suffix)) {
        if (m_openDeclined)
            return false;
        m_lastOpenError = QStringLiteral("文档打开失败!");
        if (!m_lastOpenReason.isEmpty())
            m_lastOpenError += QStringLiteral("\n") + tr("原因：%1").arg(m_lastOpenReason);
        return false;
    }
    return true;
}

QString FVMainWindow::openStartFolder() const
{
    // The folder of the active local document comes first, then the last one opened from, and the
    // home folder when that one no longer exists.
    FVChildFrame* current = activeMdiChild();
    const QString file = current ? current->getTitle(3) : QString();
    if (!file.isEmpty() && !isRemote(file)) {
        const QFileInfo own(localPath(file));
        // A scratch file or a conversion folder is no place the user chose.
        if (own.isAbsolute() && own.absoluteDir().exists() && !FVIsPrivatePath(own.absoluteFilePath()))
            return own.absolutePath();
    }
    const QString last = FVGlobalManager::instance()->lastOpenFilePath();
    return QFileInfo(last).isDir() ? last : QDir::homePath();
}

bool FVMainWindow::openWithPlugin(FVAbstractPlugin* plugin, const QString& pathOrUrl, const QString& suffix)
{
    Log::instance()->info(1, QStringLiteral("FVMainWindow::openFileByPath: %1").arg(pathOrUrl));
#ifdef FV_HAVE_DOCUMENT_MODEL
    // OFD, PDF and images are opened into a document first; packages and office files go by path.
    static const QStringList documentSuffixes = {
        QStringLiteral("ofd"), QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff"),
        QStringLiteral("gif")};
    if (documentSuffixes.contains(suffix)) {
        int status = 0;
        FVDocument* doc = FVDocManager::instance()->open(pathOrUrl, status);
        FVUtil_launchMark("document read");
        if (!doc) {
            m_lastOpenReason = FVDocManager::instance()->lastOpenError();
            // The reason is kept apart from m_lastOpenError, since openFileByPath puts its own
            // general text in front of it.
            Log::instance()->info(1, QStringLiteral("FVMainWindow::openFileByPath: open failed (%1) %2: %3")
                                         .arg(status)
                                         .arg(pathOrUrl, m_lastOpenReason));
            return false;
        }
        // A protected file is unlocked before any window reads it; the user's "no" needs no message.
        if (status == 5 && !doc->engine() && !FVDecryptDlg::unlockOpened(this, doc, localPath(pathOrUrl))) {
            Log::instance()->info(1, QStringLiteral("FVMainWindow::openFileByPath: not unlocked: %1").arg(pathOrUrl));
            // The document is already open in the manager at this point and no window will own it,
            // so it has to be closed here.
            FVDocManager::instance()->close(doc->fileName());
            // Service mode reports the failed unlock as an error with a reason. Otherwise
            // m_openDeclined makes openFileByPath return false without any text.
            if (FVMessageBox::serviceMode())
                m_lastOpenReason = tr("文档已加密，未能解密");
            else
                m_openDeclined = true;
            return false;
        }
        // Another spelling of an open file finds its document: one window per document.
        for (FVChildFrame* w : m_frames)
            if (auto* fixed = qobject_cast<FVFixedChildFrame*>(w); fixed && fixed->getDoc() == doc) {
                // The document is not closed here, because the window just brought forward is
                // using it.
                setActiveSubWindow(fixed);
                return true;
            }
        // A window that failed to load may already have closed the document.
        QPointer<FVDocument> opened(doc);
        // A success leaves the document with the plug-in's window. On failure, opened is null if
        // the document has been destroyed meanwhile, which keeps the close below from touching a
        // dead object.
        if (plugin->openFile(doc, false))
            return true;
        // The plug-in took no window for it: the document must not stay open behind the user.
        if (opened && !findChildFrame(pathOrUrl))
            FVDocManager::instance()->close(opened->fileName());
        return false;
    }
#else
    Q_UNUSED(suffix)
#endif
    return plugin->openFile(pathOrUrl, false);
}

// ---------------------------------------------------------------- windows

void FVMainWindow::addChildFrame(FVChildFrame* window, bool activate)
{
    if (!window)
        return;
    // Adding a window that is already listed makes no second tab and no second connection; it can
    // only activate it.
    if (!m_frames.contains(window)) {
        window->m_mainWindow = this;
        window->setParent(m_stack);
        // Makes the window an embedded page of the stack instead of a top-level window.
        window->setWindowFlags(Qt::Widget);
        m_frames.append(window);
        m_stack->addWidget(window);
        FVTitleBarTabItem* item = m_titleBar->naviBar()->addTab(window);
        item->setText(window->getTitle(0));
        item->setTips(window->getTitle(1));
        item->setChanged(window->m_bModified);
        // Covers a window deleted without passing through removeChildFrame, which would otherwise
        // leave a dead pointer in m_frames and a tab behind.
        connect(window, &QObject::destroyed, this, &FVMainWindow::forgetChildFrame);
        // Later: the window's own close may still be under way.
        connect(window, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { releaseConvertedFiles(); }); });
    }
    // The first window comes to the front even when activate is false.
    if (activate || m_frames.size() == 1)
        setActiveSubWindow(window);
}

FVChildFrame* FVMainWindow::activeMdiChild() const
{
    return qobject_cast<FVChildFrame*>(m_stack->currentWidget());
}

FVChildFrame* FVMainWindow::findChildFrame(const QString& path) const
{
    for (FVChildFrame* w : m_frames) {
        if (samePath(w->getTitle(3), path))
            return w;
    }
    return nullptr;
}

void FVMainWindow::setActiveSubWindow(QWidget* window)
{
    // Null, foreign widgets and windows no longer in m_frames are ignored, so a late tab click
    // does no harm.
    auto* frame = qobject_cast<FVChildFrame*>(window);
    if (!frame || !m_frames.contains(frame))
        return;
    m_stack->setCurrentWidget(frame);
    frame->show();
    // Called directly because the stack emits nothing when the window was already current, and the
    // tab and title must still be brought up to date.
    onCurrentChanged();
}

void FVMainWindow::activateNextSubWindow()
{
    if (m_frames.size() < 2)
        return;
    // With three windows and the last one active, (2 + 1) % 3 is 0, so the round starts again. No
    // active window gives -1 and therefore also leads to the first.
    const int i = m_frames.indexOf(activeMdiChild());
    setActiveSubWindow(m_frames.at((i + 1) % m_frames.size()));
}

// The two bits are independent: 3 sets both marks and 0 clears both. A window without a tab is
// ignored.
void FVMainWindow::setChildFrameEncrypt(FVChildFrame* window, int bits)
{
    FVTitleBarTabItem* item = m_titleBar->naviBar()->findItem(window);
    if (!item)
        return;
    if (bits & 1)
        item->setEncrypt(FVTitleBarTabItem::PermissionMark);
    else
        item->decrypt(FVTitleBarTabItem::PermissionMark);
    if (bits & 2)
        item->setEncrypt(FVTitleBarTabItem::EncryptedMark);
    else
        item->decrypt(FVTitleBarTabItem::EncryptedMark);
}

// Takes a window's answer to its close question. Outside an exit it only removes the window;
// during one it also decides whether the exit goes on.
void FVMainWindow::sureCloseFile(FVChildFrame* window, bool close)
{
    if (close && m_frames.contains(window))
        removeChildFrame(window);
    // Only the window the exit is waiting for may move it along. While exitStep is running, its
    // own loop looks at the outcome, and continuing from here as well would nest it.
    if (!m_exiting || window != m_exitWaiting || m_inExitStep)
        return;
    m_exitWaiting = nullptr;
    if (!close) {
        // 取消, or a save that failed: every window still open stays.
        m_exiting = false;
        return;
    }
    // The earlier close event was refused while the question was open, so the main window is
    // closed again now. That event finds no windows left and is accepted.
    if (exitStep())
        QMainWindow::close();
}

bool FVMainWindow::closeWindow()
{
    if (m_exiting && m_exitWaiting)
        return false; // a close question of this exit is up already
    m_exiting = true;
    return exitStep();
}

// Closes windows one after another and returns true once none is left. False means that the exit
// has ended or is waiting for a window's answer; in the second case m_exiting and m_exitWaiting
// stay set for sureCloseFile to resume from.
bool FVMainWindow::exitStep()
{
    m_inExitStep = true;
    while (m_exiting) {
        // Modified documents first: a 取消 must find the clean ones still open too.
        FVChildFrame* next = m_frames.isEmpty() ? nullptr : m_frames.first();
        // The choice is made anew on every turn because the list has changed. With A clean, B
        // modified and C clean, the order is B, A, C.
        for (FVChildFrame* w : qAsConst(m_frames))
            if (w->m_bModified) {
                next = w;
                break;
            }
        if (!next)
            break;
        // Set before closeFile, since the window may put up its question there and the later
        // answer is matched against this pointer.
        m_exitWaiting = next;
        // A question about a document comes with its tab in front.
        if (next->m_bModified)
            setActiveSubWindow(next);
        next->closeFile();
        // Only a window still listed may be used here. A removed one is merely compared by
        // address, and the loop goes on to the next.
        if (m_frames.contains(next)) {
            // The document windows ask without blocking; any other refusal ends the exit.
            if (!next->findChild<QWidget*>(QLatin1String(FVChildFrame::kClosePrompt), Qt::FindDirectChildrenOnly)) {
                m_exiting = false;
                m_exitWaiting = nullptr;
            }
            m_inExitStep = false;
            return false;
        }
    }
    m_inExitStep = false;
    const bool done = m_exiting;
    m_exiting = false;
    m_exitWaiting = nullptr;
    return done;
}

void FVMainWindow::removeChildFrame(FVChildFrame* window)
{
    // Doubles as the guard against a second call for the same window, which then does nothing.
    if (!m_frames.removeOne(window))
        return;
    // Only this slot is cut off, as its work is done here. The other connection to destroyed
    // stays, so converted files are released once the window is really gone.
    disconnect(window, &QObject::destroyed, this, &FVMainWindow::forgetChildFrame);
    m_titleBar->naviBar()->dropTab(window);
    // Takes the page out of the stack without deleting it; the window stays alive until
    // deleteLater takes effect.
    m_stack->removeWidget(window);
    window->hide();
    // Later: the close may run inside one of the window's own slots.
    window->deleteLater();
    onCurrentChanged();
}

// Runs while the window is being destroyed, when its derived parts are already gone. The pointer
// therefore serves only as an address for finding the list entry and the tab.
void FVMainWindow::forgetChildFrame(QObject* window)
{
    for (int i = 0; i < m_frames.size(); ++i) {
        if (static_cast<QObject*>(m_frames.at(i)) == window) {
            QWidget* w = m_frames.takeAt(i);
            m_titleBar->naviBar()->dropTab(w);
            break;
        }
    }
    onCurrentChanged();
}

void FVMainWindow::childFrameChanged(FVChildFrame* window)
{
    // Changes in a background window do not concern the main window's title.
    if (window == activeMdiChild())
        onCurrentChanged();
}

void FVMainWindow::onCurrentChanged()
{
    FVChildFrame* w = activeMdiChild();
    m_titleBar->naviBar()->setCurrentWindow(w);
    // While a window has m_bConstructFlag set, the title is left as it is; with no window at all
    // it returns to the suite's name.
    if (!w) {
        setWindowTitle(applicationTitle());
    } else if (!w->m_bConstructFlag) {
        // As the document windows title it: the file name, else the suite's name.
        const QString name = w->getTitle(0);
        setWindowTitle(name.isEmpty() ? applicationTitle() : name);
    }
}

void FVMainWindow::keyPressEvent(QKeyEvent* e)
{
    // The windows' own Ctrl+O shortcuts come first; this reaches the rest, and the empty frame.
    if (e->matches(QKeySequence::Open) || (e->key() == Qt::Key_O && e->modifiers() == Qt::ControlModifier)) {
        e->accept();
        openFileCommand();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

void FVMainWindow::closeEvent(QCloseEvent* e)
{
    // A refused event does not have to end the exit: if a document's question is still open,
    // sureCloseFile closes the main window after the last answer.
    if (closeWindow())
        e->accept();
    else
        e->ignore();
}

// ---------------------------------------------------------------- settings

QVariantMap FVMainWindow::defaultSettings()
{
    // The type of each default is part of its meaning, because settingValue converts the text from
    // the file to it. A number entered here as a string would reach callers as a string.
    QVariantMap d;
    for (const char* key : {"ToolbarVisible", "MenuBarVisible", "OpenEnable", "PrintEnable",
                            "ExitEnable", "CloseEnable", "SaveEnable", "ExportEnable", "ImportEnable",
                            "NavigatorVisible", "ShowDeleteSign", "DeleteSignEnable",
                            "VerifySignEnable", "SealSignEnable", "CrossSignEnable"})
        d.insert(QLatin1String(key), true);
    for (const char* key : {"CheckSignOnOpen", "CeckSignOnPrint", "SaveDocBeforeClose", "ShowMousePos"})
        d.insert(QLatin1String(key), false);
    d.insert(QStringLiteral("DefaultNaviIndex"), 0);
    // The product's web site, opened by the help menu.
    d.insert(QStringLiteral("WebSite"), QStringLiteral("https://www.folvane.cn"));
    d.insert(QStringLiteral("FullScreen"), 0);
    d.insert(QStringLiteral("ZoomPercent"), 100);
    d.insert(QStringLiteral("PageLayout"), 0);   // one page, continuous
    d.insert(QStringLiteral("ZoomMode"), 1);     // fit width
    d.insert(QStringLiteral("SignatureMode"), 0);
    d.insert(QStringLiteral("PageBG"), QStringLiteral("#E6E6E6"));
    // A map stands for a whole INI group and is left out of the type conversion.
    d.insert(QStringLiteral("ToolEnabled"), QVariantMap{{QStringLiteral("all"), 1}});
    d.insert(QStringLiteral("EncryptUserName"), QStringLiteral("admin"));
    d.insert(QStringLiteral("DefaultOESProvider"), QStringLiteral("Brantel"));
    // The office program that turns office files into PDF, and its time limit in seconds.
    d.insert(QStringLiteral("OfficeConverter"), QStringLiteral("soffice"));
    d.insert(QStringLiteral("OfficeConvertTimeout"), 300);
    return d;
}

QString FVMainWindow::settingsFilePath()
{
    return FVGlobalManager::instance()->configData(QStringLiteral("Settings.ini"));
}

void FVMainWindow::setTestSettings(const QVariantMap& values)
{
    // Replaces the whole set, so an empty map ends the override.
    testMap() = values;
}

QVariantMap FVMainWindow::testSettings()
{
    return testMap();
}

QVariant FVMainWindow::settingValue(const QString& key) const
{
    if (key.isEmpty())
        return QVariant();
    // Test values win over everything and are returned as given, without conversion to the
    // default's type.
    if (testMap().contains(key))
        return testMap().value(key);
    static const QVariantMap defaults = defaultSettings();
    const QVariant fallback = defaults.value(key);
    const IniValues ini = readSettingsFile(settingsFilePath());
    // Map-valued keys ("ToolEnabled", "RibbonXml") are INI groups.
    const auto group = ini.groups.constFind(key);
    // A group wins over a plain key of the same name. It is returned exactly as the file has it,
    // so entries of the default map are not merged in.
    if (group != ini.groups.constEnd())
        return group.value();
    const auto found = ini.values.constFind(key);
    if (found == ini.values.constEnd())
        return fallback;
    const QVariant& v = found.value();
    // "ZoomPercent=150" is read as text and returned as the int 150; "ZoomPercent=abc" cannot be
    // converted, is logged and gives the default 100. A key without a default is returned as read.
    if (fallback.isValid() && fallback.type() != QVariant::Map) {
        // Converted in a copy, because a failed convert() spoils the variant and the log line
        // below still needs the original text.
        QVariant typed = v;
        if (typed.convert(fallback.userType()))
            return typed;
        Log::instance()->info(1, QStringLiteral("Settings.ini: bad value for %1: %2").arg(key, v.toString()));
        return fallback;
    }
    return v;
}

QString FVMainWindow::userName() const
{
    // The configured name comes first, then USER, then LOGNAME. The result is empty if none of
    // them is set.
    const QString configured = settingValue(QStringLiteral("UserName")).toString();
    if (!configured.isEmpty())
        return configured;
    QString login = qEnvironmentVariable("USER");
    if (login.isEmpty())
        login = qEnvironmentVariable("LOGNAME");
    return login;
}

void FVMainWindow::placeFuncButtons()
{
    if (!m_titleBar)
        return;
    // Without a plug-in host the title bar is given an empty list.
    m_titleBar->setFuncButtons(m_pluginHost ? m_pluginHost->funcButtons(QStringLiteral("fromTwainBtn"), 1)
                                            : QList<QWidget*>());
}
