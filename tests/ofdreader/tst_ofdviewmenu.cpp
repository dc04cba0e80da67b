// The OFD page view's context menu (entries governed by the host's tool settings and the
// document's permissions) and its pointer readout with the Ctrl+C copy.
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFixedDocViewScene.h"
#include "FVMainWindow.h"
#include "FVTestSeams.h"
#include "OfdTestFixture.h"
#include "fixdoc/fixdocument.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalMapper>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>
#include <memory>

// Drives one page view with a three-page document and checks its context menu and its pointer tip.
// init() builds window, document and view afresh for each test and waits until the pages are laid
// out, since pointer positions are worked out from page areas. Menu tests queue an answer first
// and then request the menu; the signal rightContextMenu, or its absence, shows what the choice
// did. Tip tests send a help event through hover() and read the global QToolTip. Settings are
// replaced by setSettings() during a test and cleared in cleanup().
class TestOfdViewMenu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void menuEntries_data();
    void menuEntries();
    void clearPrintAreaEmitsNothing();
    void noDocumentNoMenu();
    void manyRequestsLeaveNothing();

    void readoutText_data();
    void readoutText();
    void readoutFollowsPointer_data();
    void readoutFollowsPointer();
    void annotationTip_data();
    void annotationTip();
    void copyShortcut_data();
    void copyShortcut();

private:
    void setSettings(const QVariantMap& extra);
    // A tool-tip request at a viewport point, as the platform sends it.
    void hover(const QPoint& pos);
    // The tip is one string whose lines are joined with CR LF, the same form that Ctrl+C puts on
    // the clipboard.
    static QStringList lines() { return QToolTip::text().split(QStringLiteral("\r\n")); }

    FVMainWindow* m_mw = nullptr;
    FVDocument* m_doc = nullptr;
    FVFixedDocViewScene* m_view = nullptr;
};

// Starts from the base settings every time, so a call replaces what an earlier one added. Entries
// in extra win over base entries of the same name.
void TestOfdViewMenu::setSettings(const QVariantMap& extra)
{
    QVariantMap s = ofdtest::baseSettings();
    s.remove(QStringLiteral("RibbonXml"));
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        s.insert(it.key(), it.value());
    FVMainWindow::setTestSettings(s);
}

void TestOfdViewMenu::init()
{
    FVTestSeams::reset();
    // The settings must be in place before the main window is created.
    setSettings({});
    m_mw = new FVMainWindow;
    m_doc = new FVDocument;
    QString error;
    QVERIFY2(m_doc->loadData(ofdtest::ofdBytes(3), QStringLiteral("v.ofd"), &error), qPrintable(error));
    // Both rights are granted here so that a test can take one away and know that nothing else
    // blocks the entry.
    m_doc->setDocProperty(QStringLiteral("PermsEdit"), true);
    m_doc->setDocProperty(QStringLiteral("PermsAnnot"), true);
    m_view = new FVFixedDocViewScene(m_mw, nullptr, nullptr);
    m_view->resize(600, 500);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->loadDoc(m_doc);
    // A valid area for page 1 shows that the layout is done. Tests that compute pointer positions
    // from it would otherwise start too early.
    QTRY_VERIFY(m_view->getPageArea(1).isValid());
}

void TestOfdViewMenu::cleanup()
{
    QToolTip::hideText();
    // The view goes first, as it was given both the document and the window; the pointers are
    // cleared so that none is left dangling between tests.
    delete m_view;
    m_view = nullptr;
    delete m_doc;
    m_doc = nullptr;
    delete m_mw;
    m_mw = nullptr;
    FVMainWindow::setTestSettings(QVariantMap());
    FVTestSeams::reset();
}

