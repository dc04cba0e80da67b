// The page-management grid of the OFD window: its dialogs, layout, thumbnails, selection,
// drops and page commands, on documents whose pages carry their number as text.
#include "FVAppendFileDlg.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVInsertEmptyPageDlg.h"
#include "FVInsertFileDlg.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVReplacePageDlg.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "PageEditScene.h"
#include "ClipPageDlg.h"
#include "modaldriver.h"
#include "ribbonprobe.h"
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"
#include "settle.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdtest;
using L = QList<int>;

// Each test gets a fresh main window from init() and gives it back in cleanup(), while the
// temporary directory and the file counter last for the whole run. A typical grid test opens a
// numbered document, lays out the grid with showGrid(), sends mouse events to cells and reads the
// resulting page order back from the page text with order().
class TestPageEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // dialogs
    void blankDialogPosition_data();
    void blankDialogPosition();
    void blankDialogSizes();
    void blankDialogRefuses_data();
    void blankDialogRefuses();
    void fileDialogsSource_data();
    void fileDialogsSource();
    void fileDialogsPosition();

    // grid
    void columns_data();
    void columns();
    void narrowGridKeepsLayout();
    void onlyCellsInViewRender();
    void scrollBurstRendersTwice();
    void rotationSwapsThumbnail();
    void cacheStaysBounded();
    void paintsLabelAndSelection();

    // mouse
    void drops_data();
    void drops();
    void selection_data();
    void selection();
    void wheelZoomClamps();
    void menuFollowsRights_data();
    void menuFollowsRights();
    void releaseDuringBorderScrollDropsNothing();

    // commands
    void deleteAsksAndDeletesFromTheEnd();
    void deleteRefusals_data();
    void deleteRefusals();
    void rotateSelected();
    void insertCommands_data();
    void insertCommands();
    void refusedInsertsChangeNothing_data();
    void refusedInsertsChangeNothing();
    void secondStepRefusedStillRefreshes_data();
    void secondStepRefusedStillRefreshes();
    void roundTrip();
    void clipFromTheGridAllOrNone();

private:
    QString writeFile(const QByteArray& bytes, const QString& name = QString());
    OfdChildFrame* openPath(const QString& path);
    OfdChildFrame* openPages(int pages);
    // The grid of w shown at the given size, laid out, its first thumbnails rendered.
    PageEditScene* showGrid(OfdChildFrame* w, int width = 1400, int height = 900);
    // The page order as the numbers printed on the pages, with 0 for a page that carries none.
    static QList<int> order(FVDocument* doc);
    static void waitRendered(PageEditScene* g);
    // The next box takes this button (service mode would answer it first).
    static void answerBox(int button);
    // Sends one event straight to the grid's viewport; pos is in viewport coordinates.
    void mouse(PageEditScene* g, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::KeyboardModifiers mods = Qt::NoModifier);
    // Drops page from on the left part of cell to when before is true, on its right part
    // otherwise.
    void dragPage(PageEditScene* g, int from, int to, bool before);
    void click(PageEditScene* g, int page, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // An OFD whose pages carry the numbers first, first + 1, ... as text.
    QString numberedOfd(int first, int pages, const QString& name, const QString& docInfoXml = QString());

    QTemporaryDir m_tmp;
    // Handed by address to writeNumberedFile, and not reset between tests, since the directory is
    // shared by them.
    int m_fileNo = 0;
    // Replaced by every init() and handed to stopWindow() in cleanup(), so neither this pointer
    // nor the plugin may be kept from one test to the next.
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
};

void TestPageEdit::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    // The layout tests compare against plain pixel numbers, such as a column step of 435, so the
    // scale factor is fixed before a window is built.
    FVUtil_setScaleFactor(1.0);
}

void TestPageEdit::init()
{
    // Every box a test expects is answered through the seam; one it does not expect is
    // answered by service mode and reported by cleanup().
    m_mw = startWindow(WindowSetup().serviceMode(true).productRibbon().size(1500, 1000), m_plugin);
}

void TestPageEdit::cleanup()
{
    // An answer still queued means that a box, dialog or file picker the test announced never came
    // up. Menu answers are not looked at here; the test that queues them checks them itself.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingDialogResults(), 0);
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    // Boxes answered through the queue are recorded too, so the service mode mark is what tells an
    // unexpected box from an expected one.
    for (const FVTestSeams::MessageBoxRecord& r : FVTestSeams::messageBoxes())
        QVERIFY2(!r.serviceMode, qPrintable(QStringLiteral("unexpected box %1 / %2").arg(r.title, r.text)));
    stopWindow(m_plugin, m_mw);
}

QString TestPageEdit::writeFile(const QByteArray& bytes, const QString& name)
{
    // Without a name the file is called doc.ofd. Tests that write several sources name them, which
    // also lets a test give plain text an OFD suffix.
    return writeNumberedFile(m_tmp.path(), &m_fileNo, bytes, name.isEmpty() ? QStringLiteral("doc.ofd") : name);
}

OfdChildFrame* TestPageEdit::openPath(const QString& path)
{
    // Opened with the rights from allPermitted(), so a test about missing rights takes them away
    // afterwards through the document's properties.
    return openOfdWindow(m_plugin, m_mw, path, allPermitted());
}

OfdChildFrame* TestPageEdit::openPages(int pages)
{
    return openPath(writeFile(ofdBytes(pages)));
}

void TestPageEdit::answerBox(int button)
{
    // Service mode is not switched back on here; the next init() does that. Call this directly
    // before the command that raises the box, and only when a box is certain to come, because
    // cleanup() fails on an unused answer.
    FVMessageBox::setServiceMode(false);
    FVTestSeams::queueMessageBoxAnswer(button);
}

void TestPageEdit::waitRendered(PageEditScene* g)
{
    // On a timeout this returns from the helper alone: the test is marked as failed, but the
    // calling function goes on.
    QTRY_VERIFY_WITH_TIMEOUT(!g->isRendering(), 20000);
}

// The default size gives three columns with two rows in view, the second cut off at the bottom.
// Tests that click on later pages pass a greater height, so that their cells are in view without
// scrolling.
PageEditScene* TestPageEdit::showGrid(OfdChildFrame* w, int width, int height)
{
    PageEditScene* g = w->pageEditScene();
    g->setVisible(true);
    // The window settles its own layout first; then the grid gets the size under test.
    fvSettle();
    g->resize(width, height);
    // A different width is logged and the test goes on, which explains a column count that then
    // comes out wrong.
    if (g->width() != width)
        qWarning("grid width %d", g->width());
    // Lays the cells out for the new size and requests their thumbnails. Waiting here means that
    // callers start with finished thumbnails and can count the requests from a settled state.
    g->updateContent();
    waitRendered(g);
    return g;
}

QList<int> TestPageEdit::order(FVDocument* doc)
{
    QList<int> out;
    for (int p = 1; p <= doc->getPageCount(); ++p) {
        const QString text = doc->engine()->pageString(p);
        // The number is what stands between the first 第 and the first 页. For "第12页" a is 0 and b
        // is 3, so mid(1, 2) gives "12". A missing mark, or marks in the wrong order, gives 0,
        // which the expected lists use for blank, picture and PDF pages.
        const int a = text.indexOf(QStringLiteral("第")), b = text.indexOf(QStringLiteral("页"));
        out << (a >= 0 && b > a ? text.mid(a + 1, b - a - 1).toInt() : 0);
    }
    return out;
}

void TestPageEdit::mouse(PageEditScene* g, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                         Qt::KeyboardModifiers mods)
{
    // Qt reports the buttons held after the event: the left button during a press or a move, none
    // once it is released. A move without a held button would not count as a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, pos, g->viewport()->mapToGlobal(pos), button, held, mods);
    // Delivered synchronously, so the grid has handled the event when this returns. The real
    // pointer does not move; a test that depends on its position sets it separately.
    QApplication::sendEvent(g->viewport(), &e);
}

