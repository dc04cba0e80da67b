// Page marks, stamps, encryption and page clipping of the OFD window: the watermark and
// anti-fake commands and verbs, the four placing tools, the encryption command and the page
// clipping dialog, each read back from the saved file where it writes one.
#include "ClipPageDlg.h"
#include "FVAntiFakeDialog.h"
#include "FVChapterDialog.h"
#include "FVDocAnnotManager.h"
#include "FVDocEncryptManager.h"
#include "FVDocManager.h"
#include "FVDocRenderQueue.h"
#include "FVDocViewScene.h"
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVOFDRead.h"
#include "FVPageView.h"
#include "FVSensors.h"
#include "FVStampDialog.h"
#include "FVStatusBar.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "FVTitleBarTabItem.h"
#include "FVTreeWidget.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdMarks.h"
#include "OfdTestFixture.h"
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"
#include "settle.h"

#include <QDir>
#include <QInputMethodEvent>
#include <QFileInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ofdtest;

namespace {
// Records the files the window asks the main window to open.
class RecordingMainWindow : public FVMainWindow
{
public:
    // Claims success without opening a window, so a test can check which path was asked for.
    bool openFileByPath(const QString& path) override
    {
        opened << path;
        return true;
    }
    // Paths in the order they were asked for; a new main window for each test starts with an empty
    // list.
    QStringList opened;
};

// The content generations of the view's tiles rendered while `act` runs and the view settles;
// the view is redrawn once first so that the generation before `act` is known (the first entry).
QList<quint64> redrawsAround(FVDocViewScene* view, const std::function<void()>& act)
{
    // The lambda below writes to this local by reference, so each way out after connecting must
    // disconnect first.
    QList<quint64> seen;
    auto c = QObject::connect(view->renderQueue(), &FVDocRenderQueue::tileReady, view,
                              [&seen](const FVDocRenderQueue::Tile& t, const QImage&, const QString&) {
                                  // Many tiles share one generation; each generation is listed
                                  // once, in order of first arrival.
                                  if (!seen.contains(t.generation))
                                      seen << t.generation;
                              });
    view->updateView(-1);
    // Needs at least one tile as well as an idle view, as the view may still be idle right after
    // updateView(). A timeout gives an empty list, which fits neither size the caller expects.
    if (!QTest::qWaitFor([&] { return !seen.isEmpty() && !view->isRendering(); }, 20000)) {
        QObject::disconnect(c);
        return {};
    }
    // The newest generation is the state before `act`; older ones whose tiles still came in during
    // the first redraw are dropped.
    const quint64 before = seen.isEmpty() ? 0 : seen.last();
    seen = {before};
    act();
    fvSettle(); // what `act` posted asks for its tiles
    const bool settled = QTest::qWaitFor([&] { return !view->isRendering(); }, 20000);
    QObject::disconnect(c);
    if (!settled)
        return {};
    // With generation 7 before `act`, the result is {7} when nothing was redrawn and {7, 8} after
    // one redraw.
    return seen;
}
} // namespace

// Each test gets a new main window from init() and works on numbered files in one temporary
// directory. Modal dialogs and message boxes are answered through FVTestSeams: the answers are
// queued, and a hook may work the dialog's widgets, before the command that opens it is called.
// What a command stores is checked in the live managers or by reading the saved file with a second
// document. Functions ending in _data supply the rows that the test of the same name fetches.
class TestOfdMarks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void watermarkDialogReopens();
    void clearAllWatermarks_data();
    void clearAllWatermarks();
    void antiFakeColours_data();
    void antiFakeColours();
    void antiFakeTargets();
    void wateMarkPosition_data();
    void wateMarkPosition();
    void insertImageKeepsHeight();
    void verbsRefused_data();
    void verbsRefused();
    void stampCommands_data();
    void stampCommands();
    void stampPlacedReopens();
    void rubberStampOnChangedDocument();

    void encryptWithPassword();
    void failedRemovalKeepsMark();

    void clipRangeAndLabels();
    void clipEmptyRange();
    void clipPaperSizes_data();
    void clipPaperSizes();
    void clipChecksEveryPage();
    void clipAppliedReopens();
    void clipAllPagesOrNone();

    void antiFakeDialogRecord_data();
    void antiFakeDialogRecord();
    void antiFakeAnchors_data();
    void antiFakeAnchors();
    void antiFakeLevels_data();
    void antiFakeLevels();
    void antiFakeSliderSteps();
    void antiFakeRightEdge();
    void antiFakeWithoutThumbnail();
    void antiFakeTinyPreview();
    void antiFakeTestFileButton();
    void chapterStartState();
    void chapterCanvasSizes_data();
    void chapterCanvasSizes();
    void chapterNotices_data();
    void chapterNotices();
    void chapterChecks();
    void chapterWithoutFixedWindow();
    void chapterPreviewShowsWholeMark_data();
    void chapterPreviewShowsWholeMark();

private:
    QString writeFile(const QByteArray& bytes);
    OfdChildFrame* openPath(const QString& path);
    OfdChildFrame* openPages(int pages) { return openPath(writeFile(ofdBytes(pages))); }
    QByteArray mixedSizes();

    // Lives as long as the test object, so files of earlier tests stay on disk until the run ends.
    QTemporaryDir m_tmp;
    RecordingMainWindow* m_mw = nullptr;
    // Set by startWindow() in init(); openOfdWindow() and stopWindow() need the same plugin.
    FVOFDRead* m_plugin = nullptr;
    // Counter handed by address to writeNumberedFile(); init() does not reset it, so the numbering
    // runs on through the whole run.
    int m_fileNo = 0;
};

void TestOfdMarks::initTestCase()
{
    // Every document is written here; a failure in initTestCase() keeps the tests from running at
    // all.
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

void TestOfdMarks::init()
{
    // The messages are static and outlast a window; the clipping tests read the last one and must
    // not meet one from an earlier test.
    FVStatusBar::clearMessages();
    // Service mode is switched off here, and m_plugin is filled in by the same call.
    m_mw = startWindow<RecordingMainWindow>(WindowSetup().serviceMode(false).size(1200, 900), m_plugin);
}

void TestOfdMarks::cleanup()
{
    // An answer left over means that a box or dialog the test counted on never came up, which the
    // test's own checks may not notice.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    stopWindow(m_plugin, m_mw);
}

QString TestOfdMarks::writeFile(const QByteArray& bytes) { return writeNumberedFile(m_tmp.path(), &m_fileNo, bytes); }

OfdChildFrame* TestOfdMarks::openPath(const QString& path)
{
    // The watermark verbs are refused without PermsWatermark, as verbsRefused() shows. The window
    // starts unmodified so that getDocChanged() speaks only for what the test does.
    const OpenSetup s = OpenSetup().grant({"PermsEdit", "PermsAnnot", "PermsWatermark"}).unmodified().size(1000, 800);
    return openOfdWindow(m_plugin, m_mw, path, s);
}

// The dialog's mark added as a run-time one; the marks page 1 has after.
static QList<stWatermarkParam> addRunTimeMark(FVAntiFakeDialog& dlg, OfdChildFrame* w)
{
    // The box's index is the target of the mark: 1 here, the same number that watermarks(1) reads
    // back below.
    comboWithItem(&dlg, QStringLiteral("运行时防伪"))->setCurrentIndex(1);
    buttonWithText(&dlg, QStringLiteral("添加防伪"))->click();
    // Read only after the click, since the click is what adds the mark.
    return w->getDoc()->getWatermarkManager()->watermarks(1);
}

// Page 1 is A5, pages 2 and 3 are A4.
QByteArray TestOfdMarks::mixedSizes()
{
    OfdBuilder b;
    b.addPage(QString(), QSizeF(148, 210));
    b.addPage(QString(), QSizeF(210, 297));
    b.addPage(QString(), QSizeF(210, 297));
    return b.build();
}

// ---------------------------------------------------------------- watermarks

void TestOfdMarks::watermarkDialogReopens()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    const QString path = w->getDoc()->fileName();
    // Usage records pile up over the whole process, so the count is noted and only those after it
    // are looked at.
    const int events = sensors_analytics::Sdk::pendingRecords().size();
    FVTestSeams::queueDialogResult(1);
    // The hook presses the add button inside the dialog, found by its label; the queued result 1
    // stands for acceptance.
    FVTestSeams::setDialogHook([](FVDialog* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("添加水印"))
                b->click();
    });
    // The result and the hook have to be in place before this call, which opens the dialog.
    w->marks()->triggeredWatermarkDialog();
    QCOMPARE(sensors_analytics::Sdk::pendingRecords().mid(events).size(), 1);
    QCOMPARE(sensors_analytics::Sdk::pendingRecords().last().event, QStringLiteral("Watermark"));
    QVERIFY(w->save());
    // A second document reads the file from disk, so a mark that lived only in the window's memory
    // would not be found.
    FVDocument reread;
    QVERIFY(reread.loadFile(path));
    const QList<stWatermarkEntry> list = reread.getWatermarkManager()->listWatermarks();
    // One mark on three pages is a single entry; its annotations are counted apart.
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().annots.size(), 3); // one per page
}

