// The OFD plug-in object and the OFD window: opening, loading, ribbon, permissions, button
// state and viewer preferences.
#include "FVDocEncryptManager.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVBusyMark.h"
#include "FVNaviPanel.h"
#include "FVNavigationBar.h"
#include "FVOFDRead.h"
#include "FVRecentFileManager.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "FixedFrameUILoad.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"

#include <QDir>
#include <QIntValidator>
#include <QLineEdit>
#include <QShortcut>
#include <QTemporaryDir>
#include "FVSensors.h"

#include <QtTest>

using namespace ofdtest;

// Runs an OFD window inside a real main window and checks what the user would see: tabs, ribbon
// state, message boxes, page layout and titles. Qt Test calls init() and cleanup() around each
// data row, so a row starts with a new main window and plug-in and an empty log. Most tests build
// a file with openDoc(), open it through the plug-in with openWindow() and then question the
// returned window or its view. Host settings are merged in by setSettings() and must be in place
// before the window that should obey them is opened. Boxes answer themselves unless a test leaves
// service mode and queues an answer first, and cleanup() fails on a leftover answer or a
// self-answered box.
class TestOfdChildFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openFileRefusesOtherTypes_data();
    void openFileRefusesOtherTypes();
    void openFileAcceptsOfdTypes_data();
    void openFileAcceptsOfdTypes();
    void openFileReportsProtectionAndRecentFile_data();
    void openFileReportsProtectionAndRecentFile();

    void validityPeriod_data();
    void validityPeriod();
    void remoteDocumentShowsBusyMarkUntilDownloaded();
    void remoteDocumentAlreadyDownloaded();
    void openFailures();
    void contentChangeWithoutTabStillMarksModified();

    void toolEnabledFilter_data();
    void toolEnabledFilter();
    void ribbonXmlSettingWinsOverResource();
    void descriptionWithoutBar();
    void shortcuts();

    void permissionRows_data();
    void permissionRows();
    void updateRibbonsOnlyForActiveWindow();
    void updateRibbonsBitGroups_data();
    void updateRibbonsBitGroups();
    void enableToolsVerb();
    void separatorRestylesOnlyOnChange();
    void saveEntries_data();
    void saveEntries();

    void pageButtons_data();
    void pageButtons();
    void toolButtons_data();
    void toolButtons();
    void readModeButtons_data();
    void readModeButtons();
    void coverButton_data();
    void coverButton();
    void lastSpreadFollowsLayout_data();
    void lastSpreadFollowsLayout();

    void viewerPreferencesNavigation_data();
    void viewerPreferencesNavigation();
    void viewerPreferencesLayoutAndZoom_data();
    void viewerPreferencesLayoutAndZoom();
    void viewerPreferencesFullScreen();
    void viewerPreferencesHiding();
    void mainWindowTitle_data();
    void mainWindowTitle();
    void menuBarChangesRibbonHeight();

private:
    // An empty name means doc.ofd, which mainWindowTitle() relies on when it expects that title.
    QString writeFile(const QByteArray& bytes, const QString& name = QString());
    FVDocument* openDoc(int pages, const QString& docXml = QString());
    // Gives null when the plug-in refuses the document or when the active child is not an OFD
    // window, so callers test the result before using it.
    OfdChildFrame* openWindow(FVDocument* doc, bool flag = false);
    // Merges into the current test settings and does not reset them.
    void setSettings(const QVariantMap& changes);
    int logCount(const QString& text) const;

    // Lives as long as the test object, so files written by earlier rows stay on disk until the
    // whole run ends.
    QTemporaryDir m_tmp;
    // Replaced for every row by init(). Tests that need another kind of window stop or delete it
    // themselves and put a new one here, because cleanup() hands this pointer to stopWindow().
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    // Runs on through the whole test run and is not reset by init(), so local files and server
    // paths that use it do not collide between rows.
    int m_fileNo = 0;
    // Log texts since the end of init(), filled by the capture hook. Tests count refreshes with
    // it.
    QStringList m_log;
};

// Runs once before all rows. Theme and log hook are global objects, so they are set here and not
// per window.
void TestOfdChildFrame::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    // Keeps the bare text and drops severity and number, so logCount() can compare whole messages.
    Log::instance()->setCaptureHook([this](Log::Severity, int, const QString& text) { m_log << text; });
}

void TestOfdChildFrame::init()
{
    // A box nobody expected answers itself; tests of the boxes switch this off.
    m_mw = startWindow(WindowSetup().serviceMode(true), m_plugin);
    // Cleared after the window has started, so messages from the start-up itself are not counted
    // by a test.
    m_log.clear();
}

void TestOfdChildFrame::cleanup()
{
    // An answer still in the queue means a box that the test expected never appeared.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    // A record with serviceMode set is a box that answered itself. Tests that expect boxes switch
    // service mode off first, so their records pass this loop.
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        QVERIFY2(!r.serviceMode, qPrintable(QStringLiteral("unexpected box %1 / %2").arg(r.title, r.text)));
    stopWindow(m_plugin, m_mw);
}

// The counter goes to the helper by address so that it can advance. The number is kept out of the
// file name itself: a file asked for as A.OFD still shows up as A.OFD in the recent list.
QString TestOfdChildFrame::writeFile(const QByteArray& bytes, const QString& name)
{
    return writeNumberedFile(m_tmp.path(), &m_fileNo, bytes, name.isEmpty() ? QStringLiteral("doc.ofd") : name);
}

// Each call writes its own file, so two calls in one test give two separate documents. The
// document opens with allPermitted(); tests of a refused permission set that property afterwards,
// before they open the window.
FVDocument* TestOfdChildFrame::openDoc(int pages, const QString& docXml)
{
    return openOfdDoc(writeFile(ofdBytes(pages, docXml)), allPermitted());
}

// The plug-in only reports success, so the new window is picked up as the active child. This
// depends on a newly opened window becoming the active one.
OfdChildFrame* TestOfdChildFrame::openWindow(FVDocument* doc, bool flag)
{
    if (!m_plugin->openFile(doc, flag))
        return nullptr;
    return qobject_cast<OfdChildFrame*>(m_mw->activeMdiChild());
}

// Works on top-level keys only. A nested map such as ToolEnabled or RibbonXml is replaced as a
// whole, so setting RibbonXml to a map with just "pdf" also drops an earlier "ofd" entry.
void TestOfdChildFrame::setSettings(const QVariantMap& changes)
{
    QVariantMap m = FVMainWindow::testSettings();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        m.insert(it.key(), it.value());
    FVMainWindow::setTestSettings(m);
}

// Counts exact matches, so "OfdChildFrame::updateRibbons 8" does not also count a message with
// other flags.
int TestOfdChildFrame::logCount(const QString& text) const
{
    return int(std::count(m_log.begin(), m_log.end(), text));
}

// ---------------------------------------------------------------- plug-in object

void TestOfdChildFrame::openFileRefusesOtherTypes_data()
{
    // -1 stands for a null document; other values are the type that the document reports.
    QTest::addColumn<int>("type");
    QTest::newRow("no document") << -1;
    QTest::newRow("PDF") << 4;
    QTest::newRow("image") << 7;
}

void TestOfdChildFrame::openFileRefusesOtherTypes()
{
    QFETCH(int, type);
    TypedOfd doc(type);
    // The row -1 still constructs a TypedOfd, but the plug-in receives null in its place.
    QVERIFY(!m_plugin->openFile(type < 0 ? nullptr : &doc, false));
    // Both the list of child frames and the object tree are searched, so a window that was created
    // and then not registered would be noticed too.
    QVERIFY(m_mw->childFrames().isEmpty());
    QVERIFY(m_mw->findChildren<OfdChildFrame*>().isEmpty());
    QCOMPARE(m_plugin->supportFileFormat(), QStringList{"ofd"});
    QCOMPARE(m_plugin->version(), QStringLiteral("1.0"));
}

void TestOfdChildFrame::openFileAcceptsOfdTypes_data()
{
    QTest::addColumn<int>("type");
    // The accepted types are 0 to 3; the refusing test covers values on the other side with 4 and
    // 7.
    for (int t = 0; t <= 3; ++t)
        QTest::addRow("type %d", t) << t;
}

