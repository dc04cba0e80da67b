// The office-document window and plug-in, with the converter's scripted result: what the window
// answers while it converts, how each end of a conversion looks, and which files the plug-in takes.
#include "FVBusyMark.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVOfficeConverter.h"
#include "FVRecentFileManager.h"
#include "FVRibbonBar.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "FVWordRead.h"
#include "WordChildFrame.h"
#include "WordTestSupport.h"

#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Drives the office-document window through the plug-in with a converter whose result the test
// itself supplies, so no office program takes part. A typical test opens a path with openOffice(),
// checks the window while it converts, ends the conversion with finish() and checks what the
// window became. Results are examined right after finish(), without a wait, while closing and
// deletion need the event loop and are waited for. Main window and plug-in are made anew for each
// test or data row; the temporary folder, the report file and the OFD counter last for the whole
// run.
class TestWordChildFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void titlesAndVerbsWhileConverting_data();
    void titlesAndVerbsWhileConverting();
    void failureShowsTheTextAndCloses();
    void successShowsTheOfdInItsTab();
    void noteShowsOnceBesideTheResult_data();
    void noteShowsOnceBesideTheResult();
    void cancelEndsTheConversionWithItsWindow();
    void overlayCoversTheWindowAfterResize();
    void firstSaveAsksWhereTheOfdGoes_data();
    void firstSaveAsksWhereTheOfdGoes();
    void pluginTakesOfficeFilesOnly_data();
    void pluginTakesOfficeFilesOnly();
    void samePathTwiceIsOneWindow();
    void secondFileWaitsForTheFirst();
    void closedWindowsFileOpensAnew();
    void refusedRequestLeavesNoWindow();
    void openedDocumentIsRefused();

private:
    QString file(const QString& name);
    QString freshOfd();
    // Gives null unless the request added exactly one window, so a null also stands for a request
    // that was accepted but opened nothing new.
    WordChildFrame* openOffice(const QString& path);
    // Ends the running conversion: `text` is the path of the OFD when `ok` is true, and the
    // message for the user when it is false.
    void finish(bool ok, const QString& text) { m_main->officeConverter()->finishScripted(ok, text); }

    QTemporaryDir m_tmp;
    // Made once in initTestCase(), because data functions read it and Qt Test runs those before
    // init(); m_main and m_plugin are not usable there.
    QString m_report;
    FVMainWindow* m_main = nullptr;
    FVWordRead* m_plugin = nullptr;
    // Not reset between tests: it keeps each result's folder distinct for the whole run.
    int m_ofdNo = 0;
};

void TestWordChildFrame::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    // Set before a main window exists. The office files made here hold no real document, so their
    // conversion can end only by script.
    FVOfficeConverter::setScripted(true);
    m_report = file(QStringLiteral("my folder/report.docx"));
}

void TestWordChildFrame::init()
{
    // Clears what earlier tests left in the seams, so that counts such as messageBoxes().size()
    // start from 0.
    FVTestSeams::reset();
    m_main = new FVMainWindow;
    m_main->resize(1000, 700);
    // Turned on by hand so the tests can see a conversion switch drops off and its end switch them
    // on again.
    m_main->setAcceptDrops(true);
    m_plugin = new FVWordRead(m_main);
}

void TestWordChildFrame::cleanup()
{
    // The plug-in was built on the main window, so it goes first.
    delete m_plugin;
    m_plugin = nullptr;
    delete m_main;
    m_main = nullptr;
}

// Makes a file with the wanted name and folders. The plug-in is tested on paths and suffixes, so
// the content is a mere filler.
QString TestWordChildFrame::file(const QString& name)
{
    const QString path = m_tmp.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("office bytes");
    return path;
}

// A converted result of its own for each use, since a window may save over it.
QString TestWordChildFrame::freshOfd()
{
    // The folder carries the number and the file name stays the same: the first two results are
    // converted/1/report.ofd and converted/2/report.ofd, and both show as "report.ofd" in a tab.
    // An empty return means the OFD could not be written.
    const QString path = m_tmp.filePath(QStringLiteral("converted/%1/report.ofd").arg(++m_ofdNo));
    return fvWriteSmallOfd(path) ? path : QString();
}