void TestPageEdit::dragPage(PageEditScene* g, int from, int to, bool before)
{
    // Both cells are measured before the press, so a change of the grid during the drag cannot
    // shift the points used here. They are viewport positions, so source and target should be in
    // view.
    const QPoint start = g->cellRect(from).center();
    const QRect target = g->cellRect(to);
    // The side is chosen by staying 20 pixels inside the left or right edge of the target cell,
    // well away from its middle.
    const QPoint end(before ? target.left() + 20 : target.right() - 20, target.center().y());
    mouse(g, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A short first move starts the drag near the source before the pointer jumps to the target.
    // The release then happens exactly where the last move was.
    mouse(g, QEvent::MouseMove, start + QPoint(15, 15), Qt::NoButton);
    mouse(g, QEvent::MouseMove, end, Qt::NoButton);
    mouse(g, QEvent::MouseButtonRelease, end, Qt::LeftButton);
}

void TestPageEdit::click(PageEditScene* g, int page, Qt::KeyboardModifiers mods)
{
    // Press and release at the same point with no move between them, so this selects and does not
    // drag.
    mouse(g, QEvent::MouseButtonPress, g->cellRect(page).center(), Qt::LeftButton, mods);
    mouse(g, QEvent::MouseButtonRelease, g->cellRect(page).center(), Qt::LeftButton, mods);
}

QString TestPageEdit::numberedOfd(int first, int pages, const QString& name, const QString& docInfoXml)
{
    return writeFile(numberedOfdBytes(first, pages, docInfoXml), name);
}

// ---- dialogs ------------------------------------------------------------------

void TestPageEdit::blankDialogPosition_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("location");
    // The one-based number the new page will have. After page 5 that is 6, before it 5.
    QTest::addColumn<int>("expected");
    QTest::newRow("page 5 of 12, after") << 5 << "insertAssign" << 1 << 6;
    QTest::newRow("page 5 of 12, before") << 5 << "insertAssign" << 0 << 5;
    // With no current page the dialog starts at the tail: after the last of 12 pages is 13, before
    // it is 12. Both 0 and -1 stand for no current page.
    QTest::newRow("none, after") << 0 << "insertTail" << 1 << 13;
    QTest::newRow("none, before") << -1 << "insertTail" << 0 << 12;
    QTest::newRow("head, before") << 5 << "insertHead" << 0 << 1;
    QTest::newRow("head, after") << 5 << "insertHead" << 1 << 2;
}

void TestPageEdit::blankDialogPosition()
{
    QFETCH(int, current);
    QFETCH(QString, choice);
    QFETCH(int, location);
    QFETCH(int, expected);
    // The dialog is given the main window and not a document, so the twelve pages come from the
    // window opened here.
    QVERIFY(openPages(12));
    FVInsertEmptyPageDlg dlg(current, m_mw);
    auto* assign = dlg.findChild<QLineEdit*>("assignPage");
    // The state on opening is checked before the row's choice is made: a current page fills the
    // page field and selects the button for a given page, no current page leaves the field empty
    // and selects the tail.
    QCOMPARE(assign->text(), current > 0 ? QString::number(current) : QString());
    QVERIFY(dlg.findChild<QRadioButton*>(current > 0 ? "insertAssign" : "insertTail")->isChecked());
    QCOMPARE(dlg.findChild<QLabel*>("pageCount")->text(), QStringLiteral("（共12页）"));
    dlg.findChild<QRadioButton*>(choice)->setChecked(true);
    dlg.findChild<QComboBox*>("location")->setCurrentIndex(location);
    QCOMPARE(dlg.getInsertPageNo(), expected);
}

void TestPageEdit::blankDialogSizes()
{
    // 209.6 x 296.5 mm: rounded to 210 x 297 in the default entry.
    OfdBuilder b;
    b.addPage(QString(), QSizeF(209.6, 296.5));
    QVERIFY(openPath(writeFile(b.build())));
    FVInsertEmptyPageDlg dlg(1, m_mw);
    auto* combo = dlg.findChild<QComboBox*>("sizeCombo");
    auto* width = dlg.findChild<QLineEdit*>("width");
    auto* height = dlg.findChild<QLineEdit*>("height");
    // The count is the baseline for the next step: typing a size of one's own adds one entry and
    // selects it.
    QCOMPARE(combo->count(), 13);
    QCOMPARE(combo->currentText(), QStringLiteral("默认页面大小(210x297毫米)"));
    QCOMPARE(dlg.getPageSize(), QSizeF(210, 297));

    width->setText(QStringLiteral("100"));
    height->setText(QStringLiteral("200"));
    QCOMPARE(combo->count(), 14);
    QCOMPARE(combo->currentText(), QStringLiteral("自定义(100x200毫米)"));
    // Choosing a preset takes over its numbers but ends on the custom entry, which now shows
    // 210x297. Code that reads the combo afterwards will not find the preset selected.
    combo->setCurrentIndex(combo->findText(QStringLiteral("A4 (210x297毫米)")));
    QCOMPARE(combo->currentText(), QStringLiteral("自定义(210x297毫米)"));
    QCOMPARE(dlg.getPageSize(), QSizeF(210, 297));

    // Typed sizes keep their decimals, unlike the page's own size in the default entry. An emptied
    // field leaves a gap in the entry's text and counts as 0 in the size.
    width->setText(QStringLiteral("12.5"));
    height->clear();
    QCOMPARE(combo->currentText(), QStringLiteral("自定义(12.5x毫米)"));
    QCOMPARE(dlg.getPageSize(), QSizeF(12.5, 0));
}

void TestPageEdit::blankDialogRefuses_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("message");   // empty: accepted
    QTest::newRow("empty page") << "" << "210" << "请指定插入位置！";
    QTest::newRow("past the end") << "12" << "210" << "请指定插入位置！";   // 13 after 12 of 12 is fine
    QTest::newRow("zero width") << "3" << "0" << "页面宽度和高度必须大于0！";
    QTest::newRow("fine") << "3" << "210" << "";
}

void TestPageEdit::blankDialogRefuses()
{
    QFETCH(QString, page);
    QFETCH(QString, width);
    QFETCH(QString, message);
    QVERIFY(openPages(12));
    FVInsertEmptyPageDlg dlg(1, m_mw);
    dlg.findChild<QLineEdit*>("assignPage")->setText(page);
    dlg.findChild<QLineEdit*>("width")->setText(width);
    if (page == "12")   // 12 "之后" is 13, the end: allowed; "之后" of a page past it is not
        dlg.findChild<QLineEdit*>("assignPage")->setText(QStringLiteral("13"));
    // Queued for the refused rows alone; on the accepted row the answer would be left over and
    // cleanup() would report it.
    if (!message.isEmpty())
        answerBox(0x400);
    // Shown without a modal loop, so the click is handled here and the dialog's result and
    // visibility can be read straight afterwards.
    dlg.show();
    QTest::mouseClick(dlg.findChild<QPushButton*>("ok"), Qt::LeftButton);
    if (message.isEmpty()) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        return;
    }
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, message);
    // A refusal leaves the dialog open, so the user can correct the field.
    QVERIFY(dlg.isVisible());
}

void TestPageEdit::fileDialogsSource_data()
{
    QTest::addColumn<QString>("path");
    // Whether a page range can be chosen. None of the paths needs to exist: the kind is taken from
    // the suffix, with capitals treated like small letters, and a missing suffix counts as a
    // source without a range.
    QTest::addColumn<bool>("partial");
    QTest::newRow("PDF in capitals") << "/x/X.PDF" << true;
    QTest::newRow("ofd") << "/x/a.ofd" << true;
    QTest::newRow("png") << "/x/a.png" << false;
    QTest::newRow("tif") << "/x/a.tif" << false;
    QTest::newRow("no suffix") << "/x/a" << false;
}