void TestOfdChildFrame::openFileAcceptsOfdTypes()
{
    QFETCH(int, type);
    // Created directly and not through FVDocManager, so the test owns it and has to delete it
    // after the window.
    auto* doc = new TypedOfd(type);
    QVERIFY(doc->loadFile(writeFile(ofdBytes(2))));
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    QCOMPARE(w->getDoc(), doc);
    // Window and view must point to the same object, not merely to equal content.
    QCOMPARE(w->getView()->getDoc(), doc);
    // Opening is a usage event; closing the window writes the events out locally.
    const QList<FVSensorsRecord> events = sensors_analytics::Sdk::pendingRecords();
    QVERIFY(!events.isEmpty());
    QCOMPARE(events.last().event, QString("OpenFile"));
    delete m_mw;   // the windows go before their document
    m_mw = nullptr;
    // Destroying the main window closes the OFD window with it, and that has to empty the queue of
    // usage events.
    QVERIFY(sensors_analytics::Sdk::pendingRecords().isEmpty());
    delete doc;
    // cleanup() still needs a main window to stop, so the deleted one is replaced.
    m_mw = new FVMainWindow;
}

void TestOfdChildFrame::openFileReportsProtectionAndRecentFile_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("encrypted");
    // Bit 1 is the mark for a permission password and bit 2 the mark for encryption, so a document
    // with both gives 3. The remote rows expect 0 even where a password is set.
    QTest::addColumn<int>("bits");
    QTest::newRow("local plain") << false << false << false << false << 0;
    QTest::newRow("local permission password") << false << false << true << false << 1;
    QTest::newRow("local encrypted") << false << false << false << true << 2;
    QTest::newRow("local both") << false << false << true << true << 3;
    QTest::newRow("local, flag set") << false << true << true << false << 1;
    QTest::newRow("remote with password") << true << false << true << false << 0;
    QTest::newRow("remote, flag set") << true << true << false << false << 0;
}

void TestOfdChildFrame::openFileReportsProtectionAndRecentFile()
{
    QFETCH(bool, remote);
    QFETCH(bool, flag);
    QFETCH(bool, password);
    QFETCH(bool, encrypted);
    QFETCH(int, bits);

    HttpServer server;
    QString where;
    FVDocument* doc = nullptr;
    int status = -1;
    if (remote) {
        // The counter makes the address new for each remote row, so no row meets a document
        // already known under the same address.
        const QString path = QStringLiteral("/r%1/A.OFD").arg(++m_fileNo);
        server.setFile(path, ofdBytes(1));
        where = server.url(path);
        doc = FVDocManager::instance()->open(where, status);
        QVERIFY(doc);
        // Waits for the complete file, so that the password below is set on a loaded document and
        // the window opens without a busy mark.
        QTRY_VERIFY(doc->isDownloadCloudFileFinished());
    } else {
        where = writeFile(ofdBytes(1), QStringLiteral("A.OFD"));
        doc = FVDocManager::instance()->open(where, status);
        QVERIFY(doc);
    }
    // Protection is applied before the window opens, because the marks on the tab are read
    // straight after opening.
    if (password)
        QVERIFY(doc->encryptDocproperty(QStringLiteral("pw")));
    if (encrypted)
        QVERIFY(doc->getEncryptManager()->encryptByPassword(FVDocEncryptManager::userName(), QStringLiteral("pw")));

    // A copy taken before opening, for the rows in which the list must stay as it was.
    const QList<FVRecentFile> before = FVGlobalManager::instance()->recentFileManager()->files();
    OfdChildFrame* w = openWindow(doc, flag);
    QVERIFY(w);
    FVTitleBarTabItem* tab = m_mw->titleBar()->naviBar()->findItem(w);
    QVERIFY(tab);
    // hasEncrypt() is asked once per bit. For bits = 2 the first call must give false and the
    // second true.
    QCOMPARE(tab->hasEncrypt(1), bool(bits & 1));
    QCOMPARE(tab->hasEncrypt(2), bool(bits & 2));

    const QList<FVRecentFile> after = FVGlobalManager::instance()->recentFileManager()->files();
    if (flag) {
        // The size alone would not show an entry that pushed out an older one, so the path is
        // searched for as well.
        QCOMPARE(after.size(), before.size());
        for (const FVRecentFile& f : after)
            QVERIFY(f.path != where);
    } else {
        QVERIFY(!after.isEmpty());
        // The newest file stands first. Its name keeps the capitals of A.OFD while the type is the
        // lower-case "ofd".
        QCOMPARE(after.first().name, QStringLiteral("A.OFD"));
        QCOMPARE(after.first().path, where);
        QCOMPARE(after.first().type, QStringLiteral("ofd"));
    }
}

// ---------------------------------------------------------------- loading

void TestOfdChildFrame::validityPeriod_data()
{
    QTest::addColumn<QVariant>("start");
    QTest::addColumn<QVariant>("end");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("answer");
    // Rows are built relative to the current day, so the test does not age. The notices format the
    // same dates as yyyy-MM-dd.
    const QDate today = QDate::currentDate();
    const QString y = today.addDays(-1).toString("yyyy-MM-dd");
    const QString t = today.addDays(1).toString("yyyy-MM-dd");
    // Without a start date the notice leaves the left side of the ~ empty, and without an end date
    // the right side. The answer differs between the rows, but confirming and closing the box must
    // have the same result.
    QTest::newRow("ended yesterday, 确认") << QVariant() << QVariant(today.addDays(-1))
                                          << QStringLiteral("请在有效期内(~%1)阅读此文件！").arg(y) << 0x4000;
    QTest::newRow("ended yesterday, box closed") << QVariant(today.addDays(-9)) << QVariant(today.addDays(-1))
                                                 << QStringLiteral("请在有效期内(%1~%2)阅读此文件！")
                                                        .arg(today.addDays(-9).toString("yyyy-MM-dd"), y)
                                                 << 0;
    QTest::newRow("starts tomorrow") << QVariant(today.addDays(1)) << QVariant()
                                     << QStringLiteral("请在有效期内(%1~)阅读此文件！").arg(t) << 0x4000;
    // Both ends count as valid: a period that starts and ends today still lets the document open
    // without a box.
    QTest::newRow("start = end = today") << QVariant(today) << QVariant(today) << QString() << 0;
    QTest::newRow("ends today") << QVariant() << QVariant(today) << QString() << 0;
}

void TestOfdChildFrame::validityPeriod()
{
    QFETCH(QVariant, start);
    QFETCH(QVariant, end);
    QFETCH(QString, notice);
    QFETCH(int, answer);
    FVDocument* doc = openDoc(2);
    // An invalid QVariant means that the property is not set at all, which is different from
    // setting an empty date.
    if (start.isValid())
        doc->setDocProperty("PermsValidPriodStart", start);
    if (end.isValid())
        doc->setDocProperty("PermsValidPriodEnd", end);
    // The window is to open on a document that counts as unchanged, whatever the property calls
    // above did to its state.
    doc->changeDocStatus(false);
    // With service mode on the box would answer itself, and cleanup() would report it as
    // unexpected.
    FVMessageBox::setServiceMode(false);
    // Queued before opening, since the box can come up before openWindow() returns.
    if (!notice.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(answer);

    // The window removes itself when the period is not valid, so it is held by a QPointer, which
    // turns null when the object is destroyed.
    QPointer<OfdChildFrame> w = openWindow(doc);
    QVERIFY(w);
    if (notice.isEmpty()) {
        QCOMPARE(w->getView()->getDoc(), doc);
        QVERIFY(FVTestSeams::messageBoxes().isEmpty());
        return;
    }
    // The refusal is seen in two steps: the window exists at first but its view has no document,
    // and it disappears only once the event loop has run.
    QVERIFY(!w->getView()->getDoc());
    QTRY_VERIFY(w.isNull());
    QVERIFY(m_mw->childFrames().isEmpty());
    const FVTestSeams::MessageBoxRecord box = FVTestSeams::lastMessageBox();
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, notice);
    QCOMPARE(box.buttons, 0x4000);
}

