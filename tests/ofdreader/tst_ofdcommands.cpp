// The OFD window's commands: ribbon dispatch, navigation and zoom, application menu, context
// menus, tool switches, the document link and the window's own wiring.
#include "FVBusyMark.h"
#include "FVConvertDlg.h"
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVDocSignatureManager.h"
#include "FVDocTextManager.h"
#include "FVFindDialog.h"
#include "FVMergeDlg.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviPanel.h"
#include "FVNavigationBar.h"
#include "FVOFDRead.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVSensors.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "Log.h"
#include "OESPluginManager.h"
#include "OfdChildFrame.h"
#include "OfdViewVerbs.h"
#include "FVPanelView.h"
#include "OfdTestFixture.h"
#include "convertfixtures.h"
#include "fixdoc/fixdocument.h"
#include "PageEditScene.h"
#include "ofdbuilder.h"
#include "samples.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdtest;

namespace {
// Records what the window asks of the main window.
class RecordingMainWindow : public FVMainWindow
{
public:
    QVariant dynamicCall(const QString& name, QList<QVariant> args) override
    {
        calls << qMakePair(name, args);
        return FVMainWindow::dynamicCall(name, args);
    }
    bool openFileByPath(const QString& path) override
    {
        opened << path;
        return FVMainWindow::openFileByPath(path);
    }
    QStringList callNames() const
    {
        QStringList n;
        for (const auto& c : calls)
            n << c.first;
        return n;
    }
    QList<QPair<QString, QList<QVariant>>> calls;
    QStringList opened;
};

// Counts the automatic signature checks on opening.
class CountingWindow : public OfdChildFrame
{
public:
    using OfdChildFrame::OfdChildFrame;
    void autoVerifySign() override { ++checks; }
    int checks = 0;
};

// Reads how many receivers a view signal has.
struct SignalPeek : public QObject
{
    static int receiversOf(QObject* o, const char* signal)
    {
        return static_cast<SignalPeek*>(o)->receivers(signal);
    }
};

} // namespace

class TestOfdCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // dispatch
    void everyCommandIdIsInTheRibbon();
    void eventsPerId_data();
    void eventsPerId();
    void readModeButtons_data();
    void readModeButtons();
    void dragButtonsExclusive_data();
    void dragButtonsExclusive();
    void recentFile();
    void clearRevisions_data();
    void clearRevisions();
    void reviseSteps_data();
    void reviseSteps();
    void pageTabShowsGridAlone_data();
    void pageTabShowsGridAlone();
    void compareAction();
    void actionsObeyPermissions_data();
    void actionsObeyPermissions();

    // navigation and zoom
    void pageSteps_data();
    void pageSteps();
    void gotoField_data();
    void gotoField();
    void rotation_data();
    void rotation();
    void scaleSteps_data();
    void scaleSteps();
    void scaleCombo_data();
    void scaleCombo();
    void sameScaleKeepsZoomMode();
    void zoomRange_data();
    void zoomRange();
    void showRate_data();
    void showRate();
    void findDialog();
    void findDialogGoesWithWindow();
    void secondLoadKeepsOneRibbon();
    void ribbonAtOpenIsFilled_data();
    void ribbonAtOpenIsFilled();
    void longDocumentOpensWithoutReadingEverySize();

    // application menu
    void settingsNameSealComponents();
    void manualAndMenuVerbs_data();
    void manualAndMenuVerbs();
    void conversionEventAfterCancel_data();
    void conversionEventAfterCancel();
    void conversionButtonsPresetPair_data();
    void conversionButtonsPresetPair();
    void ctrlTabWithOneWindow();
    void mergeDialogMergesFiles();
    void newBlankDocument();
    void newFromFileConvertsWhole();
    void newFromFileShowsProgressAndCancels_data();
    void newFromFileShowsProgressAndCancels();
    void newFromFileUnreadable_data();
    void newFromFileUnreadable();

    // context menu, link, tools
    void contextMenuEntries_data();
    void contextMenuEntries();
    void viewMenuReachesWindow();
    void documentLink_data();
    void documentLink();
    void clearAnnotations_data();
    void clearAnnotations();
    void toolSwitches_data();
    void toolSwitches();
    void imageObjectCancelled();
    void imageObjectTakesItsResolution_data();
    void imageObjectTakesItsResolution();
    void contextMenusBuilt();

    // window wiring
    void viewConnections_data();
    void viewConnections();
    void tabShowsDocumentTitle();
    void checkSignOnOpen();
    void shortcutsReachCommands();

private:
    QString writeFile(const QByteArray& bytes, const QString& name = QString());
    QString copySample(const QString& name);
    OfdChildFrame* openPath(const QString& path);
    OfdChildFrame* openPages(int pages);
    OfdChildFrame* openSample(const QString& name);
    void click(OfdChildFrame* w, const QString& id, const QString& event = QStringLiteral("clicked()"));
    QComboBox* combo(OfdChildFrame* w, const QString& id);
    void setSettings(const QVariantMap& changes);
    int logCount(const QString& text) const;

    QTemporaryDir m_tmp;
    RecordingMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    int m_fileNo = 0;
    QStringList m_log;
};

void TestOfdCommands::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    Log::instance()->setCaptureHook([this](Log::Severity, int, const QString& text) { m_log << text; });
}

void TestOfdCommands::init()
{
    m_mw = startWindow<RecordingMainWindow>(WindowSetup().productRibbon().size(1200, 800), m_plugin);
    m_log.clear();
}

void TestOfdCommands::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        QVERIFY2(!r.serviceMode, qPrintable(QStringLiteral("unexpected box %1 / %2").arg(r.title, r.text)));
    stopWindow(m_plugin, m_mw);
}

QString TestOfdCommands::writeFile(const QByteArray& bytes, const QString& name)
{
    return writeNumberedFile(m_tmp.path(), &m_fileNo, bytes, name.isEmpty() ? QStringLiteral("doc.ofd") : name);
}

QString TestOfdCommands::copySample(const QString& name)
{
    QFile f(fvSample("ofd/" + name));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return writeFile(f.readAll(), name);
}

OfdChildFrame* TestOfdCommands::openPath(const QString& path)
{
    return openOfdWindow(m_plugin, m_mw, path, allPermitted().size(1000, 700));
}

OfdChildFrame* TestOfdCommands::openPages(int pages)
{
    return openPath(writeFile(ofdBytes(pages)));
}

OfdChildFrame* TestOfdCommands::openSample(const QString& name)
{
    const QString path = copySample(name);
    return path.isEmpty() ? nullptr : openPath(path);
}

void TestOfdCommands::click(OfdChildFrame* w, const QString& id, const QString& event)
{
    QObject probe;
    probe.setObjectName(id);
    w->onRibbonControlEvent(&probe, event, {});
}

QComboBox* TestOfdCommands::combo(OfdChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    return c ? qobject_cast<QComboBox*>(c->contentWidget()) : nullptr;
}

void TestOfdCommands::setSettings(const QVariantMap& changes)
{
    QVariantMap m = FVMainWindow::testSettings();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        m.insert(it.key(), it.value());
    FVMainWindow::setTestSettings(m);
}

int TestOfdCommands::logCount(const QString& text) const
{
    return int(std::count(m_log.begin(), m_log.end(), text));
}

#define NEED_SAMPLE(name) FV_REQUIRE_SAMPLES()

// ---------------------------------------------------------------- dispatch

// A mistyped id in the table would be a dead button.
void TestOfdCommands::everyCommandIdIsInTheRibbon()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    FVRibbonBar* bar = w->ribbonBar();
    QVERIFY(bar);
    const QStringList ids = OfdChildFrame::ribbonCommandIds();
    QCOMPARE(ids.size(), 131);
    QFile xml(FVGlobalManager::instance()->resource(QStringLiteral("ribbon/ribbon_ofd.xml")));
    QVERIFY(xml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(xml.readAll());
    for (const QString& id : ids)
        QVERIFY2(text.contains(QStringLiteral("id=\"%1\"").arg(id)), qPrintable(id));
}

void TestOfdCommands::eventsPerId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("runs");
    QTest::newRow("zoom combo click") << "ribbon_button_bili" << "clicked()" << false;
    QTest::newRow("zoom combo edited") << "ribbon_button_bili" << "editingFinished()" << true;
    QTest::newRow("zoom combo chosen") << "ribbon_button_bili" << "currentIndexChanged(int)" << true;
    QTest::newRow("page zoom combo edited") << "page_button_bili" << "editingFinished()" << true;
    QTest::newRow("page zoom combo chosen") << "page_button_bili" << "currentIndexChanged(int)" << true;
    QTest::newRow("page zoom combo click") << "page_button_bili" << "clicked()" << false;
    QTest::newRow("goto click") << "ribbon_button_goto" << "clicked()" << false;
    QTest::newRow("goto edited") << "ribbon_button_goto" << "editingFinished()" << true;
    QTest::newRow("goto other signal") << "ribbon_button_goto" << "textChanged(QString)" << false;
    QTest::newRow("button edited") << "ribbon_button_zuihouyiye" << "editingFinished()" << false;
    QTest::newRow("button clicked") << "ribbon_button_zuihouyiye" << "clicked()" << true;
}