void TestOfdViewMenu::menuEntries_data()
{
    QTest::addColumn<QVariantMap>("toolEnabled");
    QTest::addColumn<bool>("permsAnnot");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("choose");
    // The number carried by rightContextMenu, a different one for each command.
    QTest::addColumn<int>("emitted"); // -1: the entry is disabled or not in the menu
    QTest::addColumn<QString>("shown"); // the menu's own entries; empty: not checked

    // Zoom-in is switched off with 2 and the left rotation with 0. The key "all" must have no
    // effect: fit to width still emits 6 under this map.
    const QVariantMap partly{{"ribbon_button_bilijia", 2}, {"page_button_ni", 0}, {"all", 2}};
    // Top-level entries only. Zoom-in, the rotations and the page sizes sit in submenus, so they
    // do not appear in this list.
    const QString normal = "全屏显示|添加至收藏夹|清空全部批注|清空区域打印|缩放|页面显示|页面大小|页面旋转";
    QTest::newRow("removed zoom-in shown disabled") << partly << true << false << false << "放大" << -1 << normal;
    QTest::newRow("disabled rotation") << partly << true << false << false << "逆时针旋转90°" << -1 << "";
    QTest::newRow("zoom-out untouched") << partly << true << false << false << "缩小" << 2 << "";
    QTest::newRow("key all ignored") << partly << true << false << false << "适合宽度" << 6 << "";
    QTest::newRow("enabled by 1") << QVariantMap{{"ribbon_button_sjdx", 1}} << true << false << false << "实际大小"
                                  << 5 << "";
    QTest::newRow("full screen entry governed")
        << QVariantMap{{"ribbon_button_fullscreen", 0}} << true << false << false << "全屏显示" << -1 << "";
    QTest::newRow("full screen") << QVariantMap() << true << false << false << "全屏显示" << 9 << "";
    QTest::newRow("clear annotations") << QVariantMap() << true << false << false << "清空全部批注" << 11 << "";
    QTest::newRow("no annotation right") << QVariantMap() << false << false << false << "清空全部批注" << -1 << "";
    QTest::newRow("favourites") << QVariantMap() << true << false << false << "添加至收藏夹" << 12 << "";
    // For a document opened from a URL the favourites entry is left out altogether, not merely
    // disabled.
    QTest::newRow("remote: no favourites")
        << QVariantMap() << true << false << true << "添加至收藏夹" << -1
        << "全屏显示|清空全部批注|清空区域打印|缩放|页面显示|页面大小|页面旋转";
    // Full-screen reading cuts the menu down to the single entry that leaves it.
    QTest::newRow("full-screen reading") << partly << true << true << false << "退出全屏" << 10 << "退出全屏";
    // Zoom-out emits 2 under the same map outside full screen, so the -1 here comes from
    // full-screen reading alone.
    QTest::newRow("full-screen reading hides zoom") << partly << true << true << false << "缩小" << -1 << "";
    QTest::newRow("no link without the window's flag") << QVariantMap() << true << false << false << "复制超链接" << -1
                                                       << "";
}

// Applies the row's settings and rights, asks for the menu through the base view's signal and
// compares the recorded menu and the emitted command.
void TestOfdViewMenu::menuEntries()
{
    QFETCH(QVariantMap, toolEnabled);
    QFETCH(bool, permsAnnot);
    QFETCH(bool, fullScreen);
    QFETCH(bool, remote);
    QFETCH(QString, choose);
    QFETCH(int, emitted);
    QFETCH(QString, shown);
    setSettings({{"ToolEnabled", toolEnabled}});
    m_doc->setDocProperty(QStringLiteral("PermsAnnot"), permsAnnot);
    ofdtest::HttpServer server;
    std::unique_ptr<FVDocument> remoteDoc;
    // Serves the document from a local HTTP server, because only a document opened from a URL
    // counts as remote.
    if (remote) {
        server.setFile("/r.ofd", ofdtest::ofdBytes(3));
        int status = -1;
        remoteDoc.reset(FVDocManager::instance()->open(server.url("/r.ofd"), status));
        QVERIFY(remoteDoc && remoteDoc->isUrl());
        // The page count is waited for, as the document may still be arriving when open() returns.
        QTRY_COMPARE_WITH_TIMEOUT(remoteDoc->getPageCount(), 3, 10000);
        // init() granted the rights to m_doc only, so the remote document needs its own.
        remoteDoc->setDocProperty(QStringLiteral("PermsEdit"), true);
        remoteDoc->setDocProperty(QStringLiteral("PermsAnnot"), permsAnnot);
        m_view->loadDoc(remoteDoc.get());
    }
    m_view->setFullScreenRead(fullScreen);
    QSignalSpy spy(m_view, &FVDocViewScene::rightContextMenu);
    // Queued before the request, as the answer has to be ready when the menu opens.
    FVTestSeams::queueMenuAnswer(choose);
    emit m_view->contextMenu(); // the base view's request
    // Nothing pending means that a menu really opened and took the answer. Without this check, a
    // menu that never came would pass the rows expecting no signal.
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 0);
    QCOMPARE(FVTestSeams::menus().size(), 1);
    if (!shown.isEmpty())
        QCOMPARE(FVTestSeams::menus().first(), shown);
    if (emitted < 0) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), emitted);
    }
    // Takes the view off the remote document before the local server goes out of scope.
    m_view->loadDoc(m_doc);
    remoteDoc.release(); // the document manager keeps its documents
}