void TestPageEdit::fileDialogsSource()
{
    QFETCH(QString, path);
    QFETCH(bool, partial);
    QVERIFY(openPages(10));
    FVInsertFileDlg ins(3, path, m_mw);
    FVReplacePageDlg rep(3, path, m_mw);
    FVAppendFileDlg app(path, m_mw);
    // The range is typed even where the range button is off and its group disabled, to show that
    // such a source still answers with all pages.
    for (FVDialog* d : QList<FVDialog*>{&ins, &rep, &app}) {
        QCOMPARE(d->findChild<QWidget*>("partPageGroup")->isEnabled(), partial);
        d->findChild<QRadioButton*>("partPage")->setChecked(partial);
        d->findChild<QLineEdit*>("pageDesc")->setText(QStringLiteral("1-3,5"));
    }
    const QString expected = partial ? QStringLiteral("1-3,5") : QStringLiteral("*");
    QCOMPARE(ins.getPageDesc(), expected);
    QCOMPARE(rep.getPageDesc(), expected);
    QCOMPARE(app.getPageDesc(), expected);
    QCOMPARE(ins.fileName(), path);
    // All pages answers "*" whatever the range field holds.
    ins.findChild<QRadioButton*>("allPage")->setChecked(true);
    QCOMPARE(ins.getPageDesc(), QStringLiteral("*"));
    // Another source picked: a picture forces all pages.
    FVTestSeams::queueFileAnswer(QStringLiteral("/x/b.jpg"));
    // The picker takes the queued answer during this click. On the PDF and OFD rows the range
    // button was checked before, so this also covers changing from a source with a range to one
    // without.
    QTest::mouseClick(rep.findChild<QPushButton*>("selFileBtn"), Qt::LeftButton);
    QCOMPARE(rep.fileName(), QStringLiteral("/x/b.jpg"));
    QCOMPARE(rep.getPageDesc(), QStringLiteral("*"));
    QCOMPARE(FVTestSeams::filePickers().last().filter, QStringLiteral("文件(*.ofd *.pdf *.jpg *.png *.tif *.tiff)"));
    // Append takes OK at once.
    app.show();
    QTest::mouseClick(app.findChild<QPushButton*>("ok"), Qt::LeftButton);
    QCOMPARE(app.result(), int(QDialog::Accepted));
}

void TestPageEdit::fileDialogsPosition()
{
    QVERIFY(openPages(10));
    FVInsertFileDlg ins(3, QStringLiteral("/x/a.ofd"), m_mw);
    // Inserting goes behind the current page, so page 3 gives 4. With no current page it goes
    // behind the last of 10, which gives 11.
    QCOMPARE(ins.getInsertPageNo(), 4);
    FVInsertFileDlg atEnd(0, QStringLiteral("/x/a.ofd"), m_mw);
    QCOMPARE(atEnd.getInsertPageNo(), 11);

    FVReplacePageDlg rep(3, QStringLiteral("/x/a.ofd"), m_mw);
    // Replacing names the page itself and not the place behind it, so the same three choices give
    // 3, 1 and 10, and the tail is the last existing page.
    QCOMPARE(rep.getInsertPageNo(), 3);
    rep.findChild<QRadioButton*>("insertHead")->setChecked(true);
    QCOMPARE(rep.getInsertPageNo(), 1);
    rep.findChild<QRadioButton*>("insertTail")->setChecked(true);
    QCOMPARE(rep.getInsertPageNo(), 10);

    // Only an existing page can be replaced: 0 and 11 are refused, the dialog stays.
    for (const QString& page : {QStringLiteral("0"), QStringLiteral("11")}) {
        // A new dialog for each value, so the second refusal does not depend on what the first one
        // left behind.
        FVReplacePageDlg bad(0, QStringLiteral("/x/a.ofd"), m_mw);
        bad.findChild<QLineEdit*>("assignPage")->setText(page);
        bad.show();
        answerBox(0x400);
        QTest::mouseClick(bad.findChild<QPushButton*>("ok"), Qt::LeftButton);
        QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("请指定插入位置！"));
        QVERIFY(bad.isVisible());
    }
}

// ---- grid -----------------------------------------------------------------------

void TestPageEdit::columns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("one") << 600 << 1;
    QTest::newRow("just two") << 980 << 2;
    QTest::newRow("three") << 1400 << 3;
}

void TestPageEdit::columns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    OfdChildFrame* w = openPages(7);
    QVERIFY(w);
    PageEditScene* g = showGrid(w, width);
    QCOMPARE(g->columnCount(), columns);
    // Every row counted full.
    QCOMPARE(g->cellPositions().size(), (7 + columns - 1) / columns * columns);
    QCOMPARE(g->cellPositions().first().y(), 25);
    if (columns == 3) {
        QCOMPARE(g->cellPositions().size(), 9);
        QCOMPARE(g->cellPositions().at(1).x() - g->cellPositions().at(0).x(), 410 + 25);
        // The second row starts at 640: the top margin of 25, a cell of 570, its label strip of 20
        // and a gap of 25. The row step is therefore 615.
        QCOMPARE(g->cellPositions().at(3).y(), 25 + 25 + 20 + 570);
    }
}

void TestPageEdit::narrowGridKeepsLayout()
{
    OfdChildFrame* w = openPages(7);
    QVERIFY(w);
    PageEditScene* g = showGrid(w, 1400);
    const QList<QPoint> before = g->cellPositions();
    const int range = g->verticalScrollBar()->maximum();
    // 400 pixels cannot hold even one cell of 410. Instead of a layout with no columns the grid
    // keeps the last good one, with the same positions and scroll range, and updateContent()
    // requests no thumbnails at this width.
    g->resize(400, 900);
    QCOMPARE(g->cellPositions(), before);
    QCOMPARE(g->verticalScrollBar()->maximum(), range);
    // A press over the old cells selects nothing new while there is no column.
    const int requests = g->thumbnailRequests();
    g->updateContent();
    QCOMPARE(g->thumbnailRequests(), requests);
}

void TestPageEdit::onlyCellsInViewRender()
{
    OfdChildFrame* w = openPages(60);
    QVERIFY(w);
    PageEditScene* g = showGrid(w, 1400, 900);
    // Two rows of three are in view (the second only partly).
    QCOMPARE(g->thumbnailRequests(), 6);
    QCOMPARE(g->cachedPages(), (QList<int>{1, 2, 3, 4, 5, 6}));
    // Calls the delayed scroll handler by name, without waiting for its timer. The six pages are
    // cached already, so it must not request them again.
    QMetaObject::invokeMethod(g, "onDelayScrollTimeOut");
    QCOMPARE(g->thumbnailRequests(), 6);

    // A change signal carrying false still makes the next updateContent render anew.
    emit w->getDoc()->docModifyed(false);
    g->updateContent();
    // The same six pages are requested a second time, which makes 12. The later call finds them
    // fresh again and adds nothing, so one change signal costs one new round.
    QCOMPARE(g->thumbnailRequests(), 12);
    waitRendered(g);
    g->updateContent();
    QCOMPARE(g->thumbnailRequests(), 12);
}

void TestPageEdit::scrollBurstRendersTwice()
{
    OfdChildFrame* w = openPages(60);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    // Counted from here, because showing the grid has already made passes of its own.
    const int passes = g->renderPasses();
    for (int i = 1; i <= 5; ++i)
        g->verticalScrollBar()->setValue(i * 200);
    // The first of the five scroll steps renders at once and the others wait for the delayed pass.
    // No events are processed during the loop, so that timer cannot have fired yet and the count
    // is exactly one higher.
    QCOMPARE(g->renderPasses(), passes + 1);
    QTRY_COMPARE(g->renderPasses(), passes + 2);
    fvSettle(); // the delayed pass was the last one pending
    QCOMPARE(g->renderPasses(), passes + 2);
    waitRendered(g);
    // The pages in view at the end are the ones rendered.
    QVERIFY(g->cachedPages().contains(g->pagesInView().last()));
}

void TestPageEdit::rotationSwapsThumbnail()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    const QSize upright = g->cachedThumbnail(1).size();
    QVERIFY(upright.height() > upright.width());
    w->getDoc()->setRotate(90);
    waitRendered(g);
    // A thumbnail can be missing for a while after the turn, so the check waits until a new one is
    // in the cache.
    QTRY_VERIFY(!g->cachedThumbnail(1).isNull());
    // Turned on its side, the page fits the same cell: its width and height change places.
    const QSize turned = g->cachedThumbnail(1).size();
    // Shapes are compared instead of pixel sizes, since the turned page may be scaled differently
    // to fit the cell. An A4 page has a ratio of about 0.71 upright and 1.41 turned, far apart
    // beside the tolerance of 0.02.
    QVERIFY2(qAbs(double(turned.width()) / turned.height() - double(upright.height()) / upright.width()) < 0.02,
             qPrintable(QStringLiteral("%1x%2").arg(turned.width()).arg(turned.height())));
}

