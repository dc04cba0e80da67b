// The comparison window in a main window: its ribbon commands, view controls, result dock,
// titles, document changes and closing.
#include "CentralWidget.h"
#include "CompareFixture.h"
#include "CompareScene.h"
#include "FVBusyMark.h"
#include "FVDocManager.h"
#include "FVMainWindow.h"
#include "FVNaviPanel_Compare.h"
#include "FVNavigationBar.h"
#include "FVPushButton.h"
#include "FVResultView_Compare.h"
#include "FVTreeWidget.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "TwinsDoc.h"
#include "UILoad.h"
#include "compareChildFrame.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QToolButton>
#include <QtTest>

namespace {

// Null when the window has no ribbon, as before a pair is loaded. The helpers below pass that on
// as an invalid value, false or null.
FVRibbonControl* control(compareChildFrame* w, const QString& id)
{
    return w->ribbonBar() ? w->ribbonBar()->control(id) : nullptr;
}

// An absent control gives an invalid QVariant, which reads as false or as an empty string.
QVariant prop(compareChildFrame* w, const QString& id, const QString& name)
{
    FVRibbonControl* c = control(w, id);
    return c ? c->widgetProperty(name, false) : QVariant();
}

// False for an absent control too, so a check for "disabled" does not prove that the control
// exists.
bool enabled(compareChildFrame* w, const char* id)
{
    FVRibbonControl* c = control(w, QLatin1String(id));
    return c && c->contentWidget()->isEnabled();
}

QComboBox* zoomBox(compareChildFrame* w)
{
    FVRibbonControl* c = control(w, QStringLiteral("ribbon_button_bili"));
    return c ? qobject_cast<QComboBox*>(c->contentWidget()) : nullptr;
}

QLineEdit* pageField(compareChildFrame* w)
{
    FVRibbonControl* c = control(w, QStringLiteral("ribbon_button_goto"));
    return c ? qobject_cast<QLineEdit*>(c->contentWidget()) : nullptr;
}

// The event as the ribbon reports it: from the ribbon's own control when it has one, else from a
// control of that name that another ribbon would carry.
void sendEvent(compareChildFrame* w, const QString& id, const QString& event)
{
    // The window's own control reports the event itself, with no arguments.
    if (FVRibbonControl* c = control(w, id)) {
        emit c->controlEvent(event, {});
        return;
    }
    if (FVRibbonBar* bar = w->ribbonBar()) {
        // Next come plain tool buttons inside the ribbon bar. A real click sends whatever signals
        // the button has, so `event` plays no part here.
        for (QToolButton* entry : bar->findChildren<QToolButton*>(id)) {
            if (entry->objectName() == id) {
                entry->click();
                return;
            }
        }
    }
    // Last, a temporary object carries just the name, and the loader's signal is sent on its
    // behalf. It lives only until this function returns, so the event has to be handled during the
    // emit.
    QObject other;
    other.setObjectName(id);
    emit w->findChild<UILoad*>()->controlSignal(&other, event, {});
}

// What the user sees of the window, one "key=value" per item.
QMap<QString, QString> stateOf(compareChildFrame* w, FVMainWindow* main)
{
    QMap<QString, QString> s;
    // Looks the pointer up without following it, so `w` may already be deleted. Nothing else may
    // be read from the window once it is out of the list, hence the early return.
    s["open"] = main->childFrames().contains(w) ? "1" : "0";
    if (s["open"] == "0")
        return s;
    s["page"] = QString::number(w->central->curPageNo());
    s["tool"] = QString::number(w->central->tool());
    // Two decimals keep float noise such as 1.4000001 out of the text comparison.
    s["scale"] = QString::number(double(w->central->getScale()), 'f', 2);
    s["mode"] = QString::number(w->central->zoomMode());
    s["kind"] = QString::number(w->compareType);
    // isHidden() reports the dock's own state, whatever its parents show.
    s["dock"] = w->resultPanel->isHidden() ? "0" : "1";
    s["diff"] = QString::number(w->central->curDiffIndex);
    // Counts the file pickers opened since init() reset the seams.
    s["picker"] = QString::number(FVTestSeams::filePickers().size());
    return s;
}

} // namespace

// init() and cleanup() run around every data row, so each starts with a new main window and
// freshly written files. Most tests get a finished comparison from openPair(), then drive the
// ribbon, the browse buttons or the window's fields, and check both panes and the ribbon. File
// pickers, message boxes and dialogs are answered through FVTestSeams, whose answers must be
// queued before the click that needs them.
class TestCompareWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dispatcher_data();
    void dispatcher();
    void typedZoom_data();
    void typedZoom();
    void zoomSteps_data();
    void zoomSteps();
    void pageControls();
    void gotoField_data();
    void gotoField();
    void moveTool();
    void titles_data();
    void titles();
    void resultDock();
    void busyOverlayCoversWindow();
    void unopenablePairFailsWithoutPair();
    void replacementComparesAgain();
    void lockedReplacementClosesWindow();
    void unopenableReplacementKeepsPrevious_data();
    void unopenableReplacementKeepsPrevious();
    void refusedCloseKeepsAWorker();

