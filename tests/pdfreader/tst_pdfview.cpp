// The PDF page view: display masks drawn, deleted, painted and burnt into a copy; the pointer
// readout; the context menu.
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocRecords.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPDFDocViewScene.h"
#include "FVPDFRead.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "PdfChildFrame.h"
#include "samples.h"

#include <QApplication>
#include <QScreen>
#include <QClipboard>
#include <QCryptographicHash>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <poppler-qt5.h>

#include <memory>

namespace {

// A fresh map on each call, so a test can change an entry, as readout does with ShowMousePos,
// without touching the settings of the others.
QVariantMap baseSettings()
{
    return {{"PageBG", "#808080"}, {"NavigatorVisible", false}, {"DefaultNaviIndex", -1},
            {"ZoomMode", 4},       {"ZoomPercent", 100},        {"PrintEnable", true},
            {"SaveEnable", true},  {"MenuBarVisible", true},    {"ShowMousePos", true}};
}

// SHA-256 of the file's bytes, or an empty array if it can't be opened.
QByteArray digest(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// Texts of a menu's entries, submenus' entries after their titles.
QStringList entries(QMenu* menu)
{
    // Walks depth first and skips separators, so the list shows both order and nesting: "缩放" is
    // followed by its own entries "放大" and "缩小", then by the next title.
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        out << a->text();
        if (a->menu())
            out << entries(a->menu());
    }
    return out;
}

// Searches submenus as well, through the object tree, and compares the whole text, so "单页" doesn't
// match "单页连续". Returns null if there is no such entry.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

// init and cleanup run around each test and each data row, so every one starts with a new window,
// a new plugin and no masks. Only the temporary directory and the counter m_n live on between
// them. Most tests open a copy with openSample, arm the mask tool and send mouse events straight
// to the viewport, which needs no real pointer.
class TestPdfView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void maskGesture_data();
    void maskGesture();
    void wheelHeldWithMaskTool();
    void deleteOlderOfOverlap();
    void masksNeverReachTheDocument();
    void saveWithMasks();
    void maskedCopyKeepsPageSize();
    void contextMenu_data();
    void contextMenu();
    void readout_data();
    void readout();

private:
    PdfChildFrame* openSample(const QString& name);
    void armMaskTool(FVPDFDocViewScene* v, const QColor& colour = QColor(0, 0, 255));
    QPoint onPage(FVPDFDocViewScene* v, int page, const QPointF& unit);

    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVPDFRead* m_plugin = nullptr;
    // Number of the last copy made, put in front of its name so that the rows of a test don't
    // share a file.
    int m_n = 0;
};

void TestPdfView::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

void TestPdfView::init()
{
    // Drops what an earlier test left in the seams, such as menu answers it queued and never used.
    FVTestSeams::reset();
    FVMessageBox::setServiceMode(true);
    // Set before the window is created, so that its constructor already sees them.
    FVMainWindow::setTestSettings(baseSettings());
    m_mw = new FVMainWindow;
    m_mw->resize(1200, 900);
    m_mw->show();
    m_plugin = new FVPDFRead(m_mw);
}

void TestPdfView::cleanup()
{
    // The plugin was built on the window, so it goes first, while the window still exists.
    delete m_plugin;
    m_plugin = nullptr;
    delete m_mw;
    m_mw = nullptr;
    FVMainWindow::setTestSettings(QVariantMap());
}

// Opens a numbered copy, such as "1-outline__Page6.pdf", and returns its window. Null means that
// the copy, the document or the plugin failed, or that the active window isn't a PDF one; callers
// check it with QVERIFY.
PdfChildFrame* TestPdfView::openSample(const QString& name)
{
    const QString path =
        fvCopySample(QStringLiteral("pdf/") + name, m_tmp.filePath(QStringLiteral("%1-%2").arg(++m_n).arg(name)));
    if (path.isEmpty())
        return nullptr;
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (!doc || !m_plugin->openFile(doc, true))
        return nullptr;
    auto* w = qobject_cast<PdfChildFrame*>(m_mw->activeMdiChild());
    if (w && !QTest::qWaitForWindowExposed(m_mw)) {
        // QVERIFY can't be used here, because on failure it returns without a value; qFail records
        // the failure and the null result stops the caller.
        QTest::qFail("the window was never shown", __FILE__, __LINE__);
        return nullptr;
    }
    return w;
}

