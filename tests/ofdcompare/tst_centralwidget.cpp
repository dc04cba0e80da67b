// The comparison workspace: stepping through differences, panes kept in step, file bars.

#include "CentralWidget.h"
#include "CompareFixture.h"
#include "CompareScene.h"
#include "CompareScenePrivate.h"
#include "FVDocument.h"
#include "FVTestSeams.h"
#include "fvdocopen.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Qt Test keeps data columns in a QVariant, so this list type must be registered before addColumn
// and QFETCH can use it.
Q_DECLARE_METATYPE(QList<_diff_loc>)

namespace {

QList<QSize> repeat(int count, const QSize& size) { return QVector<QSize>(count, size).toList(); }

// Two documents of blank pages shown side by side in a workspace.
struct Workspace {
    QTemporaryDir dir;
    // Members are destroyed in reverse order: the widget goes first, then the documents whose raw
    // pointers it was given, and the folder holding their files last. Keep this order.
    std::unique_ptr<FVDocument> left, right;
    std::unique_ptr<CentralWidget> w;

    // True only if both files were written and both documents report the requested page counts, so
    // callers wrap it in QVERIFY before touching the panes.
    bool open(const QList<QSize>& leftPages, const QList<QSize>& rightPages)
    {
        const QString l = dir.filePath(QStringLiteral("l.ofd")), r = dir.filePath(QStringLiteral("r.ofd"));
        if (!writeSizedOfd(l, leftPages) || !writeSizedOfd(r, rightPages))
            return false;
        left = fvOpenDocument(l);
        right = fvOpenDocument(r);
        w.reset(new CentralWidget);
        w->resize(900, 400);
        w->show();
        w->loadDoc(left.get(), right.get());
        return left->getPageCount() == leftPages.size() && right->getPageCount() == rightPages.size();
    }
    // Flattens the scene's current mark into page, x, y, w, h so that QCOMPARE can check it in one
    // go. Page 0 means nothing is marked.
    static QList<int> shown(CompareScene* scene)
    {
        const _diff_loc& c = scene->d_func()->curDiff;
        return {c.page, c.x, c.y, c.w, c.h};
    }
};

const QList<_diff_loc> kThree{{1, 10, 20, 30, 5, 1}, {2, 10, 40, 30, 5, 1}, {3, 10, 60, 30, 5, 1}};

QList<int> asShown(const _diff_loc& r) { return {r.page, r.x, r.y, r.w, r.h}; }

} // namespace

class TestCentralWidget : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row too, so a queued answer or recorded picker from one row can't leak
    // into the next; browse() relies on this when it expects exactly one picker.
    void init() { FVTestSeams::reset(); }
    void stepping_data();
    void stepping();
    void clearingStartsAgain();
    void layoutHighlightOnComparedPageOfOtherSize();
    void panesKeepInStep();
    void browse_data();
    void browse();
    void pageRecordsAreOrderedByTop();
    void closeEmptiesOneSide();
    void pagesLoadedWhileDisconnectedLeaveThePanes();
};

void TestCentralWidget::stepping_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<_diff_loc>>("records");
    QTest::addColumn<QString>("steps"); // n next, u previous
    // One expected curDiffIndex per letter of steps, so both must have the same length. The index
    // counts from 1, and 0 means no difference is current.
    QTest::addColumn<QList<int>>("indices");
    QTest::newRow("fresh: nothing") << 0 << QList<_diff_loc>{} << "nu" << QList<int>{0, 0};
    // The fourth n stays at 3 because there are three records, and the last u stays at 1 rather
    // than falling back to 0.
    QTest::newRow("text: forward stops at the last, back at the first")
        << 2 << kThree << "nnnnuuu" << QList<int>{1, 2, 3, 3, 2, 1, 1};
    QTest::newRow("layout: the compared pane's records") << 1 << kThree << "nnu" << QList<int>{1, 2, 1};
}

