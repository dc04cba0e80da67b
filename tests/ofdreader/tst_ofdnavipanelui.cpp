// The navigation panel in the real frame on an X display, driven by real input (xdotool):
// thumbnails, the frame of the visible area, a page move, a bookmark and an outline node,
// saved with Ctrl+S and found again after a restart.
#include "FVListWidget.h"
#include "FVDialog.h"
#include "FVDocBookmarkManager.h"
#include "FVDocOutlineManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "framewindow.h"
#include "navipanel.h"
#include "standinofds.h"
#include "settle.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <memory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTimer>
#include <QtTest>

namespace {
const int kFrameRole = Qt::UserRole + 1;

QString num(int v)
{
    return QString::number(v);
}
}

class TestOfdNaviPanelUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void thumbnailsBookmarkOutlineSurviveARestart();

private:
    void openFrame();
    QWidget* panel() const;
    void clickTab(int index);
    QPoint itemPoint(QListWidget* list, int row);
    void shot(const QString& name);

    QTemporaryDir m_tmp;
    QString m_file;
    QString m_shots;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
};

void TestOfdNaviPanelUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_file = standin::ofdSampleAt("ofd/layout__Page5.ofd", m_tmp.filePath("layout__Page5.ofd"));
    QVERIFY(!m_file.isEmpty());
    m_shots = fvShotDir(QStringLiteral("navipanel"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
}

void TestOfdNaviPanelUi::cleanupTestCase()
{
    delete m_frame;
}

void TestOfdNaviPanelUi::openFrame()
{
    delete m_frame;
    m_frame = new FVFrame(nullptr, false);
    m_window = fvOpenInFrame(m_frame, m_file, QRect(0, 0, 1400, 950));
    QVERIFY(m_window && m_window->getDoc());
    m_window->getDoc()->setDocProperty("PermsEdit", true);
}

QWidget* TestOfdNaviPanelUi::panel() const { return fvNaviPanel(m_window); }

void TestOfdNaviPanelUi::clickTab(int index) { QVERIFY(fvClickNaviTab(m_frame, m_window, index)); }

QPoint TestOfdNaviPanelUi::itemPoint(QListWidget* list, int row)
{
    list->scrollToItem(list->item(row));
    QApplication::processEvents();
    return list->viewport()->mapToGlobal(list->visualItemRect(list->item(row)).center());
}

void TestOfdNaviPanelUi::shot(const QString& name)
{
    fvSettle();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + ".png"));
}

