/*
 * Drives the main window, its tabs and its document windows with made-up paths, so no document has
 * to be loaded. Small window subclasses play the user's answer to closing or record the calls they
 * get, and the tests then read the tabs, the window list and those records. Settings come from a
 * test map, a settings file and built-in defaults. The map, the file and the queued answers of the
 * test seams outlive a single test, so they are cleared before each one, after the data directory
 * has been set once at the start.
 */
#include "FVChildFrame.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// A document window whose close() answers what the test says.
class TestWindow : public FVChildFrame
{
public:
    TestWindow(FVMainWindow* mw, const QString& path, bool accepts = true)
        : FVChildFrame(mw, false), m_accepts(accepts)
    {
        setFilePath(path);
    }
    bool close() override
    {
        // Counted even on a refusal, so a test can tell a window asked once from one not asked at
        // all.
        ++closeCalls;
        // The base close() runs only when the answer is yes; a refusal leaves the window as it
        // was.
        return m_accepts && FVChildFrame::close();
    }
    void setAccepts(bool a) { m_accepts = a; }
    int closeCalls = 0;

private:
    bool m_accepts;
};

// A fixed window with a ribbon bar of its own, small enough for a test to know each control on it.
class TestFixedWindow : public FVFixedChildFrame
{
public:
    explicit TestFixedWindow(FVMainWindow* mw) : FVFixedChildFrame(mw, false)
    {
        // Put straight into the base's member, so ribbonBar() and the base's look-up of controls
        // by id work on the controls made here.
        m_ribbonBar = new FVRibbonBar(this);
        // Two controls with one id (a button shown on two tabs) and another one.
        for (const char* id : {"annot_button_note", "annot_button_note", "page_button_first"}) {
            auto* c = new FVRibbonControl(FVRibbonControl::Button, m_ribbonBar);
            c->setObjectName(id);
        }
    }
    // Keeps the flags instead of refreshing anything. One entry for each call lets a test tell one
    // call from none or two.
    void updateRibbons(int flags) override { ribbonFlags << flags; }
    QList<int> ribbonFlags;
};

// An invalid QVariant, for table rows whose call gives no value back.
QVariant none() { return QVariant(); }

} // namespace

// Stands outside the unnamed namespace because the macro specialises a template of Qt's.
Q_DECLARE_METATYPE(QList<QVariant>)

class TestFVFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void mainWindowCallByName_data();
    void mainWindowCallByName();
    void fixedWindowBaseVerbs_data();
    void fixedWindowBaseVerbs();
    void getTitleCodes_data();
    void getTitleCodes();
    void addChildFrameGivesTab();
    void openNoticeRefreshesTab();
    void manyTabsKeepTheWindowNarrow();
    void removeTabGoesThroughCloseFile_data();
    void removeTabGoesThroughCloseFile();
    void deferredCloseWaitsForSureCloseFile();
    void closeWindowStopsAtRefusal();
    void tabEncryptMarks_data();
    void tabEncryptMarks();
    void settingsSources_data();
    void settingsSources();
    void settingsFileRewrittenShows();
    void controlPropsAndToolEnabled();
    void lockScreenCoversWindow();
    void cloudFileByFileIdQuery();

private:
    // Lives as long as the test object, so one directory serves the whole run and is removed with
    // it.
    QTemporaryDir m_data;
};

void TestFVFrame::initTestCase()
{
    QVERIFY(m_data.isValid());
    // Set before the first window is made, so that nothing in the run reads another data directory
    // first.
    qputenv("FV_DATA_DIR", m_data.path().toUtf8());
    // A message box must not wait for a person during the run.
    FVMessageBox::setServiceMode(true);
}

// QTest calls this before each test function and again before each data row, so no row sees what
// the one before it left. Removing a settings file that is not there just returns false, which is
// ignored.
void TestFVFrame::init()
{
    FVMainWindow::setTestSettings({});
    QFile::remove(FVMainWindow::settingsFilePath());
    FVTestSeams::reset();
}