WordChildFrame* TestWordChildFrame::openOffice(const QString& path)
{
    const int before = m_main->childFrames().size();
    // A path that is already open, or one asked for while another file converts, can return true
    // from openFile() and still leave the count as it was. The count is what proves a new window,
    // and the new one is taken from the end of the list.
    if (!m_plugin->openFile(path, false) || m_main->childFrames().size() != before + 1)
        return nullptr;
    return qobject_cast<WordChildFrame*>(m_main->childFrames().last());
}

void TestWordChildFrame::titlesAndVerbsWhileConverting_data()
{
    // Codes 0 and 2 ask for the file name, 1, 3 and 4 for the full path, and a code outside 0 to 4
    // gives an empty title.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("during");
    QTest::addColumn<QString>("after"); // "name", "path" of the OFD, or ""
    QTest::newRow("0 name") << 0 << "report.docx" << "name";
    QTest::newRow("1 path") << 1 << m_report << "path";
    QTest::newRow("2 name") << 2 << "report.docx" << "name";
    QTest::newRow("3 path") << 3 << m_report << "path";
    QTest::newRow("4 path") << 4 << m_report << "path";
    QTest::newRow("5 other") << 5 << "" << "";
    QTest::newRow("-1 other") << -1 << "" << "";
}

void TestWordChildFrame::titlesAndVerbsWhileConverting()
{
    QFETCH(int, code);
    QFETCH(QString, during);
    QFETCH(QString, after);
    // A window that was given no file already counts as converting, but has no title for any of
    // the codes.
    auto* fresh = new WordChildFrame(m_main, false);
    QVERIFY(fresh->isInConvert());
    QCOMPARE(fresh->getTitle(code), QString());
    QVERIFY(!fresh->dynamicCall(QStringLiteral("getPageCount"), {}).isValid());
    QCOMPARE(fresh->titleSupportFlag(), 8);
    delete fresh;

    WordChildFrame* w = openOffice(m_report);
    QVERIFY(w);
    QCOMPARE(w->getTitle(code), during);
    QCOMPARE(w->titleSupportFlag(), 8);
    // While converting there is no document to act on: the call returns an invalid QVariant and
    // the save returns false.
    QVERIFY(!w->dynamicCall(QStringLiteral("WebPrint"), {1, QString(), QString(), false, 0, false}).isValid());
    QVERIFY(!m_main->acceptDrops());
    QVERIFY(!w->saveFile(QString(), false));

    const QString ofd = freshOfd();
    finish(true, ofd);
    QVERIFY(!w->isInConvert());
    // The title now follows the OFD instead of the office file. For code 0 it goes from
    // "report.docx" to "report.ofd"; for code 1 from the path of the .docx to the path under
    // converted/.
    QCOMPARE(w->getTitle(code), after == "name" ? QFileInfo(ofd).fileName() : after == "path" ? ofd : QString());
    QCOMPARE(w->titleSupportFlag(), 8);
    QCOMPARE(w->dynamicCall(QStringLiteral("getPageCount"), {}), QVariant(2));
}

void TestWordChildFrame::failureShowsTheTextAndCloses()
{
    // The window deletes itself after a failure, so a QPointer is needed to watch it go.
    QPointer<WordChildFrame> w = openOffice(m_report);
    QVERIFY(w);
    QVERIFY(w->findChild<FVBusyMark*>());
    // Queued before finish(), since the message box is raised and answered inside that call.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    finish(false, QStringLiteral("转换失败：转换超时"));
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("转换失败：转换超时"));
    QTRY_VERIFY(w.isNull());
    QVERIFY(m_main->childFrames().isEmpty());
    QVERIFY(m_main->acceptDrops());
    // The recent list belongs to a shared instance and may hold entries from elsewhere, so the
    // check is that the failed file is not on top, not that the list is empty.
    QVERIFY(FVGlobalManager::instance()->recentFileManager()->files().isEmpty()
            || FVGlobalManager::instance()->recentFileManager()->files().first().path != m_report);
}