void TestOfdChildFrame::remoteDocumentShowsBusyMarkUntilDownloaded()
{
    HttpServer server;
    server.setFile("/late.ofd", ofdBytes(3));
    // Holds back the reply so that the window opens while the download is still under way. Without
    // it a fast local server could finish first and no busy mark would be seen.
    server.setHold(true);
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(server.url("/late.ofd"), status);
    QVERIFY(doc);
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    QVERIFY(w->busyMark());
    QVERIFY(w->busyMark()->isVisible());
    QCOMPARE(w->busyMark()->text(), QStringLiteral("正在加载中，请耐心等待"));
    // The mark covers the full client area, not just the pages.
    QCOMPARE(w->busyMark()->geometry(), w->rect());
    QVERIFY(!w->getView()->getDoc());

    // The mark follows the window.
    w->resize(w->width() + 40, w->height() + 30);
    // Delivers posted events at once; the comparison below then retries for layout work that takes
    // longer.
    QCoreApplication::sendPostedEvents();
    QTRY_COMPARE(w->busyMark()->geometry(), w->rect());

    // The request must have reached the server before it is released, otherwise the test would not
    // show that loading waits for the reply.
    QTRY_COMPARE(server.pending(), 1);
    server.release();
    QTRY_COMPARE(w->getView()->getDoc(), doc);
    // The mark is gone, not merely hidden: the accessor gives null once the document has been
    // handed to the view.
    QVERIFY(!w->busyMark());
    // 65535 is 0xffff, the flags of a full refresh, which stands here as the sign that the window
    // has been set up.
    const QString fullRefresh = QStringLiteral("OfdChildFrame::updateRibbons 65535");
    const int runs = logCount(fullRefresh);
    QVERIFY(runs > 0);
    // Both download signals came; a late repeat sets nothing up again.
    emit doc->openCloudFileFinished();
    emit doc->downloadCloudFileFinished();
    QCOMPARE(logCount(fullRefresh), runs);
    QCOMPARE(text(w, "ribbon_button_zongyeshu"), QStringLiteral("共3页"));
}

void TestOfdChildFrame::remoteDocumentAlreadyDownloaded()
{
    HttpServer server;
    server.setFile("/early.ofd", ofdBytes(1));
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(server.url("/early.ofd"), status);
    QVERIFY(doc);
    // The counterpart to the held download: the file is complete before the window exists, so the
    // view must have its document right after opening, with no wait.
    QTRY_VERIFY(doc->isDownloadCloudFileFinished());
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    QVERIFY(!w->busyMark());
    QCOMPARE(w->getView()->getDoc(), doc);
}

void TestOfdChildFrame::openFailures()
{
    FVMessageBox::setServiceMode(false);
    // A local file that cannot be opened.
    QPointer<OfdChildFrame> local = new OfdChildFrame(m_mw, false);
    m_mw->addChildFrame(local, true);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // The result is false at once, while the window itself goes away later through the event loop.
    QVERIFY(!local->loadFile(m_tmp.filePath("missing.ofd")));
    FVTestSeams::MessageBoxRecord box = FVTestSeams::lastMessageBox();
    QCOMPARE(box.title, QStringLiteral("错误"));
    QCOMPARE(box.text, QStringLiteral("文件打开失败"));
    QCOMPARE(box.buttons, 0x400);
    QTRY_VERIFY(local.isNull());

    // A remote file whose download fails.
    HttpServer server;
    // The server is given no file for this path, so the request must fail. Holding the reply makes
    // the failure arrive after the window has opened.
    server.setHold(true);
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(server.url("/gone.ofd"), status);
    QVERIFY(doc);
    QPointer<OfdChildFrame> remote = openWindow(doc);
    QVERIFY(remote);
    QTRY_COMPARE(server.pending(), 1);
    // Must be queued before the release, because the box appears as soon as the failed reply is
    // handled.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    server.release();
    QTRY_VERIFY(remote.isNull());
    // The record is fetched again, since box is a copy and still holds the text of the local
    // failure.
    box = FVTestSeams::lastMessageBox();
    QCOMPARE(box.title, QStringLiteral("错误"));
    QCOMPARE(box.text, QStringLiteral("文件下载失败"));
}

// Fixed behaviour: a change report counts even while the window has no tab.
void TestOfdChildFrame::contentChangeWithoutTabStillMarksModified()
{
    FVDocument* doc = openDoc(1);
    // Loading directly and leaving out addChildFrame() is what gives a window without a tab; the
    // check below makes sure of it.
    OfdChildFrame* w = new OfdChildFrame(m_mw, false);
    QVERIFY(w->loadFile(doc));
    QVERIFY(!m_mw->titleBar()->naviBar()->findItem(w));
    // Brings the save entries to their unchanged state, so that the enabled state seen later can
    // only come from the change report.
    w->updateSaveBtn();
    QVERIFY(!isEnabled(w, "ribbon_start_action_save"));
    doc->changeDocStatus(true);
    QVERIFY(w->getDocChanged());
    QVERIFY(isEnabled(w, "ribbon_start_action_save"));
    QVERIFY(isEnabled(w, "quick_access_save"));
    // The report works in both directions; withdrawing the change clears the window's own flag as
    // well.
    doc->changeDocStatus(false);
    QVERIFY(!w->getDocChanged());
    // The window was never added as a child frame, so the test removes it before the main window
    // is stopped.
    delete w;
}

// ---------------------------------------------------------------- ribbon

void TestOfdChildFrame::toolEnabledFilter_data()
{
    // Values in the map: 2 leaves a control out of the ribbon, 0 and 1 let it be built. An entry
    // of its own takes precedence over "all".
    QTest::addColumn<QVariantMap>("toolEnabled");
    QTest::addColumn<QStringList>("built");
    // A sample of two tabs, some of their buttons, and entries outside the tabs. The order
    // matters, since the test compares lists and not sets.
    const QStringList universe = {"ribbon_tab_start", "ribbon_button_diyiye", "ribbon_button_xiayiye",
                                  "ribbon_tab_tools", "annot_button_pen", "annot_button_line",
                                  "ribbon_start_action_open", "quick_access_open"};
    QStringList withoutPen = universe;
    withoutPen.removeAll("annot_button_pen");
    // "all" removes every node with an id, containers too, so their contents go with them.
    QTest::newRow("all 2, diyiye 1") << QVariantMap{{"all", 2}, {"ribbon_button_diyiye", 1}} << QStringList();
    // A button survives only when its container survives too. With diyiye alone at 1, as in the
    // row before, nothing is built.
    QTest::newRow("all 2, diyiye and its tab 1")
        << QVariantMap{{"all", 2}, {"ribbon_button_diyiye", 1}, {"ribbon_tab_start", 1}}
        << QStringList{"ribbon_tab_start", "ribbon_button_diyiye"};
    // The value 0 also exempts the pen from "all 2": it is built, and being disabled is a separate
    // matter checked in enableToolsVerb().
    QTest::newRow("all 2, pen 0 and its tab 1")
        << QVariantMap{{"all", 2}, {"annot_button_pen", 0}, {"ribbon_tab_tools", 1}}
        << QStringList{"ribbon_tab_tools", "annot_button_pen"};
    QTest::newRow("pen 2") << QVariantMap{{"annot_button_pen", 2}} << withoutPen;
    QTest::newRow("all 0") << QVariantMap{{"all", 0}} << universe;
    QTest::newRow("all 1") << QVariantMap{{"all", 1}} << universe;
    // Values that are not numbers are ignored, so the ribbon is complete, as if the entries were
    // absent.
    QTest::newRow("not a number") << QVariantMap{{"annot_button_pen", "two"}, {"all", "x"}} << universe;
}

void TestOfdChildFrame::toolEnabledFilter()
{
    QFETCH(QVariantMap, toolEnabled);
    QFETCH(QStringList, built);
    setSettings({{"ToolEnabled", toolEnabled}});
    // No document is needed here; loadRibbonBar() alone builds the ribbon from the settings in
    // force at that moment.
    OfdChildFrame w(m_mw, false);
    w.loadRibbonBar();
    // Even when "all" removes every node with an id, the bar itself has to exist.
    QVERIFY(w.ribbonBar());
    QStringList found;
    const QStringList universe = {"ribbon_tab_start", "ribbon_button_diyiye", "ribbon_button_xiayiye",
                                  "ribbon_tab_tools", "annot_button_pen", "annot_button_line",
                                  "ribbon_start_action_open", "quick_access_open"};
    // Controls through the ribbon's lookup, which builds their tab; tabs and entries as they are.
    for (const QString& id : universe)
        if (w.ribbonBar()->control(id) || w.ribbonBar()->findChild<QWidget*>(id))
            found << id;
    // found is gathered in the order of universe, so the expected lists in the rows have to follow
    // that order as well.
    QCOMPARE(found, built);
}