// Kind and colour are handed to the annotation manager before tool 5 is switched on, so the tool
// starts with them in place. Needed again before each further mask, as the window leaves the tool
// once one is drawn.
void TestPdfView::armMaskTool(FVPDFDocViewScene* v, const QColor& colour)
{
    FVDocAnnotManager* annots = v->getDoc()->getAnnotManager();
    auto* arg = new stAnnotation;
    arg->type = ANNOT_DISPLAY_MASK;
    arg->penColor = colour;
    annots->setAnnotationArg(arg);
    v->setTool(5);
}

QPoint TestPdfView::onPage(FVPDFDocViewScene* v, int page, const QPointF& unit)
{
    // Gives viewport coordinates, rounded to whole pixels. A box drawn from them can differ by a
    // fraction from the page units asked for.
    return v->physicalPagePosToclientViewPos(page, unit).toPoint();
}

// ---------------------------------------------------------------- drawing

void TestPdfView::maskGesture_data()
{
    QTest::addColumn<QPointF>("from"); // page units on page 1
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("masks");
    // A press and release on the same spot must leave no mask; the other two rows draw the same
    // box from opposite corners.
    QTest::newRow("click without a move") << QPointF(200, 200) << QPointF(200, 200) << 0;
    QTest::newRow("down and right") << QPointF(100, 150) << QPointF(300, 250) << 1;
    QTest::newRow("up and left") << QPointF(300, 250) << QPointF(100, 150) << 1;
}

void TestPdfView::maskGesture()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, masks);
    FV_REQUIRE_SAMPLES();
    PdfChildFrame* w = openSample("outline__Page6.pdf");
    QVERIFY(w);
    FVPDFDocViewScene* v = w->pdfView();
    v->gotoPage(1);
    armMaskTool(v);
    // Connected before the press, or the signal of the gesture would be missed.
    QSignalSpy finished(v, &FVDocViewScene::annotFinished);
    const QPoint a = onPage(v, 1, from), b = onPage(v, 1, to);
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, a);
    if (a != b) {
        // Built by hand so that the event reports the left button as held, as in a real drag. The
        // row without a move skips it.
        QMouseEvent move(QEvent::MouseMove, QPointF(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &move);
    }
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, b);
    // Also 1 for the plain click: the gesture reports its end even when it leaves no mask.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(v->dispMasks().size(), masks);
    if (!masks)
        return;
    const FVPDFDocViewScene::DispMarkInfo m = v->dispMasks().first();
    QCOMPARE(m.page, 1);
    QCOMPARE(m.color, QColor(0, 0, 255));
    // Dragging from (300, 250) to (100, 150) gives a width of -200 and a height of -100;
    // normalized it is the box at (100, 150) of 200 by 100, the same as for the opposite drag.
    const QRectF expected = QRectF(from, to).normalized();
    // The tolerance of two units absorbs the rounding to whole pixels on the way in.
    QVERIFY2(
        qAbs(m.rect.left() - expected.left()) < 2 && qAbs(m.rect.top() - expected.top()) < 2
            && qAbs(m.rect.width() - expected.width()) < 2 && qAbs(m.rect.height() - expected.height()) < 2,
        qPrintable(
            QStringLiteral("%1,%2 %3x%4").arg(m.rect.x()).arg(m.rect.y()).arg(m.rect.width()).arg(m.rect.height())));
    // Painted over the page in the mask's colour.
    QTRY_VERIFY(!v->isRendering());
    const QImage shot = v->viewport()->grab().toImage();
    // The middle of the drag lies inside the mask for either direction, at about (200, 200) in
    // page units.
    QCOMPARE(QColor(shot.pixel((a + b) / 2)), QColor(0, 0, 255));
}