private:
    // A window comparing a 3-page source with a 5-page document, in the main window.
    compareChildFrame* openPair(int kind = 2);

    // Parent of the windows made by openPair(); cleanup() destroys it while the application still
    // runs.
    std::unique_ptr<FVMainWindow> m_main;
    QString m_left;
    QString m_right;
};

void TestCompareWindow::init()
{
    // Clears answers and counts left by the row before, which would otherwise answer or add to
    // this one's dialogs.
    FVTestSeams::reset();
    m_main.reset(new FVMainWindow);
    m_main->resize(1200, 800);
    m_main->show();
    // The different lengths matter: pages 4 and 5 exist only on the right, which gives a fresh
    // text comparison exactly two differences and a total of five pages.
    m_left = writeNumberedOfd("left.ofd", 3);
    m_right = writeNumberedOfd("right.ofd", 5);
}

void TestCompareWindow::cleanup()
{
    // The order counts: windows close first, then the main window goes, then deletions that were
    // only posted are carried out, as no event loop runs here to do it. Documents still open in
    // the shared manager are closed last, so the next row finds none.
    m_main->closeWindow();
    m_main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (FVDocument* d : FVDocManager::instance()->documents())
        FVDocManager::instance()->close(d->fileName());
}

// Returns null if the pair does not load, or if the busy mark is still shown after 10 seconds.
// Kind 2 compares text and kind 1 layout. A window that failed to load is deleted here, because
// the main window has not taken it yet.
compareChildFrame* TestCompareWindow::openPair(int kind)
{
    auto* w = new compareChildFrame(m_main.get());
    if (!w->loadFile(m_left, m_right, kind)) {
        delete w;
        return nullptr;
    }
    m_main->addChildFrame(w, true);
    // A layout run ends on the worker; its end reaches the window through the event loop.
    if (!QTest::qWaitFor([w] { return w->busyMark->isHidden(); }, 10000))
        return nullptr;
    return w;
}

void TestCompareWindow::dispatcher_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("event");
    // Holds only the items of stateOf() that differ afterwards. An empty text means that nothing
    // may change, and "*" accepts any value of the scale.
    QTest::addColumn<QString>("changes");
    const QString clicked = "clicked()";
    QTest::newRow("move") << "ribbon_button_yidong" << clicked << "tool=0";
    QTest::newRow("select") << "ribbon_button_xuanze" << clicked << "tool=3";
    // The box already reads "250%", so either of its two events applies 2.50; a plain click on it
    // does nothing.
    QTest::newRow("zoom box typed") << "ribbon_button_bili"
                                    << "editingFinished()"
                                    << "scale=2.50 mode=0";
    QTest::newRow("zoom box chosen") << "ribbon_button_bili"
                                     << "currentIndexChanged(int)"
                                     << "scale=2.50 mode=0";
    QTest::newRow("zoom box clicked") << "ribbon_button_bili" << clicked << "";
    QTest::newRow("page zoom box") << "page_button_bili"
                                   << "editingFinished()"
                                   << "";
    // Steps are a tenth of full size, not a tenth of the present zoom: 1.5 becomes 1.4 or 1.6.
    QTest::newRow("zoom out") << "ribbon_button_bilijian" << clicked << "scale=1.40 mode=0";
    QTest::newRow("page zoom out") << "page_button_bilijian" << clicked << "scale=1.40 mode=0";
    QTest::newRow("zoom in") << "ribbon_button_bilijia" << clicked << "scale=1.60 mode=0";
    QTest::newRow("page zoom in") << "page_button_bilijia" << clicked << "scale=1.60 mode=0";
    QTest::newRow("actual size") << "ribbon_button_sjdx" << clicked << "scale=1.00 mode=1";
    QTest::newRow("page actual size") << "page_button_sjdx" << clicked << "scale=1.00 mode=1";
    // The fitted scale depends on the size of the panes, so only the mode is fixed.
    QTest::newRow("fit width") << "ribbon_button_shiying" << clicked << "scale=* mode=2";
    QTest::newRow("fit height") << "page_button_yegao" << clicked << "scale=* mode=3";
    QTest::newRow("fit page") << "ribbon_button_shiyingye" << clicked << "scale=* mode=4";
    QTest::newRow("first page") << "ribbon_button_diyiye" << clicked << "page=1";
    QTest::newRow("previous page") << "ribbon_button_shangyiye" << clicked << "page=1";
    QTest::newRow("next page") << "ribbon_button_xiayiye" << clicked << "page=3";
    // The last page is that of the longer document, 5, although the left one ends at 3.
    QTest::newRow("last page") << "ribbon_button_zuihouyiye" << clicked << "page=5";
    QTest::newRow("page field") << "ribbon_button_goto"
                                << "editingFinished()"
                                << "page=4";
    QTest::newRow("page field clicked") << "ribbon_button_goto" << clicked << "";
    QTest::newRow("exit") << "ribbon_start_action_exit" << clicked << "open=0";
    QTest::newRow("close") << "ribbon_start_action_close" << clicked << "open=0";
    // The queued empty answer cancels the picker, so its opening is the only change.
    QTest::newRow("open a file") << "ribbon_start_popup_open_openlocal" << clicked << "picker=1";
    QTest::newRow("quick open") << "quick_access_open" << clicked << "picker=1";
    // From the second of three differences, which lie on pages 1, 2 and 3, a step moves both the
    // index and the page.
    QTest::newRow("previous difference") << "ribbon_button_diff_up" << clicked << "diff=1 page=1";
    QTest::newRow("next difference") << "ribbon_button_diff_next" << clicked << "diff=3 page=3";
    // A layout run replaces the planted results, so the index returns to 0 and the view to page 1.
    QTest::newRow("layout") << "ribbon_button_diff_image" << clicked << "kind=1 diff=0 page=1";
    QTest::newRow("text, already") << "ribbon_button_diff_text" << clicked << "";
    QTest::newRow("result dock") << "ribbon_button_diff_result" << clicked << "dock=1";
    // The dock answers to "clicked()" alone; reacting to this event as well would toggle it twice
    // for one click.
    QTest::newRow("result dock, toggled") << "ribbon_button_diff_result"
                                          << "clicked(bool)"
                                          << "";
    QTest::newRow("export") << "ribbon_button_diff_export"
                            << "toggled(bool)"
                            << "";
    QTest::newRow("unknown control") << "ribbon_button_dhck" << clicked << "";
}

