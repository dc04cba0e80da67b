/*
 * Exercises UILoad by feeding it small ribbon documents and checking the FVRibbonBar it builds,
 * the signals it sends and the errors it reports. Most tests load the same built-in ribbon, find
 * controls again by object name and compare what they see with table rows from the matching _data
 * slot. Loaders are made inside the tests, so one test's bar is not carried into the next. Control
 * signals are turned into strings the moment they arrive, which lets a whole sequence be compared
 * as one list. Connections meant to see building must be made before the load call.
 */
#include <QApplication>
#include <QComboBox>
#include <QDomElement>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "Log.h"
#include "UILoad.h"

namespace {

// Several tests count on this layout: two tabs, two system menu entries, one quick access entry
// and six controls with ids. A node added here changes the expected page counts, menu counts and
// createControl order further down.
const char* kRibbon = R"(<?xml version="1.0" encoding="UTF-8"?>
<FVRibbonBar name="ribbon" imagePath="">
 <FVRibbonTabBar>
  <SystemMenu id="ribbon_start" name="start" text="文件">
   <FVRibbonSystemAction id="ribbon_start_action_open" text="打开"/>
   <FVRibbonSystemAction id="ribbon_start_action_recentFile" text="最近文件"/>
  </SystemMenu>
  <FVRibbonQuickAccessBar id="ribbon_quick" name="quick">
   <QuickAccessAction id="ribbon_quick_save" text="保存" tips="保存文档" visible="true"/>
  </FVRibbonQuickAccessBar>
  <FVRibbonTab id="ribbon_tab_start" name="start" text="开始">
   <FVRibbonControlGroup text="页面">
    <FVRibbonControlButton id="ribbon_button_diyiye" text="第一页" btnStyle="3" checkable="true"/>
    <FVRibbonControlComboBox id="ribbon_button_bili" colSpan="2" items="50%;100%;200%" editable="true"/>
    <FVRibbonControlComboBox id="page_layout" items="单页;双页"/>
    <FVRibbonControlLineEdit id="ribbon_button_goto" text="1" align="center"/>
    <FVRibbonControlLabel id="page_label" text="/ 5"/>
   </FVRibbonControlGroup>
  </FVRibbonTab>
  <FVRibbonTab id="ribbon_tab_annot" name="annot" text="注释">
   <FVRibbonControlGroup text="标注">
    <FVRibbonControlButton id="annot_button_pen" text="画笔" btnStyle="2"/>
   </FVRibbonControlGroup>
  </FVRibbonTab>
 </FVRibbonTabBar>
</FVRibbonBar>
)";

// The ids of the controls inside the groups of kRibbon, without tabs, menu or quick access
// entries. The filtering test looks up each one, so a control left out here would go unchecked.
const QStringList kAllControls = { "ribbon_button_diyiye", "ribbon_button_bili", "page_layout",
                                   "ribbon_button_goto", "page_label", "annot_button_pen" };

// Leaves out nodes the way the document windows do with their "ToolEnabled" setting.
class FilteringLoader : public UILoad
{
public:
    explicit FilteringLoader(const QVariantMap& toolEnabled, QObject* parent = nullptr)
        : UILoad(parent), m_map(toolEnabled) {}

    // Calling the base builds the node; returning early leaves it out together with what it
    // contains. Filtering ribbon_tab_start this way also drops its five controls, though none of
    // them is named in the setting.
    void loadChildNode(QDomElement& node, QObject* parent) override
    {
        const QString id = node.attribute("id");
        // Nodes without an id skip the lookup. Otherwise a setting of all = 2 could also take out
        // the id-less bar elements, and no bar would be left to check.
        if (!id.isEmpty() && toolEnabledValue(m_map, id) == 2)
            return;
        UILoad::loadChildNode(node, parent);
    }

private:
    QVariantMap m_map;
};