void TestOfdChildFrame::ribbonXmlSettingWinsOverResource()
{
    setSettings({{"RibbonXml", QVariantMap{{"ofd", ribbonXml({"ribbon_button_special"})}}}});
    {
        // The inner block ends this window before the settings change, so the second window starts
        // from the new map alone.
        OfdChildFrame w(m_mw, false);
        w.loadRibbonBar();
        QVERIFY(control(&w, "ribbon_button_special"));
        QCOMPARE(w.ribbonBar()->parentWidget(), &w);
        QCOMPARE(w.ribbonBar()->height(),
                 FVThemeManager::instance()->theme()->findInt("FVRibbonBar.Height"));
    }
    // No entry for "ofd": the installed description, when there is one.
    setSettings({{"RibbonXml", QVariantMap{{"pdf", ribbonXml({"ribbon_button_special"})}}}});
    OfdChildFrame w(m_mw, false);
    w.loadRibbonBar();
    QVERIFY(!control(&w, "ribbon_button_special"));
    // Whether a description is installed depends on the machine, so the expected result is worked
    // out here: a bar if the resource has content, none if it is empty.
    const bool installed = !FVGlobalManager::instance()->resource("ribbon/ribbon_ofd.xml").isEmpty();
    QCOMPARE(w.ribbonBar() != nullptr, installed);
}

void TestOfdChildFrame::descriptionWithoutBar()
{
    // Text that cannot be parsed as XML stands in the setting, so the window has to get along with
    // no bar.
    setSettings({{"RibbonXml", QVariantMap{{"ofd", QByteArray("<not a ribbon")}}}});
    FVDocument* doc = openDoc(2);
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    // The loader object exists although it produced no bar, so callers cannot take uiLoad() as
    // proof that ribbonBar() is not null.
    QVERIFY(w->uiLoad());
    QVERIFY(!w->ribbonBar());
    QVERIFY(w->findChildren<FVRibbonBar*>().isEmpty());
    QCOMPARE(w->getView()->getDoc(), doc);
    // These calls normally reach into the ribbon. They have nothing to compare afterwards; the
    // test is that they return when the bar is null.
    w->updateRibbons(-1);
    w->setMenuBarVisible(false);
    w->EnableTools("annot_button_pen", 0);
    w->setExportEnabled(false);
}

void TestOfdChildFrame::shortcuts()
{
    // Two windows are needed for Ctrl+Tab to have somewhere to go.
    OfdChildFrame* first = openWindow(openDoc(1));
    OfdChildFrame* second = openWindow(openDoc(1));
    QVERIFY(first && second);
    QSet<QString> keys;
    QShortcut* next = nullptr;
    // Only direct children are taken, so shortcuts that belong to widgets inside the window do not
    // enter the set.
    for (QShortcut* s : second->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly)) {
        QCOMPARE(s->context(), Qt::WindowShortcut);
        keys << s->key().toString();
        if (s->key() == QKeySequence("Ctrl+Tab"))
            next = s;
    }
    // Set equality fails on a missing key and also on an extra one, so a new shortcut in the
    // window has to be added here.
    QCOMPARE(keys, (QSet<QString>{"Ctrl+O", "Ctrl+S", "Ctrl+Shift+S", "Ctrl+P", "Ctrl+Tab", "F1", "Ctrl+F", "F11"}));
    QVERIFY(next);
    QCOMPARE(m_mw->activeMdiChild(), second);
    // The signal is emitted directly, which avoids depending on keyboard focus. From the second of
    // two windows the step leads to the first.
    emit next->activated();
    QCOMPARE(m_mw->activeMdiChild(), first);
}

// ---------------------------------------------------------------- permissions and state

void TestOfdChildFrame::permissionRows_data()
{
    QTest::addColumn<QString>("key");
    // Tells where the key is stored: true for a host setting, false for a property of the
    // document.
    QTest::addColumn<bool>("isSetting");
    QTest::addColumn<QStringList>("disabled");
    // Controls that must stay enabled, so that a permission which switches off too much is found
    // as well.
    QTest::addColumn<QStringList>("enabled");
    const QStringList exportMenu = {"ribbon_start_action_export", "ribbon_start_action_exportImg"};
    QTest::newRow("PermsEdit") << "PermsEdit" << false
                               << (kWatermarkIds + kAnnotIds + kReviseIds + kPageEditIds + kSignIds
                                   + QStringList{"stamp_button_encrypt", "ribbon_start_action_encrypt"})
                               << (kExportIds + exportMenu);
    QTest::newRow("PermsWatermark") << "PermsWatermark" << false << kWatermarkIds << (kAnnotIds + kPageEditIds);
    // Refusing annotations also takes away the revision tools, while watermark, page editing and
    // signing stay.
    QTest::newRow("PermsAnnot") << "PermsAnnot" << false << (kAnnotIds + kReviseIds)
                                << (kWatermarkIds + kPageEditIds + kSignIds);
    QTest::newRow("PermsSignature") << "PermsSignature" << false << kSignIds << (kPageEditIds + kAnnotIds);
    // The document's export permission also covers "save as"; the row for the host's ExportEnable
    // does not list that entry.
    QTest::newRow("PermsExport") << "PermsExport" << false
                                 << (kExportIds + exportMenu + QStringList{"ribbon_start_action_saveAs"})
                                 << kPageEditIds;
    QTest::newRow("ExportEnable") << "ExportEnable" << true << (kExportIds + exportMenu) << kPageEditIds;
    QTest::newRow("SealSignEnable") << "SealSignEnable" << true << QStringList{"stamp_button_sign"}
                                    << QStringList{"stamp_button_cross_page_sign", "stamp_button_chapter"};
    QTest::newRow("CrossSignEnable") << "CrossSignEnable" << true << QStringList{"stamp_button_cross_page_sign"}
                                     << QStringList{"stamp_button_sign"};
    // Switches off more than verification, as the list shows, but leaves the two signing buttons
    // usable.
    QTest::newRow("VerifySignEnable") << "VerifySignEnable" << true
                                      << QStringList{"stamp_button_batch_verify", "stamp_button_chapter",
                                                     "stamp_button_preseal", "stamp_button_stamp", "stamp_button_affix"}
                                      << QStringList{"stamp_button_sign", "stamp_button_cross_page_sign"};
    QTest::newRow("OpenEnable") << "OpenEnable" << true
                                << QStringList{"ribbon_start_action_open", "quick_access_open"}
                                << QStringList{"ribbon_start_action_print"};
    QTest::newRow("PrintEnable") << "PrintEnable" << true
                                 << QStringList{"ribbon_start_action_print", "quick_access_print"}
                                 << QStringList{"ribbon_start_action_open"};
    QTest::newRow("NavigatorVisible") << "NavigatorVisible" << true << QStringList{"ribbon_button_dhck"}
                                      << QStringList{"ribbon_start_action_open"};
}

void TestOfdChildFrame::permissionRows()
{
    QFETCH(QString, key);
    QFETCH(bool, isSetting);
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, enabled);
    // With everything allowed, everything named is enabled.
    FVDocument* all = openDoc(3);
    OfdChildFrame* reference = openWindow(all);
    for (const QString& id : disabled + enabled)
        QVERIFY2(isEnabled(reference, id), qPrintable(id));

    FVDocument* doc = openDoc(3);
    if (isSetting) {
        // Changed only after the reference window was opened and before the tested one, because
        // the settings are shared by both.
        setSettings({{key, false}});
    } else {
        doc->setDocProperty(key, false);
        doc->changeDocStatus(false);
    }
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    for (const QString& id : disabled)
        QVERIFY2(!isEnabled(w, id), qPrintable(id));
    for (const QString& id : enabled)
        QVERIFY2(isEnabled(w, id), qPrintable(id));
}