void TestFVFrame::mainWindowCallByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QVariant>>("args");
    QTest::addColumn<QVariant>("expected");   // invalid: the call is refused

    // With the map empty and the file removed this is the built-in default. Throughout the table a
    // wrong number of arguments, an unknown name or an unknown key gives an invalid value.
    QTest::newRow("setting") << "getSettingValue" << QList<QVariant>{"ZoomPercent"} << QVariant(100);
    QTest::newRow("setting without key") << "getSettingValue" << QList<QVariant>{} << none();
    QTest::newRow("setting with two keys") << "getSettingValue" << QList<QVariant>{"ZoomPercent", "x"} << none();
    QTest::newRow("unknown setting") << "getSettingValue" << QList<QVariant>{"NoSuchKey"} << none();
    QTest::newRow("user name") << "getUserName" << QList<QVariant>{} << QVariant(QString("张三"));
    QTest::newRow("user name with argument") << "getUserName" << QList<QVariant>{1} << none();
    QTest::newRow("open with two paths") << "openFile" << QList<QVariant>{"a", "b"} << none();
    // A call that is accepted but cannot do its work answers false, which is a valid value and so
    // differs from a refused call.
    QTest::newRow("open a missing file") << "openFile" << QList<QVariant>{"/no/such/file.ofd"} << QVariant(false);
    QTest::newRow("close without window") << "closeFile" << QList<QVariant>{} << QVariant(false);
    QTest::newRow("close with argument") << "closeFile" << QList<QVariant>{1} << none();
    // Four arguments are accepted and answered with false; the next cloud row passes three and is
    // refused.
    QTest::newRow("cloud upload not served") << "uploadMyCloudFile" << QList<QVariant>{"t", "id", QByteArray("x"), true} << QVariant(false);
    QTest::newRow("cloud upload short") << "uploadMyCloudFile" << QList<QVariant>{"t", "id", QByteArray("x")} << none();
    QTest::newRow("office conversion not served") << "wps2ofd" << QList<QVariant>{"/tmp/a.docx"} << QVariant(false);
    QTest::newRow("about dialog with argument") << "ShowAboutDlg" << QList<QVariant>{1} << none();
    QTest::newRow("settings without names") << "showAppSet" << QList<QVariant>{} << none();
    QTest::newRow("unknown verb") << "noSuchVerb" << QList<QVariant>{} << none();
}

void TestFVFrame::mainWindowCallByName()
{
    QFETCH(QString, name);
    QFETCH(QList<QVariant>, args);
    QFETCH(QVariant, expected);
    // Set before the window is made; the "user name" row expects this value back.
    FVMainWindow::setTestSettings({{"UserName", QString("张三")}});
    FVMainWindow mw;
    const QVariant got = mw.dynamicCall(name, args);
    // Refused calls are told by isValid() alone, and the row ends here before the comparison of
    // values.
    if (!expected.isValid()) {
        QVERIFY2(!got.isValid(), qPrintable(got.toString()));
        return;
    }
    QCOMPARE(got, expected);
}

