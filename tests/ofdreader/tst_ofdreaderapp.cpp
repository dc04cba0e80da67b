// The desktop program's road: the frame loads the OFD plug-in from the plug-in folder and opens
// real-world OFD files into OFD windows with their first page, ribbon and page count.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "PrintTestSupport.h"
#include "ofdbuilder.h"
#include "inkpixels.h"
#include "programrun.h"
#include "xinput.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include "samples.h"
#include "settle.h"

// Tests the OFD reader on two levels. In process, an FVFrame opens each sample and the test looks
// at its active child window, ribbon and rendered page. Out of process, FVSUITE_EXE is started
// with a prepared environment and judged by its exit code, its log, its X windows and the PDF it
// prints; builds without FVSUITE_EXE skip those tests. Both sample tests take their rows from one
// helper. All of them share one temporary folder, so each started program gets its own data folder
// and the log read afterwards belongs to that run alone.
class TestOfdReaderApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void opensSamplesInFrame_data();
    void opensSamplesInFrame();
    void programOpensSamples_data();
    void programOpensSamples();
    void programPrintsThroughDialog();
    void programOpensAFileOnce();
    void programSaysWhyAPageIsBlank();

private:
    void addSampleRows();
    QTemporaryDir m_tmp;
};

// A missing plug-in library stops the run here with a clear reason: when initTestCase fails,
// QtTest runs none of the test functions, so the fault does not come back as one failed open per
// sample.
void TestOfdReaderApp::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY(QFile::exists(QStringLiteral(FV_PLUGIN_DIR "/libFVOFDRead.so")));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    // Boxes answer themselves: a failure must show up as a failed open, not a hang.
    FVMessageBox::setServiceMode(true);
}