// Turns one controlSignal into "id:signature" or "id:signature=value".
QString describe(QObject* control, const QString& signature, const QList<void*>& args)
{
    // The pointers in args carry no type, so the signature decides the cast and must be tested
    // before reading. The result is a copy, which matters because the arguments need not outlive
    // the signal. An index change to 1 on page_layout becomes
    // "page_layout:currentIndexChanged(int)=1".
    QString s = control->objectName() + ':' + signature;
    if (args.isEmpty())
        return s;
    if (signature == "clicked(bool)")
        return s + '=' + (*static_cast<bool*>(args[0]) ? "true" : "false");
    if (signature == "currentIndexChanged(int)")
        return s + '=' + QString::number(*static_cast<int*>(args[0]));
    // Any other signal with arguments is read as a QString. This serves
    // currentIndexChanged(QString) and the clicked() of the recent files entry, which carries a
    // path. A new signal with another argument type needs its own branch above.
    return s + '=' + *static_cast<QString*>(args[0]);
}

// The QFile is closed when the function returns, so the data is on disk before a loader opens the
// path. The directory belongs to the caller and must live as long as the file is needed.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return path;
}

} // namespace

// Has no fields; each test makes the loaders it needs. Qt Test pairs a slot such as filtering()
// with filtering_data() by name and runs it once for each row.
class TestUILoad : public QObject
{
    Q_OBJECT
private slots:
    void filtering_data();
    void filtering();
    void createControlOrder();
    void controlEvents_data();
    void controlEvents();
    void recentFileEntryPassesPath();
    void images_data();
    void images();
    void source_data();
    void source();
    void badInput_data();
    void badInput();
    void addRibbonTab_data();
    void addRibbonTab();
    void addRibbonTabErrors();
};

// Each row maps a setting to what must survive it: the control ids, the number of pages and the
// number of system menu entries. The value 2 leaves a node out, while 0 and 1 keep it.
void TestUILoad::filtering_data()
{
    QTest::addColumn<QVariantMap>("toolEnabled");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("menuEntries");

    QTest::newRow("no setting") << QVariantMap() << kAllControls << 2 << 2;
    QTest::newRow("one control removed") << QVariantMap{ { "annot_button_pen", 2 } }
        << QStringList{ "ribbon_button_diyiye", "ribbon_button_bili", "page_layout", "ribbon_button_goto", "page_label" } << 2 << 2;
    // The start tab holds five of the six controls, so one page and the pen button remain. The
    // menu is a separate node and keeps both entries.
    QTest::newRow("tab removed with its controls") << QVariantMap{ { "ribbon_tab_start", 2 } }
        << QStringList{ "annot_button_pen" } << 1 << 2;
    // Only the menu's own id is set, yet its two entries go with it. The bar must still return a
    // system menu object, as the test asks it for its entries.
    QTest::newRow("system menu removed with entries") << QVariantMap{ { "ribbon_start", 2 } } << kAllControls << 2 << 0;
    QTest::newRow("all 1 keeps everything") << QVariantMap{ { "all", 1 } } << kAllControls << 2 << 2;
    QTest::newRow("all 0 keeps everything") << QVariantMap{ { "all", 0 } } << kAllControls << 2 << 2;
    // Every node with an id goes, so the kept control's tab goes too; id-less nodes still build the bar.
    QTest::newRow("all 2, one id 1") << QVariantMap{ { "all", 2 }, { "ribbon_button_diyiye", 1 } } << QStringList() << 0 << 0;
    // An id's own value wins over "all". The tab with 0 and its button with 1 both stay,
    // everything else with an id falls to 2, which gives one page and no menu entries. The tab has
    // to be listed too, or the button would go with it.
    QTest::newRow("all 2, own entries 0 and 1") << QVariantMap{ { "all", 2 }, { "ribbon_tab_annot", 0 }, { "annot_button_pen", 1 } }
        << QStringList{ "annot_button_pen" } << 1 << 0;
    QTest::newRow("not a number counts 0") << QVariantMap{ { "annot_button_pen", "x" } } << kAllControls << 2 << 2;
}