void TestOfdMarks::clearAllWatermarks_data()
{
    QTest::addColumn<int>("answer");
    // The number of entries expected afterwards: the test adds one for each of the three targets.
    QTest::addColumn<int>("left");
    QTest::newRow("No keeps all") << int(FVMessageBox::No) << 3;
    QTest::newRow("Yes removes all three kinds") << int(FVMessageBox::Yes) << 0;
}

void TestOfdMarks::clearAllWatermarks()
{
    QFETCH(int, answer);
    QFETCH(int, left);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    FVDocWatermarkManager* wm = w->getDoc()->getWatermarkManager();
    // One mark for each target, so that a clearing that forgot one kind would leave an entry
    // behind.
    for (int target : {0, 1, 2}) {
        stWatermarkParam p;
        p.text = QStringLiteral("内部");
        p.size = 30;
        p.opacity = 0.5f;
        p.scale = 1;
        p.colour = Qt::red;
        p.pages = QStringLiteral("all");
        QVERIFY(wm->addWatermark(p, target));
    }
    FVTestSeams::queueMessageBoxAnswer(answer);
    w->marks()->triggeredWatermarkMngDialog();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否清除所有水印"));
    // listWatermarks() covers all three targets, so it counts 3 when nothing was removed and 0
    // when each kind was.
    QCOMPARE(wm->listWatermarks().size(), left);
}

// The verb counts levels from 0, the dialog from 1: level 15 here gives the blue of 240 that the
// dialog gives for "16" in antiFakeLevels_data(). The steps are uneven: 15 gives 255 - 15 = 240,
// but 16 gives 224 and not 239.
void TestOfdMarks::antiFakeColours_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("blue");
    QTest::newRow("0") << 0 << 255;
    QTest::newRow("15") << 15 << 240;
    QTest::newRow("16") << 16 << 224;
    QTest::newRow("17") << 17 << 210;
}

void TestOfdMarks::antiFakeColours()
{
    QFETCH(int, level);
    QFETCH(int, blue);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    // Called by name with loosely typed arguments, as a script would. The last argument, print
    // only, sends the mark to target 2.
    QVERIFY(w->dynamicCall("antiFake", {"防伪", "宋体", 40, level, -45, 1}).toBool());
    const QList<stWatermarkParam> print = w->getDoc()->getWatermarkManager()->watermarks(2);
    QCOMPARE(print.size(), 1);
    QCOMPARE(print.first().colour, QColor(253, 254, blue, 255));
    // The verb records the user name of the main window as host, whereas the dialog records the
    // name of the machine.
    QCOMPARE(print.first().host, m_mw->dynamicCall("getUserName", {}).toString());
}

// printOnly 0: part of the document, kept through save and reopen.
void TestOfdMarks::antiFakeTargets()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    const QString path = w->getDoc()->fileName();
    // The last argument is 0, so the mark must not turn up among the print marks of target 2.
    QVERIFY(w->marks()->antiFake(QStringLiteral("防伪"), QStringLiteral("宋体"), 40, 17, 0, 0));
    QVERIFY(w->getDoc()->getWatermarkManager()->watermarks(2).isEmpty());
    QVERIFY(w->save());
    FVDocument reread;
    QVERIFY(reread.loadFile(path));
    const QList<stWatermarkEntry> list = reread.getWatermarkManager()->listWatermarks();
    QCOMPARE(list.size(), 1);
    // rgb() leaves out the alpha, so that only the three colour parts are compared with level 17.
    QCOMPARE(list.first().param.colour.rgb(), QColor(253, 254, 210).rgb());
    QCOMPARE(list.first().param.text, QStringLiteral("防伪"));
}

// A coordinate of -1 counts as not given. The positions follow the numbering in
// antiFakeAnchors_data(): y alone gives 4 (centre, bottom), x alone 1 (left, centre), both 6
// (left, bottom). The sign of y is turned, so 40 is stored as -40.
void TestOfdMarks::wateMarkPosition_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("offsetX");
    QTest::addColumn<int>("offsetY");
    QTest::newRow("neither") << -1 << -1 << 0 << 0 << 0;
    QTest::newRow("y only") << -1 << 40 << 4 << 0 << -40;
    QTest::newRow("x only") << 10 << -1 << 1 << 10 << 0;
    QTest::newRow("both") << 10 << 40 << 6 << 10 << -40;
}

void TestOfdMarks::wateMarkPosition()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, position);
    QFETCH(int, offsetX);
    QFETCH(int, offsetY);
    // Six pages leave some on both sides of the range 2 to 5, so a range ignored or off by one
    // would show.
    OfdChildFrame* w = openPages(6);
    QVERIFY(w);
    QVERIFY(w->dynamicCall("WateMark", {2, 5, "草稿", 40, 36, 30, true, x, y}).toBool());
    const QList<stWatermarkEntry> list = w->getDoc()->getWatermarkManager()->listWatermarks();
    QCOMPARE(list.size(), 1);
    const stWatermarkParam& p = list.first().param;
    QCOMPARE(p.position, position);
    QCOMPARE(p.offsetX, offsetX);
    QCOMPARE(p.offsetY, offsetY);
    QCOMPARE(p.pages, QStringLiteral("2-5"));
    // The seventh argument of the call is true and comes back as `above` being false.
    QVERIFY(!p.above);
    // Both ends of the range count: 5 - 2 + 1 = 4 pages.
    QCOMPARE(list.first().annots.size(), 4);
}

void TestOfdMarks::insertImageKeepsHeight()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    const QString image = m_tmp.filePath("mark.png");
    // A picture of 40 x 30 tells a kept height from a scaled one: widened to 100 in proportion it
    // would be 75 high, while the test expects 30.
    QImage img(40, 30, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(image));
    // Width 100 is given and height 0 leaves the picture's own; the first argument is the page,
    // the two -1 leave the place open.
    QVERIFY(w->dynamicCall("InsertImageExt", {3, -1, -1, 100, 0, image, true, 1.0f, 0}).toBool());
    const QList<stWatermarkEntry> list = w->getDoc()->getWatermarkManager()->listWatermarks();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().param.pages, QStringLiteral("3"));
    QCOMPARE(list.first().annots.size(), 1);
    QCOMPARE(list.first().annots.first().first, 3);
    // The picture, 100 wide and its own 30 high, is drawn on page 3 (pixels = page units at scale 1).
    std::unique_ptr<QImage> page(w->getDoc()->getThumbnail(3, 1.0f));
    // The caller owns the returned image, hence the unique_ptr; it may be null when the page
    // cannot be drawn.
    QVERIFY(page);
    // Grows into the bounding box of all red pixels. It starts null, with width and height 0, so a
    // page without red fails the check below.
    QRect red;
    for (int y = 0; y < page->height(); ++y)
        for (int x = 0; x < page->width(); ++x) {
            const QColor c = page->pixelColor(x, y);
            // The limits let slightly blended red through, so that smoothing at the edges does not
            // shrink the box much.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                red |= QRect(x, y, 1, 1);
        }
    // Two pixels of slack for the edges: 98 to 102 wide and 28 to 32 high.
    QVERIFY2(qAbs(red.width() - 100) <= 2 && qAbs(red.height() - 30) <= 2,
             qPrintable(QStringLiteral("%1 x %2").arg(red.width()).arg(red.height())));
}

// Each row names one reason for refusal; the test branches on it and expects false from the verbs,
// with no mark added.
void TestOfdMarks::verbsRefused_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("no document") << "nodoc";
    QTest::newRow("PermsWatermark off (U2)") << "perm";
    QTest::newRow("unloadable image (F15)") << "image";
    QTest::newRow("refusing manager (F14)") << "refuse";
}

