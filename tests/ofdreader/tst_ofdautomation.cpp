// The OFD window's call by name: the verb table with its argument counts, and the verbs of
// the view, text, bookmarks, coordinates and document changes.
#include "FVDocAnnotManager.h"
#include "FVDocBookmark.h"
#include "FVDocBookmarkManager.h"
#include "FVDocManager.h"
#include "FVDocTextManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FixedFrameUILoad.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdViewVerbs.h"
#include "OfdTestFixture.h"
#include "fixdoc/fixdocument.h"
#include "samples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdtest;

// Drives a real OFD window through dynamicCall, passing a verb name and a list of QVariants, and
// checks the returned QVariant together with the state left in the view, the document and the
// annotation manager. init builds a main window and plugin before a test function or data row
// runs, openPages writes a document and opens it there, and cleanup takes both down. The temporary
// directory, the file counter and the captured log belong to the whole run. An invalid QVariant
// can mean a refused call or a verb that has no result, so tests that must tell the two apart look
// at the state as well.
class TestOfdAutomation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wrongCountRunsNothing_data();
    void wrongCountRunsNothing();
    void anyCountVerbsAndBase();
    void resultKinds();
    void enablePagesSecondArgument_data();
    void enablePagesSecondArgument();
    void cursorStates_data();
    void cursorStates();
    void screensAndScrollBars_data();
    void screensAndScrollBars();
    void pageSizeAndRotation();
    void coordinates_data();
    void coordinates();
    void badCoordinates_data();
    void badCoordinates();
    void bookmarks();
    void textVerbs();
    void maskKeyWord_data();
    void maskKeyWord();
    void appendFile();
    void displaySignNameNotClaimed();
    void handWriting_data();
    void handWriting();

private:
    // Returns null when the file cannot be written, so callers verify the pointer before using it.
    OfdChildFrame* openPages(int pages, const QString& name = QString());
    QVariant call(OfdChildFrame* w, const QString& verb, const QList<QVariant>& args = {});
    // Counts the rectangle masks in the file on disk, not in an open window. Returns -1 when the
    // file does not open.
    int masks(const QString& path);

    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    // Passed by address to writeNumberedFile and not reset between tests, because they all write
    // into the same m_tmp.
    int m_fileNo = 0;
    // Filled by the capture hook for as long as the program runs; init and wrongCountRunsNothing
    // empty it.
    QStringList m_log;
};

void TestOfdAutomation::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    // The hook is set once for the whole run and captures this, so messages logged while a window
    // starts or stops land in m_log too.
    Log::instance()->setCaptureHook([this](Log::Severity, int, const QString& text) { m_log << text; });
}

void TestOfdAutomation::init()
{
    // startWindow returns the main window and hands the plugin back through its second argument.
    m_mw = startWindow(WindowSetup().productRibbon().size(1200, 800), m_plugin);
    // Cleared after the window is up, so that start-up messages do not count against the test.
    m_log.clear();
}

void TestOfdAutomation::cleanup() { stopWindow(m_plugin, m_mw); }

OfdChildFrame* TestOfdAutomation::openPages(int pages, const QString& name)
{
    const QString path =
        writeNumberedFile(m_tmp.path(), &m_fileNo, ofdBytes(pages), name.isEmpty() ? QStringLiteral("doc.ofd") : name);
    return path.isEmpty() ? nullptr : openOfdWindow(m_plugin, m_mw, path, allPermitted().size(1000, 700));
}

QVariant TestOfdAutomation::call(OfdChildFrame* w, const QString& verb, const QList<QVariant>& args)
{
    return w->dynamicCall(verb, args);
}

int TestOfdAutomation::masks(const QString& path)
{
    // Closed first, so that a document still held under this path does not stand in for the saved
    // file.
    FVDocManager::instance()->close(path);
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    // -1 differs from a count of 0, so a file that does not open also fails the rows that expect
    // no mask.
    if (!doc)
        return -1;
    FVDocAnnotManager* am = doc->getAnnotManager();
    am->refreshAnnotList();
    // The comparison adds 1 for a rectangle mask and 0 for other annotation types.
    int n = 0;
    for (int i = 0; i < am->annotCount(); ++i)
        n += am->getAnnotInfo(i).type == ANNOT_RECT_MASK;
    FVDocManager::instance()->close(path);
    return n;
}