void TestUILoad::filtering()
{
    QFETCH(QVariantMap, toolEnabled);
    QFETCH(QStringList, present);
    QFETCH(int, pages);
    QFETCH(int, menuEntries);

    // The same result whether a window's loader filters in its override or the base does.
    FilteringLoader overriding(toolEnabled);
    UILoad base;
    base.setToolEnabled(toolEnabled);
    // The cast gives both list members the type UILoad*, without which the braced list has no
    // common type to deduce.
    for (UILoad* loader : { static_cast<UILoad*>(&overriding), &base }) {
        loader->loadRibbonXml(QByteArray(kRibbon), QString());
        FVRibbonBar* bar = loader->bar();
        QVERIFY2(bar, qPrintable(loader->errorString()));
        QCOMPARE(bar->pageCount(), pages);
        QCOMPARE(bar->systemMenu()->entries().size(), menuEntries);
        for (const QString& id : kAllControls) {
            auto* c = bar->findChild<FVRibbonControl*>(id);
            // Checks both directions: a listed id must be found, and an id missing from the list
            // must not be.
            QVERIFY2(bool(c) == present.contains(id), qPrintable(id));
            if (c) {
                // The page is an ancestor, found by the tab id.
                QObject* p = c->parent();
                while (p && !qobject_cast<FVRibbonPage*>(p))
                    p = p->parent();
                QVERIFY(p && p->objectName().startsWith("ribbon_tab_"));
            }
        }
    }
}

// createControl has to come while the ribbon is being built, in document order, and at a time when
// the new control can already be found through bar(). The handler relies on this to extend the
// ribbon from inside the signal.
void TestUILoad::createControlOrder()
{
    UILoad loader;
    QStringList seen;
    bool foundWhileBuilding = true;
    // Connected before loading, because the signals are sent during loadRibbonXml.
    connect(&loader, &UILoad::createControl, this, [&](const QString& id, const QString& kind) {
        seen << id + '/' + kind;
        // Menu and quick access entries are plain tool buttons, not FVRibbonControl, so the lookup
        // is limited to kinds with that prefix. Once false, the flag stays false, so one miss
        // among the controls is enough to fail the test.
        if (kind.startsWith("FVRibbonControl"))
            foundWhileBuilding = foundWhileBuilding && loader.bar() && loader.bar()->findChild<FVRibbonControl*>(id);
        // A plug-in adds its own button beside a control while the ribbon is built.
        if (id == "annot_button_pen") {
            QObject* p = loader.bar()->findChild<FVRibbonControl*>(id);
            while (p && !qobject_cast<FVRibbonPage*>(p))
                p = p->parent();
            // The cast is covered by the loop above, which stops at a page; the pen button sits on
            // the annot tab. The group is added to a page that is still being built.
            FVRibbonGroup* group = static_cast<FVRibbonPage*>(p)->addGroup(QString());
            // The 3 is the button style and is checked below as text under icon. The object name
            // makes the button findable later like one from the XML.
            group->addAction("文件对比", QPixmap(), 3)->setObjectName("modify_button_compareofd");
        }
    });
    loader.loadRibbonXml(QByteArray(kRibbon), QString());

    // Document order: menu entries, quick access entry, then the controls tab by tab. Containers
    // with ids, such as ribbon_start or ribbon_tab_start, send no signal, and neither does the
    // button the handler adds.
    const QStringList expected = {
        "ribbon_start_action_open/FVRibbonSystemAction", "ribbon_start_action_recentFile/FVRibbonSystemAction",
        "ribbon_quick_save/QuickAccessAction", "ribbon_button_diyiye/FVRibbonControlButton",
        "ribbon_button_bili/FVRibbonControlComboBox", "page_layout/FVRibbonControlComboBox",
        "ribbon_button_goto/FVRibbonControlLineEdit", "page_label/FVRibbonControlLabel",
        "annot_button_pen/FVRibbonControlButton" };
    QCOMPARE(seen, expected);
    QVERIFY(foundWhileBuilding);

    auto* added = loader.bar()->findChild<FVRibbonControl*>("modify_button_compareofd");
    QVERIFY(added);
    auto* button = qobject_cast<QToolButton*>(added->contentWidget());
    QVERIFY(button);
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(button->text(), QString("文件对比"));
}