void TestOfdChildFrame::updateRibbonsOnlyForActiveWindow()
{
    OfdChildFrame* a = openWindow(openDoc(4));
    OfdChildFrame* b = openWindow(openDoc(2));
    QCOMPARE(m_mw->activeMdiChild(), b);
    // Puts a false text in place as a marker: if it is still there after a refresh, the refresh
    // did not touch the control.
    a->updateControlProp("ribbon_button_zongyeshu", "text", "x", QString());
    m_log.clear();
    // Window b was opened last and is active, so this call on a must return without changing the
    // text and without a log message.
    a->updateRibbons(8);
    QCOMPARE(text(a, "ribbon_button_zongyeshu"), QStringLiteral("x"));
    QVERIFY(m_log.isEmpty());
    m_mw->setActiveSubWindow(a);
    // Activating a may log refreshes with other flags. Since logCount() compares the whole text,
    // only the message for flags 8 is counted.
    a->updateRibbons(8);
    QCOMPARE(text(a, "ribbon_button_zongyeshu"), QStringLiteral("共4页"));
    QCOMPARE(logCount("OfdChildFrame::updateRibbons 8"), 1);
}

void TestOfdChildFrame::updateRibbonsBitGroups_data()
{
    // Four sample controls stand for the groups: the page count, the move tool, "save as" and the
    // move-page button.
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("pages");
    QTest::addColumn<bool>("tools");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("full");
    QTest::newRow("0x08 pages") << 0x08 << true << false << false << false;
    QTest::newRow("0x01 tools") << 0x01 << false << true << false << false;
    QTest::newRow("0x02 save") << 0x02 << false << false << true << false;
    // Has all lower bits but lacks 0x8000. The three groups are refreshed, yet the move-page
    // button stays as it was.
    QTest::newRow("0x7fff") << 0x7fff << true << true << true << false;
    QTest::newRow("0xffff") << 0xffff << true << true << true << true;
    // In two's complement -1 has all bits set, so it behaves like 0xffff.
    QTest::newRow("-1") << -1 << true << true << true << true;
}

void TestOfdChildFrame::updateRibbonsBitGroups()
{
    QFETCH(int, flags);
    QFETCH(bool, pages);
    QFETCH(bool, tools);
    QFETCH(bool, save);
    QFETCH(bool, full);
    OfdChildFrame* w = openWindow(openDoc(2));
    QVERIFY(w);
    // The sample controls are all put into a state that a refresh would correct. Afterwards a
    // corrected control means that its group ran, and an uncorrected one that it was left out.
    w->updateControlProp("ribbon_button_zongyeshu", "text", "x", QString());
    w->updateControlProp("ribbon_button_yidong", "checked", false, QString());
    w->updateControlProp("ribbon_button_movepage", "checked", false, QString());
    // This entry sits in the system menu, so that menu is passed as the place to look.
    w->updateToolEnabled("ribbon_start_action_saveAs", false, w->ribbonBar()->getSystemMenu());
    w->updateRibbons(flags);
    QCOMPARE(text(w, "ribbon_button_zongyeshu") == QStringLiteral("共2页"), pages);
    QCOMPARE(isChecked(w, "ribbon_button_yidong"), tools);
    QCOMPARE(isEnabled(w, "ribbon_start_action_saveAs"), save);
    QCOMPARE(isChecked(w, "ribbon_button_movepage"), full);
}

void TestOfdChildFrame::enableToolsVerb()
{
    // The two special values side by side: the line tool is built but disabled, the arrow tool is
    // not built at all.
    setSettings({{"ToolEnabled", QVariantMap{{"all", 1}, {"annot_button_line", 0}, {"annot_button_arrow", 2}}}});
    OfdChildFrame* w = openWindow(openDoc(2));
    QVERIFY(w);
    QVERIFY(!isEnabled(w, "annot_button_line"));
    QVERIFY(!control(w, "annot_button_arrow"));
    // Names are separated by semicolons, and the empty name between two of them does no harm to
    // the others.
    QVERIFY(w->EnableTools("annot_button_circle;;annot_button_pen", 0));
    QVERIFY(!isEnabled(w, "annot_button_circle"));
    QVERIFY(!isEnabled(w, "annot_button_pen"));
    // At run time 2 only disables. The control still exists, as the next call shows by enabling it
    // again.
    QVERIFY(w->EnableTools("annot_button_pen", 2));
    QVERIFY(!isEnabled(w, "annot_button_pen"));
    QVERIFY(w->EnableTools("annot_button_pen;annot_button_line", 1));
    QVERIFY(isEnabled(w, "annot_button_pen"));
    // The verb can also enable a control that the setting had disabled, until the next full
    // refresh.
    QVERIFY(isEnabled(w, "annot_button_line"));
    // A full refresh restores what the setting lists and leaves the rest to the verb.
    w->updateRibbons(0xffff);
    QVERIFY(!isEnabled(w, "annot_button_line"));
    QVERIFY(!isEnabled(w, "annot_button_circle"));
    QVERIFY(isEnabled(w, "annot_button_pen"));
}

namespace {
// Counts the style changes a widget receives.
class StyleChangeCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::StyleChange)
            ++count;
        // False lets the event go on to the widget, so counting does not alter what the widget
        // does.
        return false;
    }
};
} // namespace

void TestOfdChildFrame::separatorRestylesOnlyOnChange()
{
    OfdChildFrame* w = openWindow(openDoc(2));
    QVERIFY(w && w->ribbonBar() && w->naviPanel());
    QWidget* button = control(w, "ribbon_button_diyiye");
    QVERIFY(button);
    StyleChangeCounter counter;
    // Installed before the window is shown, so style changes caused by showing it would be counted
    // as well.
    button->installEventFilter(&counter);
    m_mw->show();
    // Waits until the window is really on screen, so that geometry and colours read below are
    // those of the finished layout.
    QVERIFY(QTest::qWaitForWindowExposed(m_mw));
    // The splitter between panel and pages, in the page colour.
    const auto splitterColour = [w] {
        // Samples one pixel just right of the panel at half its height. QRect::right() is left +
        // width - 1, so for a panel from 0 with width 200 the sample is at x = 201, the second
        // pixel past the panel.
        const QRect dock = w->naviPanel()->geometry();
        return QColor(w->grab().toImage().pixel(dock.right() + 2, dock.center().y()));
    };
    // A refresh leaves the window's widgets alone, and so does a new page colour, which still
    // reaches the splitter.
    w->updateRibbons(0xffff);
    QCOMPARE(splitterColour(), QColor(QStringLiteral("#E6E6E6")));
    setSettings({{"PageBG", "#123456"}});
    // Flag 0x80 alone is enough to carry the new page colour to the splitter.
    w->updateRibbons(0x80);
    QCOMPARE(splitterColour(), QColor(QStringLiteral("#123456")));
    // Covers the whole time since the filter was installed: showing, the full refresh and the
    // colour change together.
    QCOMPARE(counter.count, 0);
}

void TestOfdChildFrame::saveEntries_data()
{
    QTest::addColumn<bool>("exportPerm");
    QTest::addColumn<bool>("modified");
    QTest::newRow("unchanged, export allowed") << true << false;
    QTest::newRow("unchanged, export refused") << false << false;
    QTest::newRow("changed, export allowed") << true << true;
}

void TestOfdChildFrame::saveEntries()
{
    QFETCH(bool, exportPerm);
    QFETCH(bool, modified);
    FVDocument* doc = openDoc(1);
    doc->setDocProperty("PermsExport", exportPerm);
    // Done after the property is set, so that a row named "unchanged" really starts unchanged.
    doc->changeDocStatus(false);
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    // The change is reported with the window already open, so it has to reach the entries and the
    // tab without an explicit update call.
    if (modified)
        doc->changeDocStatus(true);
    QCOMPARE(isEnabled(w, "ribbon_start_action_save"), modified);
    QCOMPARE(isEnabled(w, "quick_access_save"), modified);
    // "Save as" follows the export permission alone, whether or not the document is modified.
    QCOMPARE(isEnabled(w, "ribbon_start_action_saveAs"), exportPerm);
    QCOMPARE(m_mw->titleBar()->naviBar()->findItem(w)->isChanged(), modified);
}