void TestOfdMarks::verbsRefused()
{
    QFETCH(QString, why);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    if (why == QLatin1String("nodoc")) {
        // A frame made without opening a file has no document; each of the four verbs must notice
        // that itself. The window opened above plays no part in this row.
        auto* empty = new OfdChildFrame(m_mw, false);
        QVERIFY(!empty->marks()->antiFake("a", "宋体", 20, 1, 0, 0));
        QVERIFY(!empty->marks()->PrintWaterMark("a", "宋体", 20, 1, 2, 3, 0));
        QVERIFY(!empty->marks()->WateMark(1, 2, "a", 50, 20, 0, false, -1, -1));
        QVERIFY(!empty->marks()->InsertImageExt(1, -1, -1, 0, 0, "/nonexistent.png", true, 1, 0));
        // Made by the test and closed by nobody else in it, so it is deleted before the early
        // return.
        delete empty;
        return;
    }
    if (why == QLatin1String("perm")) {
        // The permission goes first and the change flag is then put back, so that getDocChanged()
        // at the end reports only on the verbs.
        w->getDoc()->setDocProperty(QStringLiteral("PermsWatermark"), false);
        w->getDoc()->changeDocStatus(false);
    }
    const QString image = why == QLatin1String("image") ? m_tmp.filePath("missing.png") : QString();
    // An empty text or a page outside the document is refused by the manager.
    const QString text = why == QLatin1String("refuse") ? QString() : QStringLiteral("a");
    // The image row spoils nothing but the picture: text and permission are in order, so these
    // three would be accepted.
    if (why != QLatin1String("image")) {
        QVERIFY(!w->marks()->antiFake(text, "宋体", 20, 1, 0, 0));
        QVERIFY(!w->marks()->PrintWaterMark(text, "宋体", 20, 1, 2, 3, 0));
        QVERIFY(!w->marks()->WateMark(1, 2, text, 50, 20, 0, false, -1, -1));
    }
    // In the refusing row page 9 lies outside a document of two pages; in the others page 1 exists
    // and something else is wrong.
    QVERIFY(!w->marks()->InsertImageExt(why == QLatin1String("refuse") ? 9 : 1, -1, -1, 0, 0,
                                        image.isEmpty() ? m_tmp.filePath("none.png") : image, true, 1, 0));
    // A refused verb must leave no trace: no entry for any target, and a document still counted as
    // unchanged.
    QVERIFY(w->getDoc()->getWatermarkManager()->listWatermarks().isEmpty());
    QVERIFY(!w->getDocChanged());
}

// ---------------------------------------------------------------- stamps

void TestOfdMarks::stampCommands_data()
{
    // Each row pairs the name of a ribbon control with the view tool, the frame's tool mode and
    // the usage event expected after acceptance.
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("event");
    QTest::newRow("chapter") << "stamp_button_chapter" << 20 << 23 << "Chapter";
    QTest::newRow("preseal") << "stamp_button_preseal" << 21 << 24 << "PreSeal";
    QTest::newRow("stamp") << "stamp_button_stamp" << 22 << 25 << "Stamp";
    QTest::newRow("affix") << "stamp_button_affix" << 23 << 26 << "Affix";
}

// Cancelled: nothing armed; accepted: the tool and the tool mode, and the usage event.
void TestOfdMarks::stampCommands()
{
    QFETCH(QString, command);
    QFETCH(int, tool);
    QFETCH(int, mode);
    QFETCH(QString, event);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    // The handler is given only an object and a signal text, so a bare object carrying the
    // control's name can stand for the button.
    QObject probe;
    probe.setObjectName(command);
    // Result 0 cancels. The tool and mode must both stay 0, or the next click on the page would
    // place something.
    FVTestSeams::queueDialogResult(0);
    w->onRibbonControlEvent(&probe, QStringLiteral("clicked()"), {});
    QCOMPARE(w->getView()->tool(), 0);
    QCOMPARE(w->toolMode(), 0);
    if (command != QLatin1String("stamp_button_chapter"))
        return; // the libraries are empty here: their acceptance is the chapter's road
    // Counted after the cancelled call, so that only records of the accepted one are looked at.
    const int events = sensors_analytics::Sdk::pendingRecords().size();
    FVTestSeams::queueDialogResult(1);
    w->onRibbonControlEvent(&probe, QStringLiteral("clicked()"), {});
    QCOMPARE(w->getView()->tool(), tool);
    QCOMPARE(w->toolMode(), mode);
    QCOMPARE(sensors_analytics::Sdk::pendingRecords().mid(events).size(), 1);
    QCOMPARE(sensors_analytics::Sdk::pendingRecords().last().event, event);
}

// A stamp mark armed from the dialog and placed by a click is in the file after reopening.
void TestOfdMarks::stampPlacedReopens()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    // Noted before saving; the second document is loaded from this path.
    const QString path = w->getDoc()->fileName();
    FVTestSeams::queueDialogResult(1);
    w->marks()->triggeredChapter();
    // Makes sure the tool is armed; a plain click with no tool would place nothing and fail only
    // later.
    QCOMPARE(w->getView()->tool(), 20);
    FVDocViewScene* v = w->getView();
    // The page must be in view before its position is turned into a viewport point; the events
    // that follow let the scrolling finish.
    v->gotoPage(1);
    QCoreApplication::processEvents();
    // Turns a point in page units into the viewport pixel to click, so the test does not depend on
    // zoom or scroll position.
    const QPoint at = v->physicalPagePosToclientViewPos(1, QPointF(300, 300)).toPoint();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(w->save());
    FVDocument reread;
    QVERIFY(reread.loadFile(path));
    // The list of a newly loaded document is refreshed before it is read.
    reread.getAnnotManager()->refreshAnnotList();
    const QList<stAnnotMark> list = reread.getAnnotManager()->getPageAnnots(1);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().type, int(ANNOT_STAMP));
    // Compared in page units, the same point that was clicked, so the mark must be stored round
    // the click and not merely on the page.
    const QRectF box = reread.getAnnotManager()->getAnnotProperty(list.first().handle, ANNOT_PROP_RECT).toRectF();
    QVERIFY(box.contains(QPointF(300, 300)));
}

void TestOfdMarks::rubberStampOnChangedDocument()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    // This annotation is there only to make the document count as changed, which is what the stamp
    // command has to object to.
    QVERIFY(w->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(10, 10, 50, 50)));
    QVERIFY(w->getDocChanged());
    FVTestSeams::queueDialogResult(1);
    // Puts a picture and the wish to sign into the dialog as if the user had chosen a stamp, since
    // the libraries are empty here. The cast passes over any other dialog.
    FVTestSeams::setDialogHook([](FVDialog* d) {
        if (auto* s = qobject_cast<FVStampDialog*>(d)) {
            s->m_stampInfo.image = new QPixmap(20, 20);
            s->m_stampInfo.applySign = true;
        }
    });
    // The command answers a changed document with a notice; its Ok must be queued before the
    // command runs.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    w->marks()->triggeredStamp();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("文档已经修改，请先保存然后签章"));
    // After the notice nothing may be armed, although the dialog itself was accepted.
    QCOMPARE(w->getView()->tool(), 0);
}

// ---------------------------------------------------------------- encryption

void TestOfdMarks::encryptWithPassword()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    const QString path = w->getDoc()->fileName();
    // The tab shows the encryption state, so it is fetched to check that the command updates it.
    FVTitleBarTabItem* tab = m_mw->titleBar()->naviBar()->findItem(w);
    QVERIFY(tab);
    FVTestSeams::queueDialogResult(1);
    // Both fields are filled with the same password, found by their object names.
    FVTestSeams::setDialogHook([](FVDialog* d) {
        d->findChild<QLineEdit*>("password")->setText("s3cret");
        d->findChild<QLineEdit*>("confirmPassword")->setText("s3cret");
    });
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes); // the file is written at once
    w->on_appmenu_docEncrypt_clicked();
    QVERIFY(tab->hasEncrypt(2));
    // The encrypted file is already written, so no unsaved change may remain.
    QVERIFY(!w->getDocChanged());
    // The file on disk is protected at once: another reader needs the password.
    QVERIFY(FVDocEncryptManager::isEncryptedFile(path));
    // Reads the raw bytes, so the check does not pass through a document that already knows the
    // password.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    QByteArray plain;
    // A wrong password must be refused, or the success below would prove nothing.
    QVERIFY(!FVDocEncryptManager::decryptData(stored, QStringLiteral("admin"), QStringLiteral("wrong"), &plain));
    // This test sets no EncryptUserName, and the file is then expected to open for the user
    // "admin".
    QVERIFY(FVDocEncryptManager::decryptData(stored, QStringLiteral("admin"), QStringLiteral("s3cret"), &plain));
    // The decrypted bytes must again be a readable document with both pages, not merely something
    // that decrypts.
    auto reopened = fixdoc::Document::openData(plain, QStringLiteral("x.ofd"));
    QVERIFY(reopened);
    QCOMPARE(reopened->pageCount(), 2);
}

