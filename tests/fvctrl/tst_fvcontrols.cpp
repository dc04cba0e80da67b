/*
 * Drives the kit's widgets with simulated input and checks what they report through getters,
 * signals and pixels. Each test slot builds its own widgets on the stack, so nothing passes from
 * one slot to the next. Signal spies are connected before the step they count, and a list whose
 * item rectangles are used is first shown and exposed, because those rectangles come from the
 * layout. QTEST_MAIN supplies the application and runs the private slots; the .moc include at the
 * end is needed because the Q_OBJECT class is declared in a .cpp.
 */
#include "FVBusyMark.h"
#include "FVButton.h"
#include "FVDrawPicCtrl.h"
#include "FVListView.h"
#include "FVListWidget.h"
#include "FVPanelToolBar.h"
#include "FVTinyTabWidget.h"
#include "FVTreeWidget.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TstFVControls : public QObject
{
    Q_OBJECT
private slots:
    void listViewRows()
    {
        FVListView view(nullptr);
        // The two values of collapse are both covered: "0" must give an expanded row and "1" a
        // folded one. The first node has three children, so reading child(2) also checks that they
        // keep their order.
        const QString xml = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<root><layout>"
            "<Node label=\"宋体\" collapse=\"0\"><Node label=\"编码：GBK\"/><Node label=\"类型：TrueType\"/>"
            "<Node label=\"状态：已加载\"/></Node>"
            "<Node label=\"黑体\" collapse=\"1\"><Node label=\"编码：UTF-8\"/></Node>"
            "</layout></root>");
        QVERIFY(view.readDataString(xml));
        QCOMPARE(view.topLevelItemCount(), 2);
        QCOMPARE(view.topLevelItem(0)->text(0), QStringLiteral("宋体"));
        QCOMPARE(view.topLevelItem(0)->childCount(), 3);
        QCOMPARE(view.topLevelItem(0)->child(2)->text(0), QStringLiteral("状态：已加载"));
        QVERIFY(view.topLevelItem(0)->isExpanded());
        QVERIFY(!view.topLevelItem(1)->isExpanded());
        // A second call replaces the rows; bad text leaves none.
        QVERIFY(view.readDataString(QStringLiteral("<root><layout><Node label=\"楷体\"/></layout></root>")));
        QCOMPARE(view.topLevelItemCount(), 1);
        // The expected warning has to be announced before the call that logs it, and Qt Test fails
        // the slot if it never comes. The text breaks off with its tags open, and the row of the
        // call before must be gone as well.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unreadable"));
        QVERIFY(!view.readDataString(QStringLiteral("<root><layout>")));
        QCOMPARE(view.topLevelItemCount(), 0);
    }

    void panelToolBar()
    {
        FVPanelToolBar bar(nullptr);
        QList<FVButton*> buttons;
        for (int i = 0; i < 3; ++i) {
            buttons << new FVButton;
            buttons.last()->setButtonSize(32, 32);
            bar.addTab(buttons.last());
        }
        bar.addStretch(1);
        // Connected before setChecked(), so the count of zero below covers that call.
        QSignalSpy clicked(&bar, &FVPanelToolBar::toolBarClicked);
        bar.setChecked(1);
        QCOMPARE(bar.checkedIndex(), 1);
        QCOMPARE(clicked.count(), 0); // setChecked does not emit
        bar.resize(40, 200);
        bar.show();
        QTest::mouseClick(buttons[2], Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // The signal's first argument is the tab's index in addTab() order, so the third button
        // gives 2.
        QCOMPARE(clicked[0][0].toInt(), 2);
        QCOMPARE(bar.checkedIndex(), 2);
        QVERIFY(!buttons[1]->isChecked());
        // Clicking the checked tab keeps it checked.
        QTest::mouseClick(buttons[2], Qt::LeftButton);
        QCOMPARE(bar.checkedIndex(), 2);
        // The signal comes again although the checked index did not change, so a slot must take it
        // as a click, not as a change of tab.
        QCOMPARE(clicked.count(), 2);
    }

    void busyMark()
    {
        QWidget window;
        window.resize(300, 200);
        window.show();
        FVBusyMark mark(QStringLiteral("正在加载中，请耐心等待"), &window);
        QVERIFY(mark.isHidden()); // created hidden even over a shown window
        QVERIFY(mark.isCancelBtnVisible());
        QSignalSpy cancel(&mark, &FVBusyMark::cancelBtnClicked);
        mark.setGeometry(0, 0, window.width(), window.height());
        mark.show();
        QTest::mouseClick(mark.cancelButton(), Qt::LeftButton);
        QCOMPARE(cancel.count(), 1);
        mark.setCancelBtnVisible(false);
        QVERIFY(!mark.cancelButton()->isVisible());
    }

    void tinyTabs()
    {
        FVTinyTabWidget tabs(nullptr, false);
        tabs.setTabPosition(2);
        tabs.setTabSpace(4);
        // Adding pages may emit too, so only the last emission is read, after setCurrentIndex(1).
        QSignalSpy changed(&tabs, &FVTinyTabWidget::currentChanged);
        QCOMPARE(tabs.addTab(new QWidget, QPixmap(), QStringLiteral("常规")), 0);
        QCOMPARE(tabs.addTab(new QWidget, QPixmap(), QStringLiteral("字体")), 1);
        QCOMPARE(tabs.currentIndex(), 0);
        tabs.setCurrentIndex(1);
        QCOMPARE(tabs.currentIndex(), 1);
        QCOMPARE(changed.last()[0].toInt(), 1);
    }

    void treeWidgetContextMenuPolicy()
    {
        FVTreeWidget tree;
        QCOMPARE(tree.contextMenuPolicy(), Qt::CustomContextMenu);
    }

    void listWidgetVisibleItemsAndMove()
    {
        FVListWidget list(nullptr);
        list.resize(200, 300);
        for (int i = 0; i < 20; ++i) {
            // At a hint of 100 pixels a row, a list 300 high has room for about three or four of
            // the 20 rows, which is what makes the visible items a real subset.
            auto* it = new QListWidgetItem(QString::number(i + 1));
            it->setSizeHint(QSize(180, 100));
            list.addItem(it);
            list.rowSizes << QSize(119, 169);
        }
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy updated(&list, &FVListWidget::viewItemsUpdated);
        // The handler is called directly, and the spy was made after the window was exposed, so
        // updates from showing the list are not in the count of one.
        list.onViewPortActive();
        QCOMPARE(updated.count(), 1);
        const QList<QListWidgetItem*> first = list.getVItems();
        QVERIFY(!first.isEmpty());
        QCOMPARE(first.first(), list.item(0));
        QVERIFY(first.size() < 20);
        list.scrollToItem(list.item(19));
        // The list may refresh its visible items only once events run, so this polls; row 0 must
        // have left by the time row 19 is in.
        QTRY_VERIFY(list.getVItems().contains(list.item(19)));
        QVERIFY(!list.getVItems().contains(list.item(0)));

        // A pending move ends at the clicked row.
        QCOMPARE(list.moveRowSrc(), -1);
        list.setMoveRowSrc(2);
        // Taken after the scroll, when row 19 is in view. The rectangle is in viewport
        // coordinates, so the click goes to the viewport and not to the list.
        const QRect r = list.visualItemRect(list.item(19));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(list.moveRowDest(), 19);
        list.setMoveRowSrc(-1);
        QCOMPARE(list.moveRowDest(), -1);
    }

    void listWidgetFrameDrag()
    {
        FVListWidget list(nullptr);
        list.resize(200, 300);
        list.setIconSize(QSize(100, 140));
        QPixmap thumb(100, 140);
        thumb.fill(Qt::white);
        auto* it = new QListWidgetItem(QIcon(thumb), QStringLiteral("1"));
        it->setData(FVListItemDelegate::DisplayAreaRole, QRect(10, 10, 50, 60));
        list.addItem(it);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Built by hand with the item's rectangle and icon size, so that frameRect() places the
        // frame where the delegate works with it in the view.
        QStyleOptionViewItem opt;
        opt.initFrom(&list);
        opt.rect = list.visualItemRect(it);
        opt.decorationSize = list.iconSize();
        const QRect frame = list.listDelegate()->frameRect(opt, list.model()->index(0, 0));
        QVERIFY(!frame.isEmpty());
        QSignalSpy moved(list.listDelegate(), &FVListItemDelegate::moveItem);
        const QPoint start = frame.center();
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, start);
        // Sent by hand so that the move carries the left button as held, which is what makes it a
        // drag. The offset (5, 7) must come back unchanged as the signal's argument.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(5, 7)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, start + QPoint(5, 7));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved[0][0].toPoint(), QPoint(5, 7));
        QCOMPARE(list.moveRowSrc(), -1); // dragging the frame is no row move
    }

    void drawPad()
    {
        FVDrawPicCtrl pad(nullptr);
        pad.resize(200, 100);
        pad.show();
        QVERIFY(pad.pixmapRect().isEmpty());
        pad.setColor(Qt::red);
        QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(20, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(80, 60), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&pad, &move);
        QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(80, 60));
        const QRect bounds = pad.pixmapRect();
        QVERIFY(bounds.contains(QPoint(20, 20)) && bounds.contains(QPoint(80, 60)));
        QVERIFY(!bounds.contains(QPoint(150, 90)));
        const QImage img = pad.getHWComPixmap().toImage();
        QCOMPARE(img.size(), QSize(200, 100));
        // (50, 40) is halfway between (20, 20) and (80, 60), so it lies on the stroke.
        QCOMPARE(img.pixelColor(50, 40).red(), 255);
        QCOMPARE(img.pixelColor(150, 90).alpha(), 0); // transparent background
        pad.clear();
        QVERIFY(pad.pixmapRect().isEmpty());
    }
};

QTEST_MAIN(TstFVControls)
#include "tst_fvcontrols.moc"