void TestPageEdit::cacheStaysBounded()
{
    OfdChildFrame* w = openPages(60);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    const qint64 one = g->cachedThumbnail(1).sizeInBytes();
    // Set from the size of a real thumbnail, so the limit means about twelve pages at whatever
    // size the cells have. Six are in view at the top, and sixty pages cannot all fit.
    g->setCacheLimit(one * 12);   // more than a screen of cells
    QScrollBar* bar = g->verticalScrollBar();
    // A scroll renders at once and once more after a short delay: the second pass is waited for.
    auto scrollTo = [g, bar](int v) {
        const int passes = g->renderPasses();
        // Setting the value the bar already has sends no change signal and causes no pass. The
        // first step, at 0, is such a case, and waiting for two passes there would run into the
        // timeout.
        const bool moves = bar->value() != v;
        bar->setValue(v);
        return !moves || QTest::qWaitFor([g, passes] { return g->renderPasses() >= passes + 2; }, 10000);
    };
    // Half a page at a time, so that the rows come into view one after another and the cache has
    // to drop pages along the way. The limit is checked at every stop, not just at the end.
    for (int v = 0; v <= bar->maximum(); v += bar->pageStep() / 2) {
        QVERIFY(scrollTo(v));
        waitRendered(g);
        QVERIFY2(g->cacheBytes() <= g->cacheLimit(), qPrintable(QString::number(g->cacheBytes())));
    }
    // Shows that the limit was kept by dropping pages; a cache that never filled would pass the
    // check in the loop as well.
    QVERIFY(!g->cachedPages().contains(1));
    // Back at the top, the dropped first page renders again.
    QVERIFY(scrollTo(0));
    waitRendered(g);
    QVERIFY(g->cachedPages().contains(1));
}

void TestPageEdit::paintsLabelAndSelection()
{
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    const QRect cell = g->cellRect(1);
    mouse(g, QEvent::MouseButtonPress, cell.center(), Qt::LeftButton);
    mouse(g, QEvent::MouseButtonRelease, cell.center(), Qt::LeftButton);
    QCOMPARE(g->selectedPages(), QList<int>{1});
    const QImage shot = g->viewport()->grab().toImage();
    // A copy of the second cell has its own origin, so its border is read at x = 2, while the
    // selected cell is read at its place in the whole viewport.
    const QImage other = shot.copy(g->cellRect(2));
    // The 5-pixel border of a selected cell is the blue fill over the background; of another, grey.
    const QColor selected = shot.pixelColor(cell.left() + 2, cell.center().y());
    const QColor plain = other.pixelColor(2, other.height() / 2);
    // Clearly more blue than red means the selection colour. For the other cell the two channels
    // must be nearly equal, which is what makes a colour grey.
    QVERIFY2(selected.blue() > selected.red() + 30, qPrintable(selected.name()));
    QVERIFY2(qAbs(plain.blue() - plain.red()) < 10, qPrintable(plain.name()));
    // The label strip under the cell holds dark text.
    const QImage label = shot.copy(cell.left(), cell.bottom() + 1, cell.width(), 20);
    int dark = 0;
    // Counts the pixels darker than 100 on the grey scale from 0 to 255. The text itself is not
    // read; a few dozen dark pixels are enough to show that something was drawn.
    for (int y = 0; y < label.height(); ++y)
        for (int x = 0; x < label.width(); ++x)
            dark += qGray(label.pixel(x, y)) < 100;
    QVERIFY(dark > 20);
    shot.save(QDir(QCoreApplication::applicationDirPath()).filePath("pageedit-grid.png"));
}

// ---- mouse ----------------------------------------------------------------------

void TestPageEdit::drops_data()
{
    // The number is cast to PageEditScene::PageOperator: 0 moves, 1 copies, 2 exchanges.
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("before");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<QList<int>>("expected");
    using L = QList<int>;
    // The page is taken out and put back beside the target. Moving 2 before 5 leaves 1, 3, 4 in
    // front of it, and the source and target numbers are those from before the drop.
    QTest::newRow("move 2 before 5") << 0 << true << 2 << 5 << L{1, 3, 4, 2, 5, 6};
    QTest::newRow("move 2 after 5") << 0 << false << 2 << 5 << L{1, 3, 4, 5, 2, 6};
    QTest::newRow("move 5 before 2") << 0 << true << 5 << 2 << L{1, 5, 2, 3, 4, 6};
    QTest::newRow("move 5 after 2") << 0 << false << 5 << 2 << L{1, 2, 5, 3, 4, 6};
    QTest::newRow("move 6 before 1") << 0 << true << 6 << 1 << L{6, 1, 2, 3, 4, 5};
    QTest::newRow("move onto itself") << 0 << true << 3 << 3 << L{1, 2, 3, 4, 5, 6};
    QTest::newRow("copy 2 before 5") << 1 << true << 2 << 5 << L{1, 2, 3, 4, 2, 5, 6};
    QTest::newRow("copy 5 after 2") << 1 << false << 5 << 2 << L{1, 2, 5, 3, 4, 5, 6};
    // A copy dropped on its own page duplicates it, while a move or an exchange there changes
    // nothing.
    QTest::newRow("copy onto itself, after") << 1 << false << 3 << 3 << L{1, 2, 3, 3, 4, 5, 6};
    QTest::newRow("exchange 2 with 5") << 2 << true << 2 << 5 << L{1, 5, 3, 4, 2, 6};
    QTest::newRow("exchange 5 with 2") << 2 << true << 5 << 2 << L{1, 5, 3, 4, 2, 6};
    // Neighbours are tried in both directions, because an exchange is carried out as two moves and
    // the first shifts the page the second needs. The side of the cell makes no difference to an
    // exchange.
    QTest::newRow("exchange 3 with 4") << 2 << false << 3 << 4 << L{1, 2, 4, 3, 5, 6};
    QTest::newRow("exchange 4 with 3") << 2 << false << 4 << 3 << L{1, 2, 4, 3, 5, 6};
    QTest::newRow("exchange onto itself") << 2 << true << 3 << 3 << L{1, 2, 3, 4, 5, 6};
}

void TestPageEdit::drops()
{
    QFETCH(int, op);
    QFETCH(bool, before);
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QList<int>, expected);
    OfdChildFrame* w = openPages(6);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    g->setPageOpe(PageEditScene::PageOperator(op));
    dragPage(g, source, target, before);
    QCOMPARE(order(w->getDoc()), expected);
    // A drop that changes nothing must not mark the document as modified either, or closing it
    // would count as losing changes.
    const bool changed = expected != QList<int>{1, 2, 3, 4, 5, 6};
    QCOMPARE(w->getDoc()->isDocModifyed(), changed);
    // The selection holds page numbers, and after a change of order those would point at other
    // pages.
    if (changed)
        QVERIFY(g->selectedPages().isEmpty());
    waitRendered(g);
    // All six pages are in view. The cache must hold exactly these again, so no thumbnail from
    // before the change is kept under a number that has moved or gone.
    QCOMPARE(g->cachedPages(), g->pagesInView());
}

void TestPageEdit::selection_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QList<int>>("clicks");   // negative: with Ctrl; above 100: with Shift (page + 100)
    QTest::addColumn<QList<int>>("expected");
    using L = QList<int>;
    QTest::newRow("plain clicks") << 0 << L{2, 4} << L{4};
    // The selection keeps the order of the clicks: 2, 4, 1 is not sorted. A Ctrl click on a
    // selected page takes it out again.
    QTest::newRow("ctrl adds") << 0 << L{2, -4, -1} << L{2, 4, 1};
    QTest::newRow("ctrl toggles off") << 0 << L{2, -4, -2} << L{4};
    QTest::newRow("shift range") << 0 << L{2, 105} << L{2, 3, 4, 5};
    // A Shift range runs from the page clicked before to this one and comes out in ascending
    // order, whichever end was clicked first. With no earlier click it is just the page itself.
    QTest::newRow("shift range downwards") << 0 << L{5, 102} << L{2, 3, 4, 5};
    QTest::newRow("first click with shift") << 0 << L{103} << L{3};
    // Copy and exchange work on a single page, so Ctrl and Shift have no effect there and the last
    // click wins.
    QTest::newRow("copy: ctrl selects one") << 1 << L{2, -4} << L{4};
    QTest::newRow("exchange: shift selects one") << 2 << L{2, 105} << L{5};
}

