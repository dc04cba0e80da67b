// Runs over all pages in the comparison window: on opening, on a switch and after a document
// change; the limit box, the panes during a worker run, closing during a run; the report command.

#include "CentralWidget.h"
#include "CompareFixture.h"
#include "CompareScene.h"
#include "CompareScenePrivate.h"
#include "FVBusyMark.h"
#include "FVDocManager.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVNaviPanel_Compare.h"
#include "FVResultView_Compare.h"
#include "FVTestSeams.h"
#include "FVTreeWidget.h"
#include "LayoutFixture.h"
#include "TwinsDoc.h"
#include "compareChildFrame.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <memory>

namespace {

const QSize kPage(400, 200);
const QString kLimitText =
    QStringLiteral("比对的文档有超过100项不同，已中止全文比对。您仍可以通过翻页实现逐页比对指定页面！");

int limitBoxes()
{
    int n = 0;
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        n += r.title == QStringLiteral("消息") && r.text == kLimitText;
    return n;
}

QString path(const QString& name) { return QDir::current().absoluteFilePath(name); }

// The event as the ribbon reports it, from a control of that name.
void press(compareChildFrame* w, const char* id)
{
    QObject control;
    control.setObjectName(QLatin1String(id));
    w->onRibbonControlEvent(&control, QStringLiteral("clicked()"), {});
}

QList<QList<UnitBox>> pagesOf(int count, const QList<UnitBox>& boxes)
{
    return QVector<QList<UnitBox>>(count, boxes).toList();
}

} // namespace

class TestCompareWindowRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void copies_data();
    void copies();
    void layoutRunStopsAfterTheLimit();
    void textRunOverTheLimitSaysNothing();
    void secondWorkerRunKeepsThePanesBlank();
    void closingDuringARun();
    void dockRefreshedAtTheEndOfARun();
    void reportCommand();
    void failedReportOpensNothing();
    void reportRefusedWhenExportForbidden();

private:
    // A window comparing the two files, in the main window, once its first run has ended.
    compareChildFrame* open(const QString& left, const QString& right, int kind, bool wait = true);
    std::unique_ptr<FVMainWindow> m_main;
};

void TestCompareWindowRun::init()
{
    FVTestSeams::reset();
    m_main.reset(new FVMainWindow);
    m_main->resize(1200, 800);
    m_main->show();
}

void TestCompareWindowRun::cleanup()
{
    m_main->closeWindow();
    m_main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (FVDocument* d : FVDocManager::instance()->documents())
        FVDocManager::instance()->close(d->fileName());
}

compareChildFrame* TestCompareWindowRun::open(const QString& left, const QString& right, int kind, bool wait)
{
    auto* w = new compareChildFrame(m_main.get());
    if (!w->loadFile(left, right, kind)) {
        delete w;
        return nullptr;
    }
    m_main->addChildFrame(w, true);
    if (wait && !QTest::qWaitFor([w] { return w->busyMark->isHidden(); }, 30000))
        return nullptr;
    return w;
}

void TestCompareWindowRun::copies_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("layout") << 1;
    QTest::newRow("text") << 2;
}

// Identical files: nothing compared, nothing said, page 1.
void TestCompareWindowRun::copies()
{
    QFETCH(int, kind);
    const QString a = writeNumberedOfd("a.ofd", 3);
    QFile::remove(path("copy.ofd"));
    QVERIFY(QFile::copy(a, path("copy.ofd")));
    compareChildFrame* w = open(a, path("copy.ofd"), kind);
    QVERIFY(w);
    QVERIFY(w->central->leftDiffArea.isEmpty() && w->central->rightDiffArea.isEmpty());
    QVERIFY(w->central->comparedPages.isEmpty());
    QCOMPARE(w->central->curPageNo(), 1);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
}