// Each row starts on page 2, tool 1, free zoom 150 %, text comparison, dock hidden, the second of
// three differences shown, "250%" in the zoom box and "4" in the page field.
void TestCompareWindow::dispatcher()
{
    QFETCH(QString, id);
    QFETCH(QString, event);
    QFETCH(QString, changes);
    compareChildFrame* w = openPair();
    QVERIFY(w);
    CentralWidget* c = w->central;
    // Three known records replace the real result. Their pages give the difference rows somewhere
    // to go, and curDiffIndex counts from 1, with 0 for none shown yet.
    c->leftDiffArea = {{1, 10, 20, 30, 5, 1}, {2, 10, 20, 30, 5, 0}, {3, 10, 40, 30, 5, 2}};
    c->compareMode = 2;
    c->shareDiffArea();
    c->curDiffIndex = 2;
    c->gotoPage(2, QPoint(-1, -1));
    c->setTool(1);
    c->changeZoomMode(0);
    c->setScale(1.5f);
    // Setting the text reports no finished edit, so the zoom and page stay as they are until the
    // row's event is sent.
    zoomBox(w)->setEditText("250%");
    pageField(w)->setText("4");
    FVTestSeams::queueFileAnswer(QString());
    // Becomes null when the window is deleted, which is how the closing rows are recognised.
    QPointer<compareChildFrame> alive(w);
    const QMap<QString, QString> before = stateOf(w, m_main.get());

    sendEvent(w, id, event);
    // A closed window is deleted by a posted event, which has to be delivered by hand here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A layout run goes on on the worker: its end is awaited.
    QVERIFY(QTest::qWaitFor([&] { return !alive || !alive->busyMark || alive->busyMark->isHidden(); }, 30000));

    // Starts from the full state and overwrites the listed items, so the final comparison also
    // catches unwanted changes. "scale=1.40 mode=0" replaces 1.50 by 1.40 and leaves page, tool,
    // dock and the rest as they were.
    QMap<QString, QString> expected = before;
    for (const QString& item : changes.split(' ', Qt::SkipEmptyParts))
        expected[item.section('=', 0, 0)] = item.section('=', 1);
    // For a closed window stateOf() returns the "open" item alone, so the expectation shrinks to
    // match.
    if (expected.value("open") == "0") {
        QVERIFY(!alive);
        expected = {{"open", "0"}};
    }
    // After deletion `w` is a stale address, which stateOf() only searches for in the list.
    QMap<QString, QString> after = stateOf(alive ? alive.data() : w, m_main.get());
    // Takes over the scale actually reached; the mode and all other items are still compared.
    if (expected.value("scale") == "*")
        expected["scale"] = after.value("scale");
    QCOMPARE(after, expected);
}