void TestFVFrame::fixedWindowBaseVerbs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QVariant>>("args");
    QTest::addColumn<QVariant>("expected");
    // Two columns for side effects, since an invalid result does not tell a refused call from one
    // that was served and has nothing to return. "updateRibbons" with 8 returns nothing but is
    // recorded; without flags it returns nothing and leaves no record.
    QTest::addColumn<bool>("ribbonsRefreshed");
    QTest::addColumn<bool>("propApplied");

    QTest::newRow("page count") << "getPageCount" << QList<QVariant>{} << QVariant(0) << false << false;
    QTest::newRow("page count with argument") << "getPageCount" << QList<QVariant>{1} << none() << false << false;
    QTest::newRow("save without document") << "saveFile" << QList<QVariant>{} << QVariant(false) << false << false;
    QTest::newRow("save with argument") << "saveFile" << QList<QVariant>{"/tmp/x.ofd"} << none() << false << false;
    QTest::newRow("refresh ribbons") << "updateRibbons" << QList<QVariant>{8} << none() << true << false;
    QTest::newRow("refresh ribbons without flags") << "updateRibbons" << QList<QVariant>{} << none() << false << false;
    // Four arguments are needed: with three, as in the next row, both buttons must stay enabled.
    QTest::newRow("control property")
        << "updateControlProp" << QList<QVariant>{"annot_button_note", "enabled_perms", false, "enabled"}
        << none() << false << true;
    QTest::newRow("control property short")
        << "updateControlProp" << QList<QVariant>{"annot_button_note", "enabled_perms", false}
        << none() << false << false;
    QTest::newRow("unknown verb") << "WebPrint" << QList<QVariant>{} << none() << false << false;
}

void TestFVFrame::fixedWindowBaseVerbs()
{
    QFETCH(QString, name);
    QFETCH(QList<QVariant>, args);
    QFETCH(QVariant, expected);
    QFETCH(bool, ribbonsRefreshed);
    QFETCH(bool, propApplied);
    FVMainWindow mw;
    auto* w = new TestFixedWindow(&mw);
    mw.addChildFrame(w, true);
    const QVariant got = w->dynamicCall(name, args);
    if (expected.isValid())
        QCOMPARE(got, expected);
    else
        QVERIFY(!got.isValid());
    // The one row that refreshes passes 8, so the record is exactly one 8; in every other row it
    // is empty.
    QCOMPARE(w->ribbonFlags, ribbonsRefreshed ? QList<int>{8} : QList<int>{});
    const QList<FVRibbonControl*> notes = w->ribbonBar()->findChildren<FVRibbonControl*>("annot_button_note");
    QCOMPARE(notes.size(), 2);
    // The two buttons share one id, and a property set by id must reach both. The applied property
    // is "enabled" false, hence the negation.
    for (FVRibbonControl* c : notes)
        QCOMPARE(c->contentWidget()->isEnabled(), !propApplied);
}

void TestFVFrame::getTitleCodes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    const QString local = "/data/公文/report.final.ofd";
    const QString url = "http://files.example/x/doc.ofd?docIndex=0&docVersion=3";
    // Codes 0 and 2 give the file name, here cut at the last slash and not at the dot inside it.
    // Codes 1, 3 and 4 give the whole path, and the other codes tried, 5 and -1, give an empty
    // text.
    for (int code : {0, 2})
        QTest::addRow("local %d", code) << local << code << "report.final.ofd";
    for (int code : {1, 3, 4})
        QTest::addRow("local %d", code) << local << code << local;
    QTest::newRow("local 5") << local << 5 << "";
    QTest::newRow("local -1") << local << -1 << "";
    // For a URL the name also loses its query, so "?docIndex=0&docVersion=3" is gone; code 3 keeps
    // the whole address.
    QTest::newRow("url 2") << url << 2 << "doc.ofd";
    QTest::newRow("url 3") << url << 3 << url;
    QTest::newRow("no document 0") << "" << 0 << "";
    QTest::newRow("no document 3") << "" << 3 << "";
}

void TestFVFrame::getTitleCodes()
{
    QFETCH(QString, path);
    QFETCH(int, code);
    QFETCH(QString, expected);
    // The title comes from the path alone, so no main window is needed.
    TestWindow w(nullptr, path);
    QCOMPARE(w.getTitle(code), expected);
}