// Stored in the test table as int, so the enum needs no metatype declaration.
enum Action { Click, SelectLast, FinishEditing };

void TestUILoad::controlEvents_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("events");

    // The button starts unchecked, so one click checks it and reports true. The form without
    // arguments comes first, and the comparison fixes that order.
    QTest::newRow("checkable button") << "ribbon_button_diyiye" << int(Click)
        << QStringList{ "ribbon_button_diyiye:clicked()", "ribbon_button_diyiye:clicked(bool)=true" };
    QTest::newRow("plain button") << "annot_button_pen" << int(Click)
        << QStringList{ "annot_button_pen:clicked()", "annot_button_pen:clicked(bool)=false" };
    // "单页;双页" gives two items, so selecting the last one reports index 1 and then its text.
    QTest::newRow("combo index") << "page_layout" << int(SelectLast)
        << QStringList{ "page_layout:currentIndexChanged(int)=1", "page_layout:currentIndexChanged(QString)=双页" };
    QTest::newRow("editable combo index") << "ribbon_button_bili" << int(SelectLast)
        << QStringList{ "ribbon_button_bili:currentIndexChanged(int)=2", "ribbon_button_bili:currentIndexChanged(QString)=200%" };
    // Finishing an edit must not look like a choice from the list, so no index signal is expected
    // here.
    QTest::newRow("editable combo editing") << "ribbon_button_bili" << int(FinishEditing)
        << QStringList{ "ribbon_button_bili:editingFinished()" };
    QTest::newRow("line edit") << "ribbon_button_goto" << int(FinishEditing)
        << QStringList{ "ribbon_button_goto:editingFinished()" };
    // Entries outside the groups report a click once, without the bool form that ribbon buttons
    // add.
    QTest::newRow("system menu entry") << "ribbon_start_action_open" << int(Click)
        << QStringList{ "ribbon_start_action_open:clicked()" };
    // No provider for recent files is set in this test, so the entry acts like a plain one and
    // passes no path.
    QTest::newRow("recent files, none known") << "ribbon_start_action_recentFile" << int(Click)
        << QStringList{ "ribbon_start_action_recentFile:clicked()" };
    QTest::newRow("quick access entry") << "ribbon_quick_save" << int(Click)
        << QStringList{ "ribbon_quick_save:clicked()" };
}

void TestUILoad::controlEvents()
{
    QFETCH(QString, id);
    QFETCH(int, action);
    QFETCH(QStringList, events);

    UILoad loader;
    loader.loadRibbonXml(QByteArray(kRibbon), QString());
    QVERIFY(loader.bar());
    QStringList seen;
    connect(&loader, &UILoad::controlSignal, this,
            [&](QObject* control, const QString& signature, QList<void*> args) { seen << describe(control, signature, args); });

    QWidget* target = nullptr;
    // A ribbon control wraps the widget the user works with, so the action goes to its
    // contentWidget(). Menu and quick access entries are tool buttons themselves and are found
    // directly by id.
    if (auto* c = loader.bar()->findChild<FVRibbonControl*>(id))
        target = c->contentWidget();
    else
        target = loader.bar()->findChild<QToolButton*>(id);
    QVERIFY(target);

    if (action == Click) {
        auto* b = qobject_cast<QAbstractButton*>(target);
        QVERIFY(b);
        b->click();
    } else if (action == FinishEditing) {
        QLineEdit* e = qobject_cast<QLineEdit*>(target);
        // An editable combo box does its editing in an inner line edit. The cast above gives null
        // for a combo box, and this branch then fetches that inner editor.
        if (auto* combo = qobject_cast<QComboBox*>(target))
            e = combo->lineEdit();
        QVERIFY(e);
        // Emitted directly, so the test needs no shown window, keyboard focus or key events.
        emit e->editingFinished();
    } else {
        auto* combo = qobject_cast<QComboBox*>(target);
        QVERIFY(combo);
        // Qt sends the index signals only when the index changes, so this works as long as the
        // last item is not already the current one.
        combo->setCurrentIndex(combo->count() - 1);
    }
    QCOMPARE(seen, events);
}