// The view carries out this command itself, so no signal is emitted. Areas lie on pages 1 and 3,
// which shows that clearing reaches pages other than the first.
void TestOfdViewMenu::clearPrintAreaEmitsNothing()
{
    FVDocAnnotManager* am = m_doc->getAnnotManager();
    am->addRectMask(1, QRectF(10, 10, 50, 30), ANNOT_PRINT_AREA);
    am->addRectMask(3, QRectF(10, 10, 50, 30), ANNOT_PRINT_AREA);
    QVERIFY(!am->getPrintAreas().isEmpty());
    m_doc->setDocProperty(QStringLiteral("PermsEdit"), false); // permissions do not govern it
    QSignalSpy spy(m_view, &FVDocViewScene::rightContextMenu);
    FVTestSeams::queueMenuAnswer(QStringLiteral("清空区域打印"));
    m_view->createContextMenu();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 0);
    // Checks each page's list, not the container, since a page may stay listed with no areas left.
    for (const QList<QRectF>& areas : am->getPrintAreas())
        QVERIFY(areas.isEmpty());
}

// init() reset the recorder, so an empty list means that this view, which never loaded a document,
// opened no menu.
void TestOfdViewMenu::noDocumentNoMenu()
{
    FVFixedDocViewScene bare(m_mw, nullptr, nullptr);
    bare.createContextMenu();
    QVERIFY(FVTestSeams::menus().isEmpty());
}

void TestOfdViewMenu::manyRequestsLeaveNothing()
{
    // Taken before the first request, as the view may own menus and actions of its own; only
    // growth counts as a leak.
    const int menus = m_view->findChildren<QMenu*>().size();
    const int actions = m_view->findChildren<QAction*>().size();
    for (int i = 0; i < 50; ++i) {
        // Alternates between choosing zoom-in and closing the menu without a choice, 25 times
        // each, so both ways out have to clean up.
        FVTestSeams::queueMenuAnswer(i % 2 ? QString() : QStringLiteral("放大"));
        m_view->createContextMenu();
    }
    QCOMPARE(FVTestSeams::menus().size(), 50);
    QCOMPARE(m_view->findChildren<QMenu*>().size(), menus);
    QCOMPARE(m_view->findChildren<QAction*>().size(), actions);
    QVERIFY(m_view->findChildren<QSignalMapper*>().isEmpty());
}

// ---------------------------------------------------------------- readout

void TestOfdViewMenu::readoutText_data()
{
    QTest::addColumn<QPointF>("pagePos");
    QTest::addColumn<QString>("unitLine");
    // Six significant digits: 105.83333 is cut to 105.833, and 12.0 loses its fraction.
    QTest::newRow("six digits") << QPointF(105.83333, 12.0) << "页面单位坐标:105.833 12";
    // The same rule switches to exponents for very small and very large values: 0.0000123 gives
    // 1.23e-05 and 1e7 gives 1e+07.
    QTest::newRow("small") << QPointF(0.0000123, 1e7) << "页面单位坐标:1.23e-05 1e+07";
}