// Builds one row per *.ofd file lying directly in the sample folder, sorted by name, with the file
// name as the row's tag. The column's name and type must match the QFETCH(QString, file) of both
// tests that use it.
void TestOfdReaderApp::addSampleRows()
{
    QTest::addColumn<QString>("file");
    const QFileInfoList files = QDir(fvSample(QStringLiteral("ofd")))
                                    .entryInfoList({QStringLiteral("*.ofd")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : files)
        QTest::newRow(qPrintable(f.fileName())) << f.absoluteFilePath();
}

void TestOfdReaderApp::opensSamplesInFrame_data()
{
    FV_REQUIRE_SAMPLES();
    addSampleRows();
}

// Kills the started program when the test function leaves, however it leaves.
struct KillOnExit {
    // A reference, so the QProcess has to be declared before its guard: locals go in reverse
    // order, and the guard still finds a living process object to kill.
    QProcess& p;
    ~KillOnExit()
    {
        // Kill only sends the signal. The wait of up to 5 seconds lets the process really end
        // before QProcess itself is destroyed.
        p.kill();
        p.waitForFinished(5000);
    }
};

void TestOfdReaderApp::opensSamplesInFrame()
{
    QFETCH(QString, file);
    FVFrame frame(nullptr, false);
    frame.resize(1280, 900);
    frame.show();
    // The frame must be on screen before a file is opened, as the test later grabs what it has
    // painted.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(frame.openFileByPath(file));

    auto* w = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    QVERIFY(w);
    // The window's class lives in a plug-in loaded at run time and its header is not included
    // here, so the class is checked by its meta-object name instead of a cast.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), QStringLiteral("OfdChildFrame"));
    FVDocument* doc = w->getDoc();
    QVERIFY(doc);
    const int pages = doc->getPageCount();
    QVERIFY(pages > 0);
    FVDocViewScene* view = w->getView();
    QVERIFY(view);
    QCOMPARE(view->getDoc(), doc);
    // Page numbers count from 1; a freshly opened window stands on the first page.
    QCOMPARE(view->curPageNo(), 1);

    FVRibbonBar* bar = w->ribbonBar();
    QVERIFY2(bar, "no ribbon");
    QVERIFY(bar->isVisible());
    auto* count = bar->control(QStringLiteral("ribbon_button_zongyeshu"));
    QVERIFY(count);
    // The label must agree with the document's own count: for 12 pages it reads "共12页".
    QCOMPARE(count->widgetProperty(QStringLiteral("text"), false).toString(), QStringLiteral("共%1页").arg(pages));

    // The first page is drawn once its tiles have been rendered.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    fvSettle();
    // Two pictures: the whole frame for a person to look at, and the view alone for the ink check,
    // so that ribbon and borders cannot pass for page content.
    const QImage shot = frame.grab().toImage();
    const QImage page = view->grab().toImage();
    QVERIFY2(fvInkPixels(page, 160) > 0, "the page view shows nothing");
    // Pictures are kept only on request. Just the last suffix is dropped, so a.b.ofd becomes
    // a.b.png. A blank page has already failed above and leaves no picture.
    const QString dir = qEnvironmentVariable("FV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        shot.save(dir + '/' + QFileInfo(file).completeBaseName() + ".png");
}

void TestOfdReaderApp::programOpensSamples_data()
{
    FV_REQUIRE_SAMPLES();
    addSampleRows();
}

void TestOfdReaderApp::programOpensSamples()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    QFETCH(QString, file);
    // One data folder per sample, named after the file: the log read below can then hold only what
    // this row's program wrote.
    const QString data = m_tmp.filePath(QFileInfo(file).completeBaseName());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString display = qEnvironmentVariable("FV_TEST_DISPLAY");
    // Without a test display the program runs on Qt's offscreen platform, which needs no X server.
    if (display.isEmpty()) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display);
    }
    env.insert("FV_PLUGIN_DIR", FV_PLUGIN_DIR);
    env.insert("FV_DATA_DIR", data);
    // Lets the program end by itself once the file is open; the wait below depends on it.
    env.insert("FV_EXIT_AFTER_OPEN", "1");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(FVSUITE_EXE, {file});
    // Also false when the program could not be started, so no separate waitForStarted is needed.
    QVERIFY(p.waitForFinished(120000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // The OFD window took the document and set itself up.
    QFile log(data + "/log/fvsuite.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains("OfdChildFrame::loadCloudFile"));
    QVERIFY(text.contains("OfdChildFrame::updateRibbons 65535"));
#endif
}

// A user prints pages 2-3 of a real document: the ribbon's print entry and Ctrl+P open the
// dialog, the range is typed with real key events, Enter prints to the test queue.
void TestOfdReaderApp::programPrintsThroughDialog()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    const QString display = qEnvironmentVariable("FV_TEST_DISPLAY");
    // No display or printer is a matter of the machine and skips the test. Missing tools on a
    // machine that does have both are a setup mistake and fail it.
    if (display.isEmpty() || printtest::printer().isEmpty())
        QSKIP("needs the test display and printer of scripts/test (FV_TEST_DISPLAY, FV_TEST_PRINTER)");
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || QStandardPaths::findExecutable("import").isEmpty())
        QFAIL("xdotool and ImageMagick's import are needed (scripts/setup-deps)");
    const QString sample = QStringLiteral(FV_SAMPLES_DIR "/ofd/converter__h.ofd");
    if (!QFile::exists(sample))
        QSKIP("the samples folder ../shared/samples is absent");
    // The process id makes the name unique among running tests. The file name is also the search
    // key for everything that follows: the program's window and the PDF from the queue are both
    // found by this token.
    const QString token = QStringLiteral("appprint%1").arg(QCoreApplication::applicationPid());
    const QString file = m_tmp.filePath(token + ".ofd");
    QVERIFY(QFile::copy(sample, file));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    env.insert("FV_PLUGIN_DIR", FV_PLUGIN_DIR);
    env.insert("FV_DATA_DIR", m_tmp.filePath("print-data"));
    // The test queue is this user's default, as CUPS reads it: other queues on the machine
    // may come first in the dialog's list.
    env.insert("PRINTER", qEnvironmentVariable("FV_TEST_PRINTER"));
    // Has to go into the environment before setProcessEnvironment, which takes a copy;
    // fvWaitForDrawn depends on it further down.
    fvAskDrawnLines(env);
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(FVSUITE_EXE, {file});
    QVERIFY(app.waitForStarted());
    KillOnExit stop{app};

    const QString main = fvWaitForXWindow(token);
    QVERIFY2(!main.isEmpty(), "the program's window did not show");
    QVERIFY2(fvWaitForDrawn(app), "the program did not draw its first page");

    // The quick-access print entry at the right end of the title bar.
    QString geometry;
    QVERIFY(fvXRun("xdotool", {"getwindowgeometry", "--shell", main}, &geometry));
    // With --shell, xdotool prints lines such as WIDTH=1280. The first section takes what follows
    // "WIDTH=", the second cuts at the line end, leaving 1280.
    const int width = geometry.section("WIDTH=", 1).section('\n', 0, 0).toInt();
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", main}));
    // Coordinates are relative to the window and counted from its right edge: at a width of 1280
    // the click lands at x 1263, y 43. A change to the title bar's layout has to be followed here.
    QVERIFY(fvXRun("xdotool", {"mousemove", "--window", main, QString::number(width - 17), "43", "click", "1"}));
    QString dialog = fvWaitForXWindow("^打印");
    QVERIFY2(!dialog.isEmpty(), "the ribbon's print entry opened no dialog");
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", dialog}));
    QVERIFY(fvXRun("xdotool", {"key", "Escape"}));
    // The first dialog must be gone before Ctrl+P is sent; otherwise the next search for the same
    // title could find the old one.
    QVERIFY2(fvWaitForPolled([] { return !fvXWindowShown("^打印"); }, 10000), "Escape did not close the print dialog");

    // Ctrl+P, then the range as a user types it: to the range choices, down to "指定页面",
    // into its field.
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", main}));
    QVERIFY(fvXRun("xdotool", {"key", "ctrl+p"}));
    dialog = fvWaitForXWindow("^打印");
    QVERIFY2(!dialog.isEmpty(), "Ctrl+P opened no dialog");
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", dialog}));
    // Five Tabs reach the range choices, Down changes the choice and the last Tab enters its
    // field. The count follows the dialog's tab order, so a control added before the range choices
    // shifts it.
    QVERIFY(fvXRun("xdotool", {"key", "--delay", "80", "Tab", "Tab", "Tab", "Tab", "Tab", "Down", "Tab"}));
    QVERIFY(fvXRun("xdotool", {"type", "--delay", "80", "2-3"}));
    const QString shot = qEnvironmentVariableIsEmpty("FV_SCREENSHOT_DIR")
                             ? m_tmp.filePath("print-dialog.png")
                             : qEnvironmentVariable("FV_SCREENSHOT_DIR") + "/print-dialog.png";
    // Taken while the dialog is still open, since Return closes it and prints. The null check
    // after it proves that a readable picture was written.
    QVERIFY(fvXRun("import", {"-window", "root", shot}));
    QVERIFY(!QImage(shot).isNull());
    QVERIFY(fvXRun("xdotool", {"key", "Return"}));

    const QString pdf = printtest::waitForPdf(token);
    QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
    const QList<printtest::PdfPage> pages = printtest::readPdf(pdf);
    // The range 2-3 must give exactly two sheets; a range that was ignored would show up here as
    // another count.
    QCOMPARE(pages.size(), 2);
    FVDocument doc;
    QVERIFY(doc.loadFile(file));
    for (int i = 0; i < 2; ++i) {
        // The PDF holds only the printed range, so its sheet 0 is compared with page 2 and its
        // sheet 1 with page 3.
        const QImage expected = printtest::engineSheet(&doc, i + 2, false, 0x307);
        const double d = printtest::meanDiff(pages[i].image, expected);
        // A mean difference is allowed up to a limit, because the sheet went through the print
        // queue and was rendered again from PDF; exact equality cannot be expected.
        QVERIFY2(d < 8, qPrintable(QStringLiteral("page %1 differs by %2").arg(i + 2).arg(d)));
    }
#endif
}