void TestCentralWidget::stepping()
{
    QFETCH(int, mode);
    QFETCH(QList<_diff_loc>, records);
    QFETCH(QString, steps);
    QFETCH(QList<int>, indices);
    Workspace s;
    QVERIFY(s.open(repeat(3, QSize(100, 200)), repeat(3, QSize(100, 200))));
    s.w->compareMode = mode;
    (mode == 1 ? s.w->rightDiffArea : s.w->leftDiffArea) = records;
    // Mode 1 steps through the right pane's records, the other modes through the left's, matching
    // where the records were just stored.
    CompareScene* marked = mode == 1 ? s.w->rightScene : s.w->leftScene;
    CompareScene* other = mode == 1 ? s.w->leftScene : s.w->rightScene;
    for (int i = 0; i < steps.size(); ++i) {
        steps[i] == 'n' ? s.w->next_diff() : s.w->up_diff();
        QCOMPARE(s.w->curDiffIndex, indices[i]);
        const int index = indices[i];
        // The index is 1-based, so index 2 expects records[1]; index 0 expects an untouched,
        // all-zero mark.
        const QList<int> expected = index ? asShown(records[index - 1]) : QList<int>({0, 0, 0, 0, 0});
        QCOMPARE(Workspace::shown(marked), expected);
        // A layout change is ringed in both panes, a text one in the source's only.
        if (mode == 1)
            QCOMPARE(Workspace::shown(other), expected);
        else
            QCOMPARE(Workspace::shown(other).first(), 0);
        if (index)
            QCOMPARE(s.w->curPageNo(), records[index - 1].page);
    }
}

void TestCentralWidget::clearingStartsAgain()
{
    Workspace s;
    QVERIFY(s.open(repeat(3, QSize(100, 200)), repeat(3, QSize(100, 200))));
    s.w->compareMode = 2;
    s.w->leftDiffArea = kThree;
    // Gives clearCompareResult() a page mapping to remove, since the map would otherwise be empty
    // from the start.
    s.w->comparedPages.insert(1, 1);
    s.w->next_diff();
    s.w->next_diff();
    s.w->clearCompareResult();
    QCOMPARE(s.w->compareMode, 0);
    QCOMPARE(s.w->curDiffIndex, 0);
    QVERIFY(s.w->comparedPages.isEmpty() && s.w->leftDiffArea.isEmpty());
    QCOMPARE(Workspace::shown(s.w->leftScene).first(), 0);
    s.w->leftDiffArea = kThree;
    // Two steps had been made before clearing, so landing on 1 shows that stepping restarts
    // instead of resuming at 3.
    s.w->next_diff();
    QCOMPARE(s.w->curDiffIndex, 1);
}

void TestCentralWidget::layoutHighlightOnComparedPageOfOtherSize()
{
    Workspace s;
    QVERIFY(s.open(repeat(3, QSize(100, 200)), repeat(3, QSize(300, 400))));
    s.w->compareMode = 1;
    s.w->rightDiffArea = {{2, 50, 60, 20, 10, 4}};
    s.w->next_diff();
    CompareScene* right = s.w->rightScene;
    const QRect page = right->getPageArea(2);
    // getPageArea() is in scrolled content coordinates while the grab covers just the viewport,
    // hence the subtraction of the scroll values. The box starts at 50, 60, so 52, 62 lies two
    // pixels inside it, clear of its outline.
    const QPoint at(page.left() - right->horizontalScrollBar()->value() + 52,
                    page.top() - right->verticalScrollBar()->value() + 62);
    const QImage shot = right->viewport()->grab().toImage();
    QCOMPARE(QColor(shot.pixel(at)), QColor(255, 255, 55));
    // The source pane rings the same place, without filling over the source's content.
    QCOMPARE(Workspace::shown(s.w->leftScene), (QList<int>{2, 50, 60, 20, 10}));
    const QImage source = s.w->leftScene->viewport()->grab().toImage();
    const QRect sourcePage = s.w->leftScene->getPageArea(2);
    const QPoint inside(sourcePage.left() - s.w->leftScene->horizontalScrollBar()->value() + 52,
                        sourcePage.top() - s.w->leftScene->verticalScrollBar()->value() + 62);
    QCOMPARE(QColor(source.pixel(inside)), QColor(Qt::white));
}

void TestCentralWidget::panesKeepInStep()
{
    Workspace s;
    QVERIFY(s.open(repeat(5, QSize(100, 200)), repeat(3, QSize(100, 200))));
    QScrollBar* right = s.w->rightScene->verticalScrollBar();
    right->setValue(right->value() + 100);
    // The right pane was moved by 100 relative to its start, yet the left is compared with 100
    // itself, so this also relies on the left pane starting at the top.
    QCOMPARE(s.w->leftScene->verticalScrollBar()->value(), 100);

    QSignalSpy scale(s.w.get(), &CentralWidget::scaleChanged);
    s.w->slotscaleChanged(1.5f);
    QCOMPARE(s.w->leftScene->getScale(), 1.5f);
    QCOMPARE(s.w->rightScene->getScale(), 1.5f);
    QVERIFY(!scale.isEmpty());
    // Only the last emission is checked, so intermediate signals are tolerated.
    QCOMPARE(scale.last().first().toFloat(), 1.5f);

    s.w->setTool(CompareScene::ToolSelect);
    QCOMPARE(s.w->rightScene->tool(), int(CompareScene::ToolSelect));
}