void TestCompareWindow::typedZoom_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("scale");
    QTest::newRow("250") << "250"
                         << "editingFinished()"
                         << "250.0%" << 2.5;
    QTest::newRow("250%") << "250%"
                          << "editingFinished()"
                          << "250.0%" << 2.5;
    // Zoom is held between 10 % and 6400 %, so 7 % is raised to the lower limit.
    QTest::newRow("7%") << "7%"
                        << "editingFinished()"
                        << "10.0%" << 0.1;
    // Text without a number also ends at the lower limit instead of leaving the zoom alone.
    QTest::newRow("abc") << "abc"
                         << "editingFinished()"
                         << "10.0%" << 0.1;
    // 99999 % is cut to the upper limit, a scale of 64.
    QTest::newRow("99999") << "99999"
                           << "editingFinished()"
                           << "6400.0%" << 64.0;
    QTest::newRow("125% from the list") << "125%"
                                        << "currentIndexChanged(int)"
                                        << "125.0%" << 1.25;
}

void TestCompareWindow::typedZoom()
{
    QFETCH(QString, typed);
    QFETCH(QString, event);
    QFETCH(QString, shown);
    QFETCH(double, scale);
    compareChildFrame* w = openPair();
    QVERIFY(w);
    QComboBox* box = zoomBox(w);
    QVERIFY(box);
    QCOMPARE(box->currentText(), QStringLiteral("100.0%"));
    auto* validator = qobject_cast<const QRegExpValidator*>(box->validator());
    QVERIFY(validator);
    QCOMPARE(validator->regExp().pattern(), QStringLiteral("[1-9]{1}[0-9]{0,3}.?[0-9]{0,1}%?$"));
    // Choosing from the list makes the box send its own signal, so no event is sent by hand.
    if (event == "currentIndexChanged(int)") {
        box->setCurrentIndex(box->findText(typed));
    } else {
        // Text set from code is not held back by the validator, which is how "abc" and "99999"
        // reach the window.
        box->setEditText(typed);
        sendEvent(w, "ribbon_button_bili", event);
    }
    QCOMPARE(box->currentText(), shown);
    // The one box drives both panes, so they must agree exactly.
    QCOMPARE(w->central->leftScene->getScale(), float(scale));
    QCOMPARE(w->central->rightScene->getScale(), float(scale));
    QCOMPARE(w->central->zoomMode(), 0);
    // One validator on the box, however often the zoom was shown.
    QCOMPARE(box->findChildren<QValidator*>().size(), 1);
}

void TestCompareWindow::zoomSteps_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<double>("from");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("outEnabled");
    QTest::addColumn<bool>("inEnabled");
    // 0.15 - 0.10 = 0.05 falls below the limit and is raised to 0.10, where zooming out is
    // switched off.
    QTest::newRow("15 % down") << "ribbon_button_bilijian" << 0.15 << "10.0%" << false << true;
    // 63.95 + 0.10 = 64.05 is cut to 64, where zooming in is switched off.
    QTest::newRow("6395 % up") << "ribbon_button_bilijia" << 63.95 << "6400.0%" << true << false;
    QTest::newRow("100 % up") << "ribbon_button_bilijia" << 1.0 << "110.0%" << true << true;
}

void TestCompareWindow::zoomSteps()
{
    QFETCH(QString, button);
    QFETCH(double, from);
    QFETCH(QString, shown);
    QFETCH(bool, outEnabled);
    QFETCH(bool, inEnabled);
    compareChildFrame* w = openPair();
    QVERIFY(w);
    w->central->setScale(float(from));
    auto* tool = qobject_cast<QToolButton*>(control(w, button)->contentWidget());
    // A disabled button ignores click(), so it must still be enabled just short of the limit.
    QVERIFY(tool && tool->isEnabled());
    tool->click();
    QCOMPARE(zoomBox(w)->currentText(), shown);
    QCOMPARE(enabled(w, "ribbon_button_bilijian"), outEnabled);
    QCOMPARE(enabled(w, "ribbon_button_bilijia"), inEnabled);
}