// The user name comes from the host's setting; removing with another name fails (U9).
void TestOfdMarks::failedRemovalKeepsMark()
{
    // Starts from the settings already in force and adds one key, so that the others are kept when
    // the map is set back.
    QVariantMap s = FVMainWindow::testSettings();
    s.insert("EncryptUserName", "clerk");
    // Set before the file is encrypted, so the encryption is bound to the user "clerk".
    FVMainWindow::setTestSettings(s);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    FVTitleBarTabItem* tab = m_mw->titleBar()->naviBar()->findItem(w);
    FVTestSeams::queueDialogResult(1);
    FVTestSeams::setDialogHook([](FVDialog* d) {
        // The hook is run for any dialog, so it fills the fields only where they exist.
        if (auto* p = d->findChild<QLineEdit*>("password")) {
            p->setText("pw");
            d->findChild<QLineEdit*>("confirmPassword")->setText("pw");
        }
    });
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    w->on_appmenu_docEncrypt_clicked();
    QVERIFY(tab->hasEncrypt(2));
    // Same document and window, only the user name differs from the one it was encrypted for.
    s.insert("EncryptUserName", "someone");
    FVMainWindow::setTestSettings(s);
    FVTestSeams::queueDialogResult(1);
    // Replaces the first hook: this time the dialog is switched to removing the encryption.
    FVTestSeams::setDialogHook([](FVDialog* d) {
        if (auto* r = d->findChild<QRadioButton*>("encryptRemove"))
            r->setChecked(true);
    });
    // Two boxes appear one after the other and take the answers in the order queued: first the
    // question, then the notice of failure.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    w->on_appmenu_docEncrypt_clicked();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("解除加密失败！"));
    // The file is still encrypted, so the tab must keep its mark.
    QVERIFY(tab->hasEncrypt(2));
    // Cancelling changes nothing.
    FVTestSeams::setDialogHook(nullptr);
    // With no hook and result 0 the dialog is left as it opened and cancelled.
    FVTestSeams::queueDialogResult(0);
    w->on_appmenu_docEncrypt_clicked();
    QVERIFY(tab->hasEncrypt(2));
}

// ---------------------------------------------------------------- clipping

void TestOfdMarks::clipRangeAndLabels()
{
    OfdChildFrame* w = openPages(4);
    QVERIFY(w);
    // The dialog is never shown in this test; enabled and checked states and label texts can be
    // read without that.
    ClipPageDlg dlg(w);
    QCOMPARE(dlg.pageCount->text(), QStringLiteral("（共4页）"));
    QVERIFY(dlg.allpage->isChecked());
    // The field for a page range only takes input once the matching choice is made.
    QVERIFY(!dlg.assignPage->isEnabled());
    QCOMPARE(dlg.pageNoLabel->text(), QStringLiteral("1/4"));
    // At the first page there is nothing to go back to, while going forward is possible.
    QVERIFY(!dlg.firstBtn->isEnabled() && !dlg.preBtn->isEnabled());
    QVERIFY(dlg.nextBtn->isEnabled() && dlg.lastBtn->isEnabled());
    dlg.lastBtn->click();
    QCOMPARE(dlg.pageNoLabel->text(), QStringLiteral("4/4"));
    QVERIFY(!dlg.nextBtn->isEnabled());
    // Shrinking the range below the position shows its last page.
    dlg.setPageArea(QStringLiteral("2,3"));
    // The label counts places within the range, not page numbers: place 4 no longer exists in
    // "2,3", so the last one, 2 of 2, is shown.
    QCOMPARE(dlg.pageNoLabel->text(), QStringLiteral("2/2"));
    dlg.setPageArea(QStringLiteral("3"));
    // Page 3 alone is place 1 of 1, and with a single place none of the four buttons leads
    // anywhere.
    QCOMPARE(dlg.pageNoLabel->text(), QStringLiteral("1/1"));
    for (QToolButton* b : {dlg.firstBtn, dlg.preBtn, dlg.nextBtn, dlg.lastBtn})
        QVERIFY(!b->isEnabled());
    // Margins unchecked: no margins at all.
    dlg.marginSetting->click();
    // Minus one on all sides stands for no margins, which is different from margins of zero.
    QCOMPARE(dlg.calculateClipMargin(1), QRectF(-1, -1, -1, -1));
    QVERIFY(!dlg.topMarginGroupW->isEnabled());
    // Size unchecked: the page's own size.
    const QSizeF own = dlg.calculatePageSize(1);
    // The size comes in pixels and is converted and rounded before the comparison with the page's
    // 210 mm.
    QCOMPARE(qRound(w->getDoc()->pxConvertToMM(float(own.width()))), 210);
}

void TestOfdMarks::clipEmptyRange()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    ClipPageDlg dlg(w);
    dlg.resize(700, 650);
    dlg.show();
    // Waits until a preview is really there; otherwise the empty preview at the end would prove
    // nothing.
    QTRY_VERIFY(dlg.previewImg->pixmap() && !dlg.previewImg->pixmap()->isNull());
    // Choosing the page range comes first, since the field is disabled while all pages are chosen.
    dlg.assign->click();
    // None of the pages 9 to 12 exists in a document of three, so the range is empty although it
    // is well formed.
    dlg.assignPage->setText(QStringLiteral("9-12"));
    QVERIFY(!dlg.pageGroupW->isEnabled());
    QVERIFY(dlg.pageNoLabel->text().isEmpty());
    // The label may hold no pixmap or a null one; both show nothing.
    QVERIFY(!dlg.previewImg->pixmap() || dlg.previewImg->pixmap()->isNull());
}

// Samples from the list, among them a size that is not a whole number of millimetres and the two
// smallest B sizes.
void TestOfdMarks::clipPaperSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSizeF>("mm");
    QTest::newRow("A4") << "A4" << QSizeF(210, 297);
    QTest::newRow("Letter") << "Letter" << QSizeF(215.9, 279.4);
    QTest::newRow("B10") << "B10" << QSizeF(31, 44);
    QTest::newRow("B9") << "B9" << QSizeF(44, 62);
}

void TestOfdMarks::clipPaperSizes()
{
    QFETCH(QString, name);
    QFETCH(QSizeF, mm);
    // paperNames() and paperSizeMM() share one index, so a name out of step with the sizes would
    // fail here.
    const int index = ClipPageDlg::paperNames().indexOf(name);
    QVERIFY(index >= 0);
    QCOMPARE(ClipPageDlg::paperNames().size(), 24);
    // A hundredth of a millimetre allows for rounding in a value such as 215.9.
    QVERIFY(qAbs(ClipPageDlg::paperSizeMM(index).width() - mm.width()) < 0.01);
    QVERIFY(qAbs(ClipPageDlg::paperSizeMM(index).height() - mm.height()) < 0.01);
}

// The second page of the range would shrink: the dialog stays open and nothing changes (F19).
void TestOfdMarks::clipChecksEveryPage()
{
    OfdChildFrame* w = openPath(writeFile(mixedSizes()));
    QVERIFY(w);
    ClipPageDlg dlg(w);
    // Page 1 is A5 already and would pass; page 2 is A4 and would shrink from 210 x 297. A check
    // of the first page alone would let this through.
    dlg.setPageArea(QStringLiteral("1,2"));
    dlg.pageSizeSetting->click();
    dlg.sizeComboBox->setCurrentIndex(ClipPageDlg::paperNames().indexOf("A5"));
    dlg.dlgOK->click();
    QCOMPARE(FVStatusBar::messages().last(), QStringLiteral("页面尺寸不能小于原有尺寸！"));
    // The result stays 0; an accepted dialog would have 1.
    QCOMPARE(dlg.result(), 0);
    QVERIFY(!w->getDocChanged());
    // The size read back shows that page 2 was not touched before the check failed.
    QCOMPARE(w->getDoc()->getPageSizeMM(2).toSize(), QSize(210, 297));
}

void TestOfdMarks::clipAppliedReopens()
{
    OfdChildFrame* w = openPath(writeFile(mixedSizes()));
    QVERIFY(w);
    const QString path = w->getDoc()->fileName();
    ClipPageDlg dlg(w);
    // Page 1 is left out of the range and must keep its size.
    dlg.setPageArea(QStringLiteral("2-3"));
    // Left 10 and top 20 take 210 x 297 down to 200 x 277 on both A4 pages.
    dlg.leftMargin->setValue(10);
    dlg.topMargin->setValue(20);
    dlg.dlgOK->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(w->save());
    // Opened with the document engine directly, so the sizes come from the saved file and not from
    // the window.
    auto engine = fixdoc::Document::open(path);
    QVERIFY(engine);
    // Page units of 1/96 inch: millimetres back with 25.4 / 96.
    auto mm = [&](int page) {
        const QSizeF s = engine->pageSize(page);
        return QSize(qRound(s.width() * 25.4 / 96), qRound(s.height() * 25.4 / 96));
    };
    QCOMPARE(mm(1), QSize(148, 210));
    QCOMPARE(mm(2), QSize(200, 277));
    QCOMPARE(mm(3), QSize(200, 277));
}