void TestFVFrame::addChildFrameGivesTab()
{
    FVMainWindow mw;
    auto* a = new TestWindow(&mw, "/data/a.ofd");
    auto* b = new TestWindow(&mw, "/data/b.pdf");
    mw.addChildFrame(a, true);
    mw.addChildFrame(b, true);

    FVNavigationBar* navi = mw.titleBar()->naviBar();
    FVTitleBarTabItem* tab = navi->findItem(a);
    QVERIFY(tab);
    QCOMPARE(tab->text(), QString("a.ofd"));
    QCOMPARE(tab->tips(), QString("/data/a.ofd"));
    QCOMPARE(navi->items().size(), 2);
    // The window added last is the active one, and the program title follows it.
    QCOMPARE(mw.activeMdiChild(), b);
    QVERIFY(mw.windowTitle().startsWith("b.pdf"));
    QCOMPARE(mw.findChildFrame("/data/a.ofd"), a);
    QVERIFY(!mw.findChildFrame("/data/c.ofd"));

    // With two windows the one after b is a again. The current mark must move with it, so both
    // tabs are checked.
    mw.activateNextSubWindow();
    QCOMPARE(mw.activeMdiChild(), a);
    QVERIFY(navi->findItem(a)->isCurrent());
    QVERIFY(!navi->findItem(b)->isCurrent());
}

// Eight documents with long names: the window can still be made as narrow as with one, and
// it fits a 1280 pixel screen; each tab shown tells a few characters of its name beside the
// ellipsis, clear of its close mark, and the tabs left out are in the overflow menu.
void TestFVFrame::manyTabsKeepTheWindowNarrow()
{
    FVMainWindow mw;
    mw.addChildFrame(new TestWindow(&mw, "/data/关于二〇二六年度预算执行情况的报告0.ofd"), true);
    // Measured with a single tab as the base; seven more must not widen it by a pixel.
    const int one = mw.minimumSizeHint().width();
    for (int i = 1; i < 8; ++i)
        mw.addChildFrame(new TestWindow(&mw, QString("/data/关于二〇二六年度预算执行情况的报告%1.ofd").arg(i)), true);
    // items() counts the tabs that are hidden for want of room too, so all eight are here although
    // fewer may be visible below.
    QCOMPARE(mw.titleBar()->naviBar()->items().size(), 8);
    QCOMPARE(mw.minimumSizeHint().width(), one);
    QVERIFY2(mw.minimumSizeHint().width() < 1280, qPrintable(QString::number(mw.minimumSizeHint().width())));
    mw.resize(1000, 700);
    mw.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mw));
    // A minimum width above 1000 would have pushed the window wider than asked.
    QVERIFY2(mw.width() <= 1000, qPrintable(QString::number(mw.width())));
    QDir().mkpath(FV_BINARY_DIR "/screenshots/fvframe");
    // A picture for a person to look at; no check depends on whether it was saved.
    mw.grab().save(FV_BINARY_DIR "/screenshots/fvframe/many-tabs.png");
    int shown = 0;
    for (FVTitleBarTabItem* tab : mw.titleBar()->naviBar()->items()) {
        if (!tab->isVisible())
            continue;
        ++shown;
        auto* close = tab->findChild<QToolButton*>(QStringLiteral("tabCloseButton"));
        QLabel* name = nullptr;
        // A tab may hold labels without text; the name is taken from a label that has some.
        for (QLabel* l : tab->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                name = l;
        QVERIFY(close && name && close->isVisible());
        // U+2026 is the ellipsis. The names are too long for a tab here, so each visible one must
        // be shortened.
        QVERIFY2(name->text().contains(QChar(0x2026)), qPrintable(name->text()));
        // At least four characters must be left once the ellipsis is taken out. remove() changes
        // the string in place, so it works on a copy.
        QVERIFY2(QString(name->text()).remove(QChar(0x2026)).size() >= 4, qPrintable(name->text()));
        // Measures the text in pixels against the label's inner width; wider text would be clipped
        // at the edge.
        QVERIFY2(name->fontMetrics().horizontalAdvance(name->text()) <= name->contentsRect().width(),
                 qPrintable(name->text()));
        QVERIFY2(!name->geometry().intersects(close->geometry()),
                 qPrintable(
                     QStringLiteral("name %1+%2, close mark at %3").arg(name->x()).arg(name->width()).arg(close->x())));
        QVERIFY(tab->rect().contains(close->geometry()));
    }
    QVERIFY(shown >= 1);
    // With all eight shown the overflow button must be hidden; with seven or fewer it must be
    // visible.
    QCOMPARE(mw.titleBar()->naviBar()->overflowButton()->isVisible(), shown < 8);
}

