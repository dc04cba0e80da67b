// The result dock: totals, page lines, documents, legend; a page line turns both panes.

#include "CentralWidget.h"
#include "CompareFixture.h"
#include "CompareScene.h"
#include "FVNaviPanel_Compare.h"
#include "FVPushButton.h"
#include "FVResultView_Compare.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"
#include "fvdocopen.h"

#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(QList<_diff_loc>)

namespace {

// Without Qt::MatchRecursive the search covers top-level items only, so a nested line with the
// same text is not found. Null when no heading matches.
QTreeWidgetItem* top(QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList childTexts(const QTreeWidgetItem* item)
{
    // A null item gives an empty list, so a missing line shows up as a failed comparison instead
    // of a crash.
    QStringList out;
    for (int i = 0; item && i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

// The legend rows' texts, read from their widgets.
QStringList legend(QTreeWidget* tree)
{
    QStringList out;
    QTreeWidgetItem* heading = top(tree, QStringLiteral("颜色说明"));
    for (int i = 0; heading && i < heading->childCount(); ++i) {
        QWidget* row = tree->itemWidget(heading->child(i), 0);
        // A line without a row widget adds nothing, and labels without text are passed over, so
        // the result holds captions only.
        const QList<QLabel*> labels = row ? row->findChildren<QLabel*>() : QList<QLabel*>();
        for (QLabel* l : labels)
            if (!l->text().isEmpty())
                out << l->text();
    }
    return out;
}

// A workspace of two 6-page documents under a window with the result dock.
struct Docked {
    // Declared before the window and so destroyed after it: the widgets were handed plain pointers
    // to these documents and go first, with the window that owns them.
    std::unique_ptr<FVDocument> left, right;
    QMainWindow window;
    CentralWidget* w = new CentralWidget;
    FVNaviPanel_Compare* dock = nullptr;

    // Must succeed before tree() is used, since the dock is created here. The tests then call
    // OnUpdateContent() themselves before they read the tree.
    bool open()
    {
        left = fvOpenDocument(writeNumberedOfd("left.ofd", 6));
        right = fvOpenDocument(writeNumberedOfd("right.ofd", 6));
        window.setCentralWidget(w);
        dock = new FVNaviPanel_Compare(w, QStringLiteral("对比结果"), &window);
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        window.resize(1000, 700);
        window.show();
        w->loadDoc(left.get(), right.get());
        return QTest::qWaitForWindowExposed(&window) && left->getPageCount() == 6;
    }
    QTreeWidget* tree() const { return dock->view()->tree(); }
};

} // namespace

class TestResultPanel : public QObject {
    Q_OBJECT
private slots:
    void totalsAndPages_data();
    void totalsAndPages();
    void documents();
    void legendFollowsTheMode_data();
    void legendFollowsTheMode();
    void pageLineTurnsBothPanes();
    void closeButtonAsksToClose();
    void viewFillsTheDockBesideTheHiddenTabs();
};

void TestResultPanel::totalsAndPages_data()
{
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QStringList>("lines");
    // Four records on three pages: the expected lines run 3, 1, 2, the order in which each page
    // first occurs, not page order. The first string is the total, the rest are its children.
    QTest::newRow("pages 3, 1, 3, 2") << QList<int>{
        3, 1, 3, 2} << QStringList{"总差异数: 4处", "第 3 页: 2 处", "第 1 页: 1 处", "第 2 页: 1 处"};
    QTest::newRow("one record") << QList<int>{5} << QStringList{"总差异数: 1处", "第 5 页: 1 处"};
    QTest::newRow("none") << QList<int>{} << QStringList{"总差异数: 文档完全相同"};
}

void TestResultPanel::totalsAndPages()
{
    QFETCH(QList<int>, pages);
    QFETCH(QStringList, lines);
    Docked d;
    QVERIFY(d.open());
    // Only the right list is filled, so the expected totals must come from it alone.
    for (int p : pages)
        d.w->rightDiffArea.append({p, 10, 10, 5, 5, 4});
    d.dock->OnUpdateContent();
    QTreeWidgetItem* heading = top(d.tree(), QStringLiteral("对比差异"));
    QVERIFY(heading);
    QCOMPARE(heading->childCount(), 1);
    QTreeWidgetItem* total = heading->child(0);
    QCOMPARE(QStringList{total->text(0)} + childTexts(total), lines);
    for (int i = 0; i < total->childCount(); ++i)
        QCOMPARE(total->child(i)->type(), int(QTreeWidgetItem::UserType + 1));
    // The tree stands as it is until the next rebuild.
    d.w->rightDiffArea.append({6, 1, 1, 1, 1, 4});
    // The record for page 6 was added without OnUpdateContent(), so the count stays. It is one
    // less than the size of lines because lines starts with the total.
    QCOMPARE(total->childCount(), lines.size() - 1);
}

void TestResultPanel::documents()
{
    Docked d;
    QVERIFY(d.open());
    d.dock->OnUpdateContent();
    QTreeWidgetItem* info = top(d.tree(), QStringLiteral("文档信息"));
    QVERIFY(info);
    QCOMPARE(childTexts(info), (QStringList{"源文档", "对比文档"}));
    const QString time = QFileInfo("right.ofd").lastModified().toString("yyyy-MM-dd hh:mm:ss");
    QCOMPARE(childTexts(info->child(1)),
             (QStringList{"名称：right.ofd", QStringLiteral("修改时间：") + time, "页数：6"}));
    QCOMPARE(info->child(1)->child(0)->toolTip(0), QString("right.ofd"));
    QVERIFY(top(d.tree(), QStringLiteral("提示：产品为对比辅助工具")));
    // Without a compared document its heading stands alone.
    d.w->loadDoc(d.left.get(), nullptr);
    d.dock->OnUpdateContent();
    // The heading is looked up afresh after the rebuild instead of reusing info, whose item may be
    // gone.
    QCOMPARE(top(d.tree(), QStringLiteral("文档信息"))->child(1)->childCount(), 0);
}

void TestResultPanel::legendFollowsTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("none yet") << 0 << QStringList{"新增", "删除", "替换", "当前差异"};
    QTest::newRow("text") << 2 << QStringList{"新增", "删除", "替换", "当前差异"};
    // Mode 1 drops the three kinds of change and keeps only the current difference; modes 0 and 2
    // share the full legend.
    QTest::newRow("layout") << 1 << QStringList{"当前差异"};
}

void TestResultPanel::legendFollowsTheMode()
{
    QFETCH(int, mode);
    QFETCH(QStringList, rows);
    Docked d;
    QVERIFY(d.open());
    d.w->compareMode = mode;
    d.dock->OnUpdateContent();
    QCOMPARE(legend(d.tree()), rows);
}

// Clicked as the user clicks: on the line in the tree.
void TestResultPanel::pageLineTurnsBothPanes()
{
    Docked d;
    QVERIFY(d.open());
    // Page 5 stands before page 2, so child 0 is the line of page 5 and child 1 that of page 2.
    d.w->rightDiffArea = {{5, 10, 10, 5, 5, 4}, {2, 10, 10, 5, 5, 4}};
    d.dock->OnUpdateContent();
    QTreeWidgetItem* total = top(d.tree(), QStringLiteral("对比差异"))->child(0);
    const auto click = [&](QTreeWidgetItem* item) {
        // Scrolling first brings the line into the viewport. visualItemRect() is in viewport
        // coordinates, which is why the click goes to the viewport and not to the tree.
        d.tree()->scrollToItem(item);
        const QRect r = d.tree()->visualItemRect(item);
        QVERIFY(r.isValid());
        QTest::mouseClick(d.tree()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    };
    click(total->child(0));
    QCOMPARE(d.w->leftScene->curPageNo(), 5);
    QCOMPARE(d.w->rightScene->curPageNo(), 5);
    // Other lines turn nothing.
    click(total);
    click(top(d.tree(), QStringLiteral("文档信息"))->child(0));
    // The page was 5 before both clicks, so a turn caused by the total or by the document heading
    // would show here.
    QCOMPARE(d.w->curPageNo(), 5);
    click(total->child(1));
    QCOMPARE(d.w->rightScene->curPageNo(), 2);
}

void TestResultPanel::closeButtonAsksToClose()
{
    Docked d;
    QVERIFY(d.open());
    QSignalSpy closing(d.dock, &FVNaviPanel_Compare::closePanel);
    QTest::mouseClick(d.dock->view()->closeButton(), Qt::LeftButton);
    QCOMPARE(closing.size(), 1);
}

void TestResultPanel::viewFillsTheDockBesideTheHiddenTabs()
{
    Docked d;
    QVERIFY(d.open());
    d.dock->resize(300, 500);
    // Lets the pending layout take effect, since the geometry is measured right after.
    QApplication::processEvents();
    QWidget* view = d.dock->view();
    const QPoint at = view->mapTo(d.dock->widget(), QPoint(0, 0));
    QCOMPARE(at.x(), FVUtil_scalePixel(12));
    // Left offset plus width must equal the full width of the dock's content, so the view reaches
    // the right edge and the only horizontal gap is the scaled 12 on the left.
    QCOMPARE(at.x() + view->width(), d.dock->widget()->width());
}

QTEST_MAIN(TestResultPanel)
#include "tst_resultpanel.moc"