void TestPageEdit::selection()
{
    QFETCH(int, op);
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, expected);
    OfdChildFrame* w = openPages(6);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    g->setPageOpe(PageEditScene::PageOperator(op));
    for (int c : clicks) {
        // Undoes the coding of the list: 105 is page 5 with Shift, -4 is page 4 with Ctrl, 2 is a
        // plain click on page 2.
        const int page = c > 100 ? c - 100 : qAbs(c);
        const Qt::KeyboardModifiers mods = c > 100 ? Qt::ShiftModifier : c < 0 ? Qt::ControlModifier : Qt::NoModifier;
        mouse(g, QEvent::MouseButtonPress, g->cellRect(page).center(), Qt::LeftButton, mods);
        mouse(g, QEvent::MouseButtonRelease, g->cellRect(page).center(), Qt::LeftButton, mods);
    }
    QCOMPARE(g->selectedPages(), expected);
}

void TestPageEdit::wheelZoomClamps()
{
    OfdChildFrame* w = openPages(6);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    auto wheel = [g](int delta, Qt::KeyboardModifiers mods) {
        // An angle delta of 120 is one notch of an ordinary wheel; the pixel delta is left empty,
        // as for a mouse.
        QWheelEvent e(QPointF(100, 100), g->viewport()->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g->viewport(), &e);
    };
    // Forty notches are far more than the range needs, so the scale must stop at its upper end of
    // 4.0, and below at 0.4.
    for (int i = 0; i < 40; ++i)
        wheel(120, Qt::ControlModifier);
    QCOMPARE(g->scale(), 4.0f);
    for (int i = 0; i < 40; ++i)
        wheel(-120, Qt::ControlModifier);
    QVERIFY(qAbs(g->scale() - 0.4f) < 1e-5);
    const int columns = g->columnCount();
    // Without Ctrl the wheel must leave the scale alone, and the column count with it.
    wheel(120, Qt::NoModifier);
    QVERIFY(qAbs(g->scale() - 0.4f) < 1e-5);
    QCOMPARE(g->columnCount(), columns);
}

// Releasing while the grid scrolls under the pointer drops nothing, and the drag leaves no
// target behind for the next one.
void TestPageEdit::releaseDuringBorderScrollDropsNothing()
{
    OfdChildFrame* w = openPages(30);
    QVERIFY(w);
    PageEditScene* g = showGrid(w, 1400, 900);
    const L unchanged = [] { L l; for (int i = 1; i <= 30; ++i) l << i; return l; }();
    const QPoint start = g->cellRect(2).center();
    // Five pixels above the lower edge of the viewport, where holding a dragged page makes the
    // grid scroll.
    const QPoint border(g->cellRect(5).left() + 20, g->viewport()->height() - 5);
    // The sent events do not move the real pointer. It is placed by hand, so that code asking for
    // the cursor position while scrolling finds it at the border too.
    QCursor::setPos(g->viewport()->mapToGlobal(border));
    mouse(g, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(g, QEvent::MouseMove, start + QPoint(15, 15), Qt::NoButton);
    // The drag first passes over cell 5, which gives it a target. The release at the border must
    // not use that earlier target.
    mouse(g, QEvent::MouseMove, QPoint(g->cellRect(5).left() + 20, g->cellRect(5).center().y()), Qt::NoButton);
    mouse(g, QEvent::MouseMove, border, Qt::NoButton);
    QTRY_VERIFY_WITH_TIMEOUT(g->isBorderScrolling(), 5000);
    mouse(g, QEvent::MouseButtonRelease, border, Qt::LeftButton);
    QCOMPARE(order(w->getDoc()), unchanged);
    QVERIFY(!w->getDoc()->isDocModifyed());
    // The scroll ends and does not start again once the button is up.
    QTRY_VERIFY(!g->isBorderScrolling());
    const int scrolled = g->verticalScrollBar()->value();
    // Makes sure the grid really moved; otherwise the release would have been tested without a
    // scroll.
    QVERIFY(scrolled > 0);
    // The border scroll's timer (half a second) would start it again by now: the time is what
    // is looked at.
    QTest::qWait(800);
    QCOMPARE(g->verticalScrollBar()->value(), scrolled);

    // A later drag released outside every cell drops nothing either.
    g->verticalScrollBar()->setValue(0);
    // The real pointer leaves the border as well, so this second drag cannot set off another
    // scroll.
    QCursor::setPos(g->viewport()->mapToGlobal(QPoint(5, 5)));
    const QPoint from = g->cellRect(3).center();
    const QPoint margin(5, from.y());
    mouse(g, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(g, QEvent::MouseMove, margin, Qt::NoButton);
    mouse(g, QEvent::MouseButtonRelease, margin, Qt::LeftButton);
    QCOMPARE(order(w->getDoc()), unchanged);
    QVERIFY(!w->getDoc()->isDocModifyed());
    // And a plain drag still works.
    dragPage(g, 2, 5, true);
    QCOMPARE(order(w->getDoc()).mid(0, 6), (L{1, 3, 4, 2, 5, 6}));
}

void TestPageEdit::menuFollowsRights_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("exportRight");
    QTest::addColumn<QString>("entry");
    // Whether choosing the entry runs its command. Deleting needs the edit right and a second
    // page, since a document has to keep one. Extracting leaves the document as it is and depends
    // on the export right alone.
    QTest::addColumn<bool>("enabled");
    QTest::newRow("delete, one page") << 1 << true << true << "删除页面" << false;
    QTest::newRow("delete, two pages") << 2 << true << true << "删除页面" << true;
    QTest::newRow("delete, no edit") << 2 << false << true << "删除页面" << false;
    QTest::newRow("insert blank, no edit") << 2 << false << true << "插入空白页" << false;
    QTest::newRow("insert file, no edit") << 2 << false << true << "插入文件" << false;
    QTest::newRow("replace, no edit") << 2 << false << true << "替换页面" << false;
    QTest::newRow("extract, no edit") << 2 << false << true << "提取页面" << true;
    QTest::newRow("extract, no export right") << 2 << true << false << "提取页面" << false;
}

void TestPageEdit::menuFollowsRights()
{
    QFETCH(int, pages);
    QFETCH(bool, edit);
    QFETCH(bool, exportRight);
    QFETCH(QString, entry);
    QFETCH(bool, enabled);
    OfdChildFrame* w = openPages(pages);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    w->getDoc()->setDocProperty(QStringLiteral("PermsEdit"), edit);
    w->getDoc()->setDocProperty(QStringLiteral("PermsExport"), exportRight);
    // An enabled entry runs its command: each asks something of the user first.
    FVTestSeams::queueMenuAnswer(entry);
    if (enabled && entry == QStringLiteral("删除页面"))
        answerBox(0x400);   // nothing selected
    // The result 0 turns the dialog down, so nothing is extracted; that it came up is all that is
    // needed.
    if (enabled && entry == QStringLiteral("提取页面"))
        FVTestSeams::queueDialogResult(0);
    QMetaObject::invokeMethod(g, "onCustomContextMenuRequested", Q_ARG(QPoint, QPoint(10, 10)));
    QCOMPARE(FVTestSeams::pendingMenuAnswers(), 0);
    // One box or dialog proves that the command started. None proves that choosing a disabled
    // entry did nothing.
    QCOMPARE(FVTestSeams::messageBoxes().size() + FVTestSeams::dialogs().size(), enabled ? 1 : 0);

    // Without the edit right pages are still selected, but not dragged.
    if (!edit) {
        // With the right to edit this drag would give 2, 1. The press still selects page 1, so the
        // missing right stops the drop and not the click.
        dragPage(g, 1, 2, false);
        QCOMPARE(order(w->getDoc()), (QList<int>{1, 2}));
        QCOMPARE(g->selectedPages(), QList<int>{1});
    }
}

// ---- commands -------------------------------------------------------------------

void TestPageEdit::deleteAsksAndDeletesFromTheEnd()
{
    OfdChildFrame* w = openPages(10);
    QVERIFY(w);
    // Ten pages take four rows. The last starts at 25 + 3 * 615 = 1870 and its cell ends at 2440,
    // within the 2600 pixels.
    PageEditScene* g = showGrid(w, 1400, 2600);   // all ten cells in view
    for (int p : {5, 2, 9}) {
        mouse(g, QEvent::MouseButtonPress, g->cellRect(p).center(), Qt::LeftButton, Qt::ControlModifier);
        mouse(g, QEvent::MouseButtonRelease, g->cellRect(p).center(), Qt::LeftButton, Qt::ControlModifier);
    }
    answerBox(0x4000);
    // An empty list means the selected pages. They were clicked as 5, 2, 9, yet the question names
    // them in ascending order.
    g->deletePages({});
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否要删除页面 - 第2、5、9页?"));
    // Deleting 9, then 5, then 2 keeps the lower numbers valid. Starting with 2 would turn page 5
    // into page 4, and the next deletion would hit the old page 6.
    QCOMPARE(order(w->getDoc()), (QList<int>{1, 3, 4, 6, 7, 8, 10}));
    QVERIFY(g->selectedPages().isEmpty());
    QVERIFY(w->getDoc()->isDocModifyed());
    // Seven pages are left, and three columns round them up to nine positions, so the layout has
    // followed the deletion.
    QCOMPARE(g->cellPositions().size(), 9);

    // Answered No: nothing goes.
    answerBox(0x10000);
    g->deletePages({1});
    QCOMPARE(w->getDoc()->getPageCount(), 7);
}

void TestPageEdit::deleteRefusals_data()
{
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing selected") << QList<int>() << "请先选择需要删除的页面！";
    QTest::newRow("every page") << QList<int>{1, 2, 3} << "不能删除全部页面！";
    // Four entries but three different pages. Repeats have to be removed before the comparison
    // with the page count, or this list would not be recognised as the whole document.
    QTest::newRow("every page, repeated") << QList<int>{3, 1, 2, 2} << "不能删除全部页面！";
}

void TestPageEdit::deleteRefusals()
{
    QFETCH(QList<int>, pages);
    QFETCH(QString, message);
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    answerBox(0x400);
    g->deletePages(pages);
    QCOMPARE(FVTestSeams::lastMessageBox().text, message);
    QCOMPARE(w->getDoc()->getPageCount(), 3);
    QVERIFY(!w->getDoc()->isDocModifyed());
}

void TestPageEdit::rotateSelected()
{
    OfdChildFrame* w = openPages(4);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    answerBox(0x400);
    // Nothing is selected yet, so the grid asks for a selection and turns nothing.
    g->setRotate(90);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("请先选择需要旋转的页面！"));
    const QSize before = g->cachedThumbnail(1).size();
    for (int p : {3, 1}) {
        mouse(g, QEvent::MouseButtonPress, g->cellRect(p).center(), Qt::LeftButton, Qt::ControlModifier);
        mouse(g, QEvent::MouseButtonRelease, g->cellRect(p).center(), Qt::LeftButton, Qt::ControlModifier);
    }
    g->setRotate(90);
    QVERIFY(w->getDoc()->isDocModifyed());
    // Turning moves no page, so the numbers stay valid and the selection is kept, in the order of
    // the clicks, unlike after a move or a deletion.
    QCOMPARE(g->selectedPages(), (QList<int>{3, 1}));
    waitRendered(g);
    QTRY_VERIFY(!g->cachedThumbnail(1).isNull());
    const QSize turned = g->cachedThumbnail(1).size();
    QVERIFY2(turned.width() > turned.height(), qPrintable(QStringLiteral("%1x%2").arg(turned.width()).arg(turned.height())));
    // Page 2 was not selected, so its thumbnail must keep the size it had before.
    QCOMPARE(g->cachedThumbnail(2).size(), before);
    // The view shows page 1 turned too.
    const QRect area = w->getView()->getPageArea(1);
    QVERIFY2(area.width() > area.height(), qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())));
}