void TestCompareWindow::pageControls()
{
    compareChildFrame* w = openPair();
    QVERIFY(w);
    // Shadows the helper of the same name to leave out the window; the `::` reaches the original.
    auto enabled = [w](const char* id) { return ::enabled(w, id); };
    QCOMPARE(w->central->curPageNo(), 1);
    QVERIFY(!enabled("ribbon_button_diyiye") && !enabled("ribbon_button_shangyiye"));
    QVERIFY(enabled("ribbon_button_xiayiye") && enabled("ribbon_button_zuihouyiye"));
    // The total is that of the longer document.
    QCOMPARE(prop(w, "ribbon_button_zongyeshu", "text").toString(), QStringLiteral("共5页"));
    QCOMPARE(pageField(w)->text(), QStringLiteral("1"));
    // Before a difference is shown only the next one can be: pages 4 and 5, which only the
    // compared document has.
    QVERIFY(!enabled("ribbon_button_diff_up") && enabled("ribbon_button_diff_next"));

    // The panes share one page number: the left one reports page 5 too, though its document has
    // three pages.
    qobject_cast<QToolButton*>(control(w, "ribbon_button_zuihouyiye")->contentWidget())->click();
    QCOMPARE(w->central->leftScene->curPageNo(), 5);
    QCOMPARE(w->central->rightScene->curPageNo(), 5);
    QVERIFY(enabled("ribbon_button_diyiye") && enabled("ribbon_button_shangyiye"));
    QVERIFY(!enabled("ribbon_button_xiayiye") && !enabled("ribbon_button_zuihouyiye"));
    QCOMPARE(pageField(w)->text(), QStringLiteral("5"));
    // The field takes the pages of the longer document and keeps one validator.
    auto* pages = qobject_cast<const QIntValidator*>(pageField(w)->validator());
    // The cast fails, and so does the test, if the field has no validator or one of another type.
    QVERIFY(pages);
    QCOMPARE(pages->top(), 5);
    QCOMPARE(pageField(w)->findChildren<QValidator*>().size(), 1);

    w->central->leftDiffArea = {{1, 0, 0, 5, 5, 1}, {2, 0, 0, 5, 5, 1}};
    w->central->compareMode = 2;
    // Writing the fields directly tells nobody, so the buttons must be brought up to date by hand.
    w->updatePageBtn();
    QVERIFY(!enabled("ribbon_button_diff_up") && enabled("ribbon_button_diff_next"));
    // Two clicks take the index from 0 to 2, the number of records; there "next" goes off and
    // "previous" is on.
    qobject_cast<QToolButton*>(control(w, "ribbon_button_diff_next")->contentWidget())->click();
    qobject_cast<QToolButton*>(control(w, "ribbon_button_diff_next")->contentWidget())->click();
    QCOMPARE(w->central->curDiffIndex, 2);
    QVERIFY(enabled("ribbon_button_diff_up") && !enabled("ribbon_button_diff_next"));
}

void TestCompareWindow::gotoField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page");
    QTest::newRow("3") << "3" << 3;
    // Zero, text and negative numbers all lead to page 1.
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("x") << "x" << 1;
    QTest::newRow("-2") << "-2" << 1;
}

void TestCompareWindow::gotoField()
{
    QFETCH(QString, typed);
    QFETCH(int, page);
    compareChildFrame* w = openPair();
    QVERIFY(w);
    // Starting on page 2 makes a fall back to page 1 a visible move.
    w->central->gotoPage(2, QPoint(-1, -1));
    QLineEdit* field = pageField(w);
    field->setValidator(nullptr); // the text as it may reach the window, past any validator
    field->setText(typed);
    // setText() does not report a finished edit, so the signal is sent by hand.
    emit field->editingFinished();
    QCOMPARE(w->central->leftScene->curPageNo(), page);
    QCOMPARE(w->central->rightScene->curPageNo(), page);
    // The field is rewritten with the page reached, so "x" or "-2" does not stay in it.
    QCOMPARE(field->text(), QString::number(page));
}

void TestCompareWindow::moveTool()
{
    compareChildFrame* w = openPair();
    QVERIFY(w);
    w->central->setTool(3);
    // Setting the tool on the central widget alone is not relied on to update the ribbon, so the
    // button state is refreshed first.
    w->updateMouseBtn();
    QVERIFY(!prop(w, "ribbon_button_yidong", "checked").toBool());
    QTest::mouseClick(control(w, "ribbon_button_yidong")->contentWidget(), Qt::LeftButton);
    QCOMPARE(w->central->leftScene->tool(), 0);
    QCOMPARE(w->central->rightScene->tool(), 0);
    // A button that is not checkable could never show the checked state tested next.
    QVERIFY(prop(w, "ribbon_button_yidong", "checkable").toBool());
    QVERIFY(prop(w, "ribbon_button_yidong", "checked").toBool());
}

void TestCompareWindow::titles_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("pairName");
    // Codes 0 to 4 name the pair; codes outside that range get the general title, even with a pair
    // loaded.
    for (int code = 0; code <= 4; ++code)
        QTest::addRow("%d", code) << code << true;
    QTest::newRow("5") << 5 << false;
    QTest::newRow("-1") << -1 << false;
}