void TestOfdChildFrame::pageButtons_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("page");
    // Read modes come in pairs: 0 and 1 show single pages, 2 and 3 two pages, 4 and 5 the layout
    // with page 1 by itself. The even one of a pair scrolls continuously.
    QTest::addColumn<int>("readMode");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("cover"); // two-up pages pair 2-3, 4-5 after the cover
    QTest::newRow("1 page") << 1 << 1 << 0 << false << false << false;
    // Both pages form one spread, so nothing follows page 1. Going back depends only on the page
    // number, which is why page 2 of the same spread has backward enabled.
    QTest::newRow("2 pages, two-up, page 1") << 2 << 1 << 2 << false << false << false;
    QTest::newRow("2 pages, two-up, page 2") << 2 << 2 << 3 << true << false << false;
    QTest::newRow("2 pages, cover layout, page 1") << 2 << 1 << 4 << false << true << false;
    QTest::newRow("2 pages, cover layout, page 2") << 2 << 2 << 5 << true << false << false;
    // Page 1 stands alone and 2-3 form the last spread, so page 2 already counts as the end.
    QTest::newRow("3 pages, cover layout, page 2") << 3 << 2 << 4 << true << false << false;
    // Here the spreads are 1-2 and 3, so from page 2 there is still one to go.
    QTest::newRow("3 pages, two-up, page 2") << 3 << 2 << 2 << true << true << false;
    QTest::newRow("3 pages, two-up, page 3") << 3 << 3 << 2 << true << false << false;
    QTest::newRow("5 pages, single, page 3") << 5 << 3 << 1 << true << true << false;
    QTest::newRow("5 pages, single, page 5") << 5 << 5 << 0 << true << false << false;
    // With a cover, six pages split into 1, 2-3, 4-5 and 6, so page 5 has a successor. Five pages
    // end with 4-5, so in the last row page 4 has none.
    QTest::newRow("6 pages, two-up with cover, page 5") << 6 << 5 << 3 << true << true << true;
    QTest::newRow("6 pages, two-up with cover, page 6") << 6 << 6 << 2 << true << false << true;
    QTest::newRow("5 pages, two-up with cover, page 4") << 5 << 4 << 3 << true << false << true;
}

void TestOfdChildFrame::pageButtons()
{
    QFETCH(int, pages);
    QFETCH(int, page);
    QFETCH(int, readMode);
    QFETCH(bool, backward);
    QFETCH(bool, forward);
    QFETCH(bool, cover);
    OfdChildFrame* w = openWindow(openDoc(pages));
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    // The layout is set before the jump, so that the page is reached in the final arrangement and
    // the buttons are judged by its spreads.
    view->changeReadMode(readMode);
    view->setdispCover(cover);
    view->gotoPage(page);
    // The view may take some time to arrive, and updatePageBtn() must not be judged by the old
    // page.
    QTRY_COMPARE(view->curPageNo(), page);
    w->updatePageBtn();
    QCOMPARE(isEnabled(w, "ribbon_button_diyiye"), backward);
    QCOMPARE(isEnabled(w, "ribbon_button_shangyiye"), backward);
    QCOMPARE(isEnabled(w, "ribbon_button_xiayiye"), forward);
    QCOMPARE(isEnabled(w, "ribbon_button_zuihouyiye"), forward);
    QCOMPARE(text(w, "ribbon_button_goto"), QString::number(page));
    QCOMPARE(text(w, "ribbon_button_zongyeshu"), QStringLiteral("共%1页").arg(pages));
    auto* edit = qobject_cast<QLineEdit*>(control(w, "ribbon_button_goto")->contentWidget());
    auto* validator = qobject_cast<const QIntValidator*>(edit->validator());
    QVERIFY(validator);
    QCOMPARE(validator->bottom(), 1);
    // The input box accepts 1 up to the page count, so the range has to follow the document.
    QCOMPARE(validator->top(), pages);
}

void TestOfdChildFrame::toolButtons_data()
{
    // Mode belongs to the window and viewTool to the view. Several modes share one view tool, for
    // example 4, 13 and 41 with tool 5, so the tool alone cannot tell which button is checked.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("viewTool");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("editChecked");
    QTest::newRow("move") << 0 << 0 << "ribbon_button_yidong" << "";
    QTest::newRow("select") << 1 << 3 << "ribbon_button_xuanze" << "";
    QTest::newRow("pen") << 4 << 5 << "annot_button_pen" << "";
    QTest::newRow("seal") << 5 << 4 << "stamp_button_sign" << "";
    QTest::newRow("circle") << 13 << 5 << "annot_button_circle" << "";
    QTest::newRow("move revision") << 35 << 32 << "review_button_moverevise" << "";
    QTest::newRow("print area") << 41 << 5 << "annot_button_print_area" << "";
    // A mode without a button of its own leaves all of them unchecked.
    QTest::newRow("unknown 7") << 7 << 0 << "" << "";
    // For the three editing tools no button of the ordinary tool group is checked; one of the
    // object and text editing buttons takes its place.
    QTest::newRow("text editing") << 36 << 36 << "" << "object_button_addText";
    QTest::newRow("content editing") << 38 << 35 << "" << "ribbon_edit_edittxt";
    QTest::newRow("image placing") << 37 << 37 << "" << "object_button_addImage";
}

void TestOfdChildFrame::toolButtons()
{
    QFETCH(int, mode);
    QFETCH(int, viewTool);
    QFETCH(QString, checked);
    QFETCH(QString, editChecked);
    OfdChildFrame* w = openWindow(openDoc(1));
    QVERIFY(w);
    QVERIFY(isChecked(w, "ribbon_button_yidong"));  // tool mode 0 after loading
    // Both halves of the state are set by hand and then shown by one update, in the order mode,
    // view tool, refresh.
    w->setToolMode(mode);
    w->getView()->setTool(viewTool);
    w->updateMouseBtn();
    // All tool buttons are looked at, not just the expected one, which shows that at most one is
    // checked.
    for (const QString& id : kToolModeIds) {
        // A control that cannot be checked would look like an unchecked one, so this is tested
        // first.
        QVERIFY2(control(w, id)->widgetProperty("checkable", false).toBool(), qPrintable(id));
        QVERIFY2(isChecked(w, id) == (id == checked), qPrintable(id));
    }
    for (const char* id : {"object_button_addText", "ribbon_edit_edittxt", "object_button_addImage"})
        QVERIFY2(isChecked(w, id) == (QLatin1String(id) == editChecked), id);
}

void TestOfdChildFrame::readModeButtons_data()
{
    QTest::addColumn<int>("readMode");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("continuous");
    // The layout follows mode / 2 and the continuous button is checked for even modes: 3 gives the
    // double layout, not continuous.
    QTest::newRow("0") << 0 << "page_button_single" << true;
    QTest::newRow("1") << 1 << "page_button_single" << false;
    QTest::newRow("2") << 2 << "page_button_double" << true;
    QTest::newRow("3") << 3 << "page_button_double" << false;
    QTest::newRow("4") << 4 << "page_button_right" << true;
    QTest::newRow("5") << 5 << "page_button_right" << false;
}

void TestOfdChildFrame::readModeButtons()
{
    QFETCH(int, readMode);
    QFETCH(QString, layout);
    QFETCH(bool, continuous);
    OfdChildFrame* w = openWindow(openDoc(3));
    QVERIFY(w);
    w->getView()->changeReadMode(readMode);
    w->updateReadModeBtn();
    QCOMPARE(isChecked(w, "page_button_continuity"), continuous);
    for (const char* id : {"page_button_single", "page_button_double", "page_button_right"})
        QCOMPARE(isChecked(w, id), QLatin1String(id) == layout);
    // Three pages: the first serves as the cover.
    QVERIFY(isEnabled(w, "page_button_cover"));
    // The row does not say whether the cover is on, so the button is compared with the view's own
    // state.
    QCOMPARE(isChecked(w, "page_button_cover"), w->getView()->dispCover());
}