// ---------------------------------------------------------------- the verb table

void TestOfdAutomation::wrongCountRunsNothing_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<int>("count");
    // The number is the one argument count the verb accepts. The strings go to dynamicCall as they
    // stand, so respelling WateMark or selectRibbinPage here would change which verb is tested.
    const QList<QPair<const char*, int>> counts = {
        {"insertHandWriting", 9}, {"SelectedBookMarkName", 0}, {"ContentText", 0}, {"CursorState", 0},
        {"EnableTools", 2}, {"ShowSignDlg", 1}, {"EnablePages", 3}, {"FullSize", 0}, {"SmallSize", 0},
        {"GotoPreviousScreen", 0}, {"GotoNextScreen", 0}, {"WebSetScrollBarPos", 2}, {"SetSelectState", 1},
        {"GotoFirstPage", 0}, {"GotoLastPage", 0}, {"GotoPreviousPage", 0}, {"GotoNextPage", 0}, {"WebPrint", 6},
        {"PrintOut", 5}, {"CreateSignature", 6}, {"SeriesSignature", 7}, {"FastSeriesSignature", 8},
        {"CreateStraddleSignature", 7}, {"DestroySignature", 0}, {"SignatureItem", 1}, {"GetPageSize", 2},
        {"GotoBookMark", 1}, {"WateMark", 9}, {"InsertImageExt", 9}, {"PrintWaterMark", 7}, {"FindFirst", 0},
        {"SearchText", 1}, {"GetTextPosition", 4}, {"SetPostilPenColor", 0}, {"SetPostilPenWidth", 1},
        {"GetBookMarks", 0}, {"FileSize", 0}, {"SetCoordinate", 1}, {"GetCoordinate", 0},
        {"SetDisplaySignName", 1}, {"antiFake", 6}, {"setExportEnabled", 1}, {"setImportEnabled", 1},
        {"appendFileInOfd", 2}, {"maskKeyWord", 2}, {"setZoomMode", 1}, {"ribbonControlAction", 1},
        {"selectRibbinPage", 1}};
    // 48 verbs with a fixed count, plus getUILoad and onMoveaction, which anyCountVerbsAndBase
    // calls with surplus arguments. A new verb has to change this sum and the size check below.
    QCOMPARE(counts.size() + 2, 50);
    for (const auto& c : counts)
        QTest::newRow(c.first) << QString::fromLatin1(c.first) << c.second;
    QCOMPARE(OfdChildFrame::automationVerbs().size(), 50);
}

void TestOfdAutomation::wrongCountRunsNothing()
{
    QFETCH(QString, verb);
    QFETCH(int, count);
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    // The middle of three pages: a page verb that ran by mistake would move to page 1 or page 3
    // and show up in the check below.
    w->getView()->gotoPage(2);
    // Select gives tool 3 and tool mode 1, while the move tool gives 0 for both, so a changed tool
    // is visible.
    w->onSelectaction();
    m_log.clear();
    // One argument too few, then one too many. WebPrint with 6 is tried with 5 and 7; FullSize
    // with 0 is tried with 1 only, as -1 is skipped.
    for (int n : {count - 1, count + 1}) {
        if (n < 0)
            continue;
        QList<QVariant> args;
        // The text "1" converts to a number and to a bool as well, so a refusal comes from the
        // count and not from an unusable argument.
        for (int i = 0; i < n; ++i)
            args << QVariant(QStringLiteral("1"));
        // Verbs without a result return an invalid variant even when they run, so this check alone
        // proves little; the log and state checks below complete it.
        QVERIFY(!w->dynamicCall(verb, args).isValid());
    }
    QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join('|')));
    QCOMPARE(w->getView()->curPageNo(), 2);
    QCOMPARE(w->getView()->tool(), 3);
    QCOMPARE(w->toolMode(), 1);
    QVERIFY(!w->getDoc()->isDocModifyed());
    QVERIFY(!w->getView()->isFullScreenRead());
}