void TestCompareWindow::titles()
{
    QFETCH(int, code);
    QFETCH(bool, pairName);
    // A window that never loaded a pair has only general titles and no ribbon.
    compareChildFrame fresh(nullptr);
    QCOMPARE(fresh.getTitle(code), QStringLiteral("文件对比器"));
    QCOMPARE(fresh.currentFile(), QStringLiteral("文件比较工具"));
    const QVariant noRibbon = fresh.dynamicCall("ribbonBar", {});
    // The answer is a typed pointer that happens to be null, unlike the invalid variant an unknown
    // call such as "getFilePath" gives.
    QCOMPARE(noRibbon.userType(), int(QMetaType::VoidStar));
    QVERIFY(!noRibbon.value<void*>());

    compareChildFrame* w = openPair();
    QVERIFY(w);
    const QString name = w->twinsDoc->getDocName();
    // The name is the left path, an underscore and then the right path.
    QVERIFY(name.startsWith(m_left + "_"));
    QCOMPARE(w->getTitle(code), pairName ? name : QStringLiteral("文件对比器"));
    QCOMPARE(w->currentFile(), name);
    QCOMPARE(w->titleSupportFlag(), 0);
    const QVariant ribbon = w->dynamicCall("ribbonBar", {});
    QCOMPARE(ribbon.userType(), int(QMetaType::VoidStar));
    QCOMPARE(ribbon.value<void*>(), static_cast<void*>(w->ribbonBar()));
    QVERIFY(!w->dynamicCall("getFilePath", {}).isValid());
    FVTitleBarTabItem* tab = m_main->titleBar()->naviBar()->findItem(w);
    QVERIFY(tab);
    QCOMPARE(tab->text(), name);
}

// The result dock opens and closes from the ribbon and its own button; the splitter beside it
// is drawn in the page background without a style sheet, which would restyle every widget.
void TestCompareWindow::resultDock()
{
    // The colour is set before the window is built and cleared straight after, ahead of the check
    // on `w`, so a failed opening does not carry it into other tests.
    FVMainWindow::setTestSettings({{QStringLiteral("PageBG"), QStringLiteral("#3366cc")}});
    compareChildFrame* w = openPair();
    FVMainWindow::setTestSettings({});
    QVERIFY(w);
    QVERIFY(w->styleSheet().isEmpty());
    QVERIFY(w->resultPanel->isHidden());
    QCOMPARE(w->resultPanel->windowTitle(), QStringLiteral("对比结果"));
    QCOMPARE(w->dockWidgetArea(w->resultPanel), Qt::LeftDockWidgetArea);
    // Without the built-in features the user cannot drag, float or close the dock; it closes
    // through its own button.
    QCOMPARE(w->resultPanel->features(), QDockWidget::NoDockWidgetFeatures);
    auto* result = qobject_cast<QToolButton*>(control(w, "ribbon_button_diff_result")->contentWidget());
    result->click();
    QVERIFY(w->resultPanel->isVisible());
    QVERIFY(prop(w, "ribbon_button_diff_result", "checked").toBool());
    // Closing from the dock must also release the ribbon button, or the two would disagree at the
    // next click.
    QTest::mouseClick(w->resultPanel->closeButton(), Qt::LeftButton);
    QVERIFY(w->resultPanel->isHidden());
    QVERIFY(!prop(w, "ribbon_button_diff_result", "checked").toBool());
    result->click();
    QVERIFY(w->resultPanel->isVisible());
    QVERIFY(prop(w, "ribbon_button_diff_result", "checked").toBool());
    const QRect dock = w->resultPanel->geometry();
    // Two pixels past the dock's right edge, halfway down, lies on the splitter.
    const QPoint splitter(dock.right() + 2, dock.center().y());
    // Retried, since the layout and painting after the click may need some turns of the event
    // loop.
    QTRY_COMPARE(QColor(w->grab().toImage().pixel(splitter)), QColor(QStringLiteral("#3366cc")));
}

void TestCompareWindow::busyOverlayCoversWindow()
{
    auto* w = new compareChildFrame(m_main.get());
    // openPair() is not used here, because it waits until the overlay has gone. Kind 1 runs on the
    // worker, so the overlay's text can be read before its end arrives.
    QVERIFY(w->loadFile(m_left, m_right, 1));
    m_main->addChildFrame(w, true);
    QVERIFY(w->busyMark);
    QCOMPARE(w->busyMark->text(), QStringLiteral("正在文件比较中，请等待"));
    // The worker's end of the layout run hides the overlay, through the event loop.
    QTRY_VERIFY(w->busyMark->isHidden());
    QCOMPARE(w->central->curPageNo(), 1);
    QVERIFY(prop(w, "ribbon_button_diff_image", "checked").toBool());
    QVERIFY(!prop(w, "ribbon_button_diff_text", "checked").toBool());
    // Shown again only to see that it follows a resize and covers the whole window.
    w->busyMark->show();
    m_main->resize(1000, 700);
    QTRY_COMPARE(w->busyMark->geometry(), QRect(0, 0, w->width(), w->height()));
}