void TestPdfView::wheelHeldWithMaskTool()
{
    FV_REQUIRE_SAMPLES();
    PdfChildFrame* w = openSample("outline__Page6.pdf");
    QVERIFY(w);
    FVPDFDocViewScene* v = w->pdfView();
    v->changeZoomMode(1);
    armMaskTool(v);
    const int before = v->verticalScrollBar()->value();
    // A wheel delta of 120 is one notch, so -240 is two notches down.
    QWheelEvent wheel(QPointF(100, 100), QPointF(v->viewport()->mapToGlobal(QPoint(100, 100))), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v->viewport(), &wheel);
    QCOMPARE(v->verticalScrollBar()->value(), before);
    v->setTool(0);
    QWheelEvent again(QPointF(100, 100), QPointF(v->viewport()->mapToGlobal(QPoint(100, 100))), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v->viewport(), &again);
    // The same turn scrolls once the tool is off. This shows that the first one was held back by
    // the mask tool and not by a lack of room to scroll.
    QVERIFY(v->verticalScrollBar()->value() > before);
}

// Of two overlapping masks a right click with the selection tool offers "删除" for the older.
void TestPdfView::deleteOlderOfOverlap()
{
    FV_REQUIRE_SAMPLES();
    PdfChildFrame* w = openSample("outline__Page6.pdf");
    QVERIFY(w);
    FVPDFDocViewScene* v = w->pdfView();
    v->gotoPage(1);
    armMaskTool(v, Qt::red);
    // Press, move with the button held, release, all in page units of page 1. The positions are
    // computed afresh for each event.
    const auto drag = [&](QPointF from, QPointF to) {
        QTest::mousePress(v->viewport(), Qt::LeftButton, {}, onPage(v, 1, from));
        QMouseEvent move(QEvent::MouseMove, QPointF(onPage(v, 1, to)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &move);
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, onPage(v, 1, to));
    };
    // The red mask spans 100 to 300 and the green one 200 to 400 both ways, so they share the
    // square from 200 to 300. The point (250, 250) is in both.
    drag(QPointF(100, 100), QPointF(300, 300));
    armMaskTool(v, Qt::green);
    drag(QPointF(200, 200), QPointF(400, 400));
    // A mask without height is never hit. (The window turns to the move tool after each mask.)
    armMaskTool(v, Qt::green);
    // Both ends are at y = 150, so the height is 0. The mask is still stored, hence three in the
    // list.
    drag(QPointF(20, 150), QPointF(90, 150));
    QCOMPARE(v->dispMasks().size(), 3);
    QCOMPARE(v->indexOfDispMask(1, QPointF(50, 150)), -1);
    // Masks are kept in drawing order and the search returns the first that contains the point:
    // index 0, the red one.
    QCOMPARE(v->indexOfDispMask(1, QPointF(250, 250)), 0);

    v->setTool(1);
    // Queued before the click, because the menu is answered while the press is being handled and
    // the result is checked right after it.
    FVTestSeams::queueMenuAnswer(QStringLiteral("删除"));
    QTest::mousePress(v->viewport(), Qt::RightButton, {}, onPage(v, 1, QPointF(250, 250)));
    QCOMPARE(FVTestSeams::menus().last(), QStringLiteral("删除"));
    QCOMPARE(v->dispMasks().size(), 2);
    // Green at the front means that the red mask was removed, not the newer one over it.
    QCOMPARE(v->dispMasks().first().color, QColor(Qt::green));
    // Dismissed: nothing removed.
    FVTestSeams::queueMenuAnswer(QString());
    // The same point still hits a mask, now the green one, so the menu has something to offer and
    // only the empty answer keeps the list as it is.
    QTest::mousePress(v->viewport(), Qt::RightButton, {}, onPage(v, 1, QPointF(250, 250)));
    QCOMPARE(v->dispMasks().size(), 2);
}