void TestFVFrame::openNoticeRefreshesTab()
{
    // A window added before its document arrived (a remote download): the tab and the
    // program title follow once it reports the document open.
    class LateWindow : public FVChildFrame
    {
    public:
        using FVChildFrame::FVChildFrame;
        // The path and the changed mark are set before OnOpen(), because the tab is expected to
        // show both as soon as the report is made.
        void arrive(const QString& path) { m_filePath = path; m_bModified = true; OnOpen(); }
    };
    FVMainWindow mw;
    auto* w = new LateWindow(&mw, false);
    mw.addChildFrame(w, true);
    FVTitleBarTabItem* tab = mw.titleBar()->naviBar()->findItem(w);
    // With no path yet the tab is blank, and the main window shows the program's own title instead
    // of a file name.
    QVERIFY(tab->text().isEmpty());
    QCOMPARE(mw.windowTitle(), FVMainWindow::applicationTitle());
    w->arrive("https://files.example/docs/收文.ofd?docIndex=1");
    QCOMPARE(tab->text(), QString("收文.ofd"));
    QVERIFY(tab->isChanged());
    QCOMPARE(mw.windowTitle(), QString("收文.ofd"));
    // The report of closing takes away the changed mark. The window is not removed here, so the
    // tab pointer can still be read.
    w->OnClose();
    QVERIFY(!tab->isChanged());
}

void TestFVFrame::removeTabGoesThroughCloseFile_data()
{
    QTest::addColumn<bool>("accepts");
    // The rows cross both answers with both ways of closing, by a call and by the tab's own
    // button.
    QTest::addColumn<bool>("clickCloseButton");
    QTest::newRow("closes") << true << false;
    QTest::newRow("refuses") << false << false;
    QTest::newRow("close button, refuses") << false << true;
    QTest::newRow("close button, closes") << true << true;
}

void TestFVFrame::removeTabGoesThroughCloseFile()
{
    QFETCH(bool, accepts);
    QFETCH(bool, clickCloseButton);
    FVMainWindow mw;
    // Becomes null by itself when the window is deleted, which the last checks rely on.
    QPointer<TestWindow> w = new TestWindow(&mw, "/data/a.ofd", accepts);
    mw.addChildFrame(w, true);
    FVNavigationBar* navi = mw.titleBar()->naviBar();
    FVTitleBarTabItem* tab = navi->findItem(w);

    // click() gives no result, so the returned answer can be checked only on the direct call. The
    // checks that follow hold for both ways.
    if (clickCloseButton)
        tab->findChild<QToolButton*>("tabCloseButton")->click();
    else
        QCOMPARE(navi->removeTab(tab), accepts);
    // Safe to read even after an accepted close, because the window is deleted later and not
    // during the call.
    QCOMPARE(w->closeCalls, 1);
    QCOMPARE(bool(navi->findItem(w)), !accepts);
    QCOMPARE(mw.childFrames().contains(w), !accepts);
    // Deferred deletions wait for an event loop, which does not run here, so they are carried out
    // by hand. Only after this may the pointer be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.isNull(), accepts);
    if (accepts)
        QVERIFY(!mw.activeMdiChild());
}

