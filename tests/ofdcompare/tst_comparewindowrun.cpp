// Runs over all pages in the comparison window: on opening, on a switch and after a document
// change; the limit box, the panes during a worker run, closing during a run; the report command.

#include "CentralWidget.h"
#include "CompareFixture.h"
#include "CompareReport.h"
#include "CompareScene.h"
#include "CompareScenePrivate.h"
#include "FVBusyMark.h"
#include "FVDocRenderQueue.h"
#include "FVDocViewPageCached.h"
#include "FVDocManager.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVNaviPanel_Compare.h"
#include "FVNavigationBar.h"
#include "FVResultView_Compare.h"
#include "FVTestSeams.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "FVTreeWidget.h"
#include "LayoutFixture.h"
#include "TwinsDoc.h"
#include "compareChildFrame.h"
#include "handmadepdf.h"
#include "renderbudget.h"
#include "UILoad.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <vector>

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
    emit w->findChild<UILoad*>()->controlSignal(&control, QStringLiteral("clicked()"), {});
}

QList<QList<UnitBox>> pagesOf(int count, const QList<UnitBox>& boxes)
{
    return QVector<QList<UnitBox>>(count, boxes).toList();
}

// True when the summary's line at `at` (the left end of its baseline) reads exactly `text`: the
// band of that line matches the text drawn alone as the report draws it.
bool summaryLineReads(const QImage& summary, const QPoint& at, const QString& text)
{
    QImage expected(summary.size(), summary.format());
    expected.fill(Qt::white);
    QPainter p(&expected);
    p.setPen(QColor(255, 0, 0));
    QFont font;
    font.setPixelSize(13);
    p.setFont(font);
    p.drawText(at, text);
    p.end();
    const QRect band(0, at.y() - 14, summary.width(), 19);
    return summary.copy(band) == expected.copy(band);
}

// The dock's lines under "对比差异", and its legend's texts.
QStringList differenceLines(compareChildFrame* w)
{
    QStringList out;
    QTreeWidgetItem* top = w->resultPanel->view()->tree()->topLevelItem(0);
    for (int i = 0; top && i < top->childCount(); ++i)
        out << top->child(i)->text(0);
    return out;
}

QStringList legendTexts(compareChildFrame* w)
{
    QStringList out;
    QTreeWidget* tree = w->resultPanel->view()->tree();
    const QList<QTreeWidgetItem*> found = tree->findItems(QStringLiteral("颜色说明"), Qt::MatchExactly);
    for (int i = 0; !found.isEmpty() && i < found.first()->childCount(); ++i)
        for (QLabel* l : tree->itemWidget(found.first()->child(i), 0)->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                out << l->text();
    return out;
}

// Pixels of `pane` in the ring colour of the current difference, which no mark uses.
int ringPixels(CompareScene* pane)
{
    const QColor ring(230, 0, 230);
    const QImage image = pane->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += QColor(image.pixel(x, y)) == ring;
    return n;
}

// The bounds of the ring's pixels in `pane`'s viewport; null without any.
QRect ringBounds(CompareScene* pane)
{
    const QColor ring(230, 0, 230);
    const QImage image = pane->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == ring)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The record's rectangle where `pane` shows it now, in viewport pixels.
QRect shownAt(CompareScene* pane, const _diff_loc& r)
{
    const QRect page = pane->getPageArea(r.page);
    const QPointF at = pane->physicalPagePosToviewPagePos(r.page, QPointF(r.x, r.y));
    const float s = pane->getScale();
    return QRect(page.left() + qRound(at.x()) - pane->horizontalScrollBar()->value(),
                 page.top() + qRound(at.y()) - pane->verticalScrollBar()->value(), qRound(r.w * s), qRound(r.h * s));
}

// The render budget of the slow-page tests: the plain pages render in milliseconds and the slow
// one for many seconds, so a budget between them leaves room for a loaded machine, on which any
// render may wait seconds for a core.
constexpr qint64 kSlowBudgetMs = 5000;
// Steps of the slow page's shading for a render at the comparison's resolution and at the
// panes': well over the budget at each, unloaded.
constexpr int kSlowAtComparison = 60;
constexpr int kSlowInThePane = 600;

// A PDF of `pages` tall pages, each a square at `squareX` (page units) and, on page `slow`, first
// a band shaded by a function of `steps` steps evaluated at every pixel (over the whole page with
// `wholePage`): one drawing operation that takes seconds and asks nothing while it runs, yet
// holds only the page's image, so that a render given up ends soon holding next to nothing.
QByteArray pdfWithShadedPage(int pages, int slow, int squareX, int steps = 100, bool wholePage = false)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", QByteArray()};
    QByteArray kids;
    for (int i = 1; i <= pages; ++i) {
        const int pageId = objects.size() + 1;
        kids += QByteArray::number(pageId) + " 0 R ";
        QByteArray content = "0 0 1 rg " + QByteArray::number(squareX) + " 1400 40 40 re f";
        QByteArray resources;
        if (i == slow) {
            content =
                (wholePage ? "q 0 0 300 1600 re W n /Sh0 sh Q\n" : "q 0 1400 300 100 re W n /Sh0 sh Q\n") + content;
            resources = " /Resources << /Shading << /Sh0 " + QByteArray::number(pageId + 2) + " 0 R >> >>";
        }
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 1600] /Contents " + QByteArray::number(pageId + 1)
                       + " 0 R" + resources + " >>"
                << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
        if (i == slow) {
            const QByteArray function = "{ add" + QByteArray(" dup sin add").repeated(steps) + " sin abs }";
            objects << "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 300 0 1600] /Function "
                           + QByteArray::number(pageId + 3) + " 0 R >>"
                    << "<< /FunctionType 4 /Domain [0 300 0 1600] /Range [0 1] /Length "
                           + QByteArray::number(function.size()) + " >>\nstream\n" + function + "\nendstream";
        }
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return handMadePdf(objects);
}

bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// True when the window serves a command now: "对比结果" turns the dock on or off.
bool servesACommand(compareChildFrame* w)
{
    const bool docked = w->resultPanel->isVisible();
    press(w, "ribbon_button_diff_result");
    QCoreApplication::processEvents();
    return w->resultPanel->isVisible() != docked;
}

} // namespace

class TestCompareWindowRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cleanupTestCase();
    void copies_data();
    void copies();
    void layoutRunStopsAfterTheLimit();
    void stoppedRunNamesUncomparedPages();
    void identicalFilesTellTheKindThatRan_data();
    void identicalFilesTellTheKindThatRan();
    void layoutModuleMissing();
    void currentDifferenceStandsOutInBothPanes_data();
    void currentDifferenceStandsOutInBothPanes();
    void textRunOverTheLimitSaysNothing();
    void totalsCountEachChangeOnce_data();
    void totalsCountEachChangeOnce();
    void secondWorkerRunKeepsThePanesBlank();
    void closingDuringARun();
    void closingLeavesTheDocumentsAlone_data();
    void closingLeavesTheDocumentsAlone();
    // Before the slow pages of the next tests, whose renders end on their own, long after.
    void closingWhileAPageRenders();
    void slowPageHoldsNothing_data();
    void slowPageHoldsNothing();
    void turningToASlowPageHoldsNothing();
    void switchWaitsForTheRun();
    void dockRefreshedAtTheEndOfARun();
    void reportCommand();
    void failedReportOpensNothing();
    void reportRefusedWhenExportForbidden();

private:
    // A window comparing the two files, in the main window, once its first run has ended.
    compareChildFrame* open(const QString& left, const QString& right, int kind, bool wait = true);
    // The layout comparison of `pages` blank pages with pages of 60 squares each: its run stops at
    // the difference limit, whose message is answered 确定. Null when the files do not open.
    compareChildFrame* openOverTheLimit(int pages);
    // A window comparing a document of `pages` numbered pages with its copy by `kind`.
    compareChildFrame* openCopies(int pages, int kind);
    std::unique_ptr<FVMainWindow> m_main;
    // The working folder of each test so far: renders a test leaves running may still read its files.
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
};

void TestCompareWindowRun::init()
{
    // Each test writes its files in a folder of its own, away from other runs and other tests.
    m_dirs.push_back(std::make_unique<QTemporaryDir>());
    QVERIFY(m_dirs.back()->isValid());
    QVERIFY(QDir::setCurrent(m_dirs.back()->path()));
    FVTestSeams::reset();
    m_main.reset(new FVMainWindow);
    m_main->resize(1200, 800);
    m_main->show();
}

void TestCompareWindowRun::cleanup()
{
    qunsetenv("FV_MODULE_DIR");
    m_main->closeWindow();
    m_main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (FVDocument* d : FVDocManager::instance()->documents())
        FVDocManager::instance()->close(d->fileName());
}

