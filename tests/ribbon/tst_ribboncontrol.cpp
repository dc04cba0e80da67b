/*
 * Checks ribbon controls alone and inside a bar that UILoad builds from XML, comparing what is
 * written through setWidgetProperty with what reads back and what the wrapped Qt widget shows.
 * Writes made by the program must stay silent, while changes made on the widget itself are
 * reported through controlEvent on a control or controlSignal on the loader. Tab tests cover
 * selection, index signals and page removal. Where a result depends on posted events, the test
 * delivers them by hand, because its body does not return to an event loop.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "UILoad.h"

namespace {

// Tab order matters to the tests below: start is index 0, annot is 1 and view is 2. The combo
// items are separated by a semicolon here, and the second one is expected at index 1.
const char* kRibbon = R"(<FVRibbonBar>
 <FVRibbonTabBar>
  <FVRibbonTab id="ribbon_tab_start" text="开始">
   <FVRibbonControlGroup text="页面">
    <FVRibbonControlButton id="ribbon_button_diyiye" text="第一页"/>
    <FVRibbonControlComboBox id="page_layout" items="单页;双页"/>
   </FVRibbonControlGroup>
  </FVRibbonTab>
  <FVRibbonTab id="ribbon_tab_annot" text="注释">
   <FVRibbonControlGroup>
    <FVRibbonControlButton id="annot_button_pen" text="画笔"/>
   </FVRibbonControlGroup>
  </FVRibbonTab>
  <FVRibbonTab id="ribbon_tab_view" text="视图">
   <FVRibbonControlGroup>
    <FVRibbonControlButton id="view_button_close" text="关闭"/>
   </FVRibbonControlGroup>
  </FVRibbonTab>
 </FVRibbonTabBar>
</FVRibbonBar>)";

} // namespace

// Each test builds its own control or loader, so no widget state carries over from one test or
// data row to the next.
class TestRibbonControl : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row
    // added there. Renaming one half breaks the pair, and QFETCH then finds no data.
    void enabledState_data();
    void enabledState();
    void emptyTargetWrites_data();
    void emptyTargetWrites();
    void writesRaiseNoEvents();
    void comboMadeEditableByCaller();
    void typedZoomTakenAsTyped_data();
    void typedZoomTakenAsTyped();
    void tabs();
    void removePageFromOwnControl();
};

// writes: "target|prop|value" with value "true"/"false"; target may be empty.
void TestRibbonControl::enabledState_data()
{
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("nothing set") << QStringList() << true;
    QTest::newRow("one false") << QStringList{ "enabled|enabled_perms|false" } << false;
    QTest::newRow("false then true") << QStringList{ "enabled|enabled_perms|false", "enabled|enabled_perms|true" } << true;
    // Flags are kept separately and combined with AND: the true for enabled_range does not cancel
    // the false held by enabled_if.
    QTest::newRow("another write keeps the false") << QStringList{ "enabled|enabled_if|false", "enabled|enabled_range|true" } << false;
    QTest::newRow("all five true") << QStringList{ "enabled|enabled_orgin|true", "enabled|enabled_perms|true", "enabled|enabled_if|true",
                                                   "enabled|enabled_range|true", "enabled|enabled_enableTool|true" } << true;
    QTest::newRow("tool setting alone") << QStringList{ "enabled|enabled_orgin|true", "enabled|enabled_enableTool|false" } << false;
    // Clearing enabled_orgin still leaves enabled_range false, so the control stays disabled until
    // every false flag is cleared.
    QTest::newRow("two false, one cleared") << QStringList{ "enabled|enabled_orgin|false", "enabled|enabled_range|false",
                                                            "enabled|enabled_orgin|true" } << false;
    // An empty target writes the widget state directly and wins for the moment, even though
    // enabled_orgin is still false.
    QTest::newRow("direct enable") << QStringList{ "enabled|enabled_orgin|false", "|enabled|true" } << true;
    // The direct write does not erase stored flags. Writing enabled_perms recomputes the state
    // from all of them, and the false in enabled_orgin disables the control again.
    QTest::newRow("next enabling write overrides direct enable")
        << QStringList{ "enabled|enabled_orgin|false", "|enabled|true", "enabled|enabled_perms|true" } << false;
    // A direct disable is not remembered as a flag either, so the recomputation sees only
    // enabled_if, which is true, and enables the control.
    QTest::newRow("next enabling write overrides direct disable")
        << QStringList{ "|enabled|false", "enabled|enabled_if|true" } << true;
}

void TestRibbonControl::enabledState()
{
    QFETCH(QStringList, writes);
    QFETCH(bool, enabled);

    FVRibbonControl control(FVRibbonControl::Button);
    for (const QString& w : writes) {
        // The split keeps empty parts, so "|enabled|true" still gives three fields, the first
        // being the empty target.
        const QStringList p = w.split('|');
        control.setWidgetProperty(p[1], p[2] == "true", p[0]);
    }
    // The stored value and the real widget are compared separately, so a control that updates just
    // one of them fails.
    QCOMPARE(control.widgetProperty("enabled", false).toBool(), enabled);
    QCOMPARE(control.contentWidget()->isEnabled(), enabled);
}

void TestRibbonControl::emptyTargetWrites_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("prop");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("readBack");

    QTest::newRow("button text") << int(FVRibbonControl::Button) << "text" << QVariant("第一页") << QVariant("第一页");
    QTest::newRow("button checkable") << int(FVRibbonControl::Button) << "checkable" << QVariant(true) << QVariant(true);
    QTest::newRow("button checked") << int(FVRibbonControl::Button) << "checked" << QVariant(true) << QVariant(true);
    QTest::newRow("line edit text") << int(FVRibbonControl::LineEdit) << "text" << QVariant("12") << QVariant("12");
    QTest::newRow("label text") << int(FVRibbonControl::Label) << "text" << QVariant("/ 8") << QVariant("/ 8");
    QTest::newRow("combo text picks the item") << int(FVRibbonControl::ComboBox) << "text" << QVariant("b") << QVariant("b");
    // A name with no matching widget property must still be stored and read back with its type,
    // here the integer 8.
    QTest::newRow("other names are kept") << int(FVRibbonControl::Label) << "pageCount" << QVariant(8) << QVariant(8);
}

void TestRibbonControl::emptyTargetWrites()
{
    QFETCH(int, kind);
    QFETCH(QString, prop);
    QFETCH(QVariant, value);
    QFETCH(QVariant, readBack);

    FVRibbonControl control(static_cast<FVRibbonControl::Kind>(kind));
    // The combo needs its items before the write. Adding them selects "a" at index 0, so finding
    // index 1 later proves that writing "b" moved the selection.
    if (auto* combo = qobject_cast<QComboBox*>(control.contentWidget()))
        combo->addItems({ "a", "b" });
    // Qt ignores setChecked on a button that is not checkable, so the checked row has to turn that
    // on first.
    if (prop == "checked")
        control.setWidgetProperty("checkable", true, QString());
    control.setWidgetProperty(prop, value, QString());
    QCOMPARE(control.widgetProperty(prop, false), readBack);
    // Reading a name that was never written gives an invalid QVariant, not a default value.
    QVERIFY(!control.widgetProperty("neverWritten", false).isValid());

    QWidget* w = control.contentWidget();
    if (auto* b = qobject_cast<QToolButton*>(w)) {
        // Each comparison must be true in its own row and false in the others. In the checkable
        // row, for example, the text must not become "true" and the button must stay unchecked.
        QCOMPARE(b->text() == value.toString(), prop == "text");
        QCOMPARE(b->isChecked(), prop == "checked");
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QCOMPARE(e->text(), value.toString());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        QCOMPARE(c->currentIndex(), 1);
    }
}

void TestRibbonControl::writesRaiseNoEvents()
{
    UILoad loader;
    loader.loadRibbonXml(QByteArray(kRibbon), QString());
    QVERIFY(loader.bar());
    // Attached after loading, so signals raised while the bar is built are not counted.
    QSignalSpy events(&loader, &UILoad::controlSignal);

    auto* button = loader.bar()->findChild<FVRibbonControl*>("ribbon_button_diyiye");
    button->setWidgetProperty("checkable", true, QString());
    button->setWidgetProperty("checked", true, QString());
    button->setWidgetProperty("enabled_perms", false, "enabled");
    auto* combo = loader.bar()->findChild<FVRibbonControl*>("page_layout");
    combo->setWidgetProperty("text", "双页", QString());
    QCOMPARE(static_cast<QComboBox*>(combo->contentWidget())->currentIndex(), 1);
    QCOMPARE(events.count(), 0);

    // The user's own change still reports.
    static_cast<QComboBox*>(combo->contentWidget())->setCurrentIndex(0);
    // The single move from index 1 to index 0 is expected to arrive as two controlSignal
    // emissions.
    QCOMPARE(events.count(), 2);
}

void TestRibbonControl::comboMadeEditableByCaller()
{
    FVRibbonControl control(FVRibbonControl::ComboBox);
    QSignalSpy events(&control, &FVRibbonControl::controlEvent);
    auto* combo = static_cast<QComboBox*>(control.contentWidget());
    combo->setEditable(true);
    // setEditable creates the line edit only now, after the control was built. Calls queued to the
    // control run when its posted events are delivered; without this line they would still be
    // waiting when editingFinished is emitted.
    QCoreApplication::sendPostedEvents(&control, QEvent::MetaCall);
    emit combo->lineEdit()->editingFinished();
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(0).toString(), QString("editingFinished()"));
}

void TestRibbonControl::typedZoomTakenAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    // Inline completion would turn "20" into "200%", so the command would read a zoom the user did
    // not type.
    QTest::newRow("prefix of 200%") << "20";
    QTest::newRow("prefix of 50%") << "5";
    QTest::newRow("not in the list") << "130";
    QTest::newRow("in the list") << "75%";
}

// Typed text is neither completed from the list nor added to it: the command reads what the
// user typed, and the list stays as described.
void TestRibbonControl::typedZoomTakenAsTyped()
{
    QFETCH(QString, typed);
    UILoad loader;
    loader.loadRibbonXml(QByteArray(R"(<FVRibbonBar><FVRibbonTabBar><FVRibbonTab id="ribbon_tab_start" text="开始">
 <FVRibbonControlGroup><FVRibbonControlComboBox id="ribbon_button_bili" editable="true"
  items="10%,25%,50%,75%,100%,200%,400%"/></FVRibbonControlGroup></FVRibbonTab></FVRibbonTabBar></FVRibbonBar>)"),
                         QString());
    FVRibbonBar* bar = loader.bar();
    QVERIFY(bar);
    bar->show();
    bar->activateWindow();
    // Keyboard focus takes effect only in an active window, so setFocus below depends on this
    // wait.
    QVERIFY(QTest::qWaitForWindowActive(bar));
    auto* control = bar->findChild<FVRibbonControl*>("ribbon_button_bili");
    QVERIFY(control);
    auto* combo = static_cast<QComboBox*>(control->contentWidget());
    QCoreApplication::sendPostedEvents(control, QEvent::MetaCall);
    QVERIFY(combo->lineEdit());
    QStringList seen;
    // Declared after seen and therefore destroyed before it, which cuts the connection while the
    // list captured by reference still exists. A late editingFinished during teardown cannot reach
    // the lambda.
    QObject listener;
    connect(control, &FVRibbonControl::controlEvent, &listener, [&seen, combo](const QString& signature) {
        if (signature == QLatin1String("editingFinished()"))
            seen << combo->lineEdit()->text();
    });
    // The second round repeats the entry after Return has been handled once, so it also catches a
    // first entry that changed the list or the later completion.
    for (int round = 0; round < 2; ++round) {
        combo->setFocus();
        // Typing replaces the selection; without it the second round would append and give "2020"
        // instead of "20".
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), typed);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(combo->lineEdit()->text(), typed);
    }
    // The text is captured inside the signal, since that is when a command would read it. If
    // nothing was recorded, value(0) is an empty string and the comparison fails without an
    // out-of-range access.
    QCOMPARE(seen.value(0), typed);
    QCOMPARE(combo->count(), 7);
    // Only "75%" was in the list from the start; finding any of the other three would mean the
    // typed text had been inserted.
    QCOMPARE(combo->findText(typed, Qt::MatchExactly) >= 0, typed == QLatin1String("75%"));
}

void TestRibbonControl::tabs()
{
    UILoad loader;
    loader.loadRibbonXml(QByteArray(kRibbon), QString());
    FVRibbonBar* bar = loader.bar();
    QVERIFY(bar);
    QSignalSpy changed(bar, &FVRibbonBar::pageIndexChanged);
    QCOMPARE(bar->currentIndex(), 0);

    bar->selectTab("ribbon_tab_annot");
    QCOMPARE(bar->currentIndex(), 1);
    bar->selectTab(2);
    bar->selectTab("annot");       // unknown names and indexes change nothing
    bar->selectTab(7);
    bar->selectTab(-1);
    // Five calls follow the initial page, but just the moves to 1 and then 2 may emit.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    QCOMPARE(changed.at(1).at(0).toInt(), 2);
    QCOMPARE(bar->currentIndex(), 2);

    QVERIFY(!bar->getPage(3));
    QVERIFY(!bar->getPage(-1));
    QCOMPARE(bar->getPage(1)->objectName(), QString("ribbon_tab_annot"));
    QVERIFY(qobject_cast<FVRibbonPage*>(bar->getPage(1)));

    // Dropped so that the count below covers the removals alone.
    changed.clear();
    bar->removePage("ribbon_tab_nothing");
    QCOMPARE(bar->pageCount(), 3);
    bar->removePage("ribbon_tab_annot");   // before the current one
    QCOMPARE(bar->pageCount(), 2);
    QVERIFY(!bar->findChild<FVRibbonControl*>("annot_button_pen"));
    // The view page stays current, but removing a page before it shifts its index from 2 to 1.
    // That shift must be announced once, although the visible page is the same.
    QCOMPARE(bar->getPage(bar->currentIndex())->objectName(), QString("ribbon_tab_view"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
}

void TestRibbonControl::removePageFromOwnControl()
{
    UILoad loader;
    loader.loadRibbonXml(QByteArray(kRibbon), QString());
    FVRibbonBar* bar = loader.bar();
    QVERIFY(bar);
    bar->selectTab("ribbon_tab_view");
    // Sender and receiver share a thread, so the handler runs directly inside click(), and the
    // page is removed while its own button is still emitting.
    connect(&loader, &UILoad::controlSignal, bar, [bar](QObject* control, const QString& signature, QList<void*>) {
        if (control->objectName() == "view_button_close" && signature == "clicked()")
            bar->removePage("ribbon_tab_view");
    });
    auto* close = bar->findChild<FVRibbonControl*>("view_button_close");
    // Taken before the click, while the page is still at index 2; the QPointer becomes null when
    // the page is destroyed.
    QPointer<QWidget> page = bar->getPage(2);
    static_cast<QAbstractButton*>(close->contentWidget())->click();
    // The page must leave the bar at once, even though its deletion has to wait until the button's
    // click handling has returned.
    QCOMPARE(bar->pageCount(), 2);
    QVERIFY(!bar->findChild<FVRibbonControl*>("view_button_close"));
    // Deferred deletions are not carried out until their events are delivered, so they are flushed
    // here before checking that the page is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(page.isNull());
}

QTEST_MAIN(TestRibbonControl)
#include "tst_ribboncontrol.moc"