void TestPdfView::masksNeverReachTheDocument()
{
    FV_REQUIRE_SAMPLES();
    PdfChildFrame* w = openSample("outline__Page6.pdf");
    QVERIFY(w);
    const QString path = w->getDoc()->fileName();
    // Taken before the mask is drawn, to compare the bytes after the save.
    const QByteArray before = digest(path);
    FVPDFDocViewScene* v = w->pdfView();
    v->gotoPage(1);
    armMaskTool(v);
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, onPage(v, 1, QPointF(100, 100)));
    QMouseEvent move(QEvent::MouseMove, QPointF(onPage(v, 1, QPointF(300, 200))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &move);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, onPage(v, 1, QPointF(300, 200)));
    QCOMPARE(v->dispMasks().size(), 1);
    // Neither the document nor its window may count a mask as a change, or closing and saving
    // would treat it as an edit.
    QVERIFY(!w->getDoc()->isDocModifyed());
    QVERIFY(!w->getDocChanged());
    // Saving with a mask on the page must leave the file byte for byte as it was.
    w->save();
    QCOMPARE(digest(path), before);
}

// The copy is page images with the masks burnt in: same page count, the mask's colour in its
// box, the masked words gone.
void TestPdfView::saveWithMasks()
{
    FV_REQUIRE_SAMPLES();
    PdfChildFrame* w = openSample("outline__Page6.pdf");
    QVERIFY(w);
    FVPDFDocViewScene* v = w->pdfView();
    v->gotoPage(1);
    armMaskTool(v, QColor(0, 0, 255));
    // The first line of page 1: "第1页第1行..." at 80 pt from the top.
    const QPointF from(60 * 96 / 72.0, 70 * 96 / 72.0), to(560 * 96 / 72.0, 88 * 96 / 72.0);
    // In page units the band runs from 60 * 96 / 72 = 80 to about 746.7 across and from about 93.3
    // to 117.3 down, which covers the text line.
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, onPage(v, 1, from));
    QMouseEvent move(QEvent::MouseMove, QPointF(onPage(v, 1, to)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &move);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, onPage(v, 1, to));
    QCOMPARE(v->dispMasks().size(), 1);
    // The box as the view stored it, not as dragged, since that is what gets burnt in.
    const QRectF box = v->dispMasks().first().rect;

    const QString out = m_tmp.filePath(QStringLiteral("masked.pdf"));
    QCOMPARE(w->dynamicCall(QStringLiteral("saveFileWithDispMask"), {out}), QVariant(true));
    std::unique_ptr<Poppler::Document> copy(Poppler::Document::load(out));
    QVERIFY(copy);
    QCOMPARE(copy->numPages(), 6);
    // An empty rectangle asks poppler for the text of the whole page.
    QVERIFY(!copy->page(0)->text(QRectF()).contains(QStringLiteral("Sample text 1.1")));

    QProcess ppm;
    // At 96 dpi one pixel stands for one page unit, so the image can be compared with the mask's
    // box directly.
    ppm.start(QStringLiteral("pdftoppm"), {"-r", "96", "-f", "1", "-l", "1", "-png", out, m_tmp.filePath("page")});
    QVERIFY(ppm.waitForFinished(60000));
    QImage img(m_tmp.filePath("page-1.png"));
    // pdftoppm may pad the page number with zeros, depending on how many pages the file has, so
    // both names are tried.
    if (img.isNull())
        img.load(m_tmp.filePath("page-01.png"));
    QVERIFY(!img.isNull());
    // Pixels per page unit, about 1 at this resolution. It is taken from the width and used for
    // both axes, as the resolution is the same in both.
    const double sx = img.width() / double(w->getDoc()->getPageSize(1).width());
    const QPoint centre = QPointF(box.center().x() * sx, box.center().y() * sx).toPoint();
    const QColor c(img.pixel(centre));
    // Limits instead of an exact colour leave room for small shifts when the page image is stored
    // and rendered again.
    QVERIFY2(c.blue() > 200 && c.red() < 60 && c.green() < 60, qPrintable(c.name()));
    // The original keeps its text.
    std::unique_ptr<Poppler::Document> original(Poppler::Document::load(w->getDoc()->fileName()));
    QVERIFY(original->page(0)->text(QRectF()).contains(QStringLiteral("Sample text 1.1")));
}