void TestCompareWindowRun::cleanupTestCase()
{
    QDir::setCurrent(QDir::tempPath());
    m_dirs.clear();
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

compareChildFrame* TestCompareWindowRun::openCopies(int pages, int kind)
{
    const QString a = writeNumberedOfd("a.ofd", pages);
    QFile::remove(path("copy.ofd"));
    return QFile::copy(a, path("copy.ofd")) ? open(a, path("copy.ofd"), kind) : nullptr;
}

compareChildFrame* TestCompareWindowRun::openOverTheLimit(int pages)
{
    if (!writeBoxesOfd(path("blank.ofd"), pagesOf(pages, {}), kPage)
        || !writeBoxesOfd(path("squares.ofd"), pagesOf(pages, squares(60, 4, 24, kPage.width())), kPage))
        return nullptr;
    FVTestSeams::queueMessageBoxAnswer(1024);
    return open(path("blank.ofd"), path("squares.ofd"), 1);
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
    compareChildFrame* w = openCopies(3, kind);
    QVERIFY(w);
    QVERIFY(w->central->leftDiffArea.isEmpty() && w->central->rightDiffArea.isEmpty());
    QVERIFY(w->central->comparedPages.isEmpty());
    QCOMPARE(w->central->curPageNo(), 1);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
}

void TestCompareWindowRun::layoutRunStopsAfterTheLimit()
{
    compareChildFrame* w = openOverTheLimit(3);
    QVERIFY(w);
    QCOMPARE(w->central->rightDiffArea.size(), 120);
    QVERIFY(!w->central->comparedPages.contains(3));
    QCOMPARE(limitBoxes(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().answer, 1024);
    // The pages the run did not reach are compared as the user turns to them.
    press(w, "ribbon_button_xiayiye");
    press(w, "ribbon_button_xiayiye");
    QCOMPARE(w->central->curPageNo(), 3);
    QTRY_COMPARE(w->central->rightDiffArea.size(), 180);
    QCOMPARE(limitBoxes(), 1);
}

// After a run stopped at the limit the dock and the report name the pages never compared; pages
// the user turns to drop out of that list, and the dock's total follows.
void TestCompareWindowRun::stoppedRunNamesUncomparedPages()
{
    compareChildFrame* w = openOverTheLimit(12);
    QVERIFY(w);
    QCOMPARE(limitBoxes(), 1);
    press(w, "ribbon_button_diff_result");
    QVERIFY(w->resultPanel->isVisible());
    QCOMPARE(differenceLines(w).first(), QStringLiteral("总差异数: 120处"));
    QCOMPARE(differenceLines(w).last(), QStringLiteral("未对比页：3–12"));
    const QImage summary = CompareReport::summaryImage(*w->central);
    QVERIFY(summaryLineReads(summary, QPoint(150, 180), QStringLiteral("总差异数：120处")));
    QVERIFY(summaryLineReads(summary, QPoint(150, 240), QStringLiteral("未对比页：3–12")));
    QVERIFY(summaryLineReads(summary, QPoint(100, 290), QStringLiteral("对比模式：版面对比")));

    press(w, "ribbon_button_zuihouyiye");
    press(w, "ribbon_button_diyiye");
    press(w, "ribbon_button_xiayiye");
    press(w, "ribbon_button_xiayiye");
    QCOMPARE(w->central->curPageNo(), 3);
    // The pages are compared on the worker; the dock follows when they come back.
    QTRY_COMPARE(w->central->rightDiffArea.size(), 240);
    QTRY_COMPARE(differenceLines(w).first(), QStringLiteral("总差异数: 240处"));
    QCOMPARE(differenceLines(w).last(), QStringLiteral("未对比页：4–11"));
    QVERIFY(
        summaryLineReads(CompareReport::summaryImage(*w->central), QPoint(150, 240), QStringLiteral("未对比页：4–11")));
}

void TestCompareWindowRun::identicalFilesTellTheKindThatRan_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("legend");
    QTest::newRow("layout") << 1 << QStringLiteral("对比模式：版面对比") << QStringList{"当前差异"};
    QTest::newRow("text") << 2 << QStringLiteral("对比模式：文本对比")
                          << QStringList{"新增", "删除", "替换", "当前差异"};
}

// Identical files compare no page, yet the dock and the report name the kind of comparison.
void TestCompareWindowRun::identicalFilesTellTheKindThatRan()
{
    QFETCH(int, kind);
    QFETCH(QString, mode);
    QFETCH(QStringList, legend);
    compareChildFrame* w = openCopies(2, kind);
    QVERIFY(w);
    press(w, "ribbon_button_diff_result");
    QCOMPARE(differenceLines(w), QStringList{QStringLiteral("总差异数: 文档完全相同")});
    QCOMPARE(legendTexts(w), legend);
    const QImage summary = CompareReport::summaryImage(*w->central);
    QVERIFY(summaryLineReads(summary, QPoint(150, 180), QStringLiteral("总差异数：文档完全相同")));
    QVERIFY(summaryLineReads(summary, QPoint(100, 260), mode));
    // The text legend's squares only after a text comparison.
    QCOMPARE(QColor(summary.pixel(155, 625)) == QColor(72, 127, 253), kind == 2);
}

// Without its image module the layout comparison compares nothing and says so, on opening, in the
// dock and when asked for a report; turning pages compares nothing either.
void TestCompareWindowRun::layoutModuleMissing()
{
    QTemporaryDir noModules(path("no-modules-XXXXXX"));
    QVERIFY(noModules.isValid());
    qputenv("FV_MODULE_DIR", QFile::encodeName(noModules.path()));
    QVERIFY(writeBoxesOfd(path("blank.ofd"), pagesOf(3, {}), kPage));
    QVERIFY(writeBoxesOfd(path("one.ofd"), pagesOf(3, {{QRect(20, 20, 30, 30), 0}}), kPage));
    FVTestSeams::queueMessageBoxAnswer(1024);
    compareChildFrame* w = open(path("blank.ofd"), path("one.ofd"), 1);
    QVERIFY(w);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    const QString said = FVTestSeams::lastMessageBox().text;
    QVERIFY2(said.startsWith(QStringLiteral("版面对比不可用：")) && said.contains("libFVLayoutDiff.so"),
             qPrintable(said));
    QVERIFY(w->central->comparedPages.isEmpty());
    press(w, "ribbon_button_xiayiye");
    QCOMPARE(w->central->curPageNo(), 2);
    QVERIFY(w->central->comparedPages.isEmpty());
    press(w, "ribbon_button_diff_result");
    QCOMPARE(differenceLines(w), QStringList{said});

    FVGlobalManager::instance()->setLastSaveFilePath(QDir::currentPath());
    FVTestSeams::queueMessageBoxAnswer(1024);
    FVTestSeams::queueFileAnswer(path("nothing-compared.ofd"));
    press(w, "ribbon_button_diff_export");
    QCOMPARE(FVTestSeams::messageBoxes().size(), 2);
    QVERIFY(FVTestSeams::lastMessageBox().text.startsWith(said));
    QCOMPARE(FVTestSeams::filePickers().size(), 0);
    QVERIFY(!w->central->exportCompare(path("nothing-compared.ofd")));
    QVERIFY(!QFile::exists(path("nothing-compared.ofd")));
}

void TestCompareWindowRun::currentDifferenceStandsOutInBothPanes_data()
{
    QTest::addColumn<int>("sourceHeight");
    QTest::addColumn<int>("comparedHeight");
    QTest::addColumn<QRect>("sourceRing"); // where the source pane rings the change, page units
    // A box added on page 4: the source pane rings the same place.
    QTest::newRow("changed box") << 3 * kPage.height() << 3 * kPage.height() << QRect(296, 146, 48, 68);
    // The source page goes on below the compared one: the source pane rings the strip it adds.
    QTest::newRow("source page longer") << 3 * kPage.height() << kPage.height()
                                        << QRect(0, kPage.height(), kPage.width(), 2 * kPage.height());
}

// "下个差异" rings the current difference in a colour no mark uses, in both panes, also when the
// documents' pages differ in height. Before the source pane rang nothing.
void TestCompareWindowRun::currentDifferenceStandsOutInBothPanes()
{
    QFETCH(int, sourceHeight);
    QFETCH(int, comparedHeight);
    QFETCH(QRect, sourceRing);
    QList<QList<UnitBox>> compared = pagesOf(8, {});
    compared[3] = {{QRect(300, 150, 40, 60), 0}};
    QVERIFY(writeBoxesOfd(path("source.ofd"), pagesOf(8, {}), QSize(kPage.width(), sourceHeight)));
    QVERIFY(writeBoxesOfd(path("compared.ofd"), compared, QSize(kPage.width(), comparedHeight)));
    compareChildFrame* w = open(path("source.ofd"), path("compared.ofd"), 1);
    QVERIFY(w);
    QVERIFY(!w->central->rightDiffArea.isEmpty());
    QCOMPARE(ringPixels(w->central->rightScene), 0);
    QCOMPARE(ringPixels(w->central->leftScene), 0);
    press(w, "ribbon_button_diff_next");
    const _diff_loc r = w->central->rightDiffArea.first();
    QCOMPARE(w->central->curPageNo(), r.page);
    const _diff_loc s{r.page, sourceRing.x(), sourceRing.y(), sourceRing.width(), sourceRing.height(), 4};
    for (CompareScene* pane : {w->central->leftScene, w->central->rightScene}) {
        const QRect at = shownAt(pane, pane == w->central->leftScene ? s : r);
        QVERIFY2(pane->viewport()->rect().contains(at.topLeft()),
                 qPrintable(QStringLiteral("%1,%2 outside").arg(at.x()).arg(at.y())));
        pane->repaint();
        // The ring lies just outside the place: its corner pixels are there.
        const QRect ring = ringBounds(pane);
        QVERIFY2(qAbs(ring.left() - at.left()) <= 3 && qAbs(ring.top() - at.top()) <= 3,
                 qPrintable(QStringLiteral("ring at %1,%2, place at %3,%4")
                                .arg(ring.left())
                                .arg(ring.top())
                                .arg(at.left())
                                .arg(at.top())));
    }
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
    // The switch to layout runs on the worker; these pages render alike: no box either.
    press(w, "ribbon_button_diff_image");
    QVERIFY(QTest::qWaitFor([w] { return w->busyMark->isHidden(); }, 30000));
    QCOMPARE(w->compareType, 1);
    QCOMPARE(w->central->compareMode, 1);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
}

void TestCompareWindowRun::totalsCountEachChangeOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<QStringList>>("before");
    QTest::addColumn<QList<QStringList>>("after");
    QTest::addColumn<QPointF>("pictureBefore"); // mm; negative: none
    QTest::addColumn<QPointF>("pictureAfter");
    QTest::addColumn<QString>("total"); // after "总差异数" and its colon
    QTest::addColumn<QStringList>("pageLines");
    const QPointF none(-1, -1);
    const QList<QStringList> three{{"第1页"}, {"第2页"}, {"第3页"}};
    const QList<QStringList> five = three + QList<QStringList>{{"第4页"}, {"第5页"}};
    QTest::newRow("text, one character replaced")
        << 2 << QList<QStringList>{{"keep ab keep"}} << QList<QStringList>{{"keep xb keep"}} << none << none << "1处"
        << QStringList{"第 1 页: 1 处"};
    // A change over two lines is marked on each of them.
    QTest::newRow("text, two lines replaced")
        << 2 << QList<QStringList>{{"alpha", "beta", "keep"}} << QList<QStringList>{{"gamma", "delta", "keep"}} << none
        << none << "2处" << QStringList{"第 1 页: 2 处"};
    for (int kind : {1, 2}) {
        const QString mode = kind == 1 ? QStringLiteral("layout") : QStringLiteral("text");
        QTest::newRow(qPrintable(mode + ", pages added"))
            << kind << three << five << none << none << "2处" << QStringList{"第 4 页: 1 处", "第 5 页: 1 处"};
        QTest::newRow(qPrintable(mode + ", pages removed"))
            << kind << five << three << none << none << "2处" << QStringList{"第 4 页: 1 处", "第 5 页: 1 处"};
    }
    // Changes on adjacent lines are one each, by either kind.
    QStringList amounts, raised;
    for (int i = 1; i <= 22; ++i) {
        amounts << QStringLiteral("第%1行 金额 %2 元").arg(i).arg(1500 + i);
        raised << QStringLiteral("第%1行 金额 %2 元").arg(i).arg(2500 + i);
    }
    for (int kind : {1, 2})
        QTest::newRow(kind == 1 ? "layout, 22 adjacent lines changed" : "text, 22 adjacent lines changed")
            << kind << QList<QStringList>{amounts} << QList<QStringList>{raised} << none << none << "22处"
            << QStringList{"第 1 页: 22 处"};
    // Text comparison does not see pictures: it cannot call the documents identical.
    QTest::newRow("text, picture moved") << 2 << QList<QStringList>{{"same words"}}
                                         << QList<QStringList>{{"same words"}} << QPointF(20, 80) << QPointF(120, 80)
                                         << QStringLiteral("文本相同；图片未对比") << QStringList{};
}