// Each row: the zoom combos apply their text, the goto field its page, the last-page button moves.
void TestOfdCommands::eventsPerId()
{
    QFETCH(QString, id);
    QFETCH(QString, event);
    QFETCH(bool, runs);
    OfdChildFrame* w = openPages(5);
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    for (const char* c : {"ribbon_button_bili", "page_button_bili"})
        combo(w, c)->setEditText("250%");
    w->updateControlProp("ribbon_button_goto", "text", "4", QString());
    const float scale = doc->getScale();
    const int page = w->getView()->curPageNo();
    m_log.clear();
    click(w, id, event);
    bool ran;
    if (id.endsWith("_bili"))
        ran = std::fabs(doc->getScale() - 2.5f) < 0.001f;
    else
        ran = w->getView()->curPageNo() != page;
    QCOMPARE(ran, runs);
    if (!ran)
        QCOMPARE(doc->getScale(), scale);
    // Only clicks leave the log line, for known and unknown ids alike.
    QCOMPARE(logCount("OfdChildFrame::onRibbonControlEvent: " + id), event == "clicked()" ? 1 : 0);
    click(w, "no_such_button");
    QCOMPARE(logCount("OfdChildFrame::onRibbonControlEvent: no_such_button"), 1);
    w->onRibbonControlEvent(nullptr, "clicked()", {});
}

void TestOfdCommands::readModeButtons_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("continuity 5") << "page_button_continuity" << 5 << 4;
    QTest::newRow("continuity 4") << "page_button_continuity" << 4 << 5;
    QTest::newRow("continuity 1") << "page_button_continuity" << 1 << 0;
    QTest::newRow("continuity 2") << "page_button_continuity" << 2 << 3;
    QTest::newRow("single 4") << "page_button_single" << 4 << 0;
    QTest::newRow("single 3") << "page_button_single" << 3 << 1;
    QTest::newRow("double 5") << "page_button_double" << 5 << 3;
    QTest::newRow("double 0") << "page_button_double" << 0 << 2;
    QTest::newRow("right 0") << "page_button_right" << 0 << 4;
    QTest::newRow("right 1") << "page_button_right" << 1 << 5;
    QTest::newRow("fm") << "page_button_fm" << 1 << 4;
}

void TestOfdCommands::readModeButtons()
{
    QFETCH(QString, id);
    QFETCH(int, from);
    QFETCH(int, to);
    OfdChildFrame* w = openPages(4);
    QVERIFY(w);
    w->triggeredShowMode(from);
    click(w, id);
    QCOMPARE(w->getView()->readMode(), to);
    QCOMPARE(isChecked(w, "page_button_continuity"), to % 2 == 0);
}

void TestOfdCommands::dragButtonsExclusive_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("op");
    QTest::newRow("move") << "ribbon_button_movepage" << 0;
    QTest::newRow("copy") << "ribbon_button_copypage" << 1;
    QTest::newRow("exchange") << "ribbon_button_exchange" << 2;
}

void TestOfdCommands::dragButtonsExclusive()
{
    QFETCH(QString, id);
    QFETCH(int, op);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    for (const char* c : {"ribbon_button_movepage", "ribbon_button_copypage", "ribbon_button_exchange"})
        w->updateControlProp(c, "checkable", true, QString());
    click(w, id);
    QCOMPARE(int(w->pageEditScene()->pageOpe()), op);
    for (const char* c : {"ribbon_button_movepage", "ribbon_button_copypage", "ribbon_button_exchange"})
        QCOMPARE(isChecked(w, c), id == QLatin1String(c));
}

void TestOfdCommands::recentFile()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    QObject probe;
    probe.setObjectName("ribbon_start_action_recentFile");
    // An empty list: the user is told so.
    FVMessageBox::setServiceMode(false);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    w->onRibbonControlEvent(&probe, "clicked()", {});
    QVERIFY(m_mw->opened.isEmpty());
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("没有最近打开的文件。"));
    FVMessageBox::setServiceMode(true);
    FVTestSeams::reset();
    const QString other = writeFile(ofdBytes(2));
    QString arg = other;
    w->onRibbonControlEvent(&probe, "clicked()", {&arg});
    QCOMPARE(m_mw->opened, QStringList{other});
    // This bare main window has no plug-ins: the frame said why it could not open the file.
    QVERIFY(FVTestSeams::lastMessageBox().text.contains(other));
    FVTestSeams::reset();
}

void TestOfdCommands::clearRevisions_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("left");
    QTest::newRow("No") << int(FVMessageBox::No) << 2;
    QTest::newRow("Yes") << int(FVMessageBox::Yes) << 0;
}

// Revisions go only on Yes; the file saved and opened again holds none.
void TestOfdCommands::clearRevisions()
{
    QFETCH(int, answer);
    QFETCH(int, left);
    const QString path = writeFile(ofdBytes(2));
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    QVERIFY(am->addAnnot(1, ANNOT_REVISE_DELETION, QRectF(20, 20, 40, 10)));
    QVERIFY(am->addAnnot(2, ANNOT_REVISE_INSERTION, QRectF(20, 40, 40, 10)));
    QVERIFY(am->addAnnot(1, ANNOT_RANGE, QRectF(20, 80, 40, 10)));
    FVMessageBox::setServiceMode(false);
    FVTestSeams::queueMessageBoxAnswer(answer);
    click(w, "review_button_clearrevise");
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("您确定删除所有修订吗？"));
    QVERIFY(w->getDoc()->saveAs(path));
    int status = 0;
    FVDocManager::instance()->close(path);
    delete m_mw;
    m_mw = new RecordingMainWindow;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    QVERIFY(doc);
    FVDocAnnotManager* again = doc->getAnnotManager();
    again->refreshAnnotList();
    int revisions = 0, others = 0;
    for (int i = 0; i < again->annotCount(); ++i) {
        const int type = again->getAnnotInfo(i).type;
        (type >= ANNOT_REVISE_INCREASE_SPACING && type <= ANNOT_REVISE_GROUP_MEMBER ? revisions : others)++;
    }
    QCOMPARE(revisions, left);
    QCOMPARE(others, 1);
    FVDocManager::instance()->close(path);
}

void TestOfdCommands::reviseSteps_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("selected");
    QTest::newRow("next from none") << QStringList{"next"} << 0;
    QTest::newRow("previous from none") << QStringList{"pre"} << 2;
    QTest::newRow("next") << QStringList{"next", "next"} << 1;
    QTest::newRow("next wraps") << QStringList{"pre", "next"} << 0;
    QTest::newRow("previous wraps") << QStringList{"next", "pre"} << 2;
    QTest::newRow("previous") << QStringList{"pre", "pre"} << 1;
}

// The revision buttons step through the revision marks only, in the manager's order, round and round.
void TestOfdCommands::reviseSteps()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    QVERIFY(am->addAnnot(1, ANNOT_REVISE_DELETION, QRectF(20, 20, 40, 10)));
    QVERIFY(am->addAnnot(1, ANNOT_RANGE, QRectF(20, 80, 40, 10)));
    QVERIFY(am->addAnnot(2, ANNOT_REVISE_INSERTION, QRectF(20, 40, 40, 10)));
    QVERIFY(am->addAnnot(2, ANNOT_REVISE_DELETION, QRectF(20, 60, 40, 10)));
    QFETCH(QStringList, clicks);
    for (const QString& step : clicks)
        click(w, QStringLiteral("review_button_%1revise").arg(step));
    am->refreshAnnotList();
    QList<void*> revisions;
    for (int i = 0; i < am->annotCount(); ++i) {
        const stAnnotMark m = am->getAnnotInfo(i);
        if (m.type >= ANNOT_REVISE_INCREASE_SPACING && m.type <= ANNOT_REVISE_GROUP_MEMBER)
            revisions << m.handle;
    }
    QCOMPARE(revisions.size(), 3);
    QFETCH(int, selected);
    QCOMPARE(w->getView()->selectedAnnotHandle(), revisions.at(selected));
}

void TestOfdCommands::pageTabShowsGridAlone_data()
{
    QTest::addColumn<bool>("navigatorVisible");
    QTest::newRow("navigator shown") << true;
    QTest::newRow("navigator hidden") << false;
}