// With recent files known, the entry opens a menu, and the chosen path travels as the argument of
// clicked().
void TestUILoad::recentFileEntryPassesPath()
{
    UILoad loader;
    loader.loadRibbonXml(QByteArray(kRibbon), QString());
    QVERIFY(loader.bar());
    loader.bar()->systemMenu()->setRecentFileProvider([] { return QStringList{ "/data/a.ofd", "/data/报告.ofd" }; });
    QStringList seen;
    connect(&loader, &UILoad::controlSignal, this,
            [&](QObject* control, const QString& signature, QList<void*> args) { seen << describe(control, signature, args); });

    // The list pops up as a menu: pick its second line.
    QTimer::singleShot(0, this, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // The first Down highlights the first line and the second Down the second, which is
        // /data/报告.ofd. The non-ASCII name also shows that the path arrives unchanged.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    loader.bar()->findChild<QToolButton*>("ribbon_start_action_recentFile")->click();
    QCOMPARE(seen, QStringList{ "ribbon_start_action_recentFile:clicked()=/data/报告.ofd" });
}

// The rows cover names looked up below imagePath and names used as they stand. The ":/themes" row
// has imagePath "ribbon" and must still load, so a full resource path is not joined to it.
void TestUILoad::images_data()
{
    QTest::addColumn<QString>("imagePath");
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("hasIcon");

    QTest::newRow("theme resource") << "" << "tab_close.png" << true;
    QTest::newRow("theme resource under imagePath") << "qss/.." << "noBg.png" << true;
    QTest::newRow("path as given") << "ribbon" << ":/themes/default/tab_close.png" << true;
    QTest::newRow("drawing under imagePath") << "ofd"
                                             << "about.svg" << true;
    // A missing image leaves the button without an icon but is no load error: the test expects an
    // empty errorString() here too.
    QTest::newRow("missing") << "ribbon" << "no_such.png" << false;
    QTest::newRow("none") << "" << "" << false;
}

void TestUILoad::images()
{
    QFETCH(QString, imagePath);
    QFETCH(QString, image);
    QFETCH(bool, hasIcon);
    // The two-argument arg() fills both places in one pass, so a percent sign in the first value
    // could not be taken for a placeholder.
    const QString xml = QString("<FVRibbonBar imagePath='%1'><FVRibbonTabBar><FVRibbonTab id='ribbon_tab_t'>"
                                "<FVRibbonControlGroup><FVRibbonControlButton id='b' image='%2'/>"
                                "</FVRibbonControlGroup></FVRibbonTab></FVRibbonTabBar></FVRibbonBar>").arg(imagePath, image);
    // Each window loads its own ribbon; the second must find the first one's pixmap in Qt's cache
    // rather than add its own, or every closed window leaves its pixmaps there.
    qint64 firstPixmap = 0;
    for (int window = 0; window < 2; ++window) {
        // Destroyed at the end of each pass, so the first window is already gone when the second
        // looks for the pixmap.
        UILoad loader;
        loader.loadRibbonXml(xml.toUtf8(), QString());
        QVERIFY(loader.bar());
        auto* b = qobject_cast<QToolButton*>(loader.bar()->findChild<FVRibbonControl*>("b")->contentWidget());
        QCOMPARE(!b->icon().isNull(), hasIcon);
        QVERIFY(loader.errorString().isEmpty());
        // Equal cache keys mean that both icons hand out the same pixmap data, not merely equal
        // pictures.
        const qint64 pixmap = b->icon().pixmap(QSize(24, 24)).cacheKey();
        if (hasIcon) {
            // Read when first drawn, in every mode Qt draws a button in.
            QVERIFY(!b->icon().pixmap(QSize(24, 24)).isNull());
            QVERIFY(!b->icon().pixmap(QSize(24, 24), QIcon::Disabled).isNull());
            QVERIFY(b->icon().actualSize(QSize(512, 512)).isValid());
        }
        if (window == 1 && hasIcon)
            QCOMPARE(pixmap, firstPixmap);
        // Set after the comparison, so the second pass still sees the key of the first.
        firstPixmap = pixmap;
    }
}

void TestUILoad::source_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("firstTab");

    // Its tab id differs from the first tab of kRibbon, so the name of page 0 tells which source
    // was read.
    const QByteArray other = "<FVRibbonBar><FVRibbonTabBar><FVRibbonTab id='ribbon_tab_given'/></FVRibbonTabBar></FVRibbonBar>";
    QTest::newRow("bytes win over the file") << other << true << "ribbon_tab_given";
    QTest::newRow("bytes, no file") << other << false << "ribbon_tab_given";
    QTest::newRow("file when bytes are empty") << QByteArray() << true << "ribbon_tab_start";
}