// The margin leaves too little of the second page: the engine refuses it, so the first page is
// not clipped either and the dialog stays open; a second OK with a margin that fits clips each
// page once.
void TestOfdMarks::clipAllPagesOrNone()
{
    // The page that fits comes first, so a dialog that clipped page by page would have changed it
    // before meeting the refusal.
    OfdBuilder b;
    b.addPage(QString(), QSizeF(210, 297));
    b.addPage(QString(), QSizeF(148, 210));
    OfdChildFrame* w = openPath(writeFile(b.build()));
    QVERIFY(w);
    ClipPageDlg dlg(w);
    dlg.setPageArea(QStringLiteral("1-2"));
    // 150 leaves 210 - 150 = 60 mm of page 1, but page 2 is only 148 mm wide.
    dlg.leftMargin->setValue(150);
    dlg.dlgOK->click();
    QCOMPARE(dlg.result(), 0);
    QCOMPARE(FVStatusBar::messages().last(), QStringLiteral("页面裁剪失败，没有页面被裁剪"));
    QVERIFY(!w->getDocChanged());
    // Page 1 could have been clipped by itself; its full size shows that it was not, or that the
    // clipping was undone.
    QCOMPARE(w->getDoc()->getPageSizeMM(1).toSize(), QSize(210, 297));
    dlg.leftMargin->setValue(10);
    // The same dialog is used again: 210 - 10 = 200 and 148 - 10 = 138. Had the first attempt left
    // a mark on page 1, it would be narrower than 200.
    dlg.dlgOK->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(w->getDoc()->getPageSizeMM(1).toSize(), QSize(200, 297));
    QCOMPARE(w->getDoc()->getPageSizeMM(2).toSize(), QSize(138, 210));
}

// ---------------------------------------------------------------- anti-fake and stamp-mark dialogs

void TestOfdMarks::antiFakeDialogRecord_data()
{
    // `type` is the index of the target box and `pagesIndex` that of the page box, where 3 means a
    // typed list. `edit` says whether `pages` is typed into the field or only expected in the
    // record. A print mark, type 2, expects no redraw.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("pagesIndex");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<bool>("redrawn");
    QTest::newRow("defaults") << 0 << 0 << false << "all" << true;
    QTest::newRow("running, odd pages") << 1 << 1 << false << "odd" << true;
    QTest::newRow("print, even pages") << 2 << 2 << false << "even" << false;
    QTest::newRow("listed pages") << 0 << 3 << false << "1,3,5-12" << true;
    QTest::newRow("listed pages emptied") << 0 << 3 << true << "" << true;
    QTest::newRow("listed pages as typed") << 2 << 3 << true << "5-12,1" << false;
}

void TestOfdMarks::antiFakeDialogRecord()
{
    QFETCH(int, type);
    QFETCH(int, pagesIndex);
    QFETCH(bool, edit);
    QFETCH(QString, pages);
    QFETCH(bool, redrawn);
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    FVAntiFakeDialog dlg(w->getView());
    // The boxes carry no names the test relies on, so each is found by an item that it holds.
    QComboBox* typeBox = comboWithItem(&dlg, QStringLiteral("打印时防伪"));
    QComboBox* pagesBox = comboWithItem(&dlg, QStringLiteral("指定页面"));
    QVERIFY(typeBox && pagesBox);
    QLineEdit* list = nullptr;
    // The field for the page list is recognised by its preset text; this has to happen before the
    // text is changed below.
    for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
        if (e->text() == QStringLiteral("1,3,5-12"))
            list = e;
    QVERIFY(list);
    // The dialog is not shown, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the field would show along with the dialog.
    QVERIFY(!list->isVisibleTo(&dlg));
    typeBox->setCurrentIndex(type);
    pagesBox->setCurrentIndex(pagesIndex);
    // Only the last choice of the page box brings the field up.
    QCOMPARE(list->isVisibleTo(&dlg), pagesIndex == 3);
    if (edit)
        list->setText(pages);
    // The click runs inside redrawsAround(), so the generation before it is known and the redraw
    // it causes is caught.
    const QList<quint64> generations =
        redrawsAround(w->getView(), [&] { buttonWithText(&dlg, QStringLiteral("添加防伪"))->click(); });
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // One redraw of every page, none for a mark that only prints.
    QCOMPARE(generations.size(), redrawn ? 2 : 1);
    // Exactly one step further: a mark that redrew the view several times would end on a higher
    // number.
    if (redrawn)
        QCOMPARE(generations.last(), generations.first() + 1);

    const QList<stWatermarkEntry> entries = w->getDoc()->getWatermarkManager()->listWatermarks();
    // The list covers all targets, so one entry also shows that the mark was not added to a second
    // one.
    QCOMPARE(entries.size(), 1);
    const stWatermarkParam& p = entries.first().param;
    QCOMPARE(entries.first().target, type);
    QCOMPARE(p.kind, 0);
    QCOMPARE(p.position, 0);
    QCOMPARE(p.offsetX, 0);
    QCOMPARE(p.offsetY, 0);
    QCOMPARE(p.opacity, 0.5f);
    QCOMPARE(p.scale, 1.0f);
    QCOMPARE(p.angle, -45.0f);
    QCOMPARE(p.size, 70);
    // The list goes over as typed: "5-12,1" is not sorted, and an emptied field stays empty and
    // does not turn into "all".
    QCOMPARE(p.pages, pages);
    QCOMPARE(p.text, QStringLiteral("严禁复制"));
    QCOMPARE(p.font, dlg.findChildren<QComboBox*>().at(1)->currentText());   // content, font, size, ...
    QVERIFY(p.above);
    QVERIFY(!p.tile);
    // The dialog records the machine's name as host; antiFakeColours() expects the user name from
    // the verb.
    QCOMPARE(p.host, QHostInfo::localHostName());
    QCOMPARE(p.colour.rgb(), QColor(253, 254, 255).rgb());
}

// The positions do not run row by row: 0 is the centre, 1 to 4 are the sides left, top, right and
// bottom, and 5 to 8 the corners left top, left bottom, right top and right bottom.
void TestOfdMarks::antiFakeAnchors_data()
{
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("position");
    QTest::newRow("left, top") << 0 << 0 << 5;
    QTest::newRow("left, centre") << 0 << 1 << 1;
    QTest::newRow("left, bottom") << 0 << 2 << 6;
    QTest::newRow("centre, top") << 1 << 0 << 2;
    QTest::newRow("centre, centre") << 1 << 1 << 0;
    QTest::newRow("centre, bottom") << 1 << 2 << 4;
    QTest::newRow("right, top") << 2 << 0 << 7;
    QTest::newRow("right, centre") << 2 << 1 << 3;
    QTest::newRow("right, bottom") << 2 << 2 << 8;
}

void TestOfdMarks::antiFakeAnchors()
{
    QFETCH(int, h);
    QFETCH(int, v);
    QFETCH(int, position);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    FVAntiFakeDialog dlg(w->getView());
    comboWithItem(&dlg, QStringLiteral("左对齐"))->setCurrentIndex(h);
    comboWithItem(&dlg, QStringLiteral("上对齐"))->setCurrentIndex(v);
    // The offset fields are picked by their order in the dialog, so their number is checked first.
    const QList<QSpinBox*> fields = dlg.findChildren<QSpinBox*>();
    QCOMPARE(fields.size(), 3);   // angle, horizontal and vertical offset
    fields.at(1)->setValue(-20);
    fields.at(2)->setValue(15);
    // The click on the add button comes after both boxes and both offsets are set, since the
    // record is made from their values at that moment.
    const QList<stWatermarkParam> added = addRunTimeMark(dlg, w);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().position, position);
    // Offsets go over in page pixels as typed, not in preview pixels.
    QCOMPARE(added.first().offsetX, -20);
    QCOMPARE(added.first().offsetY, 15);
}

// The dialog's levels start at 1, one above those of antiFakeColours_data(): "16" here and 15
// there both give a blue of 240.
void TestOfdMarks::antiFakeLevels_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("1") << "1" << QColor(253, 254, 255);
    QTest::newRow("16") << "16" << QColor(253, 254, 240);
    QTest::newRow("17") << "17" << QColor(253, 254, 224);
    QTest::newRow("18") << "18" << QColor(253, 254, 210);
}

void TestOfdMarks::antiFakeLevels()
{
    QFETCH(QString, level);
    QFETCH(QColor, colour);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    FVAntiFakeDialog dlg(w->getView());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // At 0% transparency the text is drawn in the full colour; otherwise it would blend with the
    // page and no pixel would match.
    chooseItem(comboWithItem(&dlg, QStringLiteral("0%")), QStringLiteral("0%"));
    chooseItem(comboWithItem(&dlg, QStringLiteral("1")), level);
    QCOMPARE(dlg.markColor().rgb(), colour.rgb());
    // The preview draws in that colour (the page's own grey edges aside).
    const int marked = pixelsNear(dlg.drawPixData(0).toImage(), colour, 1);
    // The same preview without text gives the number of pixels that happen to have this colour, as
    // white paper nearly does at level 1.
    comboWithItem(&dlg, QStringLiteral("严禁复制"))->setEditText(QString());
    const int bare = pixelsNear(dlg.drawPixData(0).toImage(), colour, 1);
    // The text must add more than 30 pixels to those the bare page has.
    QVERIFY2(marked > bare + 30, qPrintable(QStringLiteral("%1 against %2").arg(marked).arg(bare)));
    // The text is put back before adding, because the manager refuses a mark with an empty text.
    comboWithItem(&dlg, QStringLiteral("严禁复制"))->setEditText(QStringLiteral("严禁复制"));
    const QList<stWatermarkParam> added = addRunTimeMark(dlg, w);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().colour.rgb(), colour.rgb());
    // A transparency of 0% is stored as full opacity, 1.0.
    QCOMPARE(added.first().opacity, 1.0f);
}

