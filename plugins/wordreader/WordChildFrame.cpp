/*
 * Converts an office file to OFD behind a busy overlay and then shows the result in the same
 * window. loadFile() takes one of two roads: convertByLocal() on a pool thread, which
 * onFutureCheckTimeout() polls, or a request to the main window, whose answer comes to
 * onWps2OfdResult(). Both handlers clear inConvert before the base class loads the OFD, since
 * titles and verbs are answered differently until then. While the main window's result is awaited,
 * cancel, close and destruction each have to give it back its drop setting.
 */
#include "WordChildFrame.h"
#include "FVBusyMark.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVOfficeConverter.h"
#include "FVRecentFileManager.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "Log.h"
#include "OESUtil.h"
#include "fvbase/cores.h"

#include <fixdoc/fixdocument.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QResizeEvent>
#include <QUuid>
#include <QtConcurrent>

#include <cstring>

int WordChildFrame::g_ref = 0;
bool WordChildFrame::g_convertlibInit = false;

namespace {
// "[file:function:line]message" at the office window's level.
void logAt(const char* file, const char* function, int line, const QString& message)
{
    const QString where = QStringLiteral("%1:%2:%3").arg(QFileInfo(QString::fromUtf8(file)).fileName(),
                                                          QString::fromUtf8(function))
                              .arg(line);
    // Both texts go in with one arg() call, so a place marker such as "%1" inside a file name is
    // not filled in a second time.
    Log::instance()->info(9, QStringLiteral("[%1]%2").arg(where, message));
}

QString failedText()
{
    return QCoreApplication::translate("WordChildFrame", "转换失败!");
}

QString busyText() { return QCoreApplication::translate("WordChildFrame", "正在转换中，请耐心等待"); }

using ConvertFileFn = int (*)(const char*, const char*, const char*, const char*, int, int);
using ErrorMessageFn = void (*)(char*, int);
using ReleaseFn = void (*)();
}

// A macro, so that the function and line logged are those of the caller and not of logAt().
#define WORD_LOG(message) logAt(__FILE__, __func__, __LINE__, message)

WordChildFrame::WordChildFrame(FVMainWindow* mainWindow, bool flag) : OfdChildFrame(mainWindow, flag)
{
    ++g_ref;
    checkTimer.setInterval(10);
    // Single shot: onFutureCheckTimeout() arms it again only while the job runs, so polling ends
    // by itself.
    checkTimer.setSingleShot(true);
    connect(&checkTimer, &QTimer::timeout, this, &WordChildFrame::onFutureCheckTimeout);
}

WordChildFrame::~WordChildFrame()
{
    checkTimer.stop();
    // The OFD step stops at its next page.
    m_stopLocal = true;
    // convertByLocal() works on this object's members, so they must outlive it. The library's PDF
    // step does not look at m_stopLocal, so the wait can last until that call returns. On the main
    // window's road the future was never started and counts as finished.
    convertFuture.waitForFinished();
    // Closed before its result: the main window takes drops again.
    if (m_waiting)
        restoreMainWindowDrops();
    // Tested before the count goes down: 1 means that this is the last window.
    if (g_ref == 1)
        releaseConvertLib();
    --g_ref;
    // What the local road made goes; a file the user saved there stays, and the folder with it.
    if (!m_localFolder.isEmpty()) {
        // The same names convertByLocal() built: "a.b.docx" left "a.b.pdf" and "a.b.ofd". rmdir()
        // refuses a folder that is not empty, which is what spares a file the user put there.
        const QString base = QDir(m_localFolder).filePath(QFileInfo(srcFilePath).completeBaseName());
        QFile::remove(base + QStringLiteral(".pdf"));
        QFile::remove(base + QStringLiteral(".ofd"));
        QDir().rmdir(m_localFolder);
    }
}

// Valid only after loadFile() has noted the setting in m_dropsBefore; before that it would simply
// turn drops off.
void WordChildFrame::restoreMainWindowDrops()
{
    if (m_mainWindow)
        m_mainWindow->setAcceptDrops(m_dropsBefore);
}

void WordChildFrame::showBusyMark()
{
    busyMark = new FVBusyMark(busyText(), this);
    busyMark->setGeometry(0, 0, width(), height());
    connect(busyMark, &FVBusyMark::cancelBtnClicked, this, &WordChildFrame::onCancelConvert);
    busyMark->show();
    // Above the navigation strip too, which the window's layout puts on top once it is shown.
    QTimer::singleShot(0, busyMark, &QWidget::raise);
}

void WordChildFrame::showStage(const QString& stage)
{
    if (busyMark)
        busyMark->setText(stage.isEmpty() ? busyText() : busyText() + QLatin1Char('\n') + stage);
}