void TestCentralWidget::browse_data()
{
    QTest::addColumn<bool>("source");
    QTest::addColumn<QString>("answer");
    QTest::newRow("source side") << true << "/tmp/a.ofd";
    QTest::newRow("compared side") << false << "/tmp/b.pdf";
    QTest::newRow("cancelled") << false << "";
}

void TestCentralWidget::browse()
{
    QFETCH(bool, source);
    QFETCH(QString, answer);
    Workspace s;
    QVERIFY(s.open(repeat(1, QSize(100, 200)), repeat(1, QSize(100, 200))));
    QSignalSpy spy(s.w.get(), &CentralWidget::changeCompareFile);
    // Must be queued before the click, because the picker is answered while the click is being
    // handled. An empty string plays the cancelled dialog.
    FVTestSeams::queueFileAnswer(answer);
    QTest::mouseClick(source ? s.w->leftBrowseButton : s.w->rightBrowseButton, Qt::LeftButton);
    // Checked before the cancelled case returns, to tell a cancelled picker from a button that did
    // nothing.
    QCOMPARE(FVTestSeams::filePickers().size(), 1);
    if (answer.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), QVariantList({answer, source}));
    QCOMPARE((source ? s.w->leftFileLabel : s.w->rightFileLabel)->text(), answer);
}

void TestCentralWidget::pageRecordsAreOrderedByTop()
{
    QList<_diff_loc> list;
    // Tops 30, 10, 10 must come out as 10, 10, 30, with the two equal ones keeping their given
    // order, x 1 before x 2.
    CentralWidget::appendPageDiffs(list, {{1, 0, 30, 1, 1, 0}, {1, 1, 10, 1, 1, 0}, {1, 2, 10, 1, 1, 0}});
    // Top 5 on page 2 still lands after top 30 on page 1: sorting covers the records of one call,
    // not the whole list.
    CentralWidget::appendPageDiffs(list, {{2, 0, 5, 1, 1, 0}});
    QList<QPoint> order;
    for (const _diff_loc& r : list)
        order << QPoint(r.x, r.y);
    QCOMPARE(order, QList<QPoint>({{1, 10}, {2, 10}, {0, 30}, {0, 5}}));
}

void TestCentralWidget::closeEmptiesOneSide()
{
    Workspace s;
    QVERIFY(s.open(repeat(1, QSize(100, 200)), repeat(1, QSize(100, 200))));
    s.w->close(3);
    QVERIFY(s.w->leftScene->d_func() && s.w->rightScene->d_func());
    s.w->close(2);
    // A null d_func() marks an emptied pane. Closing with 3 left both filled; closing with 2
    // empties the right one only, and the widget still keeps its document pointer.
    QVERIFY(s.w->leftScene->d_func() && !s.w->rightScene->d_func());
    QCOMPARE(s.w->rightDoc, s.right.get());
}

void TestCentralWidget::pagesLoadedWhileDisconnectedLeaveThePanes()
{
    // Pages 11 and 12 lie below the viewport and keep the default size until they load.
    Workspace s;
    QVERIFY(s.open(repeat(12, QSize(100, 40)), repeat(12, QSize(100, 40))));
    QCOMPARE(s.w->leftScene->getPageArea(11).height(), 1122);
    s.w->disconnectPageLoaded();
    // Rendering is requested just to make the page load; the caller owns the returned image, so it
    // is deleted at once.
    delete s.left->getPageImage(11, QRectF(0, 0, 10, 10));
    QCOMPARE(s.w->leftScene->getPageArea(11).height(), 1122);
    s.w->reconnectPageLoaded();
    // Page 11 has already been loaded, so a page not yet loaded is needed to see the reconnected
    // signal resize the pane from 1122 to 40.
    delete s.left->getPageImage(12, QRectF(0, 0, 10, 10));
    QCOMPARE(s.w->leftScene->getPageArea(12).height(), 40);
}

QTEST_MAIN(TestCentralWidget)
#include "tst_centralwidget.moc"