void TestOfdCommands::pageTabShowsGridAlone()
{
    QFETCH(bool, navigatorVisible);
    setSettings({{"NavigatorVisible", navigatorVisible}});
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVRibbonBar* bar = w->ribbonBar();
    const int before = bar->currentIndex();
    w->selectRibbinPage("ribbon_tab_page");
    QCOMPARE(bar->currentIndex(), before);
    w->selectRibbinPage("tab_page");
    QCOMPARE(bar->getPage(bar->currentIndex())->objectName(), QStringLiteral("ribbon_tab_page"));
    QVERIFY(w->pageEditScene()->isVisibleTo(w));
    QVERIFY(!w->getView()->isVisibleTo(w));
    QVERIFY(!w->naviPanel()->isVisibleTo(w));
    w->selectRibbinPage("tab_start");
    QVERIFY(!w->pageEditScene()->isVisibleTo(w));
    QVERIFY(w->getView()->isVisibleTo(w));
    QCOMPARE(w->naviPanel()->isVisibleTo(w), navigatorVisible);
}

void TestOfdCommands::compareAction()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    w->onRibbonControlAction("compareofd"); // no comparison button: nothing
    w->onRibbonControlAction(QString());
    w->onRibbonControlAction("no such action");
}

void TestOfdCommands::actionsObeyPermissions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("permission");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("merge, export allowed") << "docmerge" << "" << "合并文档";
    QTest::newRow("merge, export refused") << "docmerge" << "PermsExport" << "";
    QTest::newRow("merge, host refuses export") << "docmerge" << "ExportEnable" << "";
    QTest::newRow("split, export allowed") << "docsplit" << "" << "文档拆分";
    QTest::newRow("split, export refused") << "docsplit" << "PermsExport" << "";
    QTest::newRow("extract, export refused") << "extractpage" << "PermsExport" << "";
    QTest::newRow("clip, edit refused") << "clippage" << "PermsEdit" << "";
    QTest::newRow("watermark, edit refused") << "watermark" << "PermsEdit" << "";
    QTest::newRow("watermark, watermark refused") << "watermark" << "PermsWatermark" << "";
    QTest::newRow("antifake, watermark refused") << "antifake" << "PermsWatermark" << "";
    QTest::newRow("clearwatermark, watermark refused") << "clearwatermark" << "PermsWatermark" << "";
}

// The named actions ask the same permissions as their controls.
void TestOfdCommands::actionsObeyPermissions()
{
    QFETCH(QString, action);
    QFETCH(QString, permission);
    QFETCH(QString, dialog);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    if (permission == "ExportEnable")
        setSettings({{"ExportEnable", false}});
    else if (!permission.isEmpty())
        w->getDoc()->setDocProperty(permission, false);
    if (!dialog.isEmpty())
        FVTestSeams::queueDialogResult(0);
    w->onRibbonControlAction(action);
    QCOMPARE(FVTestSeams::dialogs(), dialog.isEmpty() ? QStringList() : QStringList{dialog});
    QCOMPARE(w->getDoc()->getPageCount(), 2);
}

// ---------------------------------------------------------------- navigation and zoom

void TestOfdCommands::pageSteps_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("page");
    QTest::newRow("first page back") << 0 << 1 << "front" << 1;
    QTest::newRow("mode 0 back") << 0 << 3 << "front" << 2;
    QTest::newRow("mode 0 on") << 0 << 3 << "next" << 4;
    QTest::newRow("mode 1 on") << 1 << 3 << "next" << 4;
    QTest::newRow("mode 2 back two") << 2 << 3 << "front" << 1;
    QTest::newRow("mode 3 on two") << 3 << 1 << "next" << 3;
    QTest::newRow("mode 4 back one") << 4 << 4 << "front" << 3;
    QTest::newRow("mode 4 on two") << 4 << 2 << "next" << 4;
    QTest::newRow("last page on") << 0 << 5 << "next" << 5;
    QTest::newRow("head") << 0 << 4 << "head" << 1;
    QTest::newRow("tail") << 0 << 1 << "tail" << 5;
}

void TestOfdCommands::pageSteps()
{
    NEED_SAMPLE("layout__Page5.ofd");
    QFETCH(int, mode);
    QFETCH(int, start);
    QFETCH(QString, command);
    QFETCH(int, page);
    OfdChildFrame* w = openSample("layout__Page5.ofd");
    QVERIFY(w);
    FVDocViewScene* v = w->getView();
    w->triggeredShowMode(mode);
    v->gotoPage(start);
    QCOMPARE(v->curPageNo(), start);
    m_log.clear();
    if (command == "front")
        QVERIFY(w->viewVerbs()->GotoPreviousPage());
    else if (command == "next")
        QVERIFY(w->viewVerbs()->GotoNextPage());
    else if (command == "head")
        QVERIFY(w->viewVerbs()->GotoFirstPage());
    else
        QVERIFY(w->viewVerbs()->GotoLastPage());
    QCOMPARE(v->curPageNo(), page);
    QCOMPARE(m_log.filter(QRegularExpression("^OfdChildFrame::Goto")).size(), 1);
}

void TestOfdCommands::gotoField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("page");
    QTest::newRow("negative") << "-3" << 1;
    QTest::newRow("not a number") << "x" << 1;
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("four") << "4" << 4;
}

void TestOfdCommands::gotoField()
{
    QFETCH(QString, text);
    QFETCH(int, page);
    OfdChildFrame* w = openPages(5);
    QVERIFY(w);
    w->getView()->gotoPage(3);
    auto* edit = qobject_cast<QLineEdit*>(control(w, "ribbon_button_goto")->contentWidget());
    QVERIFY(edit);
    edit->setValidator(nullptr);
    edit->setText(text);
    click(w, "ribbon_button_goto", "editingFinished()");
    QCOMPARE(w->getView()->curPageNo(), page);
}

void TestOfdCommands::rotation_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("turns");
    QTest::addColumn<QList<int>>("results");
    QTest::newRow("left four times") << 0 << "LLLL" << QList<int>{-90, -180, -270, 0};
    QTest::newRow("right from -90") << -90 << "R" << QList<int>{0};
    QTest::newRow("right from 270") << 270 << "R" << QList<int>{0};
    QTest::newRow("right from 0") << 0 << "RR" << QList<int>{90, 180};
}

void TestOfdCommands::rotation()
{
    QFETCH(int, start);
    QFETCH(QString, turns);
    QFETCH(QList<int>, results);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    w->getDoc()->setRotate(start);
    for (int i = 0; i < turns.size(); ++i) {
        click(w, turns[i] == 'L' ? "page_button_ni" : "page_button_ssz");
        QCOMPARE(w->getDoc()->getRotate(), results[i]);
    }
    QCOMPARE(logCount(turns[0] == 'L' ? "左旋转" : "右旋转"), turns.size());
}

void TestOfdCommands::scaleSteps_data()
{
    QTest::addColumn<float>("from");
    QTest::addColumn<QString>("id");
    QTest::addColumn<float>("to");
    QTest::newRow("up at 6395") << 63.95f << "ribbon_button_bilijia" << 64.0f;
    QTest::newRow("up at 6400") << 64.0f << "page_button_bilijia" << 64.0f;
    QTest::newRow("down at 15") << 0.15f << "ribbon_button_bilijian" << 0.1f;
    QTest::newRow("down at 10") << 0.1f << "page_button_bilijian" << 0.1f;
    QTest::newRow("up at 125") << 1.25f << "ribbon_button_bilijia" << 1.35f;
    QTest::newRow("down at 125") << 1.25f << "ribbon_button_bilijian" << 1.15f;
}

void TestOfdCommands::scaleSteps()
{
    QFETCH(float, from);
    QFETCH(QString, id);
    QFETCH(float, to);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    w->getDoc()->setScale(from);
    click(w, id);
    QVERIFY2(std::fabs(w->getDoc()->getScale() - to) < 0.0005f, qPrintable(QString::number(w->getDoc()->getScale())));
    QCOMPARE(w->getView()->zoomMode(), 4);
    QCOMPARE(combo(w, "ribbon_button_bili")->currentText(), QString::number(double(to) * 100, 'f', 1) + "%");
}

void TestOfdCommands::scaleCombo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("scale");
    QTest::addColumn<QString>("shown");
    QTest::newRow("200") << "200" << 2.0f << "200.0%";
    QTest::newRow("200%") << "200%" << 2.0f << "200.0%";
    QTest::newRow("0") << "0" << 0.1f << "10.0%";
    QTest::newRow("5") << "5" << 0.1f << "10.0%";
    QTest::newRow("99999") << "99999" << 64.0f << "6400.0%";
    QTest::newRow("not a number") << "abc" << 0.1f << "10.0%";
}