// The copy's pages have the source's size whatever the screen's resolution.
void TestPdfView::maskedCopyKeepsPageSize()
{
    FV_REQUIRE_SAMPLES();
    PdfChildFrame* w = openSample("outline__Page6.pdf");
    QVERIFY(w);
    const QString out = m_tmp.filePath(QStringLiteral("sized.pdf"));
    // No mask is drawn here, so this also shows that the copy is made when there is nothing to
    // burn in.
    QCOMPARE(w->dynamicCall(QStringLiteral("saveFileWithDispMask"), {out}), QVariant(true));
    std::unique_ptr<Poppler::Document> copy(Poppler::Document::load(out));
    std::unique_ptr<Poppler::Document> original(Poppler::Document::load(w->getDoc()->fileName()));
    QVERIFY(copy && original);
    QCOMPARE(copy->numPages(), original->numPages());
    for (int i = 0; i < copy->numPages(); ++i) {
        // Sizes are in points. A page rendered at 96 dpi but written as if at 120 would shrink
        // from 595 pt to 595 * 96 / 120 = 476 pt, far beyond the limit of 1 pt. The limit allows
        // for rounding to whole pixels.
        const QSizeF want = std::unique_ptr<Poppler::Page>(original->page(i))->pageSizeF();
        const QSizeF got = std::unique_ptr<Poppler::Page>(copy->page(i))->pageSizeF();
        QVERIFY2(std::abs(got.width() - want.width()) < 1 && std::abs(got.height() - want.height()) < 1,
                 qPrintable(QStringLiteral("page %1: %2 x %3 pt, source %4 x %5 pt (screen %6 dpi)")
                                .arg(i + 1)
                                .arg(got.width())
                                .arg(got.height())
                                .arg(want.width())
                                .arg(want.height())
                                .arg(QGuiApplication::primaryScreen()->logicalDotsPerInch())));
    }
}

// ---------------------------------------------------------------- context menu

void TestPdfView::contextMenu_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("single"); // "ToolEnabled" value of page_button_single, -1 none
    QTest::addColumn<QStringList>("texts");
    // In the order entries() returns them: each submenu title, then what is inside it.
    const QStringList all{"全屏显示", "添加至收藏夹", "缩放",          "放大",         "缩小",
                          "页面显示", "单页",         "单页连续",      "页面大小",     "实际大小",
                          "适合宽度", "页面旋转",     "顺时针旋转90°", "逆时针旋转90°"};
    // The state of "单页" changes only whether it can be chosen, not the list, so the rows that set
    // it expect the same texts; full screen leaves a single entry.
    QTest::newRow("plain") << false << -1 << all;
    QTest::newRow("full screen") << true << -1 << QStringList{"退出全屏"};
    QTest::newRow("single 2") << false << 2 << all;
    QTest::newRow("single 1") << false << 1 << all;
}