void TestOfdAutomation::anyCountVerbsAndBase()
{
    OfdChildFrame* w = openPages(4);
    QVERIFY(w);
    for (int n : {0, 3}) {
        QList<QVariant> args;
        for (int i = 0; i < n; ++i)
            args << i;
        const QVariant ui = call(w, "getUILoad", args);
        QCOMPARE(ui.userType(), int(QMetaType::VoidStar));
        // The pointer travels as void*, which keeps no type. The cast to UILoad comes first
        // because a base class part may lie at another address than the whole object, and a
        // receiver has to cast back to that same type.
        QCOMPARE(ui.value<void*>(), static_cast<void*>(static_cast<UILoad*>(w->uiLoad())));
    }
    // Starts from tool 3, so that the 0 checked below can only come from onMoveaction, whose own
    // result is invalid.
    w->onSelectaction();
    QVERIFY(!call(w, "onMoveaction", {1, 2}).isValid());
    QCOMPARE(w->getView()->tool(), 0);
    QCOMPARE(w->toolMode(), 0);
    QCOMPARE(call(w, "getPageCount").toInt(), 4);
    QVERIFY(!call(w, "webprint", {1, "", "", false, 0, false}).toBool());
    // With six arguments the answer is a real Bool; the two calls below, with five and seven, give
    // an invalid variant. Checking the type matters because toBool is false for an invalid variant
    // too.
    QCOMPARE(call(w, "WebPrint", {1, "", "", false, 0, false}).userType(), int(QMetaType::Bool));
    QVERIFY(!call(w, "WebPrint", {1, "", "", false, 0}).isValid());
    QVERIFY(!call(w, "WebPrint", {1, "", "", false, 0, false, 1}).isValid());
}

void TestOfdAutomation::resultKinds()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    const QVariant size = call(w, "FileSize");
    QCOMPARE(size.userType(), int(QMetaType::Float));
    // The size is in units of 1024 bytes as a float, so a file of 2560 bytes gives 2.5.
    QCOMPARE(size.value<float>(), float(QFileInfo(w->getDoc()->fileName()).size()) / 1024.0f);
    for (const char* verb : {"CursorState"})
        QCOMPARE(call(w, verb).userType(), int(QMetaType::Int));
    QCOMPARE(call(w, "GetPageSize", {1, 0}).userType(), int(QMetaType::Int));
    QCOMPARE(call(w, "GotoBookMark", {"x"}).userType(), int(QMetaType::Int));
    for (const char* verb : {"SelectedBookMarkName", "ContentText", "GetBookMarks", "GetCoordinate"})
        QCOMPARE(call(w, verb).userType(), int(QMetaType::QString));
    QCOMPARE(call(w, "SearchText", {"页"}).userType(), int(QMetaType::QString));
    QCOMPARE(call(w, "GetTextPosition", {1, "页", false, 1}).userType(), int(QMetaType::QString));
    // FullSize returns an invalid variant with one argument and with none; only the full-screen
    // flag shows that the first call did nothing and the second one ran.
    QVERIFY(!call(w, "FullSize", {1}).isValid());
    QVERIFY(!w->getView()->isFullScreenRead());
    QVERIFY(!call(w, "FullSize").isValid());
    QVERIFY(w->getView()->isFullScreenRead());
    call(w, "SmallSize");
    QVERIFY(!w->getView()->isFullScreenRead());
    QVERIFY(!call(w, "setZoomMode", {3}).isValid());
    QCOMPARE(w->getView()->zoomMode(), 3);
    // With no bookmark selected the result is an empty string. QString compares null and empty as
    // equal, so either passes.
    QCOMPARE(call(w, "SelectedBookMarkName").toString(), QString());
}