void TestPageEdit::insertCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("source");   // "ofd4": a 4-page OFD, "png": a picture, "": none
    QTest::addColumn<QList<int>>("expected");
    using L = QList<int>;
    QTest::newRow("blank after page 2") << "blank" << "" << L{1, 2, 0, 3};
    QTest::newRow("file, pages 1-2, after 2") << "file" << "ofd4" << L{1, 2, 1, 2, 3};
    QTest::newRow("picture, after 2") << "file" << "png" << L{1, 2, 0, 3};
    // Two source pages take the place of one: page 2 goes and source pages 1 and 2 stand there, so
    // the list grows from three to four.
    QTest::newRow("replace page 2") << "replace" << "ofd4" << L{1, 1, 2, 3};
    QTest::newRow("append") << "append" << "ofd4" << L{1, 2, 3, 1, 2};
}

void TestPageEdit::insertCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, source);
    QFETCH(QList<int>, expected);
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    mouse(g, QEvent::MouseButtonPress, g->cellRect(2).center(), Qt::LeftButton);
    mouse(g, QEvent::MouseButtonRelease, g->cellRect(2).center(), Qt::LeftButton);
    if (source == "ofd4") {
        FVTestSeams::queueFileAnswer(writeFile(ofdBytes(4), "src.ofd"));
    } else if (source == "png") {
        QImage img(200, 300, QImage::Format_RGB32);
        img.fill(Qt::green);
        const QString path = m_tmp.filePath("pic.png");
        QVERIFY(img.save(path));
        FVTestSeams::queueFileAnswer(path);
    }
    // Runs on the dialog before it is answered. The blank page dialog has no range button and the
    // picture's is disabled, so both are left as they are and the range 1-2 applies to the OFD
    // source.
    FVTestSeams::setDialogHook([](FVDialog* d) {
        if (auto* part = d->findChild<QRadioButton*>("partPage"); part && part->isEnabled()) {
            part->setChecked(true);
            d->findChild<QLineEdit*>("pageDesc")->setText(QStringLiteral("1-2"));
        }
    });
    FVTestSeams::queueDialogResult(1);
    if (command == "blank")
        g->insertEmptyPage(-1);
    else if (command == "file")
        g->insertFile(-1);
    else if (command == "replace")
        g->replacePage(-1);
    else
        g->appendFile();
    QCOMPARE(order(w->getDoc()), expected);
    QVERIFY(w->getDoc()->isDocModifyed());
    QVERIFY(g->selectedPages().isEmpty());
    QCOMPARE(w->getView()->getDoc()->getPageCount(), expected.size());
}

void TestPageEdit::refusedInsertsChangeNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("range");
    QTest::newRow("insert: not a document") << "file" << "text" << "*";
    QTest::newRow("insert: damaged OFD") << "file" << "damaged" << "*";
    // The source has four pages, so part of the range exists. The request is refused as a whole
    // and not cut down to pages 3 and 4.
    QTest::newRow("insert: range beyond") << "file" << "ofd4" << "3-9";
    QTest::newRow("replace: not a document") << "replace" << "text" << "*";
    QTest::newRow("append: range beyond") << "append" << "ofd4" << "5";
    QTest::newRow("file choice cancelled") << "file" << "" << "*";
}

void TestPageEdit::refusedInsertsChangeNothing()
{
    QFETCH(QString, command);
    QFETCH(QString, source);
    QFETCH(QString, range);
    OfdChildFrame* w = openPages(3);
    QVERIFY(w);
    PageEditScene* g = showGrid(w);
    QString path;
    if (source == "text")
        path = writeFile("just text", "notes.ofd");
    else if (source == "damaged")
        path = writeFile(ofdBytes(4).left(300), "broken.ofd");
    else if (source == "ofd4")
        path = writeFile(ofdBytes(4), "src.ofd");
    // An empty path stands for a cancelled file choice.
    FVTestSeams::queueFileAnswer(path);
    // After a cancelled choice neither a dialog nor a box may follow. Queuing answers for them
    // would leave them over for cleanup() to report.
    if (!path.isEmpty()) {
        FVTestSeams::setDialogHook([range](FVDialog* d) {
            if (range != QLatin1String("*")) {
                d->findChild<QRadioButton*>("partPage")->setChecked(true);
                d->findChild<QLineEdit*>("pageDesc")->setText(range);
            }
        });
        FVTestSeams::queueDialogResult(1);
        answerBox(0x400);
    }
    if (command == "file")
        g->insertFile(-1);
    else if (command == "replace")
        g->replacePage(-1);
    else
        g->appendFile();
    QCOMPARE(order(w->getDoc()), (QList<int>{1, 2, 3}));
    QVERIFY(!w->getDoc()->isDocModifyed());
    if (path.isEmpty()) {
        QVERIFY(FVTestSeams::dialogs().isEmpty());
        return;
    }
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
}