// Non-empty bytes take priority over the path, which then need not exist; empty bytes fall back to
// the file. The one-argument overload, which takes a path, is checked on the same file.
void TestUILoad::source()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fileExists);
    QFETCH(QString, firstTab);
    QTemporaryDir dir;
    const QString path = fileExists ? writeFile(dir, "ribbon_ofd.xml", kRibbon) : dir.filePath("missing.xml");

    UILoad loader;
    loader.loadRibbonXml(bytes, path);
    QVERIFY2(loader.bar(), qPrintable(loader.errorString()));
    QCOMPARE(loader.bar()->getPage(0)->objectName(), firstTab);

    if (fileExists) {
        UILoad byPath;
        byPath.loadRibbonXml(path);
        QVERIFY(byPath.bar());
        QCOMPARE(byPath.bar()->pageCount(), 2);
    }
}

void TestUILoad::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");   // a file that does not exist
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("unclosed element") << QByteArray("<FVRibbonBar><FVRibbonTabBar>") << QString() << "line";
    QTest::newRow("not XML") << QByteArray("ribbon") << QString() << "malformed";
    // A tab as root is refused here, although addRibbonTabXml() accepts it.
    QTest::newRow("wrong root") << QByteArray("<FVRibbonTab id='ribbon_tab_x'/>") << QString() << "<FVRibbonBar>";
    QTest::newRow("missing file") << QByteArray() << "no_ribbon.xml" << "no_ribbon.xml";
    QTest::newRow("nothing given") << QByteArray() << QString() << "no ribbon";
}

void TestUILoad::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(QString, errorPart);
    QTemporaryDir dir;
    // filePath() with an empty name would return the directory itself, so an empty name must stay
    // an empty path for the "nothing given" row.
    const QString path = fileName.isEmpty() ? QString() : dir.filePath(fileName);

    QStringList logged;
    // Keeps only level 0 messages, so the error has to be logged at that level to be found below.
    Log::instance()->setCaptureHook([&](Log::Severity, int level, const QString& text) {
        if (level == 0)
            logged << text;
    });
    UILoad loader;
    QSignalSpy created(&loader, &UILoad::createControl);
    loader.loadRibbonXml(bytes, path);
    // Removed before the first check, because a failing QVERIFY leaves the function at once and
    // the hook would keep a reference to the destroyed list.
    Log::instance()->setCaptureHook(nullptr);

    QVERIFY(!loader.bar());
    QCOMPARE(created.count(), 0);
    QVERIFY2(loader.errorString().contains(errorPart), qPrintable(loader.errorString()));
    if (!path.isEmpty())
        QVERIFY(loader.errorString().contains(path));
    QVERIFY(logged.join('\n').contains(loader.errorString()));

    // The loader stays usable.
    loader.loadRibbonXml(QByteArray(kRibbon), QString());
    QVERIFY(loader.bar());
    QVERIFY(loader.errorString().isEmpty());
}

// The same tab is given bare and wrapped in a bar; both forms must have the same effect.
void TestUILoad::addRibbonTab_data()
{
    QTest::addColumn<QByteArray>("xml");

    const QByteArray tab = "<FVRibbonTab id='ribbon_tab_txtedittab' text='文字编辑'><FVRibbonControlGroup text='字体'>"
                           "<FVRibbonControlButton id='txtedit_button_bold' text='加粗' checkable='true'/>"
                           "<FVRibbonControlButton id='txtedit_button_hidden' text='隐藏'/>"
                           "</FVRibbonControlGroup></FVRibbonTab>";
    QTest::newRow("tab root") << tab;
    QTest::newRow("bar root") << QByteArray("<FVRibbonBar><FVRibbonTabBar>" + tab + "</FVRibbonTabBar></FVRibbonBar>");
}