void TestOfdViewMenu::readoutText()
{
    QFETCH(QPointF, pagePos);
    QFETCH(QString, unitLine);
    // Built from two corners, both of which belong to the rectangle: 609 - 10 + 1 = 600 wide and
    // 869 - 20 + 1 = 850 high, as the last line of the readout expects.
    const QRect area(QPoint(10, 20), QPoint(609, 869));
    const QStringList l = FVFixedDocViewScene::readoutText(QPoint(120, 80), 1, QPoint(110, 60), pagePos,
                                                           QPointF(28.0, 3.175), area)
                              .split(QStringLiteral("\r\n"));
    QCOMPARE(l.size(), 6);
    QCOMPARE(l[0], QStringLiteral("屏幕坐标:120 80        (ctrl+c)"));
    QCOMPARE(l[1], QStringLiteral("页号:1"));
    QCOMPARE(l[2], QStringLiteral("页面坐标:110 60"));
    QCOMPARE(l[3], unitLine);
    QCOMPARE(l[4], QStringLiteral("页面单位坐标:28 3.175(mm)"));
    QCOMPARE(l[5], QStringLiteral("页面区域:10 20 600 850"));
}

// sendEvent returns after the view has handled the event, so callers can look at the tip straight
// away.
void TestOfdViewMenu::hover(const QPoint& pos)
{
    QHelpEvent e(QEvent::ToolTip, pos, m_view->viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(m_view->viewport(), &e);
}

void TestOfdViewMenu::readoutFollowsPointer_data()
{
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<bool>("showMousePos");
    QTest::newRow("top left") << QPoint(0, 0) << true;
    QTest::newRow("scrolled") << QPoint(100, 300) << true;
    QTest::newRow("readout off") << QPoint(0, 0) << false;
}

void TestOfdViewMenu::readoutFollowsPointer()
{
    QFETCH(QPoint, scroll);
    QFETCH(bool, showMousePos);
    setSettings({{"ShowMousePos", showMousePos}});
    m_doc->setScale(3.0f); // wide enough to scroll both ways
    // Waits until the new scale has reached the scroll range; a value set earlier would be clamped
    // to the old maximum.
    QTRY_VERIFY(m_view->horizontalScrollBar()->maximum() >= 100);
    m_view->horizontalScrollBar()->setValue(scroll.x());
    m_view->verticalScrollBar()->setValue(scroll.y());
    const QPoint pos(120, 80);
    const int page = m_view->getPageNoByPos(pos);
    QCOMPARE(page, 1);
    // Puts up an unrelated tip first. With the readout off, the view has to take it down, not just
    // refrain from showing its own.
    QToolTip::showText(m_view->mapToGlobal(QPoint(5, 5)), QStringLiteral("earlier"), nullptr);
    hover(pos);
    if (!showMousePos) {
        // Retried, because QToolTip hides its label after a short delay.
        QTRY_VERIFY(!QToolTip::isVisible());
        return;
    }
    QVERIFY(QToolTip::isVisible());
    const QRect area = m_view->getPageArea(page);
    QCOMPARE(lines().size(), 6);
    QCOMPARE(lines()[0], QStringLiteral("屏幕坐标:120 80        (ctrl+c)"));
    // Page areas are in content coordinates and do not move with scrolling, so the scroll offset
    // is added before the page's origin is taken off. Scrolled by (100, 300), x is 120 + 100 -
    // left and y is 80 + 300 - top.
    QCOMPARE(lines()[2], QStringLiteral("页面坐标:%1 %2").arg(120 + scroll.x() - area.left()).arg(80 + scroll.y() - area.top()));
    QCOMPARE(lines()[5], QStringLiteral("页面区域:%1 %2 %3 %4").arg(area.left()).arg(area.top()).arg(area.width()).arg(area.height()));
    // Over no page the tip stays as it is.
    const QString shown = QToolTip::text();
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    const QPoint below(m_view->viewport()->width() - 1, m_view->viewport()->height() - 1);
    // With the view scrolled to the bottom, the lower right corner may still lie over a page. The
    // check runs only if it does not.
    if (m_view->getPageNoByPos(below) == 0) {
        hover(below);
        QCOMPARE(QToolTip::text(), shown);
    }
}

void TestOfdViewMenu::annotationTip_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QStringList>("expected"); // empty: the readout
    // The creator line ends in a space, the date is cut to its day, and an empty note adds no
    // line.
    QTest::newRow("creator only") << 1 << "" << QStringList{"创建者:张三 ", "修改时间:2024-01-02"};
    QTest::newRow("with a note") << 1 << "看这里"
                                 << QStringList{"创建者:张三 ", "备注:看这里", "修改时间:2024-01-02"};
    // The same annotation lies under the pointer, but with tool 0 the position readout of six
    // lines wins.
    QTest::newRow("other tool shows the readout") << 0 << "看这里" << QStringList();
}