#ifdef FVSUITE_EXE
namespace {
// Two pages; the second one's content is nested deeper than the engine reads.
QByteArray pageTwoRefused()
{
    // Page 2 is first added empty, so that the document lists it, and then its content entry is
    // replaced. Entries count from 0, so Page_1 is the second page. The 5000 opening tags have no
    // closing ones, yet the reason programSaysWhyAPageIsBlank expects is the nesting. Page 1 stays
    // readable, which gives the program something to draw.
    OfdBuilder b;
    b.addFont(3, QStringLiteral("宋体"));
    b.addPage(QStringLiteral("<ofd:TextObject ID=\"10\" Boundary=\"20 20 120 10\" Font=\"3\" Size=\"6\">"
                             "<ofd:TextCode X=\"0\" Y=\"6\" DeltaX=\"g 3 7\">第一页</ofd:TextCode></ofd:TextObject>"),
              QSizeF(210, 100));
    b.addPage(QString(), QSizeF(210, 100));
    QByteArray deep("<?xml version=\"1.0\"?>");
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    b.setEntry(QStringLiteral("Doc_0/Pages/Page_1/Content.xml"), deep);
    return b.build();
}

// Callers check FV_TEST_DISPLAY first, as it is used here without a fallback. With exitAfterOpen
// the program ends by itself and can be waited for; without it the caller has to stop it, which
// KillOnExit does.
QProcessEnvironment programEnv(const QString& dataDir, bool exitAfterOpen)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", qEnvironmentVariable("FV_TEST_DISPLAY"));
    env.insert("FV_PLUGIN_DIR", FV_PLUGIN_DIR);
    env.insert("FV_DATA_DIR", dataDir);
    if (exitAfterOpen)
        env.insert("FV_EXIT_AFTER_OPEN", "1");
    fvAskDrawnLines(env);
    return env;
}