void TestOfdNaviPanelUi::thumbnailsBookmarkOutlineSurviveARestart()
{
    openFrame();
    FVDocument* doc = m_window->getDoc();
    FVDocViewScene* view = m_window->getView();
    QCOMPARE(doc->getPageCount(), 5);
    std::unique_ptr<QImage> page5(doc->getThumbnail(5, 0.1f));
    QVERIFY(page5);

    // The thumbnails from their tab; page 4's thumbnail turns the view and takes the frame.
    clickTab(1);
    QListWidget* list = nullptr;
    QTRY_VERIFY((list = panel()->findChild<QListWidget*>()) && list->isVisible() && list->count() == 5);
    QTRY_VERIFY_WITH_TIMEOUT(!list->item(0)->icon().isNull(), 10000);
    QVERIFY(fvXdoClick(itemPoint(list, 3)));
    QTRY_COMPARE(view->curPageNo(), 4);
    QTRY_VERIFY(list->item(3)->data(kFrameRole).toRect().isValid());
    QVERIFY(!list->item(0)->data(kFrameRole).toRect().isValid());
    shot("1-thumbnail-page4");

    // Dragging the frame down scrolls the page view.
    const QRect frame = list->item(3)->data(kFrameRole).toRect();
    const QRect cell = list->visualItemRect(list->item(3));
    const int v0 = view->verticalScrollBar()->value();
    QStyleOptionViewItem opt;
    const QPoint iconTopLeft(cell.center().x() - list->item(3)->icon().actualSize(list->iconSize()).width() / 2,
                             cell.top() + list->spacing());
    Q_UNUSED(opt)
    const QPoint grab = list->viewport()->mapToGlobal(iconTopLeft + frame.center() + QPoint(0, 4));
    QVERIFY(fvXdo({"mousemove", "--sync", num(grab.x()), num(grab.y()), "mousedown", "1", "mousemove", "--sync",
                   num(grab.x()), num(grab.y() + 12), "mousemove", "--sync", num(grab.x()), num(grab.y() + 25),
                   "mouseup", "1"}));
    QTRY_VERIFY(view->verticalScrollBar()->value() > v0);
    QCOMPARE(view->curPageNo(), 4);
    shot("2-frame-dragged");

    // Page 5 before page 2: "移动页" from its menu, then a click on the second thumbnail.
    QSignalSpy moved(doc, &FVDocument::movePageFinished);
    const QPoint p5 = itemPoint(list, 4);
    // The menu runs its own loop inside the click: the keys go to it from there, once it shows.
    bool chosen = false;
    QTimer menuPoll;
    menuPoll.setInterval(20);
    connect(&menuPoll, &QTimer::timeout, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        if (!menu || !menu->isVisible())
            return;
        menuPoll.stop();
        chosen = QTest::qWaitForWindowExposed(menu)
                 && fvXRun("xdotool", {"key", "Down", "key", "Down", "key", "Down", "key", "Return"});
    });
    menuPoll.start();
    QVERIFY(fvXdo({"mousemove", "--sync", num(p5.x()), num(p5.y()), "click", "3"}));
    QTRY_VERIFY2(chosen, "no menu came, or its entry was not chosen");
    QTRY_VERIFY(!QApplication::activePopupWidget());
    auto* pages = qobject_cast<FVListWidget*>(list);
    QVERIFY(pages);
    QTRY_COMPARE(pages->moveRowSrc(), 4); // waits for the page it moves
    QVERIFY(fvXdoClick(itemPoint(list, 1)));
    QTRY_COMPARE(moved.count(), 1);
    QCOMPARE(moved.first().at(0).toInt(), 5);
    QCOMPARE(moved.first().at(1).toInt(), 2);
    QTRY_COMPARE(list->count(), 5);

    // A bookmark: the add button, a typed name, Enter, then a click elsewhere.
    clickTab(2);
    QTreeWidget* marks = nullptr;
    QTRY_VERIFY((marks = panel()->findChild<QStackedWidget*>()->currentWidget()->findChild<QTreeWidget*>()));
    QPushButton* add = nullptr;
    for (QPushButton* b : panel()->findChild<QStackedWidget*>()->currentWidget()->findChildren<QPushButton*>())
        if (b->toolTip() == QStringLiteral("添加书签"))
            add = b;
    QVERIFY(add && add->isEnabled());
    QVERIFY(fvXdoClick(add->mapToGlobal(add->rect().center())));
    QTRY_VERIFY(marks->findChild<QLineEdit*>());
    QVERIFY(fvXdo({"key", "ctrl+a", "type", "--delay", "30", "mark1"}));
    QVERIFY(fvXdo({"key", "Return"}));
    QVERIFY(fvXdoClick(marks->viewport()->mapToGlobal(QPoint(20, marks->viewport()->height() - 10))));
    QTRY_VERIFY(doc->getBookMarkManager()->getBookmarkByName("mark1"));
    QTRY_VERIFY(!marks->findItems(QStringLiteral("mark1"), Qt::MatchExactly).isEmpty());
    shot("3-bookmark-tree");

    // An outline node from the menu of the empty outline, named in its dialog, then linked.
    clickTab(0);
    view->gotoPage(3, QPoint(0, 0));
    QTRY_COMPARE(view->curPageNo(), 3);
    QTreeWidget* outline = nullptr;
    QTRY_VERIFY((outline = panel()->findChild<QStackedWidget*>()->currentWidget()->findChild<QTreeWidget*>()));
    QCOMPARE(outline->topLevelItemCount(), 0);
    // The right click's menu and the name dialog it opens are answered through the kit's seams as
    // they come: a dialog clicked as soon as it is active may not yet have the place a window
    // manager gives it, and the click would miss its OK.
    FVTestSeams::queueMenuAnswer(QStringLiteral("添加节点"));
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* dlg) {
        if (auto* field = dlg->findChild<QLineEdit*>())
            field->setText(QStringLiteral("第一章"));
    });
    QVERIFY(fvXdoClick(outline->viewport()->mapToGlobal(QPoint(30, 30)), 3));
    QTRY_COMPARE_WITH_TIMEOUT(outline->topLevelItemCount(), 1, 15000);
    FVTestSeams::setDialogHook(nullptr);
    QCOMPARE(FVTestSeams::dialogs(), QStringList{QStringLiteral("节点名")});
    QCOMPARE(outline->topLevelItem(0)->text(0), QStringLiteral("第一章"));
    const QPoint row = outline->viewport()->mapToGlobal(outline->visualItemRect(outline->topLevelItem(0)).center());
    FVTestSeams::queueMenuAnswer(QStringLiteral("关联"));
    QVERIFY(fvXdoClick(row, 3));
    QTRY_COMPARE(FVTestSeams::pendingMenuAnswers(), 0);
    FVDocOutline* node = doc->getOutlineManager()->getOutlineRoot()->child(0);
    QVERIFY(node);
    QTRY_COMPARE(node->linkPageNo(), 3);
    shot("4-outline-node");

    // Ctrl+S saves; the thumbnails with their frame for the record.
    QVERIFY(doc->isDocModifyed());
    m_frame->activateWindow();
    view->setFocus();
    QVERIFY(fvXdo({"key", "ctrl+s"}));
    QTRY_VERIFY_WITH_TIMEOUT(!doc->isDocModifyed(), 15000);
    clickTab(1);
    // Every thumbnail in view is drawn again after the rebuild.
    QTRY_VERIFY_WITH_TIMEOUT(
        [list]() {
            for (int r = 0; r < list->count(); ++r) {
                const QRect cell = list->visualItemRect(list->item(r));
                if (cell.intersects(list->viewport()->rect()) && list->item(r)->icon().isNull())
                    return false;
            }
            return true;
        }(),
        10000);
    shot("5-thumbnails-framed");

    // Restart: everything is there.
    openFrame();
    FVDocument* again = m_window->getDoc();
    QCOMPARE(again->getPageCount(), 5);
    std::unique_ptr<QImage> moved2(again->getThumbnail(2, 0.1f));
    QVERIFY(moved2);
    QCOMPARE(*moved2, *page5);
    QVERIFY(again->getBookMarkManager()->getBookmarkByName("mark1"));
    FVDocOutline* chapter = again->getOutlineManager()->getOutlineRoot()->child(0);
    QVERIFY(chapter);
    QCOMPARE(chapter->getName(), QStringLiteral("第一章"));
    QCOMPARE(chapter->linkPageNo(), 3);
    clickTab(0);
    QTreeWidget* outline2 = nullptr;
    QTRY_VERIFY((outline2 = panel()->findChild<QStackedWidget*>()->currentWidget()->findChild<QTreeWidget*>()));
    QTRY_COMPARE(outline2->topLevelItemCount(), 1);
    const QPoint r2 = outline2->viewport()->mapToGlobal(outline2->visualItemRect(outline2->topLevelItem(0)).center());
    QVERIFY(fvXdoClick(r2));
    QTRY_COMPARE(m_window->getView()->curPageNo(), 3);
    shot("6-after-restart");
}

int main(int argc, char** argv)
{
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestOfdNaviPanelUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ofdnavipanelui.moc"