void TestWordChildFrame::successShowsTheOfdInItsTab()
{
    WordChildFrame* w = openOffice(m_report);
    QVERIFY(w);
    FVTitleBarTabItem* tab = m_main->titleBar()->naviBar()->findItem(w);
    QVERIFY(tab);
    QCOMPARE(tab->text(), QStringLiteral("report.docx"));
    const QString ofd = freshOfd();
    finish(true, ofd);
    QVERIFY(w->getDoc());
    QCOMPARE(w->getDoc()->getPageCount(), 2);
    QCOMPARE(w->findChildren<FVRibbonBar*>().size(), 1);
    // The overlay may be deleted or merely hidden; both count as gone.
    QVERIFY(!w->findChild<FVBusyMark*>() || !w->findChild<FVBusyMark*>()->isVisible());
    QCOMPARE(tab->text(), QStringLiteral("report.ofd"));
    QCOMPARE(tab->tips(), w->currentFile());
    QCOMPARE(tab->image(), FVThemeManager::instance()->theme()->resource(QStringLiteral("ofd.png")));
    QVERIFY(m_main->acceptDrops());

    // A later result of the main window is not this window's.
    QVERIFY(m_main->dynamicCall(QStringLiteral("wps2ofd"), {file(QStringLiteral("other.docx"))}).toBool());
    // An answer is ready although no box is expected: the count of 0 after finish() shows that
    // this window no longer listens to the converter.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    finish(false, QStringLiteral("转换失败!"));
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    QCOMPARE(m_main->childFrames(), QList<FVChildFrame*>{w});
    QCOMPARE(w->getTitle(3), ofd);
}

void TestWordChildFrame::noteShowsOnceBesideTheResult_data()
{
    QTest::addColumn<QString>("note");
    QTest::newRow("nothing to tell") << QString();
    QTest::newRow("pictures and a signature")
        << QStringLiteral("以下页面以图片形式转换：第 3、5 页\n原文档的签名不会被转换");
}

// What the conversion could not carry is told once, after the result is shown, and nothing
// waits on the box: the window is usable while it is up.
void TestWordChildFrame::noteShowsOnceBesideTheResult()
{
    QFETCH(QString, note);
    WordChildFrame* w = openOffice(m_report);
    QVERIFY(w);
    // Called directly because finish() has no parameter for the note.
    m_main->officeConverter()->finishScripted(true, freshOfd(), note);
    QVERIFY(w->getDoc());
    QCOMPARE(w->getDoc()->getPageCount(), 2);
    QCOMPARE(m_main->officeConverter()->note(), note);
    auto* box = w->findChild<FVMessageBox*>();
    if (note.isEmpty()) {
        QVERIFY(!box);
        return;
    }
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QCOMPARE(box->text(), note);
    // Taken before the click, since the box is deleted once it is closed and `box` must not be
    // used after that.
    QPointer<FVMessageBox> gone(box);
    box->findChild<QPushButton*>()->click();
    QTRY_VERIFY(gone.isNull());
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().text, note);
}