void TestPdfView::contextMenu()
{
    QFETCH(bool, full);
    QFETCH(int, single);
    QFETCH(QStringList, texts);
    FV_REQUIRE_SAMPLES();
    PdfChildFrame* w = openSample("outline__Page6.pdf");
    QVERIFY(w);
    FVPDFDocViewScene* v = w->pdfView();
    QMap<QString, QVariant> enabled;
    // With -1 the map stays empty, which must leave "单页" enabled.
    if (single >= 0)
        enabled.insert(QStringLiteral("page_button_single"), single);
    v->updateToolEnabled(enabled);
    v->setFullScreenRead(full);
    // Built without a parent, so the test owns the menu and the pointer deletes it.
    std::unique_ptr<QMenu> menu(v->buildContextMenu(nullptr));
    // The link entry follows the window's bit 0x10.
    if (!full && (w->titleSupportFlag() & 0x10))
        texts.insert(1, QStringLiteral("复制超链接"));
    QCOMPARE(entries(menu.get()), texts);
    if (!full) {
        // Disabled for the values 0 and 2, enabled for 1 and for no value at all. "单页连续" isn't
        // affected.
        QCOMPARE(entry(menu.get(), "单页")->isEnabled(), single != 0 && single != 2);
        QVERIFY(entry(menu.get(), "单页连续")->isEnabled());
    }
    // A choice reports its number once.
    QSignalSpy chosen(v, &FVDocViewScene::rightContextMenu);
    // Triggering the action directly needs no menu on screen. The comparison of the texts above
    // has already shown that the entry exists.
    entry(menu.get(), full ? "退出全屏" : "缩小")->trigger();
    QCOMPARE(chosen.count(), 1);
    // The number identifies the choice to the receiver: 10 for leaving full screen, 2 for "缩小".
    QCOMPARE(chosen.first().first().toInt(), full ? 10 : 2);
    v->setFullScreenRead(false);
}

// ---------------------------------------------------------------- readout

void TestPdfView::readout_data()
{
    QTest::addColumn<bool>("show");
    QTest::newRow("ShowMousePos") << true;
    QTest::newRow("hidden") << false;
}

void TestPdfView::readout()
{
    QFETCH(bool, show);
    FV_REQUIRE_SAMPLES();
    QVariantMap settings = baseSettings();
    settings.insert(QStringLiteral("ShowMousePos"), show);
    // Replaces the settings from init before the sample is opened, so the page view is created
    // with them.
    FVMainWindow::setTestSettings(settings);
    PdfChildFrame* w = openSample("outline__Page6.pdf");
    QVERIFY(w);
    FVPDFDocViewScene* v = w->pdfView();
    v->gotoPage(1);
    v->setTool(0);
    // The tooltip is shared by the whole application, so one left from an earlier row would spoil
    // the check.
    QToolTip::hideText();
    const QPoint pos = onPage(v, 1, QPointF(123.5, 200.25));
    // Sent directly, which avoids waiting for the hover delay.
    QHelpEvent help(QEvent::ToolTip, pos, v->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(v->viewport(), &help);
    if (!show) {
        // Qt may hide a tooltip with a delay, hence the retry.
        QTRY_VERIFY(!QToolTip::isVisible());
        return;
    }
    QTRY_VERIFY(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    QVERIFY2(tip.startsWith(QStringLiteral("屏幕坐标:%1 %2        (ctrl+c)\r\n页号:1\r\n").arg(pos.x()).arg(pos.y())),
             qPrintable(tip));
    // Converted back from the whole pixel, not taken from (123.5, 200.25): the rounding in onPage
    // has moved the point slightly, and the tip shows the position of the pixel.
    const QPointF unit = v->clientViewPosTophysicalPagePos(1, pos);
    QVERIFY2(tip.contains(QStringLiteral("页面单位坐标:%1 %2\r\n").arg(unit.x(), 0, 'g', -1).arg(unit.y(), 0, 'g', -1)),
             qPrintable(tip));
    QVERIFY(tip.contains(QStringLiteral("(mm)\r\n页面区域:")));
    // Emptied first, so the text compared below can only come from copyShortCut.
    QApplication::clipboard()->clear();
    v->copyShortCut();
    QCOMPARE(QApplication::clipboard()->text(), tip);
}

QTEST_MAIN(TestPdfView)
#include "tst_pdfview.moc"