void TestOfdViewMenu::annotationTip()
{
    QFETCH(int, tool);
    QFETCH(QString, remark);
    QFETCH(QStringList, expected);
    setSettings({{"ShowMousePos", true}});
    fixdoc::Annotation a;
    a.page = 1;
    a.type = QStringLiteral("Path");
    a.creator = QStringLiteral("张三");
    a.remark = remark;
    a.lastModDate = QStringLiteral("2024-01-02T03:04:05");
    // Starts at the page's corner and is large enough to hold the point 20 pixels in, where the
    // test hovers.
    a.boundary = QRectF(0, 0, 200, 200);
    QVERIFY(m_doc->engine()->addAnnotation(a));
    // The annotation was added to the engine directly, so the manager has to reload its list
    // before the view can find it.
    m_doc->getAnnotManager()->refreshAnnotList();
    m_view->setTool(tool);
    const QRect area = m_view->getPageArea(1);
    // Takes the scroll offset off the page area's content coordinates, as hover() wants a viewport
    // point.
    hover(QPoint(area.left() + 20, area.top() + 20) - QPoint(m_view->horizontalScrollBar()->value(),
                                                            m_view->verticalScrollBar()->value()));
    QVERIFY(QToolTip::isVisible());
    if (expected.isEmpty())
        QCOMPARE(lines().size(), 6);
    else
        QCOMPARE(lines(), expected);
}

void TestOfdViewMenu::copyShortcut_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<bool>("tipCopied");
    QTest::newRow("move tool copies the tip") << 0 << true;
    QTest::newRow("select tool copies the selection") << 3 << false;
}

// Text is selected and a tip is showing in both rows, so the tool alone decides which of the two
// Ctrl+C copies.
void TestOfdViewMenu::copyShortcut()
{
    QFETCH(int, tool);
    QFETCH(bool, tipCopied);
    setSettings({{"ShowMousePos", true}});
    m_view->setTool(tool);
    m_view->selectText(1, QPointF(0, 0), 1, QPointF(400, 300));
    QVERIFY(m_view->hasSelectedText());
    // A known text on the clipboard makes a shortcut that does nothing fail, not pass on
    // leftovers.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    const QRect area = m_view->getPageArea(1);
    hover(QPoint(area.left() + 30, area.top() + 30) - QPoint(m_view->horizontalScrollBar()->value(),
                                                            m_view->verticalScrollBar()->value()));
    QVERIFY(QToolTip::isVisible());
    // Read before the window is activated, because Qt may take the tip down on activation.
    const QString tip = QToolTip::text();
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view));
    QTest::keyClick(m_view->viewport(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    if (tipCopied) {
        QCOMPARE(copied, tip);
        QCOMPARE(copied.split(QStringLiteral("\r\n")).size(), 6);
    } else {
        QCOMPARE(copied, m_view->selectedText());
    }
}

QTEST_MAIN(TestOfdViewMenu)
#include "tst_ofdviewmenu.moc"