void TestOfdAutomation::enablePagesSecondArgument_data()
{
    QTest::addColumn<QVariant>("visible");
    QTest::addColumn<bool>("shown");
    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("\"true\"") << QVariant("true") << true;
    QTest::newRow("\"TRUE\"") << QVariant("TRUE") << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("\"false\"") << QVariant("false") << false;
    // QVariant's own toBool turns "abc" into true, since it takes only an empty string, "0" and
    // "false" as false. This row therefore fails if the verb relies on that conversion.
    QTest::newRow("\"abc\"") << QVariant("abc") << false;
}

// The second argument: a bool as it is, a number non-zero, "true"/"false" in any case.
void TestOfdAutomation::enablePagesSecondArgument()
{
    QFETCH(QVariant, visible);
    QFETCH(bool, shown);
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    // The page is hidden beforehand, so the rows that expect it shown need a real change by the
    // verb.
    QVERIFY(w->getDoc()->visiblePages("2", false, QString()));
    // True means that the verb succeeded, also in the rows that hide the page; visibility is
    // checked separately.
    QVERIFY(call(w, "EnablePages", {"2", visible, QString()}).toBool());
    QCOMPARE(w->getDoc()->isPageVisible(2), shown);
}

void TestOfdAutomation::cursorStates_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("state");
    // Codes 0 to 19 read back unchanged. The two rows after them, 20 and -1, lie just outside and
    // read back as 0.
    for (int c = 0; c <= 19; ++c)
        QTest::addRow("%d", c) << c << c;
    QTest::newRow("20") << 20 << 0;
    QTest::newRow("-1") << -1 << 0;
}

void TestOfdAutomation::cursorStates()
{
    QFETCH(int, code);
    QFETCH(int, state);
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    w->delayInit(); // the annotation pen panel, as the window's timer makes it
    w->onSelectaction();
    // SetSelectState answers true for the codes outside the range too, so only CursorState shows
    // that they fell back to 0.
    QVERIFY(call(w, "SetSelectState", {code}).toBool());
    QCOMPARE(call(w, "CursorState").toInt(), state);
    // The print-area tool reads as 6, an armed seal tool as 0.
    w->triggeredAnnotPanel(33);
    QCOMPARE(w->viewVerbs()->CursorState(), 6);
    w->getView()->setTool(4);
    QCOMPARE(w->viewVerbs()->CursorState(), 0);
}

void TestOfdAutomation::screensAndScrollBars_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expect");
    // -3, -2 and -1 are commands, a positive number is a position, and 0 or anything below -3
    // leaves the bar where it is.
    QTest::newRow("-3 centre") << -3 << "centre";
    QTest::newRow("-2 max") << -2 << "max";
    QTest::newRow("-1 min") << -1 << "min";
    QTest::newRow("0 unchanged") << 0 << "same";
    QTest::newRow("-4 unchanged") << -4 << "same";
    QTest::newRow("250 set") << 250 << "250";
}

void TestOfdAutomation::screensAndScrollBars()
{
    QFETCH(int, value);
    QFETCH(QString, expect);
    OfdChildFrame* w = openPages(5);
    QVERIFY(w);
    w->getDoc()->setScale(2.0f);
    w->getView()->changeZoomMode(4);
    QScrollBar* v = w->getView()->verticalScrollBar();
    QScrollBar* h = w->getView()->horizontalScrollBar();
    // Makes sure the layout is large enough for 100, 250, the centre and both ends to be different
    // positions; otherwise a wrong branch could pass.
    QVERIFY(v->maximum() > 1000 && h->maximum() > 300);
    // Starts away from the minimum, so that "same" and "min" cannot be confused.
    v->setValue(100);
    h->setValue(100);
    QVERIFY(call(w, "WebSetScrollBarPos", {value, value}).toBool());
    for (QScrollBar* bar : {h, v}) {
        // The centre is half the range, cut to an integer: a bar from 0 to 1001 gives 500.
        const int want = expect == "centre" ? int((bar->maximum() - bar->minimum()) * 0.5)
                         : expect == "max"  ? bar->maximum()
                         : expect == "min"  ? bar->minimum()
                         : expect == "same" ? 100
                                            : 250;
        QCOMPARE(bar->value(), want);
    }
    // One screen is the height of the view. The way back ends at 500 only if the bar was not
    // stopped at its maximum on the way down.
    v->setValue(500);
    QVERIFY(call(w, "GotoNextScreen").toBool());
    QCOMPARE(v->value(), 500 + w->getView()->height());
    QVERIFY(call(w, "GotoPreviousScreen").toBool());
    QCOMPARE(v->value(), 500);
}