void TestWordChildFrame::cancelEndsTheConversionWithItsWindow()
{
    QPointer<WordChildFrame> w = openOffice(m_report);
    QVERIFY(w);
    auto* mark = w->findChild<FVBusyMark*>();
    QVERIFY(mark);
    QVERIFY(mark->text().startsWith(QStringLiteral("正在转换中，请耐心等待")));
    // The window has to be on screen before the button gets a mouse click.
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    QTest::mouseClick(mark->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(w.isNull());
    QVERIFY(m_main->childFrames().isEmpty());
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    QVERIFY(m_main->acceptDrops());
    // The main window's conversion ended with its window: the next file converts at once.
    QVERIFY(!m_main->officeConverter()->isBusy());
    const QString second = file(QStringLiteral("second.docx"));
    WordChildFrame* next = openOffice(second);
    QVERIFY(next);
    QVERIFY(next->isInConvert());
    QVERIFY(m_main->officeConverter()->isBusy());
    finish(true, freshOfd());
    QTRY_VERIFY(next->getDoc());
}

void TestWordChildFrame::overlayCoversTheWindowAfterResize()
{
    WordChildFrame* w = openOffice(m_report);
    QVERIFY(w);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    auto* mark = w->findChild<FVBusyMark*>();
    QVERIFY(mark && mark->isVisible());
    // The overlay's geometry is in its parent's coordinates, so it equals the window's own rect
    // only when it starts at 0,0 and has the full size.
    QTRY_COMPARE(mark->geometry(), w->rect());
    m_main->resize(760, 520);
    // Waits until the new size has reached the child window. Without this the next comparison
    // could pass at once on the old sizes, where overlay and window still agree.
    QTRY_VERIFY(w->width() < 800);
    QTRY_COMPARE(mark->geometry(), w->rect());
}

void TestWordChildFrame::firstSaveAsksWhereTheOfdGoes_data()
{
    // The word picks the branch in the test; the empty one makes the picker return an empty path,
    // as a cancelled dialog does.
    QTest::addColumn<QString>("answer"); // "other": another folder; "offered": the offered name; "": cancel
    QTest::newRow("saved as") << "other";
    QTest::newRow("saved where offered") << "offered";
    QTest::newRow("save as cancelled") << "";
}

void TestWordChildFrame::firstSaveAsksWhereTheOfdGoes()
{
    QFETCH(QString, answer);
    const bool chooseFile = !answer.isEmpty();
    WordChildFrame* w = openOffice(m_report);
    QVERIFY(w);
    const QString ofd = freshOfd();
    finish(true, ofd);
    QVERIFY(w->getDoc());
    m_main->show();
    m_main->activateWindow();
    // The key goes to a shortcut, which needs an active window.
    QVERIFY(QTest::qWaitForWindowActive(m_main));

    // The picker offers the office file's folder, never the converter's own.
    const QString offered = QFileInfo(m_report).absolutePath() + QStringLiteral("/report.ofd");
    // m_ofdNo was raised by freshOfd() above, so each row that saves elsewhere gets a name not
    // used before. In the cancelled row this path is never offered to the picker and serves to
    // check that no file appears.
    const QString target =
        answer == "offered" ? offered : m_tmp.filePath(QStringLiteral("saved/%1 copy.ofd").arg(m_ofdNo));
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Has to be in the queue before the key press, because the picker takes its answer while the
    // key is handled.
    FVTestSeams::queueFileAnswer(chooseFile ? target : QString());
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    QCOMPARE(FVTestSeams::filePickers().size(), 1);
    QCOMPARE(FVTestSeams::filePickers().first().kind, FVTestSeams::SaveFile);
    // `dir` holds the full suggested path with its file name, not just a folder.
    QCOMPARE(FVTestSeams::filePickers().first().dir, offered);
    QCOMPARE(QFileInfo::exists(target), chooseFile);
    if (chooseFile) {
        const FVRecentFile top = FVGlobalManager::instance()->recentFileManager()->files().first();
        QCOMPARE(top.name, QFileInfo(target).fileName());
        QCOMPARE(top.path, w->getDoc()->fileName());
        QCOMPARE(top.type, QStringLiteral("ofd"));
    }

    // From then on Ctrl+S saves where the document is, without asking.
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
    // The count stays at 1 in the cancelled row too: the second Ctrl+S does not ask again, and the
    // window still names the converter's OFD.
    QCOMPARE(FVTestSeams::filePickers().size(), 1);
    QCOMPARE(w->getTitle(3), chooseFile ? w->getDoc()->fileName() : ofd);

    // What the user saved stays when the tab closes, and the recent list leads to it.
    w->closeFile();
    QTRY_VERIFY(m_main->childFrames().isEmpty());
    // In the two saving rows the file must survive the closing of its window; in the cancelled row
    // it must still not exist.
    QCOMPARE(QFileInfo::exists(target), chooseFile);
    if (chooseFile)
        QCOMPARE(QFileInfo(FVGlobalManager::instance()->recentFileManager()->paths().first()).absoluteFilePath(),
                 QFileInfo(target).absoluteFilePath());
}

void TestWordChildFrame::pluginTakesOfficeFilesOnly_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("taken");
    // These files exist on disk, so for the refused ones it is the suffix that decides, not a
    // missing file. The suffix is matched without regard to case.
    QTest::newRow("capital suffix") << file(QStringLiteral("a.DOCX")) << true;
    QTest::newRow("rtf") << file(QStringLiteral("a.rtf")) << false;
    QTest::newRow("odt") << file(QStringLiteral("a.odt")) << false;
    QTest::newRow("no suffix") << file(QStringLiteral("noext")) << false;
    // This row and the next end in .docx, so it is not the suffix that turns them down.
    QTest::newRow("relative") << QStringLiteral("rel/a.docx") << false;
    QTest::newRow("web") << QStringLiteral("http://h/a.docx") << false;
}