void TestUILoad::addRibbonTab()
{
    QFETCH(QByteArray, xml);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "ribbon_txtedit.xml", xml);

    // The setting names a button that exists only in the added tab, which shows that added tabs
    // pass through loadChildNode() as well.
    FilteringLoader loader(QVariantMap{ { "txtedit_button_hidden", 2 } });
    loader.loadRibbonXml(QByteArray(kRibbon), QString());
    QVERIFY(loader.bar());
    // Created after the main ribbon is loaded, so it counts only the added tab. Of its two buttons
    // one is filtered out and sends nothing, which leaves a count of 1.
    QSignalSpy created(&loader, &UILoad::createControl);
    QStringList seen;
    connect(&loader, &UILoad::controlSignal, this,
            [&](QObject* control, const QString& signature, QList<void*> args) { seen << describe(control, signature, args); });

    loader.addRibbonTabXml(path);
    QVERIFY2(loader.errorString().isEmpty(), qPrintable(loader.errorString()));
    FVRibbonBar* bar = loader.bar();
    QCOMPARE(bar->pageCount(), 3);
    QCOMPARE(bar->getPage(2)->objectName(), QString("ribbon_tab_txtedittab"));
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toString(), QString("txtedit_button_bold"));
    QVERIFY(!bar->findChild<FVRibbonControl*>("txtedit_button_hidden"));

    auto* bold = bar->findChild<FVRibbonControl*>("txtedit_button_bold");
    QVERIFY(bold);
    static_cast<QAbstractButton*>(bold->contentWidget())->click();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(seen, (QStringList{ "txtedit_button_bold:clicked()", "txtedit_button_bold:clicked(bool)=true" }));

    // Added again, the tab replaces the earlier one: lookups reach the live controls.
    loader.addRibbonTabXml(path);
    QCOMPARE(bar->pageCount(), 3);
    auto* again = bar->findChild<FVRibbonControl*>("txtedit_button_bold");
    // The old pointer is only compared, not used, since its tab has been replaced. The page count
    // staying at 3 shows that no second copy was added.
    QVERIFY(again && again != bold);
    bar->selectTab("ribbon_tab_txtedittab");
    QCOMPARE(bar->currentIndex(), 2);
}

// Each failure must name the file concerned in errorString(). The first case uses a valid tab
// file, so the missing bar is the only reason to fail.
void TestUILoad::addRibbonTabErrors()
{
    QTemporaryDir dir;
    const QString tabPath = writeFile(dir, "tab.xml", "<FVRibbonTab id='ribbon_tab_x'/>");

    UILoad noBar;
    noBar.addRibbonTabXml(tabPath);
    QVERIFY(!noBar.bar());
    QVERIFY(noBar.errorString().contains(tabPath));

    UILoad loader;
    loader.loadRibbonXml(QByteArray(kRibbon), QString());
    const QString missing = dir.filePath("missing_tab.xml");
    loader.addRibbonTabXml(missing);
    QVERIFY(loader.errorString().contains(missing));

    const QString wrongRoot = writeFile(dir, "wrong.xml", "<FVRibbonControlGroup/>");
    loader.addRibbonTabXml(wrongRoot);
    QVERIFY(loader.errorString().contains(wrongRoot));

    // The root is accepted here, but there is no tab inside to add.
    const QString noTab = writeFile(dir, "notab.xml", "<FVRibbonBar><FVRibbonTabBar/></FVRibbonBar>");
    loader.addRibbonTabXml(noTab);
    QVERIFY(loader.errorString().contains(noTab));
    // Three failed additions leave the two original pages in place.
    QCOMPARE(loader.bar()->pageCount(), 2);
}

// Creates the QApplication that widgets need. The moc output is included below because the class
// with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestUILoad)
#include "tst_uiload.moc"