void TestOfdMarks::antiFakeSliderSteps()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    FVAntiFakeDialog dlg(w->getView());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Slider and box show the same transparency and drive each other, so the test moves one and
    // reads the other.
    QSlider* slider = dlg.findChild<QSlider*>();
    QComboBox* trans = comboWithItem(&dlg, QStringLiteral("20%"));
    auto* preview = dlg.findChild<FVPageView*>();
    QVERIFY(slider && trans && preview);
    chooseItem(trans, QStringLiteral("20%"));
    QCOMPARE(slider->value(), 20);
    QVERIFY(!preview->pagePixmap().isNull());
    // The key of a pixmap changes when it is drawn anew, so an equal key later means that the
    // preview was left alone.
    const qint64 at20 = preview->pagePixmap().cacheKey();
    // Within the same ten: neither the box nor the preview changes.
    slider->setValue(27);
    QCOMPARE(trans->currentText(), QStringLiteral("20%"));
    // The slider itself stays at 27; it is not pulled back to 20.
    QCOMPARE(slider->value(), 27);
    QCOMPARE(preview->pagePixmap().cacheKey(), at20);
    // Into the next ten: the box follows, the slider snaps, the preview is drawn anew.
    slider->setValue(31);
    // 31 falls into the thirties: the box shows 30% and the slider goes back from 31 to 30.
    QCOMPARE(trans->currentText(), QStringLiteral("30%"));
    QCOMPARE(slider->value(), 30);
    QVERIFY(preview->pagePixmap().cacheKey() != at20);

    // 100 %: the text leaves no trace in the preview and the record is fully transparent.
    chooseItem(trans, QStringLiteral("100%"));
    QCOMPARE(slider->value(), 100);
    // Drawn with the text still set but fully transparent; it must equal the picture drawn without
    // any text.
    const QImage invisible = dlg.drawPixData(0).toImage();
    QComboBox* content = comboWithItem(&dlg, QStringLiteral("严禁复制"));
    content->setEditText(QString());
    QCOMPARE(invisible, dlg.drawPixData(0).toImage());
    content->setEditText(QStringLiteral("严禁复制"));
    const QList<stWatermarkParam> added = addRunTimeMark(dlg, w);
    QCOMPARE(added.size(), 1);
    // 100% transparent gives an opacity of 1 - 100 / 100 = 0.
    QCOMPARE(added.first().opacity, 0.0f);
}

// "水平", right-aligned: the text ends at the page image's right edge, and a horizontal
// offset of -20 moves it 20 × preview scale pixels inwards.
void TestOfdMarks::antiFakeRightEdge()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    FVAntiFakeDialog dlg(w->getView());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    chooseItem(comboWithItem(&dlg, QStringLiteral("0%")), QStringLiteral("0%"));
    // Level 18 has the lowest blue of the tested colours, 210, which makes its pixels easiest to
    // tell from the white page.
    chooseItem(comboWithItem(&dlg, QStringLiteral("1")), QStringLiteral("18"));
    chooseItem(comboWithItem(&dlg, QStringLiteral("水平")), QStringLiteral("水平"));
    chooseItem(comboWithItem(&dlg, QStringLiteral("左对齐")), QStringLiteral("右对齐"));
    // Returns the rightmost column that holds text, found afresh in a new drawing on each call.
    const auto rightEdge = [&dlg]() {
        const QImage img = dlg.drawPixData(0).toImage().convertToFormat(QImage::Format_RGB32);
        // Stays -1 when no text pixel is found, and then the first check below fails.
        int right = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                // The text colour (253, 254, 210) passes both limits. White fails on its blue of
                // 255, and a grey bright enough in red has just as much blue.
                if (qRed(c) > 240 && qBlue(c) < 240 && x > right)
                    right = x;
            }
        return right;
    };
    const int width = dlg.drawPixData(0).width();
    const int flush = rightEdge();
    // A few pixels are allowed between the text and the edge, since a character need not fill its
    // own cell.
    QVERIFY2(flush > width - 8 && flush < width, qPrintable(QString::number(flush)));
    // Field 1 is the horizontal offset; field 0 is the angle.
    dlg.findChildren<QSpinBox*>().at(1)->setValue(-20);
    const double inwards = flush - rightEdge();
    // At a preview scale of 0.5, for instance, 20 page pixels are 10 in the preview; 1.5 pixels
    // are allowed for rounding.
    QVERIFY2(qAbs(inwards - 20 * dlg.previewScale()) <= 1.5,
             qPrintable(QStringLiteral("%1 against %2").arg(inwards).arg(20 * dlg.previewScale())));
}

// Page 1 does not render (content nested too deep), or there is no scene at all: the preview
// stays empty and the dialog still works.
void TestOfdMarks::antiFakeWithoutThumbnail()
{
    OfdBuilder b;
    b.addPage(QString());
    b.addPage(QString());
    // Replaces the content of page 1, whose entry counts from 0; page 2 stays as added.
    b.setEntry(QStringLiteral("Doc_0/Pages/Page_0/Content.xml"), OfdBuilder::tooDeepContent());
    OfdChildFrame* w = openPath(writeFile(b.build()));
    QVERIFY(w);
    FVAntiFakeDialog dlg(w->getView());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // A page that cannot be drawn gives a null pixmap, and the preview below must then be empty as
    // well.
    QVERIFY(dlg.drawPixData(0).isNull());
    QVERIFY(dlg.findChild<FVPageView*>()->pagePixmap().isNull());
    // Choosing a level asks for a new preview, which must do no harm when there is no page
    // picture.
    chooseItem(comboWithItem(&dlg, QStringLiteral("1")), QStringLiteral("18"));
    comboWithItem(&dlg, QStringLiteral("运行时防伪"))->setCurrentIndex(1);
    buttonWithText(&dlg, QStringLiteral("添加防伪"))->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const QList<stWatermarkParam> added = w->getDoc()->getWatermarkManager()->watermarks(1);
    QCOMPARE(added.size(), 1);
    // The colour comes from the chosen level and so does not depend on the preview having been
    // drawn.
    QCOMPARE(added.first().colour.rgb(), QColor(253, 254, 210).rgb());

    FVAntiFakeDialog bare(nullptr);
    QVERIFY(bare.drawPixData(0).isNull());
    // Without a scene there is no document to mark, yet the button still has to close the dialog
    // as accepted.
    buttonWithText(&bare, QStringLiteral("添加防伪"))->click();
    QCOMPARE(bare.result(), int(QDialog::Accepted));
}

namespace {
// A message handler is a plain function and can carry no state, so the texts are kept at file
// level.
QStringList g_messages;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}
} // namespace

// A preview a few pixels wide gives a scale far below 1: the smallest size still draws with a
// font of at least one point.
void TestOfdMarks::antiFakeTinyPreview()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    FVAntiFakeDialog dlg(w->getView());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // 12 replaces the automatic size, so that the scaled font is as small as the dialog allows.
    chooseItem(comboWithItem(&dlg, QStringLiteral("自动")), QStringLiteral("12"));
    auto* preview = dlg.findChild<FVPageView*>();
    preview->setFixedSize(30, 40);
    // The scale follows once the resize has been handled. Below 0.08 a size of 12 comes to less
    // than 12 x 0.08 = 0.96 points, under one.
    QTRY_VERIFY(dlg.previewScale() < 0.08f);
    g_messages.clear();
    // Installed only around the one drawing, then put back before the checks, so that other
    // messages do not count and failures are still printed.
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    const QPixmap drawn = dlg.drawPixData(0);
    qInstallMessageHandler(previous);
    QVERIFY(!drawn.isNull());
    // Qt warns about a font size of zero or less with a text that contains "Point size".
    for (const QString& m : qAsConst(g_messages))
        QVERIFY2(!m.contains(QStringLiteral("Point size")), qPrintable(m));
}