// The dock and the report count one record per change, whole pages only one document has among
// them, and say what a comparison found nothing in.
void TestCompareWindowRun::totalsCountEachChangeOnce()
{
    QFETCH(int, kind);
    QFETCH(QList<QStringList>, before);
    QFETCH(QList<QStringList>, after);
    QFETCH(QPointF, pictureBefore);
    QFETCH(QPointF, pictureAfter);
    QFETCH(QString, total);
    QFETCH(QStringList, pageLines);
    QVERIFY(writeTextPagesOfd(path("before.ofd"), before, pictureBefore));
    QVERIFY(writeTextPagesOfd(path("after.ofd"), after, pictureAfter));
    compareChildFrame* w = open(path("before.ofd"), path("after.ofd"), kind);
    QVERIFY(w);
    press(w, "ribbon_button_diff_result");
    QCOMPARE(differenceLines(w), QStringList{QStringLiteral("总差异数: ") + total});
    QTreeWidgetItem* totalItem = w->resultPanel->view()->tree()->topLevelItem(0)->child(0);
    QStringList pages;
    for (int i = 0; i < totalItem->childCount(); ++i)
        pages << totalItem->child(i)->text(0);
    QCOMPARE(pages, pageLines);
    QVERIFY(summaryLineReads(CompareReport::summaryImage(*w->central), QPoint(150, 180),
                             QStringLiteral("总差异数：") + total));
    // Stepping meets each counted change once.
    for (int i = 0; i < qMax(pageLines.size() * 2, w->central->shownRecords().size() + 1); ++i)
        press(w, "ribbon_button_diff_next");
    QCOMPARE(w->central->curDiffIndex, w->central->shownRecords().size());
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
    // Page 2 takes a while to draw, so that the run is still on its way when the window closes,
    // however fast the plain pages go.
    QVERIFY(writeFile(path("long1.pdf"), pdfWithShadedPage(300, 2, 20)));
    QVERIFY(writeFile(path("long2.pdf"), pdfWithShadedPage(300, 2, 60)));
    // A run that ended before it was seen at work would say it stopped at the difference limit:
    // answered, so that the test fails rather than waits on the message.
    FVTestSeams::queueMessageBoxAnswer(1024);
    compareChildFrame* w = open(path("long1.pdf"), path("long2.pdf"), 1, false);
    QVERIFY(w);
    // The lists are the worker's until the run ends: what shows it at work is a page drawing.
    QVERIFY2(QTest::qWaitFor([] { return FVDocPageRender::drawingCount() > 0; }, 30000), "no page was seen drawing");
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
    // The slow page's renders end on their own; the next tests count the renders drawing.
    QVERIFY(FVDocRenderQueue::waitForWorkers(120000));
}