void TestWordChildFrame::pluginTakesOfficeFilesOnly()
{
    QFETCH(QString, path);
    QFETCH(bool, taken);
    QCOMPARE(m_plugin->openFile(path, false), taken);
    // A refusal must leave no trace: neither a window nor a started conversion.
    QCOMPARE(m_main->childFrames().size(), taken ? 1 : 0);
    QCOMPARE(m_main->officeConverter()->isBusy(), taken);
}

void TestWordChildFrame::samePathTwiceIsOneWindow()
{
    WordChildFrame* first = openOffice(m_report);
    QVERIFY(first);
    WordChildFrame* other = openOffice(file(QStringLiteral("x.xlsx")));
    // The first file is still converting, so the second gets no window. It is not kept for later
    // either, as the count of 2 at the end shows.
    QVERIFY(!other);
    finish(true, freshOfd());
    QVERIFY(openOffice(file(QStringLiteral("x.pptx"))));
    QVERIFY(m_main->activeMdiChild() != first);
    // The presentation is still converting here, yet the request succeeds: the report's window is
    // found by the office path, although it now shows an OFD, and is brought to the front.
    QVERIFY(m_plugin->openFile(m_report, false));
    QCOMPARE(m_main->childFrames().size(), 2);
    QCOMPARE(m_main->activeMdiChild(), first);
}

void TestWordChildFrame::secondFileWaitsForTheFirst()
{
    QVERIFY(openOffice(m_report));
    const QString second = file(QStringLiteral("b.doc"));
    // True means the plug-in took the request, not that a window was opened; the user is told
    // nothing.
    QVERIFY(m_plugin->openFile(second, false));
    QCOMPARE(m_main->childFrames().size(), 1);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    finish(true, freshOfd());
    // The file has to be asked for again. Had finish() opened it by itself, this call would have
    // added no window and returned null.
    QVERIFY(openOffice(second));
    QCOMPARE(m_main->childFrames().size(), 2);
}

void TestWordChildFrame::closedWindowsFileOpensAnew()
{
    QPointer<WordChildFrame> w = openOffice(m_report);
    QVERIFY(w);
    finish(true, freshOfd());
    w->closeFile();
    // The old window must be gone before the path is asked for again, or the request could lead
    // back to it.
    QTRY_VERIFY(w.isNull());
    WordChildFrame* again = openOffice(m_report);
    QVERIFY(again);
    // The earlier result is not reused: the file goes through a new conversion.
    QVERIFY(again->isInConvert());
}

void TestWordChildFrame::refusedRequestLeavesNoWindow()
{
    // Another caller's conversion keeps the converter busy: the window's request is refused.
    QVERIFY(m_main->dynamicCall(QStringLiteral("wps2ofd"), {file(QStringLiteral("other.docx"))}).toBool());
    // Returns true even though the converter turned the window down; the window is removed again
    // before the call returns, and drops stay on.
    QVERIFY(m_plugin->openFile(m_report, false));
    QVERIFY(m_main->childFrames().isEmpty());
    QVERIFY(m_main->acceptDrops());
    // Ends the other caller's conversion, which frees the converter for the report.
    finish(true, freshOfd());
    QVERIFY(openOffice(m_report));
}

void TestWordChildFrame::openedDocumentIsRefused()
{
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(freshOfd(), status);
    QVERIFY(doc);
    // This overload takes a document that is already open. It refuses, so the document stays with
    // the test, which closes it through the manager.
    QVERIFY(!m_plugin->openFile(doc, false));
    QVERIFY(m_main->childFrames().isEmpty());
    FVDocManager::instance()->close(doc->fileName());
    // The comparison covers the order as well as the suffixes, so a suffix added to the plug-in
    // must be added here in the same place.
    QCOMPARE(m_plugin->supportFileFormat(),
             QStringList({"doc", "docx", "xls", "xlsx", "ppt", "pptx", "pps", "ppsx", "pot", "potx"}));
}

QTEST_MAIN(TestWordChildFrame)
#include "tst_wordchildframe.moc"