// A log that cannot be opened reads as empty text, so a caller polling a program that has only
// just started simply finds nothing yet.
QString programLog(const QString& dataDir)
{
    QFile log(dataDir + "/log/fvsuite.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QString screenshotPath(const QTemporaryDir& tmp, const QString& name)
{
    return qEnvironmentVariableIsEmpty("FV_SCREENSHOT_DIR") ? tmp.filePath(name)
                                                           : qEnvironmentVariable("FV_SCREENSHOT_DIR") + "/" + name;
}
} // namespace
#endif

// The same file named twice (in two spellings) opens one window; what was open is freed
// when the program ends, though its last close had no event loop left to run in.
void TestOfdReaderApp::programOpensAFileOnce()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    if (qEnvironmentVariableIsEmpty("FV_TEST_DISPLAY") || QStandardPaths::findExecutable("xdotool").isEmpty()
        || QStandardPaths::findExecutable("import").isEmpty())
        QSKIP("needs the test display of scripts/test (FV_TEST_DISPLAY), xdotool and import");
    const QString token = QStringLiteral("once%1").arg(QCoreApplication::applicationPid());
    // The folder has to exist although nothing is put in it: the system resolves "sub/.." only
    // through a real directory.
    QVERIFY(QDir(m_tmp.path()).mkpath("sub"));
    const QString file = m_tmp.filePath(token + ".ofd");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(pageTwoRefused());
    // Closing flushes the bytes before another process reads the file.
    f.close();
    const QString other = m_tmp.filePath("sub/../" + token + ".ofd");

    const QString data = m_tmp.filePath("once-data");
    QProcess p;
    p.setProcessEnvironment(programEnv(data, true));
    p.start(FVSUITE_EXE, {file, other});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QString text = programLog(data);
    // Both arguments name the same file, so a second load line would mean that the two spellings
    // were taken for two documents.
    QCOMPARE(text.count("OfdChildFrame::loadCloudFile"), 1);
    QVERIFY2(text.contains("FVDocManager: freed 1 document(s) at exit"), qPrintable(text.right(2000)));

    // Seen by a user: one tab for the file.
    QProcess app;
    // A fresh data folder, so the count of load lines at the end does not include the first run.
    app.setProcessEnvironment(programEnv(m_tmp.filePath("once-live"), false));
    app.start(FVSUITE_EXE, {file, other});
    QVERIFY(app.waitForStarted());
    KillOnExit stop{app};
    QVERIFY2(!fvWaitForXWindow(token).isEmpty(), "the program's window did not show");
    QVERIFY2(fvWaitForDrawn(app), "the program did not draw its page");
    const QString shot = screenshotPath(m_tmp, "same-file-twice.png");
    QVERIFY(fvXRun("import", {"-window", "root", shot}));
    QVERIFY(!QImage(shot).isNull());
    QCOMPARE(programLog(m_tmp.filePath("once-live")).count("OfdChildFrame::loadCloudFile"), 1);
#endif
}