void TestCompareWindowRun::closingLeavesTheDocumentsAlone_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("tab closed during a run") << "run";
    QTest::newRow("tab closed while a page is compared on demand") << "page";
    QTest::newRow("window closed, still on screen") << "shown";
}

// Once the window has closed its documents nothing reaches for them: neither the run nor a page
// compared on demand, nor the panes' renders coming back late, nor a pane still on screen.
void TestCompareWindowRun::closingLeavesTheDocumentsAlone()
{
    QFETCH(QString, road);
    compareChildFrame* w = nullptr;
    if (road == QLatin1String("page")) {
        w = openOverTheLimit(3);
        QVERIFY(w);
        press(w, "ribbon_button_zuihouyiye");
        QVERIFY2(w->central->rightDiffArea.size() == 120, "page 3 was compared before the window closed");
    } else {
        QVERIFY(writeBoxesOfd(path("long1.ofd"), pagesOf(300, {{QRect(20, 20, 30, 30), 0}}), kPage));
        QVERIFY(writeBoxesOfd(path("long2.ofd"), pagesOf(300, {{QRect(60, 20, 30, 30), 0}}), kPage));
        w = open(path("long1.ofd"), path("long2.ofd"), 1, false);
        QVERIFY(w);
        QVERIFY(w->runInProgress);
    }
    QPointer<compareChildFrame> alive(w);
    const QPointer<FVDocument> left(w->twinsDoc->leftDoc), right(w->twinsDoc->rightDoc);
    const int boxes = FVTestSeams::messageBoxes().size();
    CompareScene* pane = w->central->rightScene;
    if (road == QLatin1String("shown")) {
        // The window's own close, as the frame calls it before the tab goes.
        QVERIFY(w->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(!left && !right, "the closed window's documents were not closed");
        pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum() / 2);
        pane->viewport()->repaint();
    } else {
        FVTitleBarTabItem* tab = m_main->titleBar()->naviBar()->findItem(w);
        QVERIFY(tab);
        QTest::mouseClick(tab->findChild<QToolButton*>(), Qt::LeftButton);
        QVERIFY(!m_main->childFrames().contains(w));
    }
    // Renders still running end and report; whatever they left queued is delivered.
    QVERIFY(FVDocRenderQueue::waitForWorkers(120000));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!left && !right);
    QCOMPARE(bool(alive), road == QLatin1String("shown"));
    QCOMPARE(FVTestSeams::messageBoxes().size(), boxes);
}