// m_waiting goes first, even without a main window: cancel, close and the destructor test it, so
// the clean-up is not run twice for one request.
void WordChildFrame::stopListening()
{
    m_waiting = false;
    if (!m_mainWindow)
        return;
    disconnect(m_mainWindow, &FVMainWindow::wps2OfdResult, this, &WordChildFrame::onWps2OfdResult);
    if (FVOfficeConverter* converter = m_mainWindow->officeConverter())
        disconnect(converter, &FVOfficeConverter::stageChanged, this, &WordChildFrame::showStage);
}

void WordChildFrame::dropBusyMark()
{
    if (!busyMark)
        return;
    // Hidden at once because the deletion waits for the event loop. The null pointer then makes
    // showStage() and resizeEvent() pass the overlay by.
    busyMark->hide();
    busyMark->deleteLater();
    busyMark = nullptr;
}

bool WordChildFrame::loadFile(const QString& path)
{
    srcFilePath = path;
    QString info;
    WORD_LOG(QStringLiteral("supportLocalConvert start"));
    const int road = supportLocalConvert(path, info);
    WORD_LOG(QStringLiteral("supportLocalConvert end"));
    if (road == 5) {
        showBusyMark();
        WORD_LOG(QStringLiteral("convertByLocal start"));
        convertFuture = QtConcurrent::run(fvbase::longJobPool(), this, &WordChildFrame::convertByLocal, path, info);
        // The first call is made by hand: it arms the timer while the job runs, or handles the
        // result directly if the job is already done.
        onFutureCheckTimeout();
        return true;
    }

    WORD_LOG(QStringLiteral("wps2ofd start"));
    // Drops are off while the main window converts, and as they were once it has ended.
    if (m_mainWindow) {
        m_dropsBefore = m_mainWindow->acceptDrops();
        m_mainWindow->setAcceptDrops(false);
    }
    showBusyMark();
    if (m_mainWindow) {
        // Connected before the request is made, so that a result reported during the call itself
        // is not missed.
        connect(m_mainWindow, &FVMainWindow::wps2OfdResult, this, &WordChildFrame::onWps2OfdResult);
        if (FVOfficeConverter* converter = m_mainWindow->officeConverter())
            connect(converter, &FVOfficeConverter::stageChanged, this, &WordChildFrame::showStage);
    }
    // Set before the call for the same reason: set afterwards, it would overwrite the false of a
    // result that had already come, and the window would wait for ever.
    m_waiting = true;
    // An invalid QVariant reads as false, so a request that gets no answer counts as refused, as
    // does a missing main window.
    const bool accepted = m_mainWindow && m_mainWindow->dynamicCall(QStringLiteral("wps2ofd"), {QVariant(path)}).toBool();
    if (!accepted) {
        // Refused: no result will come, so the window stops listening and drops are back on.
        stopListening();
        restoreMainWindowDrops();
    } else if (FVOfficeConverter* converter = m_mainWindow->officeConverter()) {
        // stageChanged tells only of later changes, so the stage already reached is fetched once.
        // If the result is in already, the overlay is gone and this does nothing.
        showStage(converter->stageText());
    }
    return accepted;
}

// On success `message` is the path of the OFD file, on failure the text for the user.
void WordChildFrame::onWps2OfdResult(bool success, QString message)
{
    restoreMainWindowDrops();
    // From here getTitle() and dynamicCall() go to the base class, which the tab update below
    // relies on.
    inConvert = false;
    stopListening();
    dropBusyMark();
    if (!success) {
        WORD_LOG(QStringLiteral("wps2ofd failed: %1").arg(message));
        FVMessageBox::information(this, QStringLiteral("提示"), message, FVMessageBox::Ok, FVMessageBox::Information);
        closeFile();
        return;
    }
    WORD_LOG(QStringLiteral("wps2ofd end: %1").arg(message));
    FVOfficeConverter* converter = m_mainWindow ? m_mainWindow->officeConverter() : nullptr;
    const QString note = converter ? converter->note() : QString();
    ofdFilePath = message;
    OfdChildFrame::loadFile(message);
    updateTabForOfd(getTitle(2), currentFile());
    showConvertNote(note);
}

void WordChildFrame::showConvertNote(const QString& note)
{
    // Without a document the load failed, and a note about what the conversion lost would make no
    // sense.
    if (note.isEmpty() || !getDoc())
        return;
    // Not modal: the document is already there to read, and nothing waits on the answer.
    auto* box = new FVMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(QStringLiteral("提示"), note);
    box->setStandardButtons(FVMessageBox::Ok);
    box->setIcon(FVMessageBox::Information);
    box->show();
}