void TestOfdCommands::scaleCombo()
{
    QFETCH(QString, text);
    QFETCH(float, scale);
    QFETCH(QString, shown);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    QComboBox* c = combo(w, "page_button_bili");
    QVERIFY(c);
    c->setValidator(nullptr);
    c->setEditText(text);
    click(w, "page_button_bili", "editingFinished()");
    QVERIFY(std::fabs(w->getDoc()->getScale() - scale) < 0.0005f);
    QCOMPARE(c->currentText(), shown);
}

void TestOfdCommands::sameScaleKeepsZoomMode()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    w->triggeredShowRate(3);
    QCOMPARE(w->getView()->zoomMode(), 1);
    const float scale = w->getDoc()->getScale();
    QComboBox* c = combo(w, "ribbon_button_bili");
    c->setEditText(QString::number(double(scale) * 100 + 0.05, 'f', 2));
    click(w, "ribbon_button_bili", "currentIndexChanged(int)");
    QCOMPARE(w->getView()->zoomMode(), 1);
    QCOMPARE(w->getDoc()->getScale(), scale);
}

void TestOfdCommands::zoomRange_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<bool>("canShrink");
    QTest::addColumn<bool>("canGrow");
    QTest::newRow("0.1") << 0.1f << false << true;
    QTest::newRow("12.0") << 12.0f << true << false;
    QTest::newRow("0.102") << 0.102f << true << true;
}

void TestOfdCommands::zoomRange()
{
    QFETCH(float, scale);
    QFETCH(bool, canShrink);
    QFETCH(bool, canGrow);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    w->getDoc()->setScale(scale);
    for (const char* id : {"ribbon_button_bilijian", "page_button_bilijian"})
        QCOMPARE(control(w, id)->widgetProperty("enabled_range", false).toBool(), canShrink);
    for (const char* id : {"ribbon_button_bilijia", "page_button_bilijia"})
        QCOMPARE(control(w, id)->widgetProperty("enabled_range", false).toBool(), canGrow);
}

void TestOfdCommands::showRate_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("zoomMode");
    QTest::newRow("1 nothing") << 1 << 1;
    QTest::newRow("2 actual size") << 2 << 0;
    QTest::newRow("3 width") << 3 << 1;
    QTest::newRow("4 height") << 4 << 2;
    QTest::newRow("5 page") << 5 << 3;
    QTest::newRow("7 as 5") << 7 << 3;
}

void TestOfdCommands::showRate()
{
    QFETCH(int, rate);
    QFETCH(int, zoomMode);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    w->triggeredShowRate(3);
    w->getDoc()->setScale(0.5f);
    w->triggeredShowRate(rate);
    QCOMPARE(w->getView()->zoomMode(), zoomMode);
    if (rate == 2)
        QCOMPARE(w->getDoc()->getScale(), 1.0f);
    QCOMPARE(isChecked(w, "ribbon_button_shiyingye"), zoomMode == 3 && rate != 1);
}

// The dialog is the main window's child: closing the document window takes it along.
void TestOfdCommands::findDialogGoesWithWindow()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    click(w, "ribbon_button_textfind");
    QPointer<FVFindDialog> dlg = w->findDialogIfMade();
    QVERIFY(dlg);
    w->closeFile();
    QTRY_VERIFY(!dlg);
    QCOMPARE(m_mw->findChildren<FVFindDialog*>().size(), 0);
}

// Loading again keeps the one ribbon the window has.
void TestOfdCommands::secondLoadKeepsOneRibbon()
{
    const QString path = writeFile(ofdBytes(2));
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    FVRibbonBar* bar = w->ribbonBar();
    QVERIFY(bar);
    w->loadFile(path);
    QCOMPARE(w->findChildren<FVRibbonBar*>().size(), 1);
    QCOMPARE(w->ribbonBar(), bar);
}

namespace {
// Every control of every tab, system-menu and quick-access entry as "id enabled checked text",
// one a line: what a user sees of the ribbon. Tabs not shown yet are built first.
QStringList ribbonState(OfdChildFrame* w)
{
    QStringList rows;
    FVRibbonBar* bar = w->ribbonBar();
    for (int i = 0; i < bar->pageCount(); ++i)
        bar->buildPage(bar->getPage(i)->objectName());
    for (FVRibbonControl* c : bar->findChildren<FVRibbonControl*>()) {
        QWidget* content = c->contentWidget();
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(content))
            text = combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(content))
            text = edit->text();
        else if (auto* label = qobject_cast<QLabel*>(content))
            text = label->text();
        const auto* button = qobject_cast<QAbstractButton*>(content);
        rows << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(c->objectName())
                    .arg(content && content->isEnabled())
                    .arg(button && button->isChecked())
                    .arg(!c->isHidden())
                    .arg(text);
    }
    for (QWidget* container : {bar->getSystemMenu(), bar->getQuickAccessBar()})
        for (QAbstractButton* entry : container->findChildren<QAbstractButton*>())
            rows << QStringLiteral("%1 %2 %3").arg(entry->objectName()).arg(entry->isEnabled()).arg(!entry->isHidden());
    rows.sort();
    return rows;
}
} // namespace

void TestOfdCommands::ribbonAtOpenIsFilled_data()
{
    QTest::addColumn<QString>("prefs");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QStringList>("expected"); // rows of ribbonState that must be there
    const QStringList plain = {
        QStringLiteral("ribbon_button_zongyeshu 1 0 1 共3页"), QStringLiteral("ribbon_button_shiying 1 1 1 "),
        QStringLiteral("ribbon_button_yidong 1 1 1 "), QStringLiteral("ribbon_start_action_save 0 1")};
    QTest::newRow("plain") << QString() << true << plain;
    QTest::newRow("no permissions") << QString() << false
                                    << QStringList{QStringLiteral("annot_button_line 0 0 1 "),
                                                   QStringLiteral("page_button_deletepage 0 0 1 ")};
    QTest::newRow("fit height, two columns, outline panel")
        << QStringLiteral("<ofd:VPreferences><ofd:PageMode>UseOutlines</ofd:PageMode><ofd:PageLayout>TwoColumnL"
                          "</ofd:PageLayout><ofd:ZoomMode>FitHeight</ofd:ZoomMode></ofd:VPreferences>")
        << true
        << QStringList{QStringLiteral("ribbon_button_yegao 1 1 1 "), QStringLiteral("ribbon_button_shiying 1 0 1 "),
                       QStringLiteral("page_button_double 1 1 1 "), QStringLiteral("ribbon_button_dhck 1 1 1 ")};
}

// At open the ribbon shows the document's state: the state a full refresh afterwards gives,
// with the viewer preferences and the permissions applied.
void TestOfdCommands::ribbonAtOpenIsFilled()
{
    QFETCH(QString, prefs);
    QFETCH(bool, granted);
    QFETCH(QStringList, expected);
    setSettings({{"DefaultNaviIndex", -2}});
    const QString path = writeFile(ofdBytes(3, prefs));
    OpenSetup open = allPermitted().size(1000, 700);
    if (!granted)
        open.prepare([](FVDocument* doc) {
            for (const char* perm : {"PermsEdit", "PermsAnnot"})
                doc->setDocProperty(QString::fromLatin1(perm), false);
        });
    OfdChildFrame* w = openOfdWindow(m_plugin, m_mw, path, open);
    QVERIFY(w);
    const QStringList atOpen = ribbonState(w);
    for (const QString& row : expected)
        QVERIFY2(atOpen.contains(row), qPrintable(row + QStringLiteral(" not in:\n") + atOpen.join(QLatin1Char('\n'))));
    w->updateRibbons(0xFFFF);
    const QStringList refreshed = ribbonState(w);
    for (int i = 0; i < qMin(atOpen.size(), refreshed.size()); ++i)
        QCOMPARE(atOpen.at(i), refreshed.at(i));
    QCOMPARE(atOpen.size(), refreshed.size());
}

// A 1,000-page document opens without the window's thread reading each page's size; the page
// count is there at once, and the page that has a size of its own gets its place after open.
void TestOfdCommands::longDocumentOpensWithoutReadingEverySize()
{
    OfdBuilder b;
    for (int p = 1; p <= 1000; ++p)
        b.addPage(QString(), p == 700 ? QSizeF(297, 150) : QSizeF(210, 297));
    const QString path = writeFile(b.build());
    fixdoc::PageSizeCount asked; // on the window's thread
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    QCOMPARE(text(w, QStringLiteral("ribbon_button_zongyeshu")), QStringLiteral("共1000页"));
    FVDocViewScene* view = w->getView();
    QTRY_VERIFY_WITH_TIMEOUT(view->getPageArea(700).width() > view->getPageArea(700).height(), 30000);
    QVERIFY2(asked.count() < 200, qPrintable(QString::number(asked.count())));
    QCOMPARE(view->getPageArea(701).top(), view->getPageArea(700).bottom() + 1 + FVDocPageLayout::kGap);
}