void TestPageEdit::secondStepRefusedStillRefreshes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<int>>("expected");
    using L = QList<int>;
    // Exchange 2 with 5 moves 5 before 3, then 2 behind; replacing page 3 inserts the new page
    // behind it, then deletes page 3. Between the two steps the document loses its last two
    // pages, so the second step finds no page to work on.
    QTest::newRow("exchange, second move refused") << "exchange" << L{1, 2, 5, 3};
    QTest::newRow("replace, deletion refused") << "replace" << L{1, 2};
}

// Once the first half of a two-step change is done the order has changed: the grid shows it
// and the document counts as modified even though the second half was refused.
void TestPageEdit::secondStepRefusedStillRefreshes()
{
    QFETCH(QString, command);
    QFETCH(QList<int>, expected);
    OfdChildFrame* w = openPages(command == "exchange" ? 6 : 3);
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    PageEditScene* g = showGrid(w);
    bool once = false;
    const auto loseLastTwo = [doc, &once] {
        // The signal may come again after the first step, and the pages must be taken away once.
        if (once)
            return;
        once = true;
        doc->deletePage(doc->getPageCount());
        doc->deletePage(doc->getPageCount());
        // Clears the modified mark between the two steps, so the mark found at the end must have
        // been set by the command itself.
        doc->changeDocStatus(false);
    };
    const int passes = g->renderPasses();
    if (command == "exchange") {
        // Connected before the drag, so the pages disappear as soon as the first move reports its
        // end and before the second one starts.
        connect(doc, &FVDocument::movePageFinished, this, loseLastTwo);
        g->setPageOpe(PageEditScene::OpeExchange);
        dragPage(g, 2, 5, true);
    } else {
        connect(doc, &FVDocument::insertPageFinished, this, loseLastTwo);
        mouse(g, QEvent::MouseButtonPress, g->cellRect(3).center(), Qt::LeftButton);
        mouse(g, QEvent::MouseButtonRelease, g->cellRect(3).center(), Qt::LeftButton);
        FVTestSeams::queueFileAnswer(writeFile(ofdBytes(1), "src.ofd"));
        FVTestSeams::queueDialogResult(1);
        // Replacing reports the refused deletion in a box, so an answer is needed. The exchange
        // ends without one, so nothing is queued in its branch.
        answerBox(0x400);
        g->replacePage(-1);
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
        QVERIFY(FVTestSeams::lastMessageBox().text.startsWith(QStringLiteral("已插入新页面，但无法删除原页面")));
    }
    QVERIFY(once);
    QCOMPARE(order(doc), expected);
    QVERIFY(doc->isDocModifyed());
    QVERIFY(g->selectedPages().isEmpty());
    QVERIFY(g->renderPasses() > passes);
    waitRendered(g);
    QCOMPARE(g->cachedPages(), g->pagesInView());
}

namespace {
// A page size in millimetres, rounded (page units are 1/96 inch).
QSize sizeMm(const QSizeF& units)
{
    // Units to inches to millimetres. An A4 width of about 793.7 units gives 793.7 * 25.4 / 96 =
    // 210; rounding absorbs the small error of storing sizes in either unit.
    return QSize(qRound(units.width() * 25.4 / 96), qRound(units.height() * 25.4 / 96));
}
}