void TestCompareWindowRun::layoutRunStopsAfterTheLimit()
{
    QVERIFY(writeBoxesOfd(path("blank.ofd"), pagesOf(3, {}), kPage));
    QVERIFY(writeBoxesOfd(path("squares.ofd"), pagesOf(3, squares(60, 4, 24, kPage.width())), kPage));
    FVTestSeams::queueMessageBoxAnswer(1024);
    compareChildFrame* w = open(path("blank.ofd"), path("squares.ofd"), 1);
    QVERIFY(w);
    QCOMPARE(w->central->rightDiffArea.size(), 120);
    QVERIFY(!w->central->comparedPages.contains(3));
    QCOMPARE(limitBoxes(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().answer, 1024);
    // The pages the run did not reach are compared as the user turns to them.
    press(w, "ribbon_button_xiayiye");
    press(w, "ribbon_button_xiayiye");
    QCOMPARE(w->central->curPageNo(), 3);
    QCOMPARE(w->central->rightDiffArea.size(), 180);
    QCOMPARE(limitBoxes(), 1);
}

// A text run never stops, so it never says it did.
void TestCompareWindowRun::textRunOverTheLimitSaysNothing()
{
    // Eight changed words a line, each between unchanged ones: 120 separate changes.
    const QString a = QString("keep ab ").repeated(8).trimmed(), x = QString("keep xb ").repeated(8).trimmed();
    const QStringList before{a, a, a, a, a}, after{x, x, x, x, x};
    QVERIFY(writeTextPagesOfd(path("before.ofd"), {before, before, before}));
    QVERIFY(writeTextPagesOfd(path("after.ofd"), {after, after, after}));
    compareChildFrame* w = open(path("before.ofd"), path("after.ofd"), 2);
    QVERIFY(w);
    QCOMPARE(w->central->comparedPages.keys(), (QList<int>{1, 2, 3}));
    QVERIFY(w->central->leftDiffArea.size() > 100);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    // The switch to layout runs on the GUI thread; these pages render alike: no box either.
    press(w, "ribbon_button_diff_image");
    QCOMPARE(w->compareType, 1);
    QCOMPARE(w->central->compareMode, 1);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
}

// After a document change the worker compares again: the panes draw no marks meanwhile.
void TestCompareWindowRun::secondWorkerRunKeepsThePanesBlank()
{
    QVERIFY(writeBoxesOfd(path("blank.ofd"), pagesOf(2, {}), kPage));
    QVERIFY(writeBoxesOfd(path("one.ofd"), pagesOf(2, {{QRect(20, 20, 30, 30), 0}}), kPage));
    QVERIFY(writeBoxesOfd(path("two.ofd"), pagesOf(2, {{QRect(200, 100, 30, 30), 0}}), kPage));
    compareChildFrame* w = open(path("blank.ofd"), path("one.ofd"), 1);
    QVERIFY(w);
    QCOMPARE(w->central->rightScene->d_func()->sharedDiff, &w->central->rightDiffArea);
    QVERIFY(w->soltChangeCompareFile(path("two.ofd"), false));
    QVERIFY(!w->central->rightScene->d_func()->sharedDiff && !w->central->leftScene->d_func()->sharedDiff);
    QVERIFY(QTest::qWaitFor([w] { return w->busyMark->isHidden(); }, 30000));
    QCOMPARE(w->central->rightScene->d_func()->sharedDiff, &w->central->rightDiffArea);
    QCOMPARE(w->central->rightDiffArea.size(), 2);
    QCOMPARE(w->central->rightDiffArea.first().x, 196);
}

// Closing waits for the page in hand only: the run is abandoned, nothing is said.
void TestCompareWindowRun::closingDuringARun()
{
    QVERIFY(writeBoxesOfd(path("long1.ofd"), pagesOf(300, {{QRect(20, 20, 30, 30), 0}}), kPage));
    QVERIFY(writeBoxesOfd(path("long2.ofd"), pagesOf(300, {{QRect(60, 20, 30, 30), 0}}), kPage));
    compareChildFrame* w = open(path("long1.ofd"), path("long2.ofd"), 1, false);
    QVERIFY(w);
    QVERIFY(QTest::qWaitFor([w] { return !w->central->comparedPages.isEmpty(); }, 30000));
    QThread* thread = w->compareThread;
    QElapsedTimer t;
    t.start();
    QVERIFY(w->close());
    qInfo() << "close returned after" << t.elapsed() << "ms";
    QVERIFY(thread->isFinished());
    QVERIFY(w->central->comparedPages.size() < 300);
    QCoreApplication::processEvents();
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    QVERIFY(!w->busyMark->isHidden());
}

void TestCompareWindowRun::dockRefreshedAtTheEndOfARun()
{
    QVERIFY(writeBoxesOfd(path("blank.ofd"), pagesOf(2, {}), kPage));
    QVERIFY(writeBoxesOfd(path("white.ofd"), pagesOf(2, {}), kPage));
    QVERIFY(writeBoxesOfd(path("one.ofd"), pagesOf(2, {{QRect(20, 20, 30, 30), 0}}), kPage));
    compareChildFrame* w = open(path("blank.ofd"), path("white.ofd"), 1);
    QVERIFY(w);
    press(w, "ribbon_button_diff_result");
    QVERIFY(w->resultPanel->isVisible());
    QTreeWidget* tree = w->resultPanel->view()->tree();
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("总差异数: 文档完全相同"));
    QVERIFY(w->soltChangeCompareFile(path("one.ofd"), false));
    QVERIFY(QTest::qWaitFor([w] { return w->busyMark->isHidden(); }, 30000));
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("总差异数: 2处"));
}