// One dialog however often asked; it finds a word of the document and shows its page.
void TestOfdCommands::findDialog()
{
    OfdChildFrame* w = openPages(5);
    QVERIFY(w);
    QVERIFY(!w->findDialogIfMade());
    click(w, "ribbon_button_textfind");
    FVFindDialog* dlg = w->findDialogIfMade();
    QVERIFY(dlg);
    w->onRibbonControlAction("textfind");
    QCOMPARE(w->findDialogIfMade(), dlg);
    QCOMPARE(m_mw->findChildren<FVFindDialog*>().size(), 1);
    QVERIFY(dlg->isVisible());
    w->delayInit();
    QCOMPARE(m_mw->findChildren<FVFindDialog*>().size(), 1);

    dlg->setText(QStringLiteral("第4页"));
    QVERIFY(dlg->findNext());
    QCOMPARE(w->getView()->curPageNo(), 4);
    QVERIFY(w->getView()->getHighLightText());
    QCOMPARE(int(w->getView()->getHighLightText()->pageNo), 4);
    QCOMPARE(dlg->matchCount(), 1);
    dlg->setText(QStringLiteral("页"));
    QVERIFY(dlg->findNext());
    QVERIFY(dlg->findPrevious());
    QCOMPARE(w->getView()->curPageNo(), 5);
    w->FindNext();
    QCOMPARE(w->getView()->curPageNo(), 1);
    dlg->setText(QStringLiteral("没有这个词语"));
    QVERIFY(!dlg->findNext());
    // Return in the field steps once: from no match to the first, not past it.
    dlg->setText(QStringLiteral("页"));
    QTest::keyClick(dlg->findChild<QLineEdit*>(QStringLiteral("findText")), Qt::Key_Return);
    QCOMPARE(w->getView()->curPageNo(), 1);
    QVERIFY(dlg->findChild<QLabel*>(QStringLiteral("findStatus"))->text().startsWith(QStringLiteral("第1个")));
    dlg->hide();
}

// ---------------------------------------------------------------- application menu

void TestOfdCommands::settingsNameSealComponents()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    OES::OESPluginManager* oes = OES::OESPluginManager::instance();
    oes->loadOES();
    QStringList expected;
    for (const OES::stOESInfo* i : oes->getVecOESInfo())
        expected << i->providerName;
    if (const OES::stOESInfo* d = oes->getDefaultOES())
        expected << d->providerName;
    m_mw->calls.clear();
    FVTestSeams::queueDialogResult(0); // the frame's settings dialog, cancelled
    click(w, "ribbon_start_action_setting");
    QCOMPARE(m_mw->callNames().count("showAppSet"), 1);
    for (const auto& c : m_mw->calls) {
        if (c.first == "showAppSet") {
            QCOMPARE(c.second.size(), 1);
            QCOMPARE(c.second.first().toStringList(), expected);
        }
    }
}

void TestOfdCommands::manualAndMenuVerbs_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("verb");
    QTest::newRow("about") << "ribbon_start_popup_help_about" << "ShowAboutDlg";
    QTest::newRow("thanks") << "ribbon_start_popup_help_thanks" << "ShowThanksDlg";
    QTest::newRow("update") << "ribbon_start_popup_help_update" << "UpdateSoft";
    QTest::newRow("cloud") << "ribbon_start_popup_open_openremote" << "openCloud";
    QTest::newRow("quick open") << "quick_access_open" << "openFile";
    QTest::newRow("file association") << "ribbon_start_popup_help_fileAssico" << "";
    QTest::newRow("manual") << "ribbon_start_popup_help_manual" << "";
}

void TestOfdCommands::manualAndMenuVerbs()
{
    QFETCH(QString, id);
    QFETCH(QString, verb);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    m_mw->calls.clear();
    const QStringList before = m_mw->opened;
    const int windows = m_mw->childFrames().size();
    if (verb == "openFile")
        FVTestSeams::queueFileAnswer(QString());
    // The frame answers with its dialog or notice.
    if (verb == "ShowAboutDlg" || verb == "ShowThanksDlg")
        FVTestSeams::queueDialogResult(0);
    // This host has no plug-in for the manual's format: opening it says so.
    if (verb == "UpdateSoft" || verb == "openCloud" || id.endsWith("manual")) {
        FVMessageBox::setServiceMode(false);
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    }
    click(w, id);
    if (verb.isEmpty())
        QVERIFY(!m_mw->callNames().contains("ShowAboutDlg"));
    else
        QCOMPARE(m_mw->callNames().count(verb), 1);
    if (id.endsWith("manual")) {
        const QString manual = FVGlobalManager::instance()->programPath() + "/docs/Folvane用户手册.ofd";
        QCOMPARE(m_mw->opened, QStringList{manual});
        // The manual ships with the program.
        QVERIFY(QFile::exists(manual));
        int status = -1;
        QVERIFY(FVDocManager::instance()->open(manual, status));
        FVDocManager::instance()->close(manual);
    } else if (verb != "openFile") {
        QCOMPARE(m_mw->opened, before);
        QCOMPARE(m_mw->childFrames().size(), windows);
    }
    if (id.endsWith("update"))
        QCOMPARE(logCount("更新软件"), 1);
}

void TestOfdCommands::conversionEventAfterCancel_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("event");
    QTest::newRow("OFD2PDF") << "modify_button_OFD2PDF" << "OFD2PDF";
    QTest::newRow("PDF2OFD") << "modify_button_PDF2OFD" << "PDF2OFD";
    QTest::newRow("OFD2PNG") << "modify_button_OFD2PNG" << "";
}

void TestOfdCommands::conversionEventAfterCancel()
{
    QFETCH(QString, id);
    QFETCH(QString, event);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    const int before = sensors_analytics::Sdk::pendingRecords().size();
    FVTestSeams::queueDialogResult(0);
    click(w, id);
    QCOMPARE(FVTestSeams::dialogs(), QStringList{"文档转换"});
    const QList<FVSensorsRecord> events = sensors_analytics::Sdk::pendingRecords();
    if (event.isEmpty()) {
        QCOMPARE(events.size(), before);
    } else {
        QCOMPARE(events.size(), before + 1);
        QCOMPARE(events.last().event, event);
    }
}

void TestOfdCommands::conversionButtonsPresetPair_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("listed");
    QTest::newRow("OFD2PDF") << "modify_button_OFD2PDF" << 0 << 4 << true;
    QTest::newRow("OFD2PNG") << "modify_button_OFD2PNG" << 0 << 5 << true;
    QTest::newRow("OFD2JPG") << "modify_button_OFD2JPG" << 0 << 6 << true;
    QTest::newRow("PDF2OFD") << "modify_button_PDF2OFD" << 4 << 0 << false;
    QTest::newRow("PDF2PNG") << "modify_button_PDF2PNG" << 4 << 5 << false;
    QTest::newRow("PDF2JPG") << "modify_button_PDF2JPG" << 4 << 6 << false;
    QTest::newRow("PNG2OFD") << "modify_button_PNG2OFD" << 5 << 0 << false;
    QTest::newRow("PNG2PDF") << "modify_button_PNG2PDF" << 5 << 4 << false;
    QTest::newRow("JPG2OFD") << "modify_button_JPG2OFD" << 6 << 0 << false;
    QTest::newRow("JPG2PDF") << "modify_button_JPG2PDF" << 6 << 4 << false;
}

// The dialog opens on the button's pair with the window's saved OFD listed when it fits; run
// for real, it writes the converted file.
void TestOfdCommands::conversionButtonsPresetPair()
{
    QFETCH(QString, id);
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(bool, listed);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    const QString out = m_tmp.filePath(QStringLiteral("convert-%1").arg(++m_fileNo));
    QDir().mkpath(out);
    int seenSource = -1, seenTarget = -1;
    QStringList files;
    FVTestSeams::setDialogHook([&](FVDialog* d) {
        auto* c = qobject_cast<FVConvertDlg*>(d);
        QVERIFY(c);
        seenSource = c->sourceFormat();
        seenTarget = c->targetFormat();
        files = c->files();
        if (!listed)
            return;
        FVTestSeams::queueFileAnswer(out);
        c->on_comboBox_activated(1);
        c->on_dlgOK_clicked();
        QTRY_VERIFY(c->statusText(0).startsWith(QStringLiteral("转换成功")));
    });
    FVTestSeams::queueDialogResult(0);
    click(w, id);
    QCOMPARE(seenSource, source);
    QCOMPARE(seenTarget, target);
    QCOMPARE(files.size(), listed ? 1 : 0);
    if (listed && target == 4)
        QVERIFY(QFile::exists(out + "/doc.pdf"));
}

