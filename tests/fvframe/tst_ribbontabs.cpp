// The document windows' ribbon as the user meets it in the frame with the real plug-ins: every
// tab title at once, a tab's controls (and the plug-ins they need) when the tab is first opened
// or one of its controls is looked up, with the state the window gave them meanwhile.
#include "FVChildFrame.h"
#include "FVFrame.h"
#include "FVModuleManager.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "onepagedoc.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QtTest>

namespace {

// Whether the frame's plug-in manager has loaded the comparison plug-in.
bool compareLoaded(FVFrame* frame)
{
    const QString file = QDir(FVFrame::pluginFolder()).filePath(QStringLiteral("libFVOFDCompare.so"));
    return frame->moduleManager() && frame->moduleManager()->isLoaded(file);
}

// A one-page document of that kind ("pdf" or "ofd") in the working folder.
QString writeDocument(const QString& kind)
{
    const QByteArray bytes = onePageDocument(kind);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("one.") + kind);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

QTabBar* tabStrip(FVRibbonBar* bar) { return bar->findChild<QTabBar*>(QStringLiteral("FVRibbonTabStrip")); }

QStringList shownTitles(QTabBar* strip)
{
    QStringList titles;
    for (int i = 0; i < strip->count(); ++i)
        if (strip->isTabVisible(i))
            titles << strip->tabText(i);
    return titles;
}

// A user's click on the tab titled `title`.
bool clickTab(QTabBar* strip, const QString& title)
{
    for (int i = 0; i < strip->count(); ++i) {
        if (strip->tabText(i) != title)
            continue;
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(i).center());
        return strip->currentIndex() == i;
    }
    return false;
}

FVRibbonPage* pageOf(QObject* o)
{
    for (QObject* p = o ? o->parent() : nullptr; p; p = p->parent())
        if (auto* page = qobject_cast<FVRibbonPage*>(p))
            return page;
    return nullptr;
}

} // namespace

class TestRibbonTabs : public QObject {
    Q_OBJECT
private slots:
    void init() { FVTestSeams::reset(); }

    void tabBuiltWhenOpened_data();
    void tabBuiltWhenOpened();
    void lookupBuildsTab_data();
    void lookupBuildsTab();
    void verbFindsPluginControl();
};

void TestRibbonTabs::tabBuiltWhenOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pdf") << "pdf";
    QTest::newRow("ofd") << "ofd";
}