void TestFVFrame::deferredCloseWaitsForSureCloseFile()
{
    FVMainWindow mw;
    auto* w = new TestWindow(&mw, "/data/a.ofd", false);
    mw.addChildFrame(w, true);
    // The window refuses, so the answer is false and the window stays, as it would while a prompt
    // is still open.
    QCOMPARE(mw.dynamicCall("closeFile", {}), QVariant(false));
    mw.sureCloseFile(w, false);   // the user cancelled the prompt
    QCOMPARE(mw.activeMdiChild(), w);
    // The window would still refuse in close(), yet it goes: the sure answer settles the matter
    // without its consent.
    mw.sureCloseFile(w, true);    // the user saved or discarded
    QVERIFY(mw.childFrames().isEmpty());
    QVERIFY(!mw.titleBar()->naviBar()->findItem(w));
}

void TestFVFrame::closeWindowStopsAtRefusal()
{
    FVMainWindow mw;
    auto* a = new TestWindow(&mw, "/data/a.ofd", true);
    auto* b = new TestWindow(&mw, "/data/b.ofd", false);
    auto* c = new TestWindow(&mw, "/data/c.ofd", true);
    for (TestWindow* w : {a, b, c})
        mw.addChildFrame(w, true);
    // Windows are asked in the order they were added: a closes, b refuses, and c is not asked at
    // all. So b and c are left, and c counts no call.
    QVERIFY(!mw.closeWindow());
    QCOMPARE(mw.childFrames(), (QList<FVChildFrame*>{b, c}));
    QCOMPARE(c->closeCalls, 0);
    b->setAccepts(true);
    // The second run starts with what was left; now that b agrees, both go and the result is true.
    QVERIFY(mw.closeWindow());
    QVERIFY(mw.childFrames().isEmpty());
}

void TestFVFrame::tabEncryptMarks_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("none") << 0;
    QTest::newRow("permission password") << 1;
    QTest::newRow("encrypted") << 2;
    QTest::newRow("both") << 3;
}

void TestFVFrame::tabEncryptMarks()
{
    QFETCH(int, bits);
    FVMainWindow mw;
    auto* w = new TestWindow(&mw, "/data/a.ofd");
    mw.addChildFrame(w, true);
    // Sets both marks first, so that the row's value has something to clear. With bits 1, mark 2
    // must disappear again.
    mw.setChildFrameEncrypt(w, 3);
    mw.setChildFrameEncrypt(w, bits);   // a later report replaces the marks
    FVTitleBarTabItem* tab = mw.titleBar()->naviBar()->findItem(w);
    QCOMPARE(tab->hasEncrypt(1), bool(bits & 1));
    QCOMPARE(tab->hasEncrypt(2), bool(bits & 2));
}

void TestFVFrame::settingsSources_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    // The file written below says 150 and the test map 75; the map is asked first, then the file,
    // then the default.
    QTest::newRow("test map wins over the file") << "ZoomPercent" << QVariant(75);
    QTest::newRow("file wins over the default") << "SaveEnable" << QVariant(false);
    QTest::newRow("file value of a text key") << "PageBG" << QVariant(QString("#101010"));
    // The name of a group in the file, not of a single key, gives its entries together as a map.
    QTest::newRow("group gives a map")
        << "ToolEnabled" << QVariant(QVariantMap{{"all", 2}, {"annot_button_note", 1}});
    // The file has "abc" here. It cannot be read as a number, so the default 1 holds and not 0.
    QTest::newRow("bad number keeps the default") << "ZoomMode" << QVariant(1);
    QTest::newRow("default when nowhere") << "PageLayout" << QVariant(0);
    QTest::newRow("encryption user default") << "EncryptUserName" << QVariant(QString("admin"));
    QTest::newRow("unknown") << "NoSuchKey" << QVariant();
}

void TestFVFrame::settingsSources()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QFile f(FVMainWindow::settingsFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // One file serves all rows. PageLayout, EncryptUserName and NoSuchKey are left out of it on
    // purpose for the rows that expect a default or nothing.
    f.write("[General]\nZoomPercent=150\nSaveEnable=false\nPageBG=#101010\nZoomMode=abc\n"
            "[ToolEnabled]\nall=2\nannot_button_note=1\n");
    f.close();
    FVMainWindow::setTestSettings({{"ZoomPercent", 75}});
    FVMainWindow mw;
    const QVariant got = mw.dynamicCall("getSettingValue", {key});
    // Validity is compared first, so the unknown key is settled without comparing values.
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(got, expected);
}