void TestOfdAutomation::pageSizeAndRotation()
{
    FV_REQUIRE_SAMPLES();
    int status = 0;
    // Works on a copy in the temporary directory, so the sample itself is not opened. QFile::copy
    // does not overwrite, so this name must stay unused by other tests.
    const QString copy = m_tmp.filePath("p5.ofd");
    QVERIFY(QFile::copy(fvSample("ofd/layout__Page5.ofd"), copy));
    FVDocument* doc = FVDocManager::instance()->open(copy, status);
    QVERIFY(doc && m_plugin->openFile(doc, false));
    auto* w = qobject_cast<OfdChildFrame*>(m_mw->activeMdiChild());
    // The second argument picks the value: 0 the width, 1 the height, 2 the rotation, which is 90
    // after one right turn.
    QCOMPARE(call(w, "GetPageSize", {1, 0}).toInt(), doc->getPageSize(1).width());
    QCOMPARE(call(w, "GetPageSize", {1, 1}).toInt(), doc->getPageSize(1).height());
    w->triggeredRightTurn();
    QCOMPARE(call(w, "GetPageSize", {1, 2}).toInt(), 90);
}

void TestOfdAutomation::coordinates_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("mode");
    // Three zooms, four rotations and three read modes make 36 rows.
    for (float z : {0.5f, 1.0f, 2.5f})
        for (int r : {0, 90, 180, 270})
            for (int m : {0, 1, 2})
                QTest::addRow("zoom %g rotation %d mode %d", double(z), r, m) << z << r << m;
}

// GetCoordinate, move away, SetCoordinate with its text: the same place within a view pixel.
void TestOfdAutomation::coordinates()
{
    QFETCH(float, zoom);
    QFETCH(int, rotation);
    QFETCH(int, mode);
    OfdChildFrame* w = openPages(5);
    QVERIFY(w);
    FVDocViewScene* v = w->getView();
    const QString start = call(w, "GetCoordinate").toString();
    // Six lines joined by five line breaks with none at the end, the form that SetCoordinate
    // accepts; badCoordinates has the texts it refuses.
    QCOMPARE(start.split('\n').size(), 6);
    QVERIFY(!start.endsWith('\n'));
    QVERIFY(start.contains("\nX=0\nY=0"));
    v->changeZoomMode(4);
    w->getDoc()->setScale(zoom);
    w->getDoc()->setRotate(rotation);
    v->changeReadMode(mode);
    // Page and scroll offsets are set after zoom, rotation and read mode, so they are measured in
    // the final layout.
    v->gotoPage(3);
    // 37 pixels past the page start, so that Y has something to restore where the bar has room.
    v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() + 37);
    v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->maximum() / 3);
    const QString here = call(w, "GetCoordinate").toString();
    const int hx = v->horizontalScrollBar()->value(), hy = v->verticalScrollBar()->value();
    // Leaves for page 1 at scale 1.3, which no row uses, so the old place can only come back from
    // the text.
    w->getDoc()->setRotate(0);
    w->getDoc()->setScale(1.3f);
    v->changeReadMode(0);
    v->gotoPage(1);
    QVERIFY(call(w, "SetCoordinate", {here}).toBool());
    // The first four lines, rotation, zoom, page and read mode, must match exactly. X and Y are
    // left out because they may be rounded; the scroll bars are compared instead, within one
    // pixel.
    QCOMPARE(call(w, "GetCoordinate").toString().section('\n', 0, 3), here.section('\n', 0, 3));
    QVERIFY2(qAbs(v->horizontalScrollBar()->value() - hx) <= 1 && qAbs(v->verticalScrollBar()->value() - hy) <= 1,
             qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(v->horizontalScrollBar()->value())
                            .arg(v->verticalScrollBar()->value()).arg(hx).arg(hy)));
}