void WordChildFrame::updateTabForOfd(const QString& name, const QString& tip)
{
    if (!m_mainWindow)
        return;
    FVTitleBarTabItem* item = m_mainWindow->titleBar()->naviBar()->findItem(this);
    if (!item)
        return;
    item->setText(name);
    item->setTips(tip);
    item->setImage(FVThemeManager::instance()->theme()->resource(QStringLiteral("ofd.png")));
}

// Blocks until a local job has returned: the flag makes the progress callback answer false at its
// next call.
void WordChildFrame::onCancelConvert()
{
    WORD_LOG(QStringLiteral("cancel"));
    m_stopLocal = true;
    convertFuture.waitForFinished();
    // A tick still due would find the job finished and load its result, or report its error, in a
    // window that is closing.
    checkTimer.stop();
    // The main window's conversion was this window's: it ends with it.
    if (m_waiting) {
        // Listening ends before cancel(), so that a result caused by the cancel does not come back
        // to this window as a failure message.
        stopListening();
        if (FVOfficeConverter* converter = m_mainWindow ? m_mainWindow->officeConverter() : nullptr)
            converter->cancel();
        restoreMainWindowDrops();
    }
    closeFile();
}

QString WordChildFrame::getTitle(int code)
{
    if (!inConvert)
        return OfdChildFrame::getTitle(code);
    // For "/data/a.docx", codes 0 and 2 give "a.docx", and 1, 3 and 4 the whole path.
    switch (code) {
    case 0:
    case 2:
        return QFileInfo(srcFilePath).fileName();
    case 1:
    case 3:
    case 4:
        return srcFilePath;
    default:
        return QString();
    }
}

int WordChildFrame::titleSupportFlag()
{
    return 8;
}

QVariant WordChildFrame::dynamicCall(const QString& name, QList<QVariant> args)
{
    if (inConvert)
        return QVariant();
    return OfdChildFrame::dynamicCall(name, args);
}

// Only the main window's road is ended here; a local conversion is stopped and waited for in the
// destructor.
bool WordChildFrame::close()
{
    // A tab closed while its file converts ends the conversion, as 取消 does.
    if (m_waiting) {
        stopListening();
        if (FVOfficeConverter* converter = m_mainWindow ? m_mainWindow->officeConverter() : nullptr)
            converter->cancel();
        restoreMainWindowDrops();
    }
    return OfdChildFrame::close();
}

bool WordChildFrame::saveFile(const QString& path, bool flag)
{
    if (!getDoc())
        return false;
    // From the second save on, or when m_bSaveAs is set, the base class saves as for an ordinary
    // OFD window.
    if (m_bSaveAs || savedOnce) {
        savedOnce = true;
        return OfdChildFrame::saveFile(path, flag);
    }
    const bool saved = saveAs(QString());
    if (saved) {
        // The document is asked again after saveAs(), so that the recent list gets the name it has
        // now.
        const QString full = getDoc() ? getDoc()->fileName() : QString();
        FVGlobalManager::instance()->recentFileManager()->add(QFileInfo(full).fileName(), full, QStringLiteral("ofd"));
    }
    savedOnce = true;
    return saved;
}

QString WordChildFrame::saveAsFolder()
{
    const FVDocument* doc = getDoc();
    // Once the document is no longer the converted file, the base class decides. QFileInfo
    // compares the files meant, not the spelling of the paths.
    if (!doc || ofdFilePath.isEmpty() || QFileInfo(doc->fileName()) != QFileInfo(ofdFilePath))
        return OfdChildFrame::saveAsFolder();
    const QFileInfo source(srcFilePath);
    // A converted "/data/a.docx" proposes "/data"; a relative source path, or a folder that has
    // gone, falls back to userSaveFolder().
    return source.isAbsolute() && source.absoluteDir().exists() ? source.absolutePath() : userSaveFolder();
}

void WordChildFrame::resizeEvent(QResizeEvent* event)
{
    if (busyMark)
        busyMark->setGeometry(0, 0, width(), height());
    OfdChildFrame::resizeEvent(event);
}

// With 0, loadFile() takes the main window's road. An override that answers 5 must also see that
// convertLib is set, or convertByLocal() ends with the failure text.
int WordChildFrame::supportLocalConvert(const QString& path, QString& info)
{
    Q_UNUSED(path)
    Q_UNUSED(info)
    return 0;
}