// The annotation tab shows its title at launch, gets its controls (and the comparison plug-in its
// button) when the user opens it, with an enabled state the host set while it was not built.
void TestRibbonTabs::tabBuiltWhenOpened()
{
    QFETCH(QString, kind);
    const QString path = writeDocument(kind);
    QVERIFY(!path.isEmpty());
    FVFrame frame(nullptr, false);
    frame.resize(1400, 700);
    frame.show();
    QVERIFY(frame.openFileByPath(path));
    FVChildFrame* w = frame.activeMdiChild();
    QVERIFY(w && w->ribbonBar());
    FVRibbonBar* bar = w->ribbonBar();
    QTabBar* strip = tabStrip(bar);
    QVERIFY(strip);
    const QStringList titlesAtLaunch = shownTitles(strip);
    QVERIFY2(titlesAtLaunch.contains(QStringLiteral("注释")), qPrintable(titlesAtLaunch.join(' ')));
    QCOMPARE(strip->count(), bar->pageCount());

    QVERIFY(bar->findChild<FVRibbonControl*>(QStringLiteral("ribbon_button_yidong")));
    QVERIFY(!bar->isPageBuilt(QStringLiteral("ribbon_tab_annot")));
    QVERIFY(!bar->findChild<FVRibbonControl*>(QStringLiteral("annot_button_pen")));
    QVERIFY2(!compareLoaded(&frame), "the comparison plug-in was loaded with the window");

    // The host switches a tool of the unbuilt tab off; nothing gets built for it.
    w->dynamicCall(QStringLiteral("EnableTools"), {QStringLiteral("annot_button_pen"), 0});
    QVERIFY(!bar->isPageBuilt(QStringLiteral("ribbon_tab_annot")));

    QVERIFY(clickTab(strip, QStringLiteral("注释")));
    auto* pen = bar->findChild<FVRibbonControl*>(QStringLiteral("annot_button_pen"));
    QVERIFY(pen);
    QTRY_VERIFY(pen->contentWidget()->isVisible());
    QVERIFY(!pen->contentWidget()->isEnabled());
    QVERIFY(pen->widgetProperty(QStringLiteral("checkable"), false).toBool());
    auto* range = bar->findChild<FVRibbonControl*>(QStringLiteral("annot_button_range"));
    QVERIFY(range && range->contentWidget()->isEnabled());
    const QStringList groups = [&] {
        QStringList titles;
        for (FVRibbonGroup* g : pageOf(pen)->groups())
            titles << g->title();
        return titles;
    }();
    // The comparison plug-in's group comes right after the group of the control it is offered.
    QCOMPARE(groups, (QStringList{"绘图", "文本", "遮盖", "", "链接", "画笔设置"}));

    QVERIFY(compareLoaded(&frame));
    auto* compare = bar->findChild<FVRibbonControl*>(QStringLiteral("modify_button_compareofd"));
    QVERIFY(compare);
    QCOMPARE(pageOf(compare), pageOf(pen));

    // Every tab opened: the same titles show as before any was.
    for (const QString& title : titlesAtLaunch)
        QVERIFY2(clickTab(strip, title), qPrintable(title));
    QCOMPARE(shownTitles(strip), titlesAtLaunch);
    frame.closeWindow();
}

void TestRibbonTabs::lookupBuildsTab_data() { tabBuiltWhenOpened_data(); }

// The window's own lookup of a control on a tab not yet built finds it, with its state.
void TestRibbonTabs::lookupBuildsTab()
{
    QFETCH(QString, kind);
    const QString path = writeDocument(kind);
    FVFrame frame(nullptr, false);
    frame.show();
    QVERIFY(frame.openFileByPath(path));
    FVChildFrame* w = frame.activeMdiChild();
    QVERIFY(w && w->ribbonBar());
    QVERIFY(!w->ribbonBar()->isPageBuilt(QStringLiteral("ribbon_tab_view")));
    w->updateControlProp(QStringLiteral("page_button_ssz"), QStringLiteral("text"), QStringLiteral("右转"), QString());
    QVERIFY(!w->ribbonBar()->isPageBuilt(QStringLiteral("ribbon_tab_view")));
    QCOMPARE(w->getControlProp(QStringLiteral("page_button_ssz"), QStringLiteral("text")).toString(),
             QStringLiteral("右转"));
    QVERIFY(w->ribbonBar()->isPageBuilt(QStringLiteral("ribbon_tab_view")));
    QVERIFY(!w->ribbonBar()->isPageBuilt(QStringLiteral("ribbon_tab_annot")));
    frame.closeWindow();
}

// The OFD window's "compareofd" verb presses the plug-in's button, on a tab never opened.
void TestRibbonTabs::verbFindsPluginControl()
{
    const QString path = writeDocument(QStringLiteral("ofd"));
    FVFrame frame(nullptr, false);
    frame.show();
    QVERIFY(frame.openFileByPath(path));
    FVChildFrame* w = frame.activeMdiChild();
    QVERIFY(w);
    QVERIFY(!compareLoaded(&frame));
    FVTestSeams::queueDialogResult(0);
    w->dynamicCall(QStringLiteral("ribbonControlAction"), {QStringLiteral("compareofd")});
    QCOMPARE(FVTestSeams::dialogs().size(), 1);
    QVERIFY(compareLoaded(&frame));
    frame.closeWindow();
}

QTEST_MAIN(TestRibbonTabs)
#include "tst_ribbontabs.moc"
