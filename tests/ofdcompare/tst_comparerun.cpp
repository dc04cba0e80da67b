// Comparison runs over all pages: the difference limit, the stop request, the worker thread.

#include "CentralWidget.h"
#include "CompareRun.h"
#include "CompareScene.h"
#include "CompareScenePrivate.h"
#include "FVTestSeams.h"
#include "LayoutFixture.h"
#include "fvdocopen.h"

#include <QDir>
#include <QtTest>
#include <memory>

namespace {

const QSize kPage(400, 200);
const QString kLimitText =
    QStringLiteral("比对的文档有超过100项不同，已中止全文比对。您仍可以通过翻页实现逐页比对指定页面！");

// A workspace over two documents written in the test's folder.
struct Pair {
    std::unique_ptr<FVDocument> left, right;
    CentralWidget w;

    bool openBoxes(const QList<QList<UnitBox>>& leftPages, const QList<QList<UnitBox>>& rightPages)
    {
        return writeBoxesOfd(path("left.ofd"), leftPages, kPage) && writeBoxesOfd(path("right.ofd"), rightPages, kPage)
               && load(leftPages.size(), rightPages.size());
    }
    bool openText(const QList<QStringList>& leftPages, const QList<QStringList>& rightPages)
    {
        return writeTextPagesOfd(path("left.ofd"), leftPages) && writeTextPagesOfd(path("right.ofd"), rightPages)
               && load(leftPages.size(), rightPages.size());
    }
    static QString path(const char* name) { return QDir::current().absoluteFilePath(QString::fromLatin1(name)); }
    bool load(int leftCount, int rightCount)
    {
        left = fvOpenDocument(path("left.ofd"));
        right = fvOpenDocument(path("right.ofd"));
        w.loadDoc(left.get(), right.get());
        return left->getPageCount() == leftCount && right->getPageCount() == rightCount;
    }
};

QList<QList<UnitBox>> blankPages(int count) { return QVector<QList<UnitBox>>(count).toList(); }

int limitBoxes()
{
    int n = 0;
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        n += r.title == QStringLiteral("消息") && r.text == kLimitText;
    return n;
}

} // namespace

class TestCompareRun : public QObject {
    Q_OBJECT
private slots:
    void init() { FVTestSeams::reset(); }
    void copiesGiveNothing();
    void layoutRunStopsAtTheLimit_data();
    void layoutRunStopsAtTheLimit();
    void textRunComparesEveryPageWithoutTheBox();
    void stopRequestAbandonsThePageInHand();
};

void TestCompareRun::copiesGiveNothing()
{
    Pair p;
    const QList<QList<UnitBox>> pages{{{QRect(20, 20, 30, 30), 0}}, {}};
    QVERIFY(p.openBoxes(pages, pages));
    const std::atomic_bool abort(false);
    QCOMPARE(compareAllPagesByLayout(p.w, 2, abort), CompareRunEnd::Complete);
    finishCompareRun(p.w, CompareRunEnd::Complete, &p.w);
    QVERIFY(p.w.rightDiffArea.isEmpty());
    QCOMPARE(p.w.comparedPages.keys(), (QList<int>{1, 2}));
    QCOMPARE(p.w.curPageNo(), 1);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
}

void TestCompareRun::layoutRunStopsAtTheLimit_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("pages left: stopped after page 2") << 3 << 120 << true;
    QTest::newRow("limit passed on the last page: complete") << 2 << 120 << false;
}

// 60 squares a page, each farther from the next than a word gap: the compared list passes 100
// records on page 2.
void TestCompareRun::layoutRunStopsAtTheLimit()
{
    QFETCH(int, pages);
    QFETCH(int, records);
    QFETCH(bool, stopped);
    Pair p;
    const QList<QList<UnitBox>> full = QVector<QList<UnitBox>>(pages, squares(60, 4, 24, kPage.width())).toList();
    QVERIFY(p.openBoxes(blankPages(pages), full));
    const std::atomic_bool abort(false);
    const CompareRunEnd end = compareAllPagesByLayout(p.w, pages, abort);
    QCOMPARE(end, stopped ? CompareRunEnd::Stopped : CompareRunEnd::Complete);
    QCOMPARE(p.w.rightDiffArea.size(), records);
    QVERIFY(!p.w.comparedPages.contains(3));
    FVTestSeams::queueMessageBoxAnswer(1024);
    finishCompareRun(p.w, end, &p.w);
    QCOMPARE(limitBoxes(), stopped ? 1 : 0);
    QCOMPARE(p.w.curPageNo(), 1);
    if (stopped) {
        // The page the run did not reach is compared when it is visited.
        p.w.compareCurrentImage(3);
        QCOMPARE(p.w.rightDiffArea.size(), 180);
    }
}

// A text run never stops, so it never says it did.
void TestCompareRun::textRunComparesEveryPageWithoutTheBox()
{
    // Eight changed words a line, each between unchanged ones: 120 separate changes.
    const QString a = QString("keep ab ").repeated(8).trimmed(), x = QString("keep xb ").repeated(8).trimmed();
    const QStringList before{a, a, a, a, a}, after{x, x, x, x, x};
    Pair p;
    QVERIFY(p.openText({before, before, before}, {after, after, after}));
    compareAllPagesByText(p.w, 3);
    QCOMPARE(p.w.comparedPages.keys(), (QList<int>{1, 2, 3}));
    QVERIFY2(p.w.leftDiffArea.size() > 100, qPrintable(QString::number(p.w.leftDiffArea.size())));
    QCOMPARE(p.w.compareMode, 2);
    finishCompareRun(p.w, CompareRunEnd::Complete, &p.w);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
}

void TestCompareRun::stopRequestAbandonsThePageInHand()
{
    Pair p;
    QVERIFY(p.openBoxes(blankPages(4), QVector<QList<UnitBox>>(4, {{QRect(20, 20, 30, 30), 0}}).toList()));
    // A request already standing: the page in hand is given up, not waited for, and passes for
    // neither compared nor unrenderable; no further one is begun.
    const std::atomic_bool abort(true);
    QCOMPARE(compareAllPagesByLayout(p.w, 4, abort), CompareRunEnd::Abandoned);
    QVERIFY(p.w.comparedPages.isEmpty());
    QVERIFY(p.w.unrenderedPages.isEmpty());
    QVERIFY(p.w.rightDiffArea.isEmpty());
}

QTEST_MAIN(TestCompareRun)
#include "tst_comparerun.moc"