void WordChildFrame::convertByLocal(QString path, QString info)
{
    // An empty convertError is how onFutureCheckTimeout() knows success, so each failing path
    // below must fill it. The plain members written here are read by the window only after the
    // future has finished; during the run it looks at the atomics alone.
    convertError.clear();
    auto convert = convertLib ? reinterpret_cast<ConvertFileFn>(convertLib->resolve("convert_Wps2Pdf_convertFile"))
                              : nullptr;
    if (!convert) {
        convertError = failedText();
        return;
    }
    const QString folder = QDir::tempPath() + QLatin1Char('/') + QUuid::createUuid().toString();
    QDir().mkdir(folder);
    // Noted before any step that can fail, so that the destructor clears the folder after a
    // failure too.
    m_localFolder = folder;
    FVAddPrivatePath(folder);
    // The whole name up to its last dot, so that "a.b.docx" and "a.c.docx" keep apart.
    const QString base = QFileInfo(path).completeBaseName();
    const QString pdf = folder + QLatin1Char('/') + base + QStringLiteral(".pdf");
    // The encoded names are temporaries that live until the end of this statement, so the pointers
    // hold for the call but not beyond it.
    const int rc = convert(QFile::encodeName(path).constData(), QFile::encodeName(pdf).constData(), "*",
                           info.toUtf8().constData(), 0, 0);
    WORD_LOG(QStringLiteral("FVWordRead::convertByLocal(%1) convert_Wps2Pdf_convertFileIF finish").arg(path));
    if (rc != 0) {
        auto message = reinterpret_cast<ErrorMessageFn>(convertLib->resolve("convert_Wps2Pdf_getErrorMessage"));
        if (!message) {
            convertError = failedText();
        } else {
            char buffer[1024];
            // Zeroed here and closed at the last byte below, so that the text has an end even if
            // the library writes none.
            std::memset(buffer, 0, sizeof buffer);
            message(buffer, rc);
            buffer[sizeof buffer - 1] = '\0';
            const QString text = OES::util_decode_text(QByteArray(buffer));
            convertError = text.isEmpty() ? failedText() : text;
        }
        WORD_LOG(QStringLiteral("FVWordRead::convertByLocal(%1) convert fail").arg(path));
        return;
    }
    const QString ofd = folder + QLatin1Char('/') + base + QStringLiteral(".ofd");
    fixdoc::ConvertReport report;
    const auto progress = [this](int done, int total) {
        // The total is stored before the page count because the window tests the total first: a
        // total of 0 means that no page has been reported yet.
        m_localTotal = total;
        m_localDone = done;
        return !m_stopLocal;
    };
    if (FVDocManager::documentConvertWithReport(pdf, ofd, QStringLiteral("ofd"), QStringLiteral("*"), progress, &report)
        != 0) {
        WORD_LOG(QStringLiteral("FVWordRead::convertByLocal(%1) convert to ofd fail").arg(path));
        convertError = failedText();
        return;
    }
    ofdFilePath = ofd;
    convertNote = FVDocManager::reportText(report);
    QDir().remove(pdf);
    WORD_LOG(QStringLiteral("FVWordRead::convertByLocal(%1) convert success").arg(path));
}

void WordChildFrame::releaseConvertLib()
{
    // load() answers true at once for a library already loaded. Without a library there is nothing
    // to release.
    if (!convertLib || !convertLib->load())
        return;
    WORD_LOG(QStringLiteral("convert_Wps2Pdf_releaseLibraryIF start"));
    if (auto release = reinterpret_cast<ReleaseFn>(convertLib->resolve("convert_Wps2Pdf_releaseLibrary"))) {
        release();
        g_convertlibInit = false;
    }
    WORD_LOG(QStringLiteral("convert_Wps2Pdf_releaseLibraryIF end"));
}

void WordChildFrame::onFutureCheckTimeout()
{
    if (convertFuture.isRunning()) {
        // While the PDF step runs the total is 0 and the plain busy text stays. Before the first
        // page is done the count is raised to 1, so 0 of 12 reads as page 1 of 12.
        if (const int total = m_localTotal)
            showStage(QCoreApplication::translate("WordChildFrame", "正在生成 OFD 文档：第 %1 页，共 %2 页")
                          .arg(qMax(int(m_localDone), 1))
                          .arg(total));
        checkTimer.start();
        return;
    }
    inConvert = false;
    dropBusyMark();
    if (!convertError.isEmpty()) {
        FVMessageBox::information(this, QStringLiteral("提示"), convertError, FVMessageBox::Ok, FVMessageBox::Information);
        closeFile();
        return;
    }
    // With one window alive no other conversion can be using the library.
    if (g_ref == 1)
        releaseConvertLib();
    updateTabForOfd(QFileInfo(ofdFilePath).fileName(), currentFile());
    OfdChildFrame::loadFile(ofdFilePath);
    WORD_LOG(QStringLiteral("loadFile end"));
    showConvertNote(convertNote);
}