void TestCompareWindow::unopenablePairFailsWithoutPair()
{
    compareChildFrame w(m_main.get());
    QVERIFY(!w.loadFile(m_left, QDir::current().absoluteFilePath("missing.ofd"), 2));
    QVERIFY(!w.twinsDoc);
    // The left file could be opened, yet it must not stay in the manager when its partner fails.
    QVERIFY(!FVDocManager::instance()->getDoc(m_left));
    QCOMPARE(w.getTitle(0), QStringLiteral("文件对比器"));
}

// Another compared document chosen in the right file bar: the pair, panes, title and page count
// follow it, and the old results are gone.
void TestCompareWindow::replacementComparesAgain()
{
    compareChildFrame* w = openPair();
    QVERIFY(w);
    // A planted record and index that must both be gone after the new comparison.
    w->central->leftDiffArea = {{1, 0, 0, 5, 5, 1}};
    w->central->curDiffIndex = 1;
    const QString other = writeNumberedOfd("other.ofd", 4);
    FVTestSeams::queueFileAnswer(other);
    QTest::mouseClick(w->central->rightBrowseButton, Qt::LeftButton);
    QVERIFY(m_main->childFrames().contains(w));
    QCOMPARE(w->twinsDoc->rightDoc->fileName(), other);
    // The pair and the central widget must point at the same new document, while the replaced one
    // leaves the manager.
    QCOMPARE(w->central->rightDoc, w->twinsDoc->rightDoc);
    QCOMPARE(w->central->rightFileLabel->text(), other);
    QVERIFY(!FVDocManager::instance()->getDoc(m_right));
    // The old record is gone: page 4, which only the new document has, is the one difference.
    QCOMPARE(w->central->leftDiffArea.size(), 1);
    // The left document has three pages and the new one four, which makes page 4 an added page.
    QCOMPARE(w->central->leftDiffArea.first().page, 4);
    QCOMPARE(w->central->leftDiffArea.first().type, kPageAddedDiff);
    QCOMPARE(w->central->curDiffIndex, 0);
    QVERIFY(w->busyMark->isHidden());
    QCOMPARE(w->central->rightScene->curPageNo(), 1);
    QCOMPARE(prop(w, "ribbon_button_zongyeshu", "text").toString(), QStringLiteral("共4页"));
    // The tab keeps the left path and takes the new right one.
    QCOMPARE(m_main->titleBar()->naviBar()->findItem(w)->text(), m_left + "_" + other);
}

void TestCompareWindow::lockedReplacementClosesWindow()
{
    compareChildFrame* w = openPair();
    QVERIFY(w);
    const QString locked = writeNumberedOfd("locked.ofd", 2);
    QVERIFY(lockFile(locked, Password));
    QPointer<compareChildFrame> alive(w);
    // The picker and the password question take their answers from separate queues, so both can be
    // set ahead of the single click that leads to them.
    FVTestSeams::queueDialogResult(0); // the password question: cancelled
    FVTestSeams::queueFileAnswer(locked);
    QTest::mouseClick(w->central->rightBrowseButton, Qt::LeftButton);
    // The window leaves the list at once, but is deleted only when the posted event below is
    // delivered.
    QVERIFY(!m_main->childFrames().contains(w));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
    // Neither the replaced document nor the locked one may stay open.
    QVERIFY(!FVDocManager::instance()->getDoc(m_right));
    QVERIFY(!FVDocManager::instance()->getDoc(locked));
}

void TestCompareWindow::unopenableReplacementKeepsPrevious_data()
{
    // "source" picks the left or right side and "exists" whether the file is written at all;
    // "cause" is the text the user must be shown.
    QTest::addColumn<bool>("source");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("cause");
    QTest::newRow("empty compared file") << false << true << QByteArray() << QStringLiteral("文件为空");
    QTest::newRow("empty source file") << true << true << QByteArray() << QStringLiteral("文件为空");
    QTest::newRow("not a document") << false << true << QByteArray("not a package at all")
                                    << QStringLiteral("文件已损坏或不是版式文档");
    QTest::newRow("missing file") << false << false << QByteArray() << QStringLiteral("文件不存在");
}