// A page the engine refuses shows the reason on the page and in the status bar, and the log has it.
void TestOfdReaderApp::programSaysWhyAPageIsBlank()
{
#ifndef FVSUITE_EXE
    QSKIP("the desktop program is not built");
#else
    if (qEnvironmentVariableIsEmpty("FV_TEST_DISPLAY") || QStandardPaths::findExecutable("xdotool").isEmpty()
        || QStandardPaths::findExecutable("import").isEmpty())
        QSKIP("needs the test display of scripts/test (FV_TEST_DISPLAY), xdotool and import");
    const QString token = QStringLiteral("refused%1").arg(QCoreApplication::applicationPid());
    const QString file = m_tmp.filePath(token + ".ofd");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(pageTwoRefused());
    f.close();
    const QString data = m_tmp.filePath("refused-data");
    QProcess app;
    app.setProcessEnvironment(programEnv(data, false));
    app.start(FVSUITE_EXE, {file});
    QVERIFY(app.waitForStarted());
    KillOnExit stop{app};
    const QString main = fvWaitForXWindow(token);
    QVERIFY2(!main.isEmpty(), "the program's window did not show");
    QVERIFY2(fvWaitForDrawn(app), "the program did not draw its first screen");
    // Both short pages are in view at the window's first zoom; if not, the user scrolls down.
    QString said;
    // Up to ten looks at the log. Each miss sends Page Down (the key X calls Next) and waits for
    // the new screen, since the reason is logged when the page comes to be shown. The loop ends as
    // soon as a line is found.
    for (int i = 0; i < 10 && said.isEmpty(); ++i) {
        const QString text = programLog(data);
        const int at = text.indexOf(QStringLiteral("第 2 页的内容无法显示"));
        if (at >= 0)
            said = text.mid(at).section('\n', 0, 0);
        else {
            fvXRun("xdotool", {"windowfocus", "--sync", main});
            fvXRun("xdotool", {"key", "Next"});
            QVERIFY2(fvWaitForDrawn(app), "the program did not draw the screen it scrolled to");
        }
    }
    // After ten misses the text is still empty, so this check fails too and prints the end of the
    // log.
    QVERIFY2(said.contains(QStringLiteral("嵌套过深")), qPrintable(programLog(data).right(2000)));
    const QString shot = screenshotPath(m_tmp, "refused-page.png");
    QVERIFY(fvXRun("import", {"-window", "root", shot}));
    QVERIFY(!QImage(shot).isNull());
#endif
}

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included below, after
// the declaration.
QTEST_MAIN(TestOfdReaderApp)
#include "tst_ofdreaderapp.moc"