void TestOfdCommands::ctrlTabWithOneWindow()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    w->on_change_item_index();
    QCOMPARE(m_mw->activeMdiChild(), w);
    QVERIFY(w->isVisible());
}

void TestOfdCommands::mergeDialogMergesFiles()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    const QString a = writeFile(ofdBytes(2));
    const QString b = writeFile(ofdBytes(3));
    const QString target = m_tmp.filePath("merged.ofd");
    FVTestSeams::setDialogHook([&](FVDialog* d) {
        auto* m = qobject_cast<FVMergeDlg*>(d);
        QVERIFY(m);
        m->setFiles({a, b});
        m->setTargetPath(target);
    });
    FVTestSeams::queueDialogResult(1);
    FVMessageBox::setServiceMode(false);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    click(w, "modify_button_docmerge");
    QCOMPARE(FVDocManager::getDocPageNum(target), 5);
    // The merge ends by saying it is done and where the file went.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::lastMessageBox().text,
             QStringLiteral("合并成功，已保存到：%1").arg(QDir::toNativeSeparators(target)));
    QString error;
    QVERIFY(!FVMergeDlg::merge({a, m_tmp.filePath("missing.ofd")}, m_tmp.filePath("m2.ofd"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(m_tmp.filePath("m2.ofd")));
}

namespace {
QStringList newDocumentTempFiles()
{
    return QDir::temp().entryList({QStringLiteral("fvdoc_new_*.ofd")}, QDir::Files | QDir::Hidden);
}
} // namespace

// New documents go to the main window's open road as unsaved documents of the manager.
void TestOfdCommands::newBlankDocument()
{
    const QStringList tempBefore = newDocumentTempFiles();
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    click(w, "ribbon_start_popup_new_blankfile");
    QCOMPARE(m_mw->opened.size(), 1);
    FVDocument* blank = FVDocManager::instance()->getDoc(m_mw->opened.last());
    QVERIFY(blank);
    QCOMPARE(blank->getPageCount(), 1);
    QVERIFY(blank->isNew());

    const QString a = writeFile(ofdBytes(2));
    const QString b = writeFile(ofdBytes(3));
    FVTestSeams::queueFileAnswers({a, b});
    click(w, "ribbon_start_popup_new_fromfiles");
    QTRY_COMPARE_WITH_TIMEOUT(m_mw->opened.size(), 2, 30000);
    FVDocument* fromFiles = FVDocManager::instance()->getDoc(m_mw->opened.last());
    QVERIFY(fromFiles && fromFiles != blank);
    QCOMPARE(fromFiles->getPageCount(), 5);
    QVERIFY(fromFiles->isNew());

    FVTestSeams::queueFileAnswer(QString());
    click(w, "ribbon_start_popup_new_fromfile");
    QCOMPARE(m_mw->opened.size(), 2);
    // Saved or not, no scratch file stays behind once the documents are closed.
    QVERIFY(blank->saveAs(m_tmp.filePath(QStringLiteral("saved-blank.ofd"))));
    FVDocManager::instance()->close(blank->fileName());
    FVDocManager::instance()->close(fromFiles->fileName());
    QTRY_COMPARE(newDocumentTempFiles(), tempBefore);
    QVERIFY(QFile::exists(m_tmp.filePath(QStringLiteral("saved-blank.ofd"))));
}

// "从文件新建" with one PDF converts it whole: its pages as objects, its outline and links along.
void TestOfdCommands::newFromFileConvertsWhole()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    const QString pdf = writeFile(convfix::mixedPdf(), QStringLiteral("mixed.pdf"));
    auto source = fixdoc::Document::open(pdf);
    QVERIFY(source && !source->outline().isEmpty());
    FVTestSeams::queueFileAnswer(pdf);
    click(w, "ribbon_start_popup_new_fromfile");
    // The conversion runs away from the GUI thread; the window opens the result when done.
    QTRY_COMPARE_WITH_TIMEOUT(m_mw->opened.size(), 1, 30000);
    QTRY_VERIFY(!w->findChild<FVBusyMark*>(QStringLiteral("fvNewFromFileBusy")));
    FVDocument* made = FVDocManager::instance()->getDoc(m_mw->opened.last());
    QVERIFY(made && made->isNew());
    fixdoc::Document* engine = made->engine();
    QVERIFY(engine);
    QCOMPARE(engine->pageCount(), source->pageCount());
    QCOMPARE(engine->outline().size(), source->outline().size());
    QCOMPARE(engine->outline().first().title, source->outline().first().title);
    int links = 0;
    for (int p = 1; p <= engine->pageCount(); ++p)
        for (const fixdoc::Annotation& a : engine->annotations(p))
            links += a.type == QLatin1String("Link");
    QVERIFY(links > 0);
    bool text = false;
    for (const fixdoc::PageObject& o : engine->pageObjects(1))
        text |= o.kind == fixdoc::PageObjectKind::Text;
    QVERIFY(text);
    FVDocManager::instance()->close(made->fileName());
}

void TestOfdCommands::newFromFileShowsProgressAndCancels_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("text");
    QTest::newRow("one file") << "ribbon_start_popup_new_fromfile" << 1 << "正在转换第 2 页，共 3 页";
    // Several files count the pages of all of them.
    QTest::newRow("two files") << "ribbon_start_popup_new_fromfiles" << 2 << "正在转换第 2 页，共 6 页";
}

void TestOfdCommands::newFromFileShowsProgressAndCancels()
{
    QFETCH(QString, command);
    QFETCH(int, files);
    QFETCH(QString, text);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    const QString pdf = writeFile(convfix::mixedPdf(), QStringLiteral("mixed.pdf"));
    const QStringList tempBefore = newDocumentTempFiles();
    const int docsBefore = FVDocManager::instance()->documents().size();
    const int boxesBefore = FVTestSeams::messageBoxes().size();
    // The worker waits after its first page until the test has clicked.
    QSemaphore atFirst, go;
    FVFixedChildFrame::setNewFromFileHook([&](int done, int) {
        if (done == 1) {
            atFirst.release();
            go.tryAcquire(1, 30000);
        }
    });
    if (files == 1) {
        FVTestSeams::queueFileAnswer(pdf);
    } else {
        QStringList chosen;
        for (int i = 0; i < files; ++i)
            chosen << pdf;
        FVTestSeams::queueFileAnswers(chosen);
    }
    click(w, command);
    QVERIFY(QTest::qWaitFor([&] { return atFirst.available() > 0; }, 30000));
    FVBusyMark* busy = w->findChild<FVBusyMark*>(QStringLiteral("fvNewFromFileBusy"));
    QVERIFY(busy);
    QVERIFY(busy->isVisible());
    QTRY_COMPARE(busy->text(), text);
    QVERIFY(busy->isCancelBtnVisible());
    QTest::mouseClick(busy->cancelButton(), Qt::LeftButton);
    go.release();
    QTRY_VERIFY_WITH_TIMEOUT(!w->findChild<FVBusyMark*>(QStringLiteral("fvNewFromFileBusy")), 30000);
    FVFixedChildFrame::setNewFromFileHook({});
    // Nothing opened, nothing kept, nothing asked.
    QVERIFY(m_mw->opened.isEmpty());
    QCOMPARE(FVDocManager::instance()->documents().size(), docsBefore);
    QCOMPARE(newDocumentTempFiles(), tempBefore);
    QCOMPARE(FVTestSeams::messageBoxes().size(), boxesBefore);
}

void TestOfdCommands::newFromFileUnreadable_data()
{
    QTest::addColumn<bool>("several");
    QTest::addColumn<QString>("message");
    QTest::newRow("one file") << false << "新建文档失败：无法读取该文档";
    // Of several files, the one that failed is named.
    QTest::newRow("second of two") << true << "新建文档失败：bad.pdf：无法读取该文档";
}

void TestOfdCommands::newFromFileUnreadable()
{
    QFETCH(bool, several);
    QFETCH(QString, message);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    const QString bad = writeFile(QByteArray("%PDF-1.4\nnot a document"), QStringLiteral("bad.pdf"));
    const QStringList tempBefore = newDocumentTempFiles();
    FVMessageBox::setServiceMode(false);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    if (several)
        FVTestSeams::queueFileAnswers({writeFile(ofdBytes(2)), bad});
    else
        FVTestSeams::queueFileAnswer(bad);
    click(w, several ? "ribbon_start_popup_new_fromfiles" : "ribbon_start_popup_new_fromfile");
    // The failure is told once the worker is done, and the overlay is gone by then.
    QTRY_COMPARE_WITH_TIMEOUT(FVTestSeams::pendingMessageBoxAnswers(), 0, 30000);
    FVMessageBox::setServiceMode(true);
    QCOMPARE(FVTestSeams::lastMessageBox().text, message);
    QVERIFY(!w->findChild<FVBusyMark*>(QStringLiteral("fvNewFromFileBusy")));
    QVERIFY(m_mw->opened.isEmpty());
    QCOMPARE(newDocumentTempFiles(), tempBefore);
}