void TestCompareWindowRun::slowPageHoldsNothing_data()
{
    QTest::addColumn<int>("kind"); // the first run's kind; a text run is switched to layout
    QTest::newRow("layout on opening") << 1;
    QTest::newRow("switch from text") << 2;
}

// A page that renders for longer than the page view's budget neither holds the window nor passes
// for compared: the window serves the next command at once, and the dock names the page with the
// reason once the run has given it up.
void TestCompareWindowRun::slowPageHoldsNothing()
{
    QFETCH(int, kind);
    const RenderTimeBudget budget(kSlowBudgetMs);
    // Slow without memory: a render given up draws on to its end, and pages of thousands of
    // strokes hold gigabytes meanwhile, which copies of the test running at once do not have.
    QVERIFY(writeFile(path("plain.pdf"), pdfWithShadedPage(3, 0, 20)));
    QVERIFY(writeFile(path("slow.pdf"), pdfWithShadedPage(3, 2, 20, kSlowAtComparison, true)));
    compareChildFrame* w = open(path("plain.pdf"), path("slow.pdf"), kind, kind == 2);
    QVERIFY(w);
    if (kind == 2)
        press(w, "ribbon_button_diff_image");
    // Served while the run is still on its way: a window that waited for the slow page would have
    // taken the run's end with the command. The run's lists are the worker's until then.
    QVERIFY(servesACommand(w));
    QVERIFY2(w->runInProgress, "the next command was served only once the run was over");
    QVERIFY(QTest::qWaitFor([w] { return w->busyMark->isHidden(); }, 30000));
    QCOMPARE(w->compareType, 1);
    QCOMPARE(w->central->comparedPages.keys(), (QList<int>{1, 3}));
    QTreeWidget* tree = w->resultPanel->view()->tree();
    QTRY_COMPARE(differenceLines(w).last(), QStringLiteral("未对比页：2"));
    QTreeWidgetItem* uncompared = tree->topLevelItem(0)->child(tree->topLevelItem(0)->childCount() - 1);
    QCOMPARE(uncompared->childCount(), 1);
    QCOMPARE(uncompared->child(0)->text(0), QStringLiteral("第 2 页的内容无法显示：页面内容过于复杂，渲染超时"));
    // Turning to the page would not try again.
    QVERIFY(!w->central->needsLayoutCompare(2));
}