void TestOfdAutomation::badCoordinates_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("five lines") << "Rotation=0\nZoomValue=1\nCurrPageNo=2\nShowMode=0\nX=0";
    // The line break at the end makes an empty seventh line, which is enough for a refusal.
    QTest::newRow("seven lines") << "Rotation=0\nZoomValue=1\nCurrPageNo=2\nShowMode=0\nX=0\nY=0\n";
    QTest::newRow("X without value") << "Rotation=0\nZoomValue=1\nCurrPageNo=2\nShowMode=0\nX=\nY=0";
}

void TestOfdAutomation::badCoordinates()
{
    QFETCH(QString, text);
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    // 0.7 and page 1 differ from the ZoomValue=1 and CurrPageNo=2 in the texts, so a refused text
    // that was applied in part would be noticed.
    w->getDoc()->setScale(0.7f);
    QVERIFY(!call(w, "SetCoordinate", {text}).toBool());
    QCOMPARE(w->getDoc()->getScale(), 0.7f);
    QCOMPARE(w->getView()->curPageNo(), 1);
}

void TestOfdAutomation::bookmarks()
{
    OfdChildFrame* w = openPages(5);
    QVERIFY(w);
    FVDocBookmarkManager* bm = w->getDoc()->getBookMarkManager();
    QVERIFY(bm->createBookmark(0, 2, QStringLiteral("第二章"), QPoint(0, 300)));
    // The quotation mark and the backslash have to be escaped in the JSON. Unescaped they would
    // break the parse, leave the list empty and fail the size check.
    QVERIFY(bm->createBookmark(0, 4, QStringLiteral("引号\"与\\反斜杠"), QPoint(0, 100)));
    const QJsonDocument json = QJsonDocument::fromJson(call(w, "GetBookMarks").toString().toUtf8());
    const QJsonArray list = json.object().value("BookMarks").toArray();
    QCOMPARE(list.size(), bm->getBookmarkCount());
    for (int i = 0; i < list.size(); ++i) {
        // Entries come in the manager's index order, and names must survive the round trip through
        // JSON unchanged.
        QCOMPARE(list[i].toObject().value("BookMark").toString(), bm->getBookmark(i)->getName());
        QCOMPARE(list[i].toObject().value("Parent").toString(), QString());
    }
    // 1 means found and 0 not found. The jumps go to page 4 and then to page 2, so neither page
    // check can pass on the position left before it.
    QCOMPARE(call(w, "GotoBookMark", {QStringLiteral("引号\"与\\反斜杠")}).toInt(), 1);
    QCOMPARE(w->getView()->curPageNo(), 4);
    QCOMPARE(call(w, "GotoBookMark", {QStringLiteral("第二章")}).toInt(), 1);
    QCOMPARE(w->getView()->curPageNo(), 2);
    QCOMPARE(call(w, "GotoBookMark", {QStringLiteral("没有")}).toInt(), 0);
}