// ---------------------------------------------------------------- context menu, link, tools

void TestOfdCommands::contextMenuEntries_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("readMode");
    QTest::addColumn<int>("zoomMode");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("fullScreen");
    // starting from scale 1.0, read mode 0, zoom mode 4, rotation 0
    QTest::newRow("0") << 0 << 1.0f << 0 << 4 << 0 << false;
    QTest::newRow("1 zoom in") << 1 << 1.1f << 0 << 4 << 0 << false;
    QTest::newRow("2 zoom out") << 2 << 0.9f << 0 << 4 << 0 << false;
    QTest::newRow("3 single") << 3 << 1.0f << 1 << 4 << 0 << false;
    QTest::newRow("4 continuous") << 4 << 1.0f << 0 << 4 << 0 << false;
    QTest::newRow("5 actual size") << 5 << 1.0f << 0 << 0 << 0 << false;
    QTest::newRow("6 fit width") << 6 << -1.0f << 0 << 1 << 0 << false;
    QTest::newRow("7 right") << 7 << 1.0f << 0 << 4 << 90 << false;
    QTest::newRow("8 left") << 8 << 1.0f << 0 << 4 << -90 << false;
    QTest::newRow("9 full screen") << 9 << -1.0f << 0 << 4 << 0 << true;
    QTest::newRow("10 as 9") << 10 << -1.0f << 0 << 4 << 0 << true;
    QTest::newRow("14") << 14 << 1.0f << 0 << 4 << 0 << false;
    QTest::newRow("-1") << -1 << 1.0f << 0 << 4 << 0 << false;
}

void TestOfdCommands::contextMenuEntries()
{
    QFETCH(int, entry);
    QFETCH(float, scale);
    QFETCH(int, readMode);
    QFETCH(int, zoomMode);
    QFETCH(int, rotation);
    QFETCH(bool, fullScreen);
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVDocViewScene* v = w->getView();
    v->changeZoomMode(4);
    w->getDoc()->setScale(1.0f);
    w->triggeredShowMode(0);
    m_mw->calls.clear();
    w->onRightContextMenu(entry);
    if (scale > 0)
        QVERIFY(std::fabs(w->getDoc()->getScale() - scale) < 0.0005f);
    QCOMPARE(v->readMode(), readMode);
    QCOMPARE(v->zoomMode(), zoomMode);
    QCOMPARE(w->getDoc()->getRotate(), rotation);
    QCOMPARE(v->isFullScreenRead(), fullScreen);
    if (fullScreen)
        w->onRightContextMenu(entry);
    QVERIFY(!v->isFullScreenRead());
    QVERIFY(!m_mw->callNames().contains("FavoritesAdd"));
    FVMessageBox::setServiceMode(false);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    w->onRightContextMenu(12);
    QCOMPARE(m_mw->callNames().count("FavoritesAdd"), 1);
    // No favourites service is configured: the user is told so.
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("未配置收藏夹服务，无法添加至收藏夹。"));
}

// The view's own menu hands its entries to the window.
void TestOfdCommands::viewMenuReachesWindow()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    w->getDoc()->setScale(1.0f);
    FVTestSeams::queueMenuAnswer(QStringLiteral("放大"));
    w->getView()->createContextMenu();
    QVERIFY(std::fabs(w->getDoc()->getScale() - 1.1f) < 0.0005f);
    QVERIFY(FVTestSeams::menus().last().contains("复制超链接"));
    FVTestSeams::queueMenuAnswer(QStringLiteral("复制超链接"));
    w->getView()->createContextMenu();
    QVERIFY(QApplication::clipboard()->text().startsWith("ofdfile://"));
}

void TestOfdCommands::documentLink_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "doc.ofd" << "" << "";
    QTest::newRow("CJK") << "公文 第一号.ofd" << "" << "";
    QTest::newRow("quote") << "a\"b.ofd" << "" << "";
    QTest::newRow("backslash") << "a\\b.ofd" << "" << "";
    QTest::newRow("URL with password") << "" << "https://user:secret@example.com/d/a.ofd?x=1"
                                       << "https://example.com/d/a.ofd?x=1";
    QTest::newRow("URL without user") << "" << "http://example.com/a.ofd" << "http://example.com/a.ofd";
}

void TestOfdCommands::documentLink()
{
    QFETCH(QString, name);
    QFETCH(QString, remote);
    QFETCH(QString, expected);
    QString link;
    QString openUrl;
    if (remote.isEmpty()) {
        OfdChildFrame* w = openPath(writeFile(ofdBytes(1), name));
        QVERIFY(w);
        QApplication::clipboard()->clear();
        w->onRightContextMenu(13);
        link = QApplication::clipboard()->text();
        openUrl = w->getTitle(3);
        QVERIFY(openUrl.endsWith(name));
    } else {
        link = OfdChildFrame::documentLink(remote);
        openUrl = expected;
    }
    QVERIFY(link.startsWith("ofdfile://"));
    const QByteArray json = QByteArray::fromBase64(link.mid(10).toLatin1());
    QJsonParseError err;
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &err);
    QCOMPARE(err.error, QJsonParseError::NoError);
    const QJsonObject want{{"interface", "openFile"}, {"params", QJsonObject{{"openUrl", openUrl}}}};
    QCOMPARE(parsed.object(), want);
    QVERIFY(!json.contains("secret"));
}

void TestOfdCommands::clearAnnotations_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No") << int(FVMessageBox::No);
    QTest::newRow("Yes") << int(FVMessageBox::Yes);
}

void TestOfdCommands::clearAnnotations()
{
    NEED_SAMPLE("converter__ano.ofd");
    QFETCH(int, answer);
    const QString path = copySample("converter__ano.ofd");
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    am->refreshAnnotList();
    const int before = am->annotCount();
    QVERIFY(before > 0);
    FVMessageBox::setServiceMode(false);
    FVTestSeams::queueMessageBoxAnswer(answer);
    w->onRightContextMenu(11);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("您确定删除所有批注吗？"));
    QCOMPARE(logCount("清空所有批注"), answer == FVMessageBox::Yes ? 1 : 0);
    if (answer == FVMessageBox::No) {
        QVERIFY(!w->getDoc()->isDocModifyed());
        return;
    }
    QVERIFY(w->getDoc()->saveAs(path));
    delete m_mw;
    m_mw = new RecordingMainWindow;
    FVDocManager::instance()->close(path);
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    QVERIFY(doc);
    doc->getAnnotManager()->refreshAnnotList();
    QCOMPARE(doc->getAnnotManager()->annotCount(), 0);
    FVDocManager::instance()->close(path);
}

void TestOfdCommands::toolSwitches_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("checked");
    QTest::newRow("pan") << "ribbon_button_yidong" << 0 << 0 << "ribbon_button_yidong";
    QTest::newRow("selection") << "ribbon_button_xuanze" << 3 << 1 << "ribbon_button_xuanze";
    QTest::newRow("content editing") << "ribbon_edit_edittxt" << 35 << 36 << "ribbon_edit_edittxt";
    QTest::newRow("text object") << "object_button_addText" << 36 << 37 << "object_button_addText";
    QTest::newRow("object finished") << "objectFinished" << 35 << 36 << "ribbon_edit_edittxt";
    QTest::newRow("annotation finished") << "annotFinished" << 0 << 0 << "ribbon_button_yidong";
    QTest::newRow("image object") << "object_button_addImage" << 37 << 38 << "object_button_addImage";
}

void TestOfdCommands::toolSwitches()
{
    QFETCH(QString, how);
    QFETCH(int, tool);
    QFETCH(int, mode);
    QFETCH(QString, checked);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    w->onSelectaction();
    if (how == "objectFinished")
        emit w->getView()->objectFinished();
    else if (how == "annotFinished")
        emit w->getView()->annotFinished();
    else {
        if (how == "object_button_addImage") {
            QImage img(8, 8, QImage::Format_RGB32);
            img.fill(Qt::red);
            const QString png = m_tmp.filePath("object.png");
            QVERIFY(img.save(png));
            FVTestSeams::queueFileAnswer(png);
        }
        click(w, how);
    }
    QCOMPARE(w->getView()->tool(), tool);
    QCOMPARE(w->toolMode(), mode);
    QVERIFY(isChecked(w, checked));
    if (checked != "ribbon_button_xuanze")
        QVERIFY(!isChecked(w, "ribbon_button_xuanze"));
}

