// An office file opened, read, searched and saved in the desktop frame on an X display, with real
// key events: the open command, the conversion overlay, Ctrl+F and Ctrl+S; then the same road in
// the desktop program itself, started with no file.
#include "FVBusyMark.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "WordTestSupport.h"
#include "childpids.h"
#include "programrun.h"
#include "fixdoc/fixdocument.h"
#include "framewindow.h"
#include "navipanel.h"
#include "xinput.h"
#include "settle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestOfficeUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensSearchesAndSavesAnOfficeFile();
    void programConvertsThroughTheOpenCommand();
    void programKilledWhileConvertingLeavesNoOfficeProgram();

private:
    void shot(const QString& name);
    bool showsText(QWidget* root, const QString& text) const;

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    QString m_shots;
};

void TestOfficeUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    QVERIFY2(fvMakeOfficeFiles(m_tmp.path()), "python3-docx and python3-openpyxl are missing: run scripts/setup-deps");
    m_shots = fvShotDir(QStringLiteral("officeui"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_frame = new FVFrame(nullptr, false);
}

void TestOfficeUi::cleanupTestCase() { delete m_frame; }

void TestOfficeUi::shot(const QString& name)
{
    fvSettle();
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

bool TestOfficeUi::showsText(QWidget* root, const QString& text) const
{
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && l->text() == text)
            return true;
    return false;
}

void TestOfficeUi::opensSearchesAndSavesAnOfficeFile()
{
    // The program starts with its welcome document, as fvsuite does without a file.
    FVFixedChildFrame* welcome = nullptr;
    FV_SHOW_AND_OPEN(m_frame, QStringLiteral(FV_SOURCE_DIR "/resources/docs/welcome.ofd"), QRect(0, 0, 1280, 900),
                     welcome);
    QTRY_VERIFY_WITH_TIMEOUT(!welcome->getView()->isRendering(), 30000);
    shot("1-started");

    // The open command (Ctrl+O); the file dialog answers through its seam.
    const QString docx = m_tmp.filePath(QStringLiteral("季度 报告.docx"));
    QVERIFY(QFile::rename(m_tmp.filePath(QStringLiteral("three.docx")), docx));
    FVTestSeams::queueFileAnswer(docx);
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+o"}));
    QTRY_COMPARE(FVTestSeams::pendingFileAnswers(), 0);
    QPointer<FVChildFrame> office;
    QTRY_VERIFY((office = m_frame->activeMdiChild()) && office != welcome);
    auto* mark = office->findChild<FVBusyMark*>();
    QVERIFY(mark && mark->isVisible());
    // What the conversion is doing, under the busy text, over the whole window: the navigation
    // strip too answers the overlay.
    QVERIFY(mark->text().startsWith(QStringLiteral("正在转换中，请耐心等待\nLibreOffice ")));
    QWidget* strip = fvNaviPanel(office);
    QVERIFY(strip && strip->isVisible());
    fvSettle(); // the overlay takes its place
    for (const QPoint& p : {QPoint(15, 15), strip->rect().center()}) {
        QWidget* hit = QApplication::widgetAt(strip->mapToGlobal(p));
        QVERIFY2(hit && (hit == mark || mark->isAncestorOf(hit)), hit ? hit->metaObject()->className() : "none");
    }
    shot("2-converting");

    auto* w = qobject_cast<FVFixedChildFrame*>(office.data());
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(w->getDoc() != nullptr, 240000);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    FVTitleBarTabItem* tab = m_frame->titleBar()->naviBar()->findItem(w);
    QVERIFY(tab);
    QCOMPARE(tab->text(), QStringLiteral("季度 报告.ofd"));
    QTRY_VERIFY(showsText(w->ribbonBar(), QStringLiteral("共3页")));
    shot("3-converted");

    // Ctrl+F, the word typed with real keys, Return: page 3.
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+f"}));
    QLineEdit* findEdit = nullptr;
    QTRY_VERIFY(
        (findEdit = QApplication::focusWidget() ? qobject_cast<QLineEdit*>(QApplication::focusWidget()) : nullptr)
        && findEdit->window() != m_frame);
    QVERIFY(fvXdo({"type", "--delay", "20", "wordd"}));
    QTRY_COMPARE(findEdit->text(), QStringLiteral("wordd"));
    QVERIFY(fvXdo({"key", "Return"}));
    QTRY_COMPARE(w->getView()->curPageNo(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 30000);
    shot("4-found-on-page-3");
    findEdit->window()->close();

    // Ctrl+S asks where the OFD goes; the saved file reopens with its 3 pages.
    const QString saved = m_tmp.filePath(QStringLiteral("saved/季度 报告.ofd"));
    QDir().mkpath(QFileInfo(saved).absolutePath());
    FVTestSeams::queueFileAnswer(saved);
    m_frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+s"}));
    QTRY_COMPARE(FVTestSeams::pendingFileAnswers(), 0);
    QCOMPARE(FVTestSeams::filePickers().last().kind, FVTestSeams::SaveFile);
    QTRY_VERIFY(QFileInfo::exists(saved));
    auto reopened = fixdoc::Document::open(saved);
    QVERIFY(reopened);
    QCOMPARE(reopened->pageCount(), 3);
    shot("5-saved");
}

namespace {

// The program's log so far, from its data folder.
QString programLog(const QString& data)
{
    QFile f(data + QStringLiteral("/log/fvsuite.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Waits up to `ms` for the program's log to hold `text`.
bool waitForLog(const QString& data, const QString& text, int ms)
{
    return QTest::qWaitFor([&] { return programLog(data).contains(text); }, ms);
}

// The first visible X window of process `pid` whose name matches `name`; empty when none
// showed within `ms`.
QString waitForProgramWindow(qint64 pid, const QString& name, int ms = 20000)
{
    QString id;
    const bool shown = QTest::qWaitFor(
        [&] {
            if (!fvXRun("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", name},
                        &id))
                id.clear();
            return !id.isEmpty();
        },
        ms);
    return shown ? id.section('\n', 0, 0) : QString();
}

// Types `text` into the focused field of X window `window` (Qt's own file dialog: the name
// field has the focus), replacing what it holds, then Return.
bool typeIntoDialog(const QString& window, const QString& text)
{
    // Mapped is not yet ready for keys: the name field takes the focus after, inside the other
    // program, where no state shows; a user's pause.
    QTest::qWait(1000);
    return fvXRun("xdotool", {"windowfocus", "--sync", window}) && fvXRun("xdotool", {"key", "ctrl+a"})
           && fvXRun("xdotool", {"type", "--delay", "30", text}) && fvXRun("xdotool", {"key", "Return"});
}

} // namespace

// The desktop program started with no file: the user opens the .docx with Ctrl+O and types its
// path into the file dialog; the busy overlay shows while it converts, then the OFD window;
// Ctrl+F finds the word of page 3; Ctrl+S asks where to save and the saved file has 3 pages.
void TestOfficeUi::programConvertsThroughTheOpenCommand()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    if (QStandardPaths::findExecutable("import").isEmpty())
        QSKIP("ImageMagick's import is not installed (scripts/setup-deps installs it)");
    m_frame->hide(); // the screen is the program's alone
    // A name with a blank, typed by xdotool as a user types it.
    const QString docx = m_tmp.filePath(QStringLiteral("app run/quarter report.docx"));
    QVERIFY(QDir().mkpath(QFileInfo(docx).absolutePath()));
    QVERIFY(fvMakeOfficeFiles(QFileInfo(docx).absolutePath()));
    QVERIFY(QFile::rename(QFileInfo(docx).absolutePath() + QStringLiteral("/three.docx"), docx));
    const QString data = m_tmp.filePath(QStringLiteral("app-data"));
    auto shoot = [&](const QString& name) {
        QVERIFY(fvXRun("import", {"-window", "root", m_shots + '/' + name + ".png"}));
    };

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", qEnvironmentVariable("FV_TEST_DISPLAY"));
    env.insert("FV_PLUGIN_DIR", FV_PLUGIN_DIR);
    env.insert("FV_DATA_DIR", data);
    fvAskDrawnLines(env);
    app.setProcessEnvironment(env);
    app.start(FVSUITE_EXE, QStringList());
    QVERIFY(app.waitForStarted());
    const auto stop = qScopeGuard([&app] {
        app.kill();
        app.waitForFinished(5000);
    });
    // It starts with its welcome document.
    QVERIFY2(waitForLog(data, QStringLiteral("OfdChildFrame::updateRibbons 65535"), 60000),
             qPrintable(programLog(data).right(2000)));
    const QString main = waitForProgramWindow(app.processId(), QStringLiteral("."));
    QVERIFY2(!main.isEmpty(), "the program's window did not show");
    QVERIFY2(fvWaitForDrawn(app), "the program did not draw its welcome document");
    shoot("app-1-started");

    // Ctrl+O, the path typed into the file dialog.
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", main}));
    QVERIFY(fvXRun("xdotool", {"key", "ctrl+o"}));
    const QString open = waitForProgramWindow(app.processId(), QStringLiteral("^打开"));
    QVERIFY2(!open.isEmpty(), "Ctrl+O showed no open dialog");
    QVERIFY(typeIntoDialog(open, docx));
    QVERIFY2(waitForLog(data, QStringLiteral("wps2ofd start"), 20000), qPrintable(programLog(data).right(2000)));
    shoot("app-2-converting");

    // The converted document: its window takes the OFD's name.
    QVERIFY2(waitForLog(data, QStringLiteral("wps2ofd end"), 240000), qPrintable(programLog(data).right(3000)));
    QVERIFY2(!waitForProgramWindow(app.processId(), QStringLiteral("^quarter report\\.ofd"), 30000).isEmpty(),
             "the main window does not name the converted document");
    QVERIFY2(fvWaitForDrawn(app, QSize(), QStringLiteral("quarter report.ofd")),
             "the program did not draw the converted document");
    shoot("app-3-converted");

    // Ctrl+F, the word of page 3 typed, Return.
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", main}));
    QVERIFY(fvXRun("xdotool", {"key", "ctrl+f"}));
    const QString find = waitForProgramWindow(app.processId(), QStringLiteral("^查找"));
    QVERIFY2(!find.isEmpty(), "Ctrl+F showed no find window");
    // The find field takes the focus inside the other program, where no state shows; a user's
    // pause.
    QTest::qWait(1000);
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", find}));
    QVERIFY(fvXRun("xdotool", {"type", "--delay", "40", "wordd"}));
    QVERIFY(fvXRun("xdotool", {"key", "Return"}));
    QVERIFY2(waitForLog(data, QStringLiteral("FVFindDialog: match 1 of 1 on page 3"), 20000),
             qPrintable(programLog(data).right(2000)));
    // The found word's page drawn.
    QVERIFY2(fvWaitForDrawn(app, QSize(), QStringLiteral("quarter report.ofd")),
             "the program did not draw the page it found");
    shoot("app-4-found-on-page-3");
    QVERIFY(fvXRun("xdotool", {"key", "Escape"}));

    // Ctrl+S is a Save As; the saved file reopens with its 3 pages.
    const QString saved = m_tmp.filePath(QStringLiteral("app run/saved copy.ofd"));
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", main}));
    QVERIFY(fvXRun("xdotool", {"key", "ctrl+s"}));
    const QString saveAs = waitForProgramWindow(app.processId(), QStringLiteral("^另存为"));
    QVERIFY2(!saveAs.isEmpty(), "the first Ctrl+S asked nothing");
    QVERIFY(typeIntoDialog(saveAs, saved));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(saved).size() > 0, 30000);
    shoot("app-5-saved");
    auto reopened = fixdoc::Document::open(saved);
    QVERIFY(reopened);
    QCOMPARE(reopened->pageCount(), 3);
    QCOMPARE(app.state(), QProcess::Running);
#endif
}

// The desktop program killed (SIGKILL: it has no say) while the office program converts: the
// office program, which runs in a session of its own, and what it started go with it.
void TestOfficeUi::programKilledWhileConvertingLeavesNoOfficeProgram()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    m_frame->hide();
    const QString data = m_tmp.filePath(QStringLiteral("killed-data"));
    QVERIFY(QDir().mkpath(data));
    const QString pids = m_tmp.filePath(QStringLiteral("killed-pids"));
    // A stand-in office program that starts a worker of its own, as soffice starts soffice.bin.
    const QString fake = m_tmp.filePath(QStringLiteral("fake-office.sh"));
    QVERIFY(fvWriteStandInOffice(fake, pids));
    QFile ini(data + QStringLiteral("/Settings.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nOfficeConverter=" + QFile::encodeName(fake) + "\n");
    ini.close();
    const QString docx = m_tmp.filePath(QStringLiteral("killed.docx"));
    const QString made = m_tmp.filePath(QStringLiteral("killed-made"));
    QVERIFY(QDir().mkpath(made) && fvMakeOfficeFiles(made));
    QVERIFY(QFile::copy(made + QStringLiteral("/three.docx"), docx));

    QProcess app;
    QVERIFY(fvStartProgram(app, FVSUITE_EXE, docx, FV_PLUGIN_DIR, data));
    const FVProgramStop stop{app};
    QList<qint64> started;
    const bool running = QTest::qWaitFor(
        [&] {
            started = fvWrittenPids(pids);
            return started.size() == 2;
        },
        60000);
    QVERIFY2(running, qPrintable(programLog(data).right(2000)));
    app.kill();
    QVERIFY(app.waitForFinished(10000));
    for (qint64 id : started) {
        const bool gone = QTest::qWaitFor([id] { return fvProcessGone(id); }, 10000);
        if (!gone)
            ::kill(pid_t(id), SIGKILL);
        QVERIFY2(gone, qPrintable(QStringLiteral("process %1 of the office program outlived the program").arg(id)));
    }
#endif
}

int main(int argc, char** argv)
{
    // The test command's X display, when it gives one; the real input goes there.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestOfficeUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_officeui.moc"