void TestOfdAutomation::textVerbs()
{
    OfdChildFrame* w = openPages(4);
    QVERIFY(w);
    FVDocTextManager* tm = w->getDoc()->getTextManager();
    QString whole;
    // Joins one UTF-16 unit per record of the linked list, the same text that ContentText has to
    // return.
    for (const FVTextInfo* r = tm->wholeText(); r; r = r->next)
        whole += QChar(ushort(r->charCode));
    QCOMPARE(call(w, "ContentText").toString(), whole);
    QVERIFY(whole.contains("第3页"));

    // One hit on each of four pages gives four items, separated by commas, in the form page@x@y.
    const QStringList items = call(w, "SearchText", {"页"}).toString().split(',');
    QCOMPARE(items.size(), 4);
    QList<FVTextInfo*> hits = tm->searchDoc("页", 0, 0);
    for (int i = 0; i < items.size(); ++i) {
        // Numbers are written with six significant digits, so 123.4567 becomes 123.457; the verb
        // has to use the same format.
        QCOMPARE(items[i], QStringLiteral("%1@%2@%3").arg(hits[i]->pageNo).arg(hits[i]->rect.x(), 0, 'g', 6)
                               .arg(hits[i]->rect.y(), 0, 'g', 6));
        // Search results belong to the caller: each hit heads its own chain and is freed after its
        // last use.
        FVDocTextManager::freeChain(hits[i]);
    }
    // Compared as a whole string, because splitting an empty string would still give one item.
    QCOMPARE(call(w, "SearchText", {"没有"}).toString(), QString());

    FVTextInfo* r = tm->searchPage("第2页", 2, 0, false, 0);
    QVERIFY(r);
    // A last argument of 1 gives the bottom edge as Y and 0 the top: with y 20 and height 5 that
    // is 25 or 20.
    QCOMPARE(call(w, "GetTextPosition", {2, "第2页", false, 1}).toString(),
             QStringLiteral("Page:2;X:%1;Y:%2").arg(r->rect.x(), 0, 'g', 6).arg(r->rect.y() + r->rect.height(), 0, 'g', 6));
    // A match without a second link takes its first record for it.
    QCOMPARE(call(w, "GetTextPosition", {2, "第2页", false, 0}).toString(),
             QStringLiteral("Page:2;X:%1;Y:%2").arg(r->rect.x(), 0, 'g', 6).arg(r->rect.y(), 0, 'g', 6));
    // Freed only now, since both comparisons above read r.
    FVDocTextManager::freeChain(r);
    QCOMPARE(call(w, "GetTextPosition", {1, "没有", false, 0}).toString(), QString());
}

void TestOfdAutomation::maskKeyWord_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("refused"); // a permission the document withholds
    QTest::newRow("0 words") << 0 << true << 3 << QString();
    QTest::newRow("1 nothing") << 1 << false << 0 << QString();
    QTest::newRow("2 bands") << 2 << true << 3 << QString();
    QTest::newRow("3 pages") << 3 << true << 3 << QString();
    // Mode 0 succeeds in the first row, so here only the withheld permission can cause the
    // refusal.
    QTest::newRow("edit refused") << 0 << false << 0 << "PermsEdit";
    QTest::newRow("annotation refused") << 0 << false << 0 << "PermsAnnot";
}

// "页" occurs once on each of three pages; masks are checked in the saved file.
void TestOfdAutomation::maskKeyWord()
{
    QFETCH(int, mode);
    QFETCH(bool, answer);
    QFETCH(int, added);
    QFETCH(QString, refused);
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    const QString path = w->getDoc()->fileName();
    // Both permissions are granted explicitly, so that the row withholds just the one it names.
    w->getDoc()->setDocProperty("PermsEdit", true);
    w->getDoc()->setDocProperty("PermsAnnot", true);
    if (!refused.isEmpty())
        w->getDoc()->setDocProperty(refused, false);
    QCOMPARE(call(w, "maskKeyWord", {"页", mode}).toBool(), answer);
    // A call that found nothing to do must leave the document unmodified. Rows with a withheld
    // permission are exempt from this check.
    if (!answer)
        QVERIFY(!w->getDoc()->isDocModifyed() || !refused.isEmpty());
    // Saved in the refused rows too, so that the count of 0 is also read from the file.
    QVERIFY(w->getDoc()->saveAs(path));
    // The window has to let go of the document before masks opens the same path. The plugin was
    // made with the main window and goes first; the pointers are nulled so that cleanup finds no
    // dangling ones if the comparison below fails and returns early.
    delete m_plugin;
    delete m_mw;
    m_mw = nullptr;
    m_plugin = nullptr;
    QCOMPARE(masks(path), added);
    // cleanup stops a window and a plugin after this test as well, so a new pair is made for it.
    m_mw = new FVMainWindow;
    m_plugin = new FVOFDRead(m_mw);
}