// Turning to a page that renders for longer than the budget leaves the window serving commands:
// the panes render on workers. The slow pane then names the page with the reason, and the other
// pane shows its page once the block has come.
void TestCompareWindowRun::turningToASlowPageHoldsNothing()
{
    const RenderTimeBudget budget(kSlowBudgetMs);
    QVERIFY(writeFile(path("plain.pdf"), pdfWithShadedPage(3, 0, 20)));
    QVERIFY(writeFile(path("slow.pdf"), pdfWithShadedPage(3, 2, 20, kSlowInThePane, true)));
    // By text: a layout run would render the slow page at its own resolution too, for minutes.
    compareChildFrame* w = open(path("plain.pdf"), path("slow.pdf"), 2);
    QVERIFY(w);
    CompareScene* left = w->central->leftScene;
    CompareScene* right = w->central->rightScene;
    QTRY_VERIFY(!left->d_func()->pageCache->pageBlocks(1).isEmpty());
    press(w, "ribbon_button_xiayiye");
    QCoreApplication::processEvents();
    // Served before the slow pane has given its page up: a pane rendering on the GUI thread would
    // have come back only with the refusal.
    QVERIFY(servesACommand(w));
    QVERIFY2(right->d_func()->refusalText(2).isEmpty(), "the next command was served only after the slow render");
    QCOMPARE(left->curPageNo(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(right->d_func()->refusalText(2),
                              QStringLiteral("第 2 页的内容无法显示：页面内容过于复杂，渲染超时"), 60000);
    QVERIFY(left->d_func()->refusalText(2).isEmpty());
    // The slow pane says so on the page, in the page view's red.
    const QImage said = right->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < said.height(); ++y)
        for (int x = 0; x < said.width(); ++x)
            red += said.pixel(x, y) == qRgb(160, 0, 0);
    QVERIFY(red > 0);
    // Page 2's blue square, drawn from the block that came from the worker.
    const QRect page =
        left->getPageArea(2).translated(-left->horizontalScrollBar()->value(), -left->verticalScrollBar()->value());
    QTRY_VERIFY(!left->d_func()->pageCache->pageBlocks(2).isEmpty());
    const QImage shot = left->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int blue = 0;
    for (int y = qMax(0, page.top()); y < qMin(shot.height(), page.bottom()); ++y)
        for (int x = qMax(0, page.left()); x < qMin(shot.width(), page.right()); ++x)
            blue += shot.pixel(x, y) == qRgb(0, 0, 255);
    QVERIFY(blue > 0);
}

// Closing while the worker waits for a page that renders for many seconds returns at once.
void TestCompareWindowRun::closingWhileAPageRenders()
{
    // Page 2 is slow in both documents, so that both renders of the pair are drawing it together.
    QVERIFY(writeFile(path("source.pdf"), pdfWithShadedPage(3, 2, 20)));
    QVERIFY(writeFile(path("compared.pdf"), pdfWithShadedPage(3, 2, 60)));
    // Renders left from earlier tests would pass for the slow page's.
    QVERIFY(FVDocRenderQueue::waitForWorkers(120000));
    compareChildFrame* w = open(path("source.pdf"), path("compared.pdf"), 1, false);
    QVERIFY(w);
    // The run renders each page of both documents at once: with page 1 compared, two renders
    // drawing are page 2's, which go into the shaded band, asking nothing, as soon as they begin.
    // A render merely at work could be one still queued, which the close stops before it begins.
    QVERIFY2(QTest::qWaitFor(
                 [w] { return w->central->comparedPages.contains(1) && FVDocPageRender::drawingCount() == 2; }, 60000),
             qPrintable(QStringLiteral("page 2 is not being drawn: pages compared %1, page renders drawing %2")
                            .arg(w->central->comparedPages.size())
                            .arg(FVDocPageRender::drawingCount())));
    QThread* thread = w->compareThread;
    QVERIFY(w->close());
    // Close did not wait for the renders: they still run, and the run is over.
    QVERIFY2(!FVDocRenderQueue::waitForWorkers(0) && FVDocPageRender::drawingCount() > 0,
             "close waited for the slow renders");
    QVERIFY(thread->isFinished());
    QVERIFY(!w->central->comparedPages.contains(2));
}

// "文本对比" while a layout run fills the lists on the worker changes nothing: the run ends as a
// layout run, with its pages.
void TestCompareWindowRun::switchWaitsForTheRun()
{
    // Every page is to be compared here, however slowly a busy machine renders the slow one.
    const RenderTimeBudget budget(24 * 3600 * 1000LL);
    QVERIFY(writeFile(path("plain.pdf"), pdfWithShadedPage(3, 0, 20)));
    QVERIFY(writeFile(path("slow.pdf"), pdfWithShadedPage(3, 2, 60)));
    compareChildFrame* w = open(path("plain.pdf"), path("slow.pdf"), 1, false);
    QVERIFY(w);
    // The lists are the worker's until the run ends: what shows it at work is a page drawing.
    QVERIFY2(QTest::qWaitFor([] { return FVDocPageRender::drawingCount() > 0; }, 120000),
             "no page of the run was drawing before the switch");
    QVERIFY(w->runInProgress);
    press(w, "ribbon_button_diff_text");
    QCOMPARE(w->compareType, 1);
    QVERIFY2(QTest::qWaitFor([w] { return w->busyMark->isHidden(); }, 120000), "the layout run did not end");
    QCOMPARE(w->central->comparedPages.keys(), (QList<int>{1, 2, 3}));
    QCOMPARE(w->central->compareMode, 1);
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