void TestOfdMarks::antiFakeTestFileButton()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    FVAntiFakeDialog dlg(w->getView());
    QSignalSpy spy(&dlg, &FVAntiFakeDialog::openTestFileClicked);
    // Counts the rejections, so that the slot connected below can tell whether one came before the
    // signal it handles.
    QSignalSpy rejected(&dlg, &QDialog::rejected);
    // The dialog is already rejected when the signal arrives.
    connect(&dlg, &FVAntiFakeDialog::openTestFileClicked, this, [&] { QCOMPARE(rejected.count(), 1); });
    buttonWithText(&dlg, QStringLiteral("测试文档"))->click();
    // Adding a mark is not part of this button: the list checked below must be empty.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(w->getDoc()->getWatermarkManager()->listWatermarks().isEmpty());
    // Through the window: the dialog closes and a copy of the shipped test document opens in a window.
    FVTestSeams::queueDialogResult(0);
    // Here the command creates the dialog itself, so the button can only be reached through the
    // hook.
    FVTestSeams::setDialogHook([](FVDialog* d) { buttonWithText(d, QStringLiteral("测试文档"))->click(); });
    w->marks()->triggeredAntiFakeDialog();
    // The recording window keeps the path instead of opening it, so the file can be examined here.
    QCOMPARE(m_mw->opened.size(), 1);
    // The path must lie in the temporary directory, which shows that a copy and not the shipped
    // document was handed over.
    QVERIFY(m_mw->opened.first().startsWith(QDir::tempPath() + QLatin1Char('/')));
    QVERIFY(QFileInfo(m_mw->opened.first()).fileName().startsWith(QStringLiteral("防伪溯源测试文档")));
    QVERIFY(w->getDoc()->getWatermarkManager()->listWatermarks().isEmpty());
    {
        // The reader lives only in this block, so it is gone before the copy is closed and
        // deleted.
        FVDocument shipped;
        QVERIFY(shipped.loadFile(m_mw->opened.first()));
        QCOMPARE(shipped.getPageCount(), 1);
    }
    // A new document on the copy: a save asks where to, and the copy goes with the document.
    FVDocument* copy = FVDocManager::instance()->getDoc(m_mw->opened.first());
    QVERIFY(copy && copy->isNew());
    FVDocManager::instance()->close(m_mw->opened.first());
    // Closing the document is what removes the file from disk; nothing else here deletes it.
    QVERIFY(!QFileInfo::exists(m_mw->opened.first()));
}