void TestOfdChildFrame::coverButton_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("clicks"); // ribbon buttons, in order, from one page after another
    QTest::addColumn<bool>("coverAlone");    // page 1 alone on the right half, then 2-3 side by side
    QTest::addColumn<bool>("changed");       // the layout differs from the one before the last click
    const QString cover = QStringLiteral("page_button_cover"), twoUp = QStringLiteral("page_button_double"),
                  flow = QStringLiteral("page_button_continuity");
    QTest::newRow("双页连续") << 4 << QStringList{twoUp, cover} << true << true;
    QTest::newRow("双页") << 4 << QStringList{twoUp, flow, cover} << true << true;
    QTest::newRow("双页连续, cover off again") << 4 << QStringList{twoUp, cover, cover} << false << true;
    // With single pages there is no spread to rearrange, so the click must leave all page areas
    // where they were.
    QTest::newRow("单页连续") << 4 << QStringList{cover} << false << false;
    QTest::newRow("封面模式") << 4 << QStringList{QStringLiteral("page_button_fm")} << true << true;
    // With one page the button is disabled, so no click happens and the layout stays as it was.
    QTest::newRow("one page") << 1 << QStringList{cover} << false << false;
}

void TestOfdChildFrame::coverButton()
{
    QFETCH(int, pages);
    QFETCH(QStringList, clicks);
    QFETCH(bool, coverAlone);
    QFETCH(bool, changed);
    // The window from init() is replaced by one with the product ribbon and a fixed size, since
    // this test clicks real buttons and compares page positions.
    stopWindow(m_plugin, m_mw);
    m_mw = startWindow(WindowSetup().serviceMode(true).productRibbon().size(1200, 900), m_plugin);
    OfdChildFrame* w = openWindow(openDoc(pages));
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    QCOMPARE(isEnabled(w, "page_button_cover"), pages >= 2);
    // The buttons must be visible to be clicked, so their tab is brought to the front first.
    w->ribbonBar()->selectTab(QStringLiteral("ribbon_tab_view"));
    auto rects = [&] {
        QList<QRect> r;
        // Pages count from 1 and the list from 0, so the area of page 3 is at index 2.
        for (int p = 1; p <= pages; ++p)
            r << view->getPageArea(p);
        return r;
    };
    QList<QRect> before;
    for (const QString& id : clicks) {
        // Overwritten before each click, so after the loop it holds the layout just before the
        // last one.
        before = rects();
        FVRibbonControl* c = control(w, id);
        QVERIFY2(c && c->contentWidget(), qPrintable(id));
        QTRY_VERIFY(c->contentWidget()->isVisible());
        if (!c->contentWidget()->isEnabled())
            break; // nothing to click
        QTest::mouseClick(c->contentWidget(), Qt::LeftButton);
    }
    // Whatever the row does, the button and the view have to agree about the cover.
    QCOMPARE(isChecked(w, "page_button_cover"), view->dispCover());
    const QList<QRect> after = rects();
    QCOMPARE(after != before, changed);
    // The checks below need pages 2 and 3, which the row with one page does not have.
    if (pages < 4)
        return;
    const QRect p1 = after[0], p2 = after[1], p3 = after[2];
    // A pair has the same top edge, with 2 to the left of 3. Without a cover the pairs are 1-2 and
    // 3-4, so 2 and 3 differ in height or place.
    const bool pairTwoThree = p2.top() == p3.top() && p2.right() < p3.left();
    QCOMPARE(pairTwoThree, coverAlone);
    // The cover must share its left edge with page 3, the right-hand page. That it lies above the
    // pair is only required in even, continuous modes; odd ones do not lay the spreads out below
    // each other.
    if (coverAlone) // where a right-hand page stands, above the pair in the flowing modes
        QVERIFY2(
            p1.left() == p3.left() && (p1.bottom() < p2.top() || view->readMode() % 2 == 1),
            qPrintable(QStringLiteral("cover at %1,%2; page 3 at %3").arg(p1.left()).arg(p1.top()).arg(p3.left())));
}

void TestOfdChildFrame::lastSpreadFollowsLayout_data()
{
    QTest::addColumn<QStringList>("clicks"); // view tab buttons, on page 5 of 6
    QTest::addColumn<bool>("forward");       // 下一页 and 最后一页 enabled afterwards
    const QString cover = QStringLiteral("page_button_cover"), twoUp = QStringLiteral("page_button_double");
    QTest::newRow("双页: 5-6 is the last spread") << QStringList{twoUp} << false;
    QTest::newRow("双页, 显示封面: 6 follows 4-5") << QStringList{twoUp, cover} << true;
    QTest::newRow("显示封面 off again") << QStringList{twoUp, cover, cover} << false;
    QTest::newRow("封面模式") << QStringList{QStringLiteral("page_button_fm")} << true;
}

void TestOfdChildFrame::lastSpreadFollowsLayout()
{
    QFETCH(QStringList, clicks);
    QFETCH(bool, forward);
    stopWindow(m_plugin, m_mw);
    m_mw = startWindow(WindowSetup().serviceMode(true).productRibbon().size(1200, 900), m_plugin);
    OfdChildFrame* w = openWindow(openDoc(6));
    QVERIFY(w);
    // Page 5 is reached in the single-page layout, where page 6 still follows and "next" is
    // enabled. The layout clicks come after that.
    w->getView()->gotoPage(5);
    QTRY_COMPARE(w->getView()->curPageNo(), 5);
    QVERIFY(isEnabled(w, "ribbon_button_xiayiye"));
    w->ribbonBar()->selectTab(QStringLiteral("ribbon_tab_view"));
    for (const QString& id : clicks) {
        FVRibbonControl* c = control(w, id);
        QVERIFY2(c && c->contentWidget(), qPrintable(id));
        QTRY_VERIFY(c->contentWidget()->isVisible());
        QTest::mouseClick(c->contentWidget(), Qt::LeftButton);
    }
    // The layout changes must not move the reader to another page, otherwise the button states
    // would be judged for the wrong spread.
    QCOMPARE(w->getView()->curPageNo(), 5);
    // Read right after the click without an explicit update call, so the layout change itself has
    // to refresh the buttons. With 5-6 as the last spread it is off; with 4-5 followed by 6 it is
    // on.
    QCOMPARE(isEnabled(w, "ribbon_button_xiayiye"), forward);
    QCOMPARE(isEnabled(w, "ribbon_button_zuihouyiye"), forward);
}

// ---------------------------------------------------------------- viewer preferences

namespace {
// Gives the document XML that openDoc() takes as its second argument.
QString vpref(const QString& inner)
{
    return QStringLiteral("<ofd:VPreferences>%1</ofd:VPreferences>").arg(inner);
}
}

void TestOfdChildFrame::viewerPreferencesNavigation_data()
{
    // -2 leaves the choice to the document. With another index, as in the rows with 0 and 1, the
    // host's value wins and the page mode is ignored.
    QTest::addColumn<int>("defaultNavi");
    QTest::addColumn<QString>("pageMode");
    QTest::addColumn<int>("navi");
    QTest::addColumn<bool>("open");
    QTest::newRow("-2, bookmarks") << -2 << "UseBookmarks" << 2 << true;
    QTest::newRow("1, bookmarks ignored") << 1 << "UseBookmarks" << 1 << true;
    QTest::newRow("-2, outline") << -2 << "UseOutlines" << 0 << true;
    QTest::newRow("-2, thumbnails") << -2 << "UseThumbs" << 1 << true;
    QTest::newRow("-2, custom tags") << -2 << "UseCustomTags" << 3 << true;
    QTest::newRow("-2, layers") << -2 << "UseLayers" << 5 << true;
    QTest::newRow("-2, attachments") << -2 << "UseAttatchs" << 9 << true;
    // "None" closes the panel only when the host leaves the choice open; in the next row the
    // host's index 0 keeps it open.
    QTest::newRow("-2, none") << -2 << "None" << 0 << false;
    QTest::newRow("0, none") << 0 << "None" << 0 << true;
}