void TestPageEdit::roundTrip()
{
    // Ten numbered pages, a title and an annotation on page 4.
    const QString original = numberedOfd(1, 10, QStringLiteral("doc.ofd"),
                                         QStringLiteral("<ofd:DocInfo><ofd:DocID>0123456789abcdef</ofd:DocID>"
                                                        "<ofd:Title>页面整理</ofd:Title></ofd:DocInfo>"));
    {
        // The engine works on the file on its own here. The block ends before the window opens the
        // same path, so the two never hold it at the same time.
        std::unique_ptr<fixdoc::Document> src = fixdoc::Document::open(original);
        QVERIFY(src);
        fixdoc::Annotation a;
        a.page = 4;
        a.type = QStringLiteral("Highlight");
        a.creator = QStringLiteral("审阅人");
        // In page units: 200 by 100 is about 53 by 26 mm, so the shape of 50 by 25 mm drawn below
        // fits inside.
        a.boundary = QRectF(100, 100, 200, 100);
        a.appearanceXml = QStringLiteral("<ofd:PathObject ID=\"0\" Boundary=\"0 0 50 25\" Fill=\"true\" Stroke=\"false\">"
                                         "<ofd:FillColor Value=\"255 255 0\"/><ofd:AbbreviatedData>M 0 0 L 50 0 L 50 25 L 0 25 C"
                                         "</ofd:AbbreviatedData></ofd:PathObject>");
        QVERIFY(src->addAnnotation(a) > 0);
        QVERIFY(src->save());
    }
    QPdfWriter pdfWriter(m_tmp.filePath("a6.pdf"));
    // Set before painting starts, since the first page takes its size then.
    pdfWriter.setPageSize(QPageSize(QPageSize::A6));
    {
        // The block ends the painter, which finishes the PDF; without that the file would be
        // incomplete when it is inserted.
        QPainter painter(&pdfWriter);
        for (int i = 1; i <= 3; ++i) {
            painter.drawText(QPointF(200, 400), QStringLiteral("PDF %1").arg(i));
            // Called between pages only, because a call after the third would add an empty fourth.
            if (i < 3)
                pdfWriter.newPage();
        }
    }
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // Stored uncompressed, so a file written again by the engine would differ.
    QVERIFY(picture.save(m_tmp.filePath("pic.png"), "PNG", 100));

    OfdChildFrame* w = openPath(original);
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    // High enough for the final 18 pages: six rows, the last starting at 25 + 5 * 615 = 3100.
    // Every cell can be clicked or dragged without scrolling.
    PageEditScene* g = showGrid(w, 1400, 4200);
    QString range;   // what the next file dialog's page range is set to ("" keeps all pages)
    // One hook serves all the dialogs that follow. It reads range by reference, so each step sets
    // the value before it opens its dialog. The blank page dialog has the size list and gets A5.
    FVTestSeams::setDialogHook([&range](FVDialog* d) {
        if (auto* combo = d->findChild<QComboBox*>("sizeCombo"))
            combo->setCurrentIndex(combo->findText(QStringLiteral("A5 (148x210毫米)")));
        auto* part = d->findChild<QRadioButton*>("partPage");
        if (part && part->isEnabled() && !range.isEmpty()) {
            part->setChecked(true);
            d->findChild<QLineEdit*>("pageDesc")->setText(range);
        }
    });
    // Selects the page, prepares the picker and the dialog, then runs the command on the
    // selection. The command is passed as a member pointer, so inserting and replacing share these
    // steps.
    const auto insert = [&](int afterPage, const QString& path, const QString& pages, void (PageEditScene::*command)(int)) {
        click(g, afterPage);
        range = pages;
        FVTestSeams::queueFileAnswer(path);
        FVTestSeams::queueDialogResult(1);
        (g->*command)(-1);
    };
    click(g, 1);
    answerBox(0x4000);
    g->deletePages({});
    QCOMPARE(order(doc), (L{2, 3, 4, 5, 6, 7, 8, 9, 10}));
    g->setPageOpe(PageEditScene::OpeMove);
    // Arguments are positions, not printed numbers. After the deletion position 3 holds the page
    // numbered 4, which is the one with the annotation, and it goes to the front.
    dragPage(g, 3, 1, true);
    QCOMPARE(order(doc), (L{4, 2, 3, 5, 6, 7, 8, 9, 10}));
    g->setPageOpe(PageEditScene::OpeExchange);
    dragPage(g, 2, 9, true);
    QCOMPARE(order(doc), (L{4, 10, 3, 5, 6, 7, 8, 9, 2}));
    g->setPageOpe(PageEditScene::OpeCopy);
    // Position 4 holds number 5 and position 6 number 7, so a second 5 appears just before 7.
    dragPage(g, 4, 6, true);
    QCOMPARE(order(doc), (L{4, 10, 3, 5, 6, 5, 7, 8, 9, 2}));
    // Back to moving, because copying and exchanging let only one page be selected, and the turn
    // below needs two.
    g->setPageOpe(PageEditScene::OpeMove);
    click(g, 1);
    click(g, 3, Qt::ControlModifier);
    g->setRotate(90);
    FVTestSeams::queueDialogResult(1);
    // With 0 as the page the dialog starts at the tail, so the blank page becomes page 11.
    g->insertEmptyPage(0);
    // From here on each step uses the positions left by the one before. Two PDF pages after
    // position 2 make 13 pages, so the next insertion, after position 13, lands behind the blank
    // page.
    insert(2, m_tmp.filePath("a6.pdf"), QStringLiteral("1-2"), &PageEditScene::insertFile);
    insert(13, numberedOfd(21, 4, QStringLiteral("more.ofd")), QStringLiteral("1-2"), &PageEditScene::insertFile);
    // The picture becomes page 2 and pushes number 10 to position 3, which is the page the next
    // step replaces with number 31.
    insert(1, m_tmp.filePath("pic.png"), QString(), &PageEditScene::insertFile);
    insert(3, numberedOfd(31, 1, QStringLiteral("one.ofd")), QString(), &PageEditScene::replacePage);
    FVTestSeams::queueFileAnswer(numberedOfd(41, 2, QStringLiteral("tail.ofd")));
    FVTestSeams::queueDialogResult(1);
    g->appendFile();
    // 0: a page without a number (blank, picture or PDF page).
    const L expected{4, 0, 31, 0, 0, 3, 5, 6, 5, 7, 8, 9, 2, 0, 21, 22, 41, 42};
    QCOMPARE(order(doc), expected);
    QVERIFY(doc->isDocModifyed());
    const QString saved = m_tmp.filePath("roundtrip.ofd");
    QVERIFY(doc->saveAs(saved));

    // A copy, so the manager cannot hand back the document still open under the saved name.
    const QString reopened = m_tmp.filePath("reopened.ofd");
    QVERIFY(QFile::copy(saved, reopened));
    int status = -1;
    FVDocument* again = FVDocManager::instance()->open(reopened, status);
    QVERIFY(again);
    QVERIFY(again != doc);
    QCOMPARE(order(again), expected);
    fixdoc::Document* back = again->engine();
    const QSize a4(210, 297), turned(297, 210), a5(148, 210), a6(105, 148);
    // Keyed by final position: 1 and 6 are the two turned pages, 4 and 5 came from the PDF and 14
    // is the blank page. Positions not listed are upright A4.
    const QMap<int, QSize> sizes{{1, turned}, {4, a6}, {5, a6}, {6, turned}, {14, a5}};
    for (int p = 1; p <= expected.size(); ++p) {
        const QSize mm = sizeMm(back->pageSize(p));
        if (p == 2)   // the picture keeps its own landscape shape
            QVERIFY2(mm.width() > mm.height(), qPrintable(QStringLiteral("%1x%2").arg(mm.width()).arg(mm.height())));
        else
            QCOMPARE(mm, sizes.value(p, a4));
        // The annotation was made on page 4 and must have travelled with it to the front, leaving
        // no copy on another page.
        QCOMPARE(back->annotations(p).size(), p == 1 ? 1 : 0);
    }
    // With no annotation this gives an empty one instead of reading past the end, and the check of
    // the creator then fails.
    const fixdoc::Annotation note = back->annotations(1).value(0);
    QCOMPARE(note.creator, QStringLiteral("审阅人"));
    // Turned with its page: inside the landscape page box.
    QVERIFY(QRectF(QPointF(0, 0), back->pageSize(1)).contains(note.boundary));
    QCOMPARE(back->docInfo().title, QStringLiteral("页面整理"));
    // The picture is stored as its own file, not decoded and written again.
    QFile png(m_tmp.filePath("pic.png"));
    QVERIFY(png.open(QIODevice::ReadOnly));
    const QByteArray pictureBytes = png.readAll();
    const QStringList parts = back->partNames();
    // The part is searched by content, so the test does not depend on the name the picture gets
    // inside the package.
    QVERIFY(std::any_of(parts.begin(), parts.end(),
                        [&](const QString& part) { return back->partData(part) == pictureBytes; }));
    // This document was opened through the manager and belongs to no window, so the test closes it
    // itself.
    FVDocManager::instance()->close(reopened);
}

// "页面裁剪" from the page tab over two selected pages: a margin the second page cannot take
// clips neither and keeps the dialog open; one that fits clips each page once, and the grid
// and the view show the new sizes.
void TestPageEdit::clipFromTheGridAllOrNone()
{
    OfdBuilder b;
    b.addPage(QString(), QSizeF(210, 297));
    // Narrower than the first page, so that one margin can fit page 1 and not page 2.
    b.addPage(QString(), QSizeF(148, 210));
    OfdChildFrame* w = openPath(writeFile(b.build()));
    QVERIFY(w);
    FVDocument* doc = w->getDoc();
    PageEditScene* g = showGrid(w);
    for (int p : {1, 2}) {
        mouse(g, QEvent::MouseButtonPress, g->cellRect(p).center(), Qt::LeftButton, Qt::ControlModifier);
        mouse(g, QEvent::MouseButtonRelease, g->cellRect(p).center(), Qt::LeftButton, Qt::ControlModifier);
    }
    QCOMPARE(g->selectedPages().size(), 2);
    bool stayedOpen = false, untouched = false, ran = false;
    // Arranged before the ribbon click, because the dialog is handled while that click is still
    // running. Results go into flags: a failed check inside the callback would leave just the
    // callback, with the dialog still open.
    fvWhenShown<ClipPageDlg>([&](ClipPageDlg* dlg) {
        // A left margin of 150 mm fits into the 210 mm of page 1 but exceeds the 148 mm of page 2.
        // Page 1 must stay as it is too, although it comes first.
        dlg->leftMargin->setValue(150);
        dlg->dlgOK->click();
        stayedOpen = dlg->isVisible();
        untouched = !doc->isDocModifyed() && doc->getPageSizeMM(1).toSize() == QSize(210, 297)
                    && doc->getPageSizeMM(2).toSize() == QSize(148, 210);
        dlg->leftMargin->setValue(10);
        dlg->dlgOK->click();
        ran = true;
    });
    ribbonprobe::click(w, QStringLiteral("page_button_clippage"));
    // Without this a dialog that never appeared would show up merely as wrong flags and sizes.
    QVERIFY(ran);
    QVERIFY(stayedOpen);
    QVERIFY(untouched);
    // 210 - 10 and 148 - 10, with the heights unchanged. A page clipped twice would have lost 20.
    QCOMPARE(doc->getPageSizeMM(1).toSize(), QSize(200, 297));
    QCOMPARE(doc->getPageSizeMM(2).toSize(), QSize(138, 210));
    QVERIFY(doc->isDocModifyed());
    waitRendered(g);
    QTRY_VERIFY(!g->cachedThumbnail(1).isNull());
    const QSize thumb = g->cachedThumbnail(1).size();
    // The clipped page has a ratio of 200 / 297 = 0.673 and the unclipped one 210 / 297 = 0.707,
    // so a tolerance of 0.01 tells an old thumbnail from a new one.
    QVERIFY2(qAbs(double(thumb.width()) / thumb.height() - 200.0 / 297) < 0.01,
             qPrintable(QStringLiteral("%1x%2").arg(thumb.width()).arg(thumb.height())));
    // The view lays the page out separately from the grid, so it is checked for the new shape as
    // well.
    const QRect area = w->getView()->getPageArea(1);
    QVERIFY2(qAbs(double(area.width()) / area.height() - 200.0 / 297) < 0.01,
             qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())));
}

QTEST_MAIN(TestPageEdit)
#include "tst_pageedit.moc"