// Page views read their background at every paint; a file rewritten at once, to the same size,
// must still show its new value.
void TestFVFrame::settingsFileRewrittenShows()
{
    FVMainWindow::setTestSettings({});
    FVMainWindow mw;
    // Each colour has seven characters, so the size never changes, and the writes follow at once,
    // so a coarse time stamp may not change either. Going back to the first colour also catches a
    // value kept from the second round.
    for (const char* colour : {"#101010", "#202020", "#101010"}) {
        QFile f(FVMainWindow::settingsFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[General]\nPageBG=") + colour + "\n");
        f.close();
        QCOMPARE(mw.settingValue("PageBG").toString(), QString(colour));
    }
    // Without the file the default must come back, not the last colour read from it.
    QVERIFY(QFile::remove(FVMainWindow::settingsFilePath()));
    QCOMPARE(mw.settingValue("PageBG").toString(), QString("#E6E6E6"));
}

void TestFVFrame::controlPropsAndToolEnabled()
{
    FVMainWindow mw;
    auto* w = new TestFixedWindow(&mw);
    mw.addChildFrame(w, true);
    // A Qt button takes a checked state only once it is checkable, so these two calls must keep
    // this order.
    w->updateControlProp("page_button_first", "checkable", true, "");
    w->updateControlProp("page_button_first", "checked", true, "");
    QCOMPARE(w->getControlProp("page_button_first", "checked"), QVariant(true));
    QVERIFY(!w->getControlProp("no_such_control", "checked").isValid());
    // An empty id names no control; the call just has to return.
    w->updateControlProp("", "enabled_perms", false, "enabled");   // nothing happens

    QWidget container;
    auto* entry = new QToolButton(&container);
    entry->setObjectName("quick_access_save");
    // The entry is found by its object name inside the container that is passed in.
    w->updateToolEnabled("quick_access_save", false, &container);
    QVERIFY(!entry->isEnabled());
    // Without a container there is nowhere to look, so the entry keeps its disabled state from the
    // call before.
    w->updateToolEnabled("quick_access_save", true, nullptr);
    QVERIFY(!entry->isEnabled());
}

void TestFVFrame::lockScreenCoversWindow()
{
    FVMainWindow mw;
    auto* w = new TestFixedWindow(&mw);
    mw.addChildFrame(w, true);
    mw.show();
    // The cover's isVisible() is true only when the windows around it are shown, so the main
    // window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&mw));
    w->LockScreen();
    QVERIFY(w->isScreenLocked());
    auto* cover = w->findChild<QWidget*>("fvLockCover");
    QVERIFY(cover && cover->isVisible());
    // A child's geometry is given in its parent's coordinates, so equality with rect() means that
    // the whole window is covered.
    QCOMPARE(cover->geometry(), w->rect());
    w->UnLockScreen();
    QVERIFY(!w->isScreenLocked());
}

void TestFVFrame::cloudFileByFileIdQuery()
{
    // It takes both a web address and a fileID in its query: the next two lines each lack one, the
    // first having only docIndex and the second being a local path.
    QVERIFY(TestWindow(nullptr, "https://cloud.example/d.ofd?fileID=42").isMyCloudFile());
    QVERIFY(!TestWindow(nullptr, "https://cloud.example/d.ofd?docIndex=1").isMyCloudFile());
    QVERIFY(!TestWindow(nullptr, "/home/u/d.ofd").isMyCloudFile());
}

// Builds the application object before the test object, as widgets need one, then runs
// initTestCase() ahead of the tests.
QTEST_MAIN(TestFVFrame)
#include "tst_fvframe.moc"