// "结果导出": the default name in the remembered save folder; the report written whole.
void TestCompareWindowRun::reportCommand()
{
    const QString a = writeNumberedOfd("a.ofd", 2);
    const QString b = writeNumberedOfd("b.report.ofd", 3);
    compareChildFrame* w = open(a, b, 2);
    QVERIFY(w);
    FVGlobalManager::instance()->setLastSaveFilePath(QDir::currentPath());
    FVTestSeams::setClock(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    FVTestSeams::queueFileAnswer(QString());
    press(w, "ribbon_button_diff_export");
    QCOMPARE(FVTestSeams::filePickers().size(), 1);
    const FVTestSeams::FilePickerRecord picker = FVTestSeams::filePickers().first();
    QCOMPARE(picker.kind, FVTestSeams::SaveFile);
    QCOMPARE(picker.title, QStringLiteral("导出"));
    QCOMPARE(picker.filter, QStringLiteral("版式文档(*.ofd)"));
    QCOMPARE(QDir::cleanPath(picker.dir), path(QStringLiteral("b.report_对比结果20240301.ofd")));
    QVERIFY(!QFile::exists(picker.dir));
    FVTestSeams::queueFileAnswer(path("chosen.ofd"));
    press(w, "ribbon_button_diff_export");
    QVERIFY(QFile::exists(path("chosen.ofd")));
    QCOMPARE(FVDocManager::getDocPageNum(path("chosen.ofd")), 4);
}

// The converter cannot write where the user chose: "导出失败！", no file, no new window.
void TestCompareWindowRun::failedReportOpensNothing()
{
    compareChildFrame* w = open(writeNumberedOfd("a.ofd", 2), writeNumberedOfd("b.ofd", 2), 2);
    QVERIFY(w);
    const int windows = m_main->childFrames().size();
    const QString target = path("missing-folder/report.ofd");
    FVTestSeams::queueFileAnswer(target);
    FVTestSeams::queueMessageBoxAnswer(1024);
    press(w, "ribbon_button_diff_export");
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("导出失败！"));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(FVTestSeams::filePickers().size(), 1);
    QCOMPARE(m_main->childFrames().size(), windows);
    QCOMPARE(m_main->activeMdiChild(), w);
}

void TestCompareWindowRun::reportRefusedWhenExportForbidden()
{
    OfdBuilder b;
    b.addPage(QString());
    b.addDocumentXml(QStringLiteral("<ofd:Permissions><ofd:Export>false</ofd:Export></ofd:Permissions>"));
    QFile f("locked.ofd");
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(b.build()) > 0);
    f.close();
    compareChildFrame* w = open(writeNumberedOfd("a.ofd", 1), path("locked.ofd"), 2);
    QVERIFY(w);
    FVTestSeams::queueMessageBoxAnswer(1024);
    FVTestSeams::queueFileAnswer(path("never.ofd"));
    press(w, "ribbon_button_diff_export");
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("导出失败！"));
    QCOMPARE(FVTestSeams::filePickers().size(), 0);
    QVERIFY(!QFile::exists(path("never.ofd")));
}

QTEST_MAIN(TestCompareWindowRun)
#include "tst_comparewindowrun.moc"