// Nothing shows a display name for the signer, so the verb does not answer that it took effect.
void TestOfdAutomation::displaySignNameNotClaimed()
{
    OfdChildFrame* w = openPages(1);
    QVERIFY(w);
    QCOMPARE(call(w, "SetDisplaySignName", {"张三"}).toBool(), false);
}

void TestOfdAutomation::appendFile()
{
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    const QString other = m_tmp.filePath("other.ofd");
    QFile f(other);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ofdBytes(3));
    f.close();
    QVERIFY(!call(w, "appendFileInOfd", {m_tmp.filePath("missing.ofd"), "*"}).toBool());
    QCOMPARE(w->getDoc()->getPageCount(), 2);
    w->getDoc()->setDocProperty("PermsEdit", false);
    // The same call succeeds below once PermsEdit is back, so the refusal here is due to the
    // permission alone.
    QVERIFY(!call(w, "appendFileInOfd", {other, "*"}).toBool());
    QCOMPARE(w->getDoc()->getPageCount(), 2);
    w->getDoc()->setDocProperty("PermsEdit", true);
    QVERIFY(call(w, "appendFileInOfd", {other, "*"}).toBool());
    // "*" takes all pages of the other file: 2 + 3 = 5.
    QCOMPARE(w->getDoc()->getPageCount(), 5);
    QVERIFY(w->getDoc()->isDocModifyed());
    // Page 5 comes from the appended file, so this also checks that rendering an added page comes
    // to an end.
    w->getView()->gotoPage(5);
    QTRY_VERIFY_WITH_TIMEOUT(!w->getView()->isRendering(), 20000);
}

void TestOfdAutomation::handWriting_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("scaleNum");
    QTest::addColumn<int>("scaleDen");
    QTest::addColumn<QString>("points");
    QTest::addColumn<bool>("result");
    // With both scale numbers 0 the stroke is accepted, while a zero divisor next to 200 is
    // refused in the last row.
    QTest::newRow("one point on page 2") << 2 << 0 << 0 << "10,20,50" << true;
    QTest::newRow("scaled stroke") << 1 << 200 << 100 << "10,10,50;20,20,50;30,10,50" << true;
    QTest::newRow("page 0") << 0 << 200 << 100 << "10,10,50;20,20,50;30,10,50" << false;
    // The items have two numbers, four numbers and none, so no point is left to draw.
    QTest::newRow("no three-number item") << 1 << 0 << 0 << "1,2;3,4,5,6;" << false;
    QTest::newRow("zero source width") << 1 << 200 << 0 << "10,10,50;20,20,50" << false;
}

// The verb replays with the pen panel's settings, even before the window's delayed set-up made the
// panel, and the annotation is there when it returns.
void TestOfdAutomation::handWriting()
{
    QFETCH(int, page);
    QFETCH(int, scaleNum);
    QFETCH(int, scaleDen);
    QFETCH(QString, points);
    QFETCH(bool, result);
    OfdChildFrame* w = openPages(2);
    QVERIFY(w);
    QCOMPARE(call(w, "insertHandWriting", {page, 10, 20, scaleNum, 0, scaleDen, 0, 3, points}).toBool(), result);
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    QVERIFY(am->getAnnotationArg());
    // Holds for the refused rows too: the width is stored even when no annotation is made.
    QCOMPARE(am->getAnnotationArg()->lineWidth, 3); // the verb's pen width goes into the panel's record
    // Asked of the engine before refreshAnnotList runs, so the annotation must already exist when
    // the verb returns. Page 0 is not looked up, as its row expects a refusal.
    if (result)
        QCOMPARE(w->getDoc()->engine()->annotations(page).size(), 1);
    am->refreshAnnotList();
    QCOMPARE(am->annotCount(), result ? 1 : 0);
}

// The test class is declared in this source file, so the moc output has to be included after it;
// without it the slots would have no meta-object and the program would not link.
QTEST_MAIN(TestOfdAutomation)
#include "tst_ofdautomation.moc"