void TestOfdChildFrame::viewerPreferencesNavigation()
{
    QFETCH(int, defaultNavi);
    QFETCH(QString, pageMode);
    QFETCH(int, navi);
    QFETCH(bool, open);
    // Set before opening, because the panel is chosen while the window loads its document.
    setSettings({{"DefaultNaviIndex", defaultNavi}});
    OfdChildFrame* w = openWindow(openDoc(1, vpref("<ofd:PageMode>" + pageMode + "</ofd:PageMode>")));
    QVERIFY(w);
    FVNaviPanel* panel = w->naviPanel();
    QCOMPARE(panel->currentNavi(), navi);
    QCOMPARE(w->isPanelOpen(), open);
    QCOMPARE(panel->isPanelOpen(), open);
    // A closed panel is folded, not hidden, so it has to stay visible in the row with "None" too.
    QVERIFY(panel->isVisible());
    QCOMPARE(isChecked(w, "ribbon_button_dhck"), open);
}

void TestOfdChildFrame::viewerPreferencesLayoutAndZoom_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<int>("readMode");   // -1: not looked at
    QTest::addColumn<int>("zoomMode");   // -1: not looked at
    QTest::addColumn<double>("scale");   // 0: not looked at
    // "Page" layouts map to the odd, paged modes and "column" layouts to the even, continuous
    // ones: OnePage gives 1 and OneColumn 0.
    QTest::newRow("one page") << "<ofd:PageLayout>OnePage</ofd:PageLayout>" << 1 << -1 << 0.0;
    QTest::newRow("one column") << "<ofd:PageLayout>OneColumn</ofd:PageLayout>" << 0 << -1 << 0.0;
    QTest::newRow("two pages left") << "<ofd:PageLayout>TwoPageL</ofd:PageLayout>" << 3 << -1 << 0.0;
    QTest::newRow("two columns left") << "<ofd:PageLayout>TwoColumnL</ofd:PageLayout>" << 2 << -1 << 0.0;
    QTest::newRow("two pages right") << "<ofd:PageLayout>TwoPageR</ofd:PageLayout>" << 5 << -1 << 0.0;
    QTest::newRow("two columns right") << "<ofd:PageLayout>TwoColumnR</ofd:PageLayout>" << 4 << -1 << 0.0;
    QTest::newRow("fit height") << "<ofd:ZoomMode>FitHeight</ofd:ZoomMode>" << -1 << 2 << 0.0;
    QTest::newRow("fit width") << "<ofd:ZoomMode>FitWidth</ofd:ZoomMode>" << -1 << 1 << 0.0;
    QTest::newRow("fit page") << "<ofd:ZoomMode>FitRect</ofd:ZoomMode>" << -1 << 3 << 0.0;
    // A fixed factor has a zoom mode of its own, 4, and the factor is kept in the document's
    // scale.
    QTest::newRow("zoom 150 %") << "<ofd:ZoomMode>Default</ofd:ZoomMode><ofd:Zoom>1.5</ofd:Zoom>" << -1 << 4 << 1.5;
    // The factor is too small to be taken over, so the zoom stays at the host's value 1, fit
    // width.
    QTest::newRow("zoom 0.01 keeps the host's") << "<ofd:ZoomMode>Default</ofd:ZoomMode><ofd:Zoom>0.01</ofd:Zoom>"
                                                << -1 << 1 << 0.0;
    QTest::newRow("no preferences keep the host's") << "" << 0 << 1 << 0.0;
}

void TestOfdChildFrame::viewerPreferencesLayoutAndZoom()
{
    QFETCH(QString, prefs);
    QFETCH(int, readMode);
    QFETCH(int, zoomMode);
    QFETCH(double, scale);
    // The host asks for one page, continuous, and fit width; the document's wishes win.
    setSettings({{"PageLayout", 0}, {"ZoomMode", 1}});
    FVDocument* doc = openDoc(2, prefs.isEmpty() ? QString() : vpref(prefs));
    OfdChildFrame* w = openWindow(doc);
    QVERIFY(w);
    // Layout and zoom are applied during loading, so they are final only once loading has ended.
    QVERIFY(!w->isLoading());
    if (readMode >= 0)
        QCOMPARE(w->getView()->readMode(), readMode);
    if (zoomMode >= 0)
        QCOMPARE(w->getView()->zoomMode(), zoomMode);
    // The scale is a float and QCOMPARE wants equal types on both sides, hence the cast. 1.5 can
    // be held exactly, so the comparison does not suffer from rounding.
    if (scale > 0)
        QCOMPARE(doc->getScale(), float(scale));
}

void TestOfdChildFrame::viewerPreferencesFullScreen()
{
    OfdChildFrame* w = openWindow(openDoc(1, vpref("<ofd:PageMode>FullScreen</ofd:PageMode>")));
    QVERIFY(w);
    QVERIFY(w->getView()->isFullScreenRead());
    // Neither call is a toggle: asking for full screen twice keeps it, and leaving it twice stays
    // out of it.
    w->FullSize();
    QVERIFY(w->getView()->isFullScreenRead());
    w->SmallSize();
    QVERIFY(!w->getView()->isFullScreenRead());
    w->SmallSize();
    QVERIFY(!w->getView()->isFullScreenRead());
}

void TestOfdChildFrame::viewerPreferencesHiding()
{
    OfdChildFrame* w = openWindow(openDoc(1, vpref("<ofd:HideToolbar>true</ofd:HideToolbar>"
                                                  "<ofd:HideMenubar>true</ofd:HideMenubar>"
                                                  "<ofd:HideWindowUI>true</ofd:HideWindowUI>")));
    QVERIFY(w);
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false when
    // merely a parent is not shown.
    QVERIFY(w->ribbonBar()->isHidden());
    QVERIFY(w->naviPanel()->isHidden());
    // The menu-bar wish has no effect: the ribbon keeps the theme's height.
    QCOMPARE(w->ribbonBar()->height(), FVThemeManager::instance()->theme()->findInt("FVRibbonBar.Height"));
}

void TestOfdChildFrame::mainWindowTitle_data()
{
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("title");
    QTest::newRow("file name") << false << true << "doc.ofd";
    // A document without a name gets the fixed application title instead.
    QTest::newRow("no file name") << false << false << "Folvane办公套件";
    // With the flag set the window leaves the main window's title alone, even though the document
    // has a name.
    QTest::newRow("construction flag") << true << true << "untouched";
}

void TestOfdChildFrame::mainWindowTitle()
{
    QFETCH(bool, flag);
    QFETCH(bool, named);
    QFETCH(QString, title);
    // A marker that no document produces, so an unchanged title can be told from one that was set
    // again.
    m_mw->setWindowTitle("untouched");
    FVDocument* doc = nullptr;
    std::unique_ptr<TypedOfd> unnamed;
    if (named) {
        doc = openDoc(1);
    } else {
        unnamed.reset(new TypedOfd(0));
        // Loaded from bytes with an empty name, which is how a document comes to have no file
        // name.
        QVERIFY(unnamed->loadData(ofdBytes(1), QString()));
        doc = unnamed.get();
    }
    OfdChildFrame* w = openWindow(doc, flag);
    QVERIFY(w);
    if (!named)
        QVERIFY(w->currentFileName().isEmpty());
    // The main window titles itself again when the window reports its document; the window's
    // own title comes from applying the viewer preferences.
    w->doVPerferences();
    QCOMPARE(m_mw->windowTitle(), title);
    // The window must go before the unnamed document, which the unique_ptr destroys at the end of
    // this function.
    delete w;
}

void TestOfdChildFrame::menuBarChangesRibbonHeight()
{
    OfdChildFrame* w = openWindow(openDoc(1));
    QVERIFY(w);
    const int h = FVThemeManager::instance()->theme()->findInt("FVRibbonBar.Height");
    // Hiding the menu bar takes 41 off the height, so the theme's value has to be larger for the
    // check to mean anything.
    QVERIFY(h > 41);
    w->setMenuBarVisible(false);
    QCOMPARE(w->ribbonBar()->height(), h - 41);
    // Showing it again must give the exact old height, so repeated switching does not shrink or
    // grow the ribbon.
    w->setMenuBarVisible(true);
    QCOMPARE(w->ribbonBar()->height(), h);
}

// Supplies main() with an application object for widgets. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestOfdChildFrame)
#include "tst_ofdchildframe.moc"