// A file chosen through "浏览" that does not open: the user is told which and why, and the side
// keeps its document, file name, results and tab; comparing again compares that document.
void TestCompareWindow::unopenableReplacementKeepsPrevious()
{
    QFETCH(bool, source);
    QFETCH(bool, exists);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, cause);
    const QString file = QDir::current().absoluteFilePath("chosen.ofd");
    // Rows share this path, so a file left by an earlier one would spoil the "missing file" row.
    QFile::remove(file);
    if (exists) {
        // The block ends the life of `f`, which closes the file and flushes it before the window
        // tries to open it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    }
    compareChildFrame* w = openPair();
    QVERIFY(w);
    const QString kept = source ? m_left : m_right;
    // Planted to show that a failed replacement leaves the results alone: the count is still 1
    // afterwards.
    w->central->leftDiffArea = {{1, 0, 0, 5, 5, 1}};
    const QString tab = m_main->titleBar()->naviBar()->findItem(w)->text();
    FVTestSeams::queueFileAnswer(file);
    FVTestSeams::queueMessageBoxAnswer(1024);
    QTest::mouseClick(source ? w->central->leftBrowseButton : w->central->rightBrowseButton, Qt::LeftButton);
    // Exactly one message, which must contain both the path and the cause.
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    const QString said = FVTestSeams::lastMessageBox().text;
    QVERIFY2(said.contains(file) && said.contains(cause), qPrintable(said));
    QVERIFY(m_main->childFrames().contains(w));
    // The old document must still be held by the pair, the central widget and the scene alike.
    FVDocument* doc = source ? w->twinsDoc->leftDoc : w->twinsDoc->rightDoc;
    QVERIFY(doc);
    QCOMPARE(doc->fileName(), kept);
    QCOMPARE(source ? w->central->leftDoc : w->central->rightDoc, doc);
    // A scene loses its private object when its document is closed, so this shows that the pane is
    // still loaded.
    QVERIFY((source ? w->central->leftScene : w->central->rightScene)->d_func());
    QCOMPARE((source ? w->central->leftFileLabel : w->central->rightFileLabel)->text(), kept);
    QCOMPARE(w->central->leftDiffArea.size(), 1);
    QCOMPARE(m_main->titleBar()->naviBar()->findItem(w)->text(), tab);
    QCOMPARE(prop(w, "ribbon_button_zongyeshu", "text").toString(), QStringLiteral("共5页"));
    // Comparing again compares the pair still shown: pages 4 and 5 have no counterpart, each one
    // difference.
    sendEvent(w, "ribbon_button_diff_image", "clicked()");
    // The layout run goes on on the worker; the switch back waits for its end.
    QVERIFY(QTest::qWaitFor([w] { return w->busyMark->isHidden(); }, 10000));
    sendEvent(w, "ribbon_button_diff_text", "clicked()");
    // All five pages of the longer document were compared, including those without a counterpart.
    QCOMPARE(w->central->comparedPages.keys(), (QList<int>{1, 2, 3, 4, 5}));
    sendEvent(w, "ribbon_button_diff_result", "clicked()");
    // The total is the first child of the first top-level item. It counts pages 4 and 5, and the
    // planted record no longer.
    QTreeWidgetItem* total = w->resultPanel->view()->tree()->topLevelItem(0)->child(0);
    QCOMPARE(total->text(0), QStringLiteral("总差异数: 2处"));
}

namespace {
// A window whose close is refused while `refuse` holds, as one whose save question is cancelled.
class RefusingFrame : public FVChildFrame {
public:
    using FVChildFrame::FVChildFrame;
    // While refusing, the base class is not called, so nothing of the closing has begun.
    bool close() override { return !refuse && FVChildFrame::close(); }
    bool refuse = true;
};
} // namespace

// The main window's close is refused by another window: the comparison window stays, and its
// next layout run still reaches a worker.
void TestCompareWindow::refusedCloseKeepsAWorker()
{
    auto* refusing = new RefusingFrame(m_main.get(), false);
    // Added before the comparison window, so the main window holds both when the exit command asks
    // them to close.
    m_main->addChildFrame(refusing, false);
    compareChildFrame* w = openPair();
    QVERIFY(w);
    sendEvent(w, "ribbon_start_action_exit", "clicked()");
    QVERIFY(m_main->childFrames().contains(w));
    // The refused exit must leave the worker usable: no abort flag left set and its thread still
    // running.
    QVERIFY(!w->abortCompare);
    QVERIFY(w->compareThread->isRunning());
    // Only the end of a worker run hides the mark again, so showing it and asking for a run proves
    // that the request was received and answered.
    w->busyMark->show();
    emit w->doCompare();
    QTRY_VERIFY(w->busyMark->isHidden());
    // Lets the main window close in cleanup().
    refusing->refuse = false;
}

QTEST_MAIN(TestCompareWindow)
#include "tst_comparewindow.moc"