namespace {

// The preview label is found by the background colour in its style sheet, so a change of that
// colour has to be made here too. Returns null for a dialog without a preview.
QLabel* chapterPreview(QWidget* dlg)
{
    for (QLabel* l : dlg->findChildren<QLabel*>())
        if (l->styleSheet().contains(QStringLiteral("#f5f5f5")))
            return l;
    return nullptr;
}

// The picture now in the preview, or a null image when there is none. It is converted to the same
// format as the expected pictures, so that a comparison tells the pixels and not the formats
// apart.
QImage shownMark(QWidget* dlg)
{
    QLabel* l = chapterPreview(dlg);
    return l && l->pixmap() ? l->pixmap()->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
}

// The mark at full size with today's date, which is what the dialog starts with.
QImage expectedMark(int model, const QString& content, const QString& serial, const QColor& colour)
{
    return FVChapterDialog::drawMark(model, content, serial,
                                     QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")), colour)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The mark as the preview shows it: whole, shrunk into the preview's square when larger.
QImage expectedShown(int model, const QString& content, const QString& serial, const QColor& colour)
{
    QPixmap mark = QPixmap::fromImage(FVChapterDialog::drawMark(
        model, content, serial, QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")), colour));
    const int side = FVChapterDialog::previewSide();
    // Only a larger mark is shrunk; a smaller one keeps its size and is not blown up.
    if (mark.width() > side || mark.height() > side)
        mark = mark.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return mark.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Clicks at the item's place in the viewport, so the tree selects it as it would for a user. The
// dialog must be shown and the item visible, or it has no place to click.
void clickItem(QTreeWidget* tree, QTreeWidgetItem* item)
{
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

} // namespace

void TestOfdMarks::chapterStartState()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    // The dialog fills itself only when a fixed-layout window is active, so a document is opened
    // first; chapterWithoutFixedWindow() shows the other case.
    FVChapterDialog dlg(m_mw);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* tree = dlg.findChild<FVTreeWidget*>();
    QVERIFY(tree);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    QCOMPARE(top->text(0), QStringLiteral("戳记模型样式"));
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("戳记模型一"));
    QVERIFY(top->isExpanded());
    QStringList fields;
    // The date box contains a line edit of its own, which the check of the parent leaves out.
    // Content and serial remain, in that order.
    for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
        if (!qobject_cast<QDateEdit*>(e->parentWidget()))
            fields << e->text();
    QCOMPARE(fields, (QStringList{"Folvane", "0001"}));
    QCOMPARE(dlg.findChild<QDateEdit*>()->date(), QDate::currentDate());
    QCOMPARE(dlg.findChild<QComboBox*>()->currentText(), QStringLiteral("蓝色"));
    QVERIFY(!dlg.findChild<QCheckBox*>()->isChecked());
    QCOMPARE(shownMark(&dlg), expectedShown(0, "Folvane", "0001", QColor(0, 0, 255)));

    // Model three, then the top item, which stands for model one.
    clickItem(tree, top->child(2));
    // The third child is model index 2; drawMark() counts from 0 as well.
    QCOMPARE(shownMark(&dlg), expectedShown(2, "Folvane", "0001", QColor(0, 0, 255)));
    clickItem(tree, top);
    QCOMPARE(shownMark(&dlg), expectedShown(0, "Folvane", "0001", QColor(0, 0, 255)));

    // A one-digit serial is drawn as typed, without leading zeros.
    QLineEdit* serial = nullptr;
    // The serial field is recognised by its preset text, so it must be looked up before anything
    // is typed.
    for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
        if (e->text() == QStringLiteral("0001"))
            serial = e;
    QVERIFY(serial);
    // With the old text selected, the typed digit replaces it instead of being added to it.
    serial->selectAll();
    QTest::keyClicks(serial, QStringLiteral("1"));
    QCOMPARE(serial->text(), QStringLiteral("1"));
    QCOMPARE(shownMark(&dlg), expectedShown(0, "Folvane", "1", QColor(0, 0, 255)));
    // Shows that the two serials really give different pictures, without which the comparison
    // before would prove little.
    QVERIFY(shownMark(&dlg) != expectedShown(0, "Folvane", "0001", QColor(0, 0, 255)));
    // "红色" redraws in red.
    auto* colours = dlg.findChild<QComboBox*>();
    // Setting the index from code does not send activated(), which Qt sends only for a choice by
    // the user; the test therefore emits it itself.
    colours->setCurrentIndex(1);
    emit colours->activated(1);
    QCOMPARE(shownMark(&dlg), expectedShown(0, "Folvane", "1", QColor(255, 0, 0)));
}

// The canvas ends 5 pixels beyond the frame on each side: for model one 175 + 5 = 180 wide and 75
// + 5 = 80 high.
void TestOfdMarks::chapterCanvasSizes_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("frame");   // the frame lines' corners
    QTest::newRow("model one") << 0 << QSize(180, 80) << QRect(QPoint(5, 5), QPoint(175, 75));
    QTest::newRow("model two") << 1 << QSize(107, 69) << QRect(QPoint(5, 5), QPoint(102, 64));
    QTest::newRow("model three") << 2 << QSize(125, 60) << QRect(QPoint(5, 5), QPoint(120, 55));
}

void TestOfdMarks::chapterCanvasSizes()
{
    QFETCH(int, model);
    QFETCH(QSize, size);
    QFETCH(QRect, frame);
    // A colour that none of the dialog's checks use, so that a fixed colour in the drawing would
    // be noticed.
    const QColor colour(10, 120, 200);
    // An empty content gives the smallest canvas of the model, the size in the row.
    const QImage empty =
        FVChapterDialog::drawMark(model, QString(), "0001", "2026年01月02日", colour).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(empty.size(), size);
    // Transparent around the frame's strokes (2 pixels wide), the date too staying inside
    // whatever font stands in for 宋体; every stroke in the mark's colour.
    const QRect inked = frame.adjusted(-2, -2, 2, 2);
    int strokes = 0;
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x) {
            const QRgb c = empty.pixel(x, y);
            if (!inked.contains(x, y))
                QVERIFY2(qAlpha(c) == 0, qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            // Only fully opaque pixels are compared exactly; soft edges may be off by rounding
            // once converted.
            if (qAlpha(c) == 255) {
                ++strokes;
                QCOMPARE(QColor(c).rgb(), colour.rgb());
            }
        }
    // For model one the rectangle counts 171 x 71 pixels, so more than 484 opaque pixels are
    // needed: more than a frame one pixel wide would have.
    QVERIFY(strokes > 2 * (frame.width() + frame.height()));

    // Growing with the content: models one and three in height, model two in width.
    QFont f(QStringLiteral("宋体"));
    // The same font and size as the mark's content must be used here, or the lengths expected
    // below would be wrong.
    f.setPixelSize(model == 0 ? 18 : 12);
    const QFontMetrics fm(f);
    // One character stays below the minimum size; the longer contents go beyond it.
    for (const QString& content : {QStringLiteral("一"), QStringLiteral("办公室收文登记"), QStringLiteral("ABCDEFGHIJKL")}) {
        const QImage grown = FVChapterDialog::drawMark(model, content, "12", "2026年01月02日", colour);
        const int n = content.size();
        if (model == 1) {
            // The length goes by the number of characters times one ideograph, not by the real
            // width of the text. With an ideograph 12 pixels wide, one character gives 2 x 12 = 24
            // and the minimum of 102 holds; seven give 168, and 173 with the margin.
            QCOMPARE(grown.width(), qMax(102, 2 * n * fm.horizontalAdvance(QChar(0x4E00))) + 5);
            QCOMPARE(grown.height(), 69);
        } else {
            QCOMPARE(grown.width(), size.width());
            // The same rule with the line height in place of the width; the minimum is the lower
            // frame line, 75 or 55.
            QCOMPARE(grown.height(), qMax(model == 0 ? 75 : 55, 2 * n * fm.height()) + 5);
        }
    }
}

// The last row has both faults and expects only the notice about the preview, so that check comes
// before the one for the serial. An empty notice means that the dialog accepts.
void TestOfdMarks::chapterNotices_data()
{
    QTest::addColumn<bool>("emptyPreview");
    QTest::addColumn<bool>("emptySerial");
    QTest::addColumn<QString>("notice");
    QTest::newRow("ready") << false << false << "";
    QTest::newRow("serial emptied") << false << true << "请输入正确文号！";
    QTest::newRow("no preview") << true << false << "请选择动态章！";
    QTest::newRow("no preview, no serial") << true << true << "请选择动态章！";
}

void TestOfdMarks::chapterNotices()
{
    QFETCH(bool, emptyPreview);
    QFETCH(bool, emptySerial);
    QFETCH(QString, notice);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    FVChapterDialog dlg(m_mw);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Clears only the label; the serial and the other fields stay filled.
    if (emptyPreview)
        chapterPreview(&dlg)->clear();
    if (emptySerial)
        for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
            if (e->text() == QStringLiteral("0001"))
                e->clear();
    // Queued only where a box is expected, because an unused answer would make cleanup() fail.
    if (!notice.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QTest::mouseClick(dlg.findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
    if (notice.isEmpty()) {
        QVERIFY(FVTestSeams::messageBoxes().isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        return;
    }
    // Exactly one box, even in the row where two things are wrong.
    QCOMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, notice);
    // After the notice the dialog stays open, so the user can put the entry right.
    QCOMPARE(dlg.result(), 0);
    QVERIFY(dlg.isVisible());
}

void TestOfdMarks::chapterChecks()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    FVChapterDialog dlg(m_mw);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("戳记"));
    // getPixmap hands over a copy of the last drawing and the box's state.
    bool apply = true;
    // `apply` starts as true, so the false found below must have been written by getPixmap(). The
    // caller owns the pixmap.
    std::unique_ptr<QPixmap> pix(dlg.getPixmap(apply));
    QVERIFY(pix && !pix->isNull());
    QVERIFY(!apply);
    QCOMPARE(pix->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             expectedMark(0, "Folvane", "0001", QColor(0, 0, 255)));
    // Painting over the returned copy must not reach the preview, or a caller could spoil what the
    // dialog shows.
    pix->fill(Qt::red);
    QCOMPARE(shownMark(&dlg), expectedShown(0, "Folvane", "0001", QColor(0, 0, 255)));
    dlg.findChild<QCheckBox*>()->setChecked(true);
    // The second call is made for the state of the box; the pointer is held only so that the copy
    // is freed.
    std::unique_ptr<QPixmap> again(dlg.getPixmap(apply));
    QVERIFY(apply);
    // "自定义" with the picker cancelled keeps the colour and asks again next time.
    QComboBox* colours = dlg.findChild<QComboBox*>();
    // An invalid colour stands for a picker that was cancelled.
    FVTestSeams::queueColorAnswer(QColor());
    colours->setCurrentIndex(4);
    emit colours->activated(4);
    QCOMPARE(shownMark(&dlg), expectedShown(0, "Folvane", "0001", QColor(0, 0, 255)));
    FVTestSeams::queueColorAnswer(QColor(0, 128, 0));
    // Index 4 is already current and no index change takes place, so the picker must follow
    // activated() alone.
    emit colours->activated(4);
    QCOMPARE(FVTestSeams::colorRequests().size(), 2);
    // The second request starts from blue, which shows that the cancelled one did not store its
    // invalid colour.
    QCOMPARE(FVTestSeams::colorRequests().last(), QColor(0, 0, 255));
    QCOMPARE(shownMark(&dlg), expectedShown(0, "Folvane", "0001", QColor(0, 128, 0)));
}

// Long contents push the marks past their smallest size in different directions: ten characters
// make model one tall, seventeen make model two wide. By the rule in chapterCanvasSizes(), 17
// characters of 12 pixels come to 2 x 17 x 12 + 5 = 413 pixels across, at a height of 69.
void TestOfdMarks::chapterPreviewShowsWholeMark_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("content");
    QTest::newRow("model one, a long content (tall)") << 0 << "办公厅文件处理专用章";
    QTest::newRow("model two, a long content (wide)") << 1 << "国务院办公厅秘书局文件处理专用戳记";
    QTest::newRow("model three, short") << 2 << "公文";
}

// 戳记: the preview holds the whole mark, shrunk into its square when the mark is larger, while
// the mark handed to the page keeps its full size.
void TestOfdMarks::chapterPreviewShowsWholeMark()
{
    QFETCH(int, model);
    QFETCH(QString, content);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    FVChapterDialog dlg(m_mw);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* tree = dlg.findChild<FVTreeWidget*>();
    QVERIFY(tree);
    clickItem(tree, tree->topLevelItem(0)->child(model));
    QLineEdit* field = nullptr;
    // The content field is found by its preset text, before the new content replaces it.
    for (QLineEdit* e : dlg.findChildren<QLineEdit*>())
        if (e->text() == QStringLiteral("Folvane"))
            field = e;
    QVERIFY(field);
    // Typed as a Chinese input method hands it over.
    field->selectAll();
    QInputMethodEvent typed;
    // Committing the text replaces the selection made above, so nothing of the old content is
    // left.
    typed.setCommitString(content);
    QCoreApplication::sendEvent(field, &typed);
    QCOMPARE(field->text(), content);
    // The mark at full size, the measure for both the shrunk preview and the pixmap handed over.
    const QImage mark = FVChapterDialog::drawMark(
        model, content, "0001", QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")), QColor(0, 0, 255));
    QLabel* preview = chapterPreview(&dlg);
    QVERIFY(preview && preview->pixmap());
    const QSize shown = preview->pixmap()->size();
    // The preview label does not shrink an oversized pixmap here; a larger picture would be cut
    // off at its edges.
    QVERIFY2(shown.width() <= preview->contentsRect().width() && shown.height() <= preview->contentsRect().height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(preview->contentsRect().width())
                            .arg(preview->contentsRect().height())));
    // Whole: the shown picture keeps the mark's proportions and fills the square on its long side.
    QVERIFY(qAbs(double(shown.width()) / shown.height() - double(mark.width()) / mark.height()) < 0.02);
    // A mark that fits is shown at its own size; a larger one must fill the square on its longer
    // side.
    if (mark.width() <= preview->contentsRect().width() && mark.height() <= preview->contentsRect().height())
        QCOMPARE(shown, mark.size());
    else
        QCOMPARE(qMax(shown.width(), shown.height()), preview->contentsRect().width());
    bool apply = false;
    std::unique_ptr<QPixmap> placed(dlg.getPixmap(apply));
    QVERIFY(placed);
    // The size of the page mark must not follow the preview, or a long content would be placed too
    // small.
    QCOMPARE(placed->size(), mark.size());
}

// No fixed-layout window active: the dialog has no content, no title and hands over nothing.
void TestOfdMarks::chapterWithoutFixedWindow()
{
    // No document is opened in this test, so the main window has no active child.
    FVChapterDialog dlg(m_mw);
    QVERIFY(dlg.windowTitle().isEmpty());
    QVERIFY(dlg.findChildren<QLineEdit*>().isEmpty());
    QVERIFY(!dlg.findChild<FVTreeWidget*>());
    bool apply = true;
    // Nothing is handed over, so there is nothing to free, and `apply` keeps the true it was
    // given.
    QVERIFY(!dlg.getPixmap(apply));
    QVERIFY(apply);
}

QTEST_MAIN(TestOfdMarks)
#include "tst_ofdmarks.moc"