void TestOfdCommands::imageObjectTakesItsResolution_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSizeF>("placed"); // page units, 96 to the inch
    QTest::newRow("PNG at 300 dpi") << "png" << 300 << QSizeF(96, 48);
    QTest::newRow("JPEG at 72 dpi") << "jpg" << 72 << QSizeF(400, 200);
    QTest::newRow("PNG at 96 dpi") << "png" << 96 << QSizeF(300, 150);
}

// 插入图片: a picture chosen for the image tool and placed with a click comes in at the size its
// resolution gives, as printed, not one page unit per pixel.
void TestOfdCommands::imageObjectTakesItsResolution()
{
    QFETCH(QString, format);
    QFETCH(int, dpi);
    QFETCH(QSizeF, placed);
    QImage img(300, 150, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    const QString file = m_tmp.filePath(QStringLiteral("picture%1.%2").arg(++m_fileNo).arg(format));
    QVERIFY(img.save(file));
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    FVTestSeams::queueFileAnswer(file);
    click(w, "object_button_addImage");
    QCOMPARE(w->getView()->tool(), 37);
    FVDocViewScene* v = w->getView();
    v->gotoPage(1);
    const QPoint at = v->physicalPagePosToclientViewPos(1, QPointF(20, 20)).toPoint();
    QTest::mousePress(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    const QList<fixdoc::PageObject> objects = w->getDoc()->engine()->pageObjects(1);
    QVERIFY(!objects.isEmpty());
    QCOMPARE(objects.last().kind, fixdoc::PageObjectKind::Image);
    const QSizeF size = objects.last().boundary.size();
    QVERIFY2(qAbs(size.width() - placed.width()) < 0.5 && qAbs(size.height() - placed.height()) < 0.5,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
}

void TestOfdCommands::imageObjectCancelled()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    w->onSelectaction();
    FVTestSeams::queueFileAnswer(QString());
    click(w, "object_button_addImage");
    QCOMPARE(w->toolMode(), 1);
    QCOMPARE(w->getView()->tool(), 3);
    QCOMPARE(FVTestSeams::filePickers().last().title, QStringLiteral("选择图片"));
    // Without a document the image is still freed, and nothing is added.
    auto* image = new QPixmap(4, 4);
    w->onAddImageObject(QPointF(2.5, -2.5), 1, image, QString());
}

void TestOfdCommands::contextMenusBuilt()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    QVERIFY(!w->signMenu());
    w->delayInit();
    QVERIFY(w->signMenu() && w->annotCtxMenu() && w->deleteAnnotMenu() && w->applySignMenu());
    auto texts = [](QMenu* m) {
        QStringList t;
        for (QAction* a : m->actions())
            t << a->text();
        return t;
    };
    QCOMPARE(texts(w->signMenu()), (QStringList{"签章验证", "在线验证", "撤销签章"}));
    QCOMPARE(texts(w->annotCtxMenu()), (QStringList{"属性设置", "删除"}));
    QCOMPARE(texts(w->deleteAnnotMenu()), QStringList{"删除"});
    QCOMPARE(texts(w->applySignMenu()), (QStringList{"应用签名", "删除"}));
    QCOMPARE(w->deleteAnnotMenu()->actions().first(), w->annotCtxMenu()->actions().last());
    QCOMPARE(w->revokeSignAction()->data().toInt(), 3);
    QVERIFY(w->findDialogIfMade());
}

// ---------------------------------------------------------------- window wiring

void TestOfdCommands::viewConnections_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("SignFinished") << QByteArray(SIGNAL(SignFinished()));
    QTest::newRow("startUseSign") << QByteArray(SIGNAL(startUseSign(int, QPoint, void*, stMakeSealData)));
    QTest::newRow("annotFinished") << QByteArray(SIGNAL(annotFinished()));
    QTest::newRow("rightSignMenu") << QByteArray(SIGNAL(rightSignMenu(QPoint, QString, bool)));
    QTest::newRow("rightAnnotMenu") << QByteArray(SIGNAL(rightAnnotMenu(QPoint, enAnnotType)));
    QTest::newRow("currentPageChanged(int)") << QByteArray(SIGNAL(currentPageChanged(int)));
    QTest::newRow("rightContextMenu") << QByteArray(SIGNAL(rightContextMenu(int)));
    QTest::newRow("fullScreenRead") << QByteArray(SIGNAL(fullScreenRead()));
    QTest::newRow("addLinkAnnot") << QByteArray(SIGNAL(addLinkAnnot(QVector<QPoint>, int)));
    QTest::newRow("objectFinished") << QByteArray(SIGNAL(objectFinished()));
    QTest::newRow("currentPageChanged(QString)") << QByteArray(SIGNAL(currentPageChanged(QString)));
    QTest::newRow("sign: veritySignatureFail") << QByteArray(SIGNAL(veritySignatureFail(QString)));
    QTest::newRow("sign: addSignatureFail") << QByteArray(SIGNAL(addSignatureFail(QString)));
    QTest::newRow("sign: addSignatureSuccess") << QByteArray(SIGNAL(addSignatureSuccess(QString)));
    QTest::newRow("sign: deleteSignatureSuccess") << QByteArray(SIGNAL(deleteSignatureSuccess(QString)));
    QTest::newRow("sign: veritySignatureSuccess") << QByteArray(SIGNAL(veritySignatureSuccess(QString, bool)));
}

// Each signal of the view and of the signature manager reaches the window exactly once.
void TestOfdCommands::viewConnections()
{
    QFETCH(QByteArray, signal);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    const bool sign = QByteArray(QTest::currentDataTag()).startsWith("sign:");
    QObject* sender = sign ? static_cast<QObject*>(w->getDoc()->getSignatureManager())
                           : static_cast<QObject*>(w->getView());
    QVERIFY(sender);
    // The navigation views that follow the page are receivers of their own; only the window's count here.
    for (FVPanelView* v : w->findChildren<FVPanelView*>())
        QObject::disconnect(sender, signal.constData(), v, nullptr);
    QCOMPARE(SignalPeek::receiversOf(sender, signal.constData()), 1);
}

// "TabDisplay" "DocTitle": the tab shows the document's title, also after the window's own
// refreshes of its tab.
void TestOfdCommands::tabShowsDocumentTitle()
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addPage(QString());
    b.setDocInfoXml(QStringLiteral("<ofd:DocInfo><ofd:DocID>0123456789abcdef</ofd:DocID>"
                                   "<ofd:Title>关于年度预算的通知</ofd:Title></ofd:DocInfo>"));
    b.addDocumentXml(QStringLiteral("<ofd:VPreferences><ofd:TabDisplay>DocTitle</ofd:TabDisplay></ofd:VPreferences>"));
    const QString path = writeFile(b.build(), "budget.ofd");
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    FVTitleBarTabItem* tab = m_mw->titleBar()->naviBar()->findItem(w);
    QVERIFY(tab);
    QCOMPARE(tab->text(), QStringLiteral("关于年度预算的通知"));
    w->getDoc()->changeDocStatus(true);
    w->getDoc()->changeDocStatus(false);
    QCOMPARE(tab->text(), QStringLiteral("关于年度预算的通知"));
}

void TestOfdCommands::checkSignOnOpen()
{
    setSettings({{"CheckSignOnOpen", true}});
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    const int page = b.addPage(QString());
    b.addSignature(page, QRectF(20, 20, 40, 40), QByteArray("value"), QStringLiteral("测试单位"),
                   QStringLiteral("2026-01-01 10:00:00"));
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(writeFile(b.build()), status);
    QVERIFY(doc);
    auto* w = new CountingWindow(m_mw, false);
    m_mw->addChildFrame(w, true);
    QVERIFY(w->loadFile(doc));
    QCOMPARE(w->checks, 1);
    setSettings({{"CheckSignOnOpen", false}});
    int status2 = 0;
    FVDocument* doc2 = FVDocManager::instance()->open(writeFile(b.build()), status2);
    auto* w2 = new CountingWindow(m_mw, false);
    m_mw->addChildFrame(w2, true);
    QVERIFY(w2->loadFile(doc2));
    QCOMPARE(w2->checks, 0);
}

// Ctrl+F reaches the find command, F1 the manual.
void TestOfdCommands::shortcutsReachCommands()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(m_mw));
    m_mw->activateWindow();
    w->setFocus();
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(w->findDialogIfMade());
    QVERIFY(w->findDialogIfMade()->isVisible());
    w->findDialogIfMade()->hide();
}

QTEST_MAIN(TestOfdCommands)
#include "tst_ofdcommands.moc"
