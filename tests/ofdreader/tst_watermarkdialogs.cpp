// The page-mark dialogs of the OFD window: the preview pane, the watermark dialog and its
// preview drawing, the rubber-stamp library and the watermark list.
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVPageView.h"
#include "FVStampDialog.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVTreeWidget.h"
#include "FVWaterMarkDialog.h"
#include "FVUtil.h"
#include "FVWaterMngDialog.h"
#include <fixdoc/fixdocument.h>
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>

using namespace ofdtest;

namespace {

// Unites a one-pixel rectangle for each matching pixel. The start value is a null QRect, which
// adds nothing to a union, so an image without a match returns an empty rectangle. Edges are
// inclusive: matches at (3,5) and (7,5) give left 3, right 7 and width 5.
QRect inkBox(const QImage& img, const std::function<bool(QRgb)>& ink)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (ink(img.pixel(x, y)))
                r |= QRect(x, y, 1, 1);
    return r;
}

bool reddish(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110;
}

// Picks an entry as a user would. A missing text fails the test, but QVERIFY2 returns from this
// helper only, so the caller runs on with the old choice.
void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    // setCurrentIndex() emits only the change signals; activated() is reserved for user action, so
    // it is sent by hand to reach slots connected to it. It goes out even when the entry was
    // already current.
    emit box->activated(i);
}

} // namespace

// Qt Test calls init() and cleanup() around each test, and around each row of a data-driven one,
// so a test gets its own main window and plugin. A document is opened by the test itself or on
// demand by newDialog(). What lasts across tests is the temporary directory, the file counter and
// the process-wide settings in FVGlobalManager.
class TestWatermarkDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageViewFits_data();
    void pageViewFits();
    void pageViewPanelsAndResize();

    void addAtOnceGivesDefaultRecord();
    void positionFromAlignment_data();
    void positionFromAlignment();
    void angleFromLayout_data();
    void angleFromLayout();
    void sliderSnapsPercentBox();
    void printWatermarkLeavesViewAndDocument();
    void pictureRunningHasNoTile();
    void pageListPassedAsTyped();
    void pictureLoading();

    void tiledRect_data();
    void tiledRect();
    void previewColourAlpha();
    void previewTextSize();
    void previewPictureScale();
    void pageMatchesPreview();
    void tiledPictureWithoutPictureEnds();

    void stampLibraryListing();
    void stampSizesAndMessages();
    void stampAddAndDelete();

    void watermarkListShowsAndDeletes();

private:
    OfdChildFrame* openWindow(int pages);
    FVWaterMarkDialog* newDialog();
    // Finds a widget at any depth below w by its object name, so the names in the tests must match
    // those the dialogs set. A wrong name or type returns null, and the warning says which one it
    // was before the caller uses the pointer.
    template <class T> T* child(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        if (!c)
            qWarning("no child %s", name);
        return c;
    }
    // Clicks the button synchronously, so a message box or file picker the click may raise needs
    // its answer queued beforehand.
    void clickAdd(FVWaterMarkDialog* dlg);
    // A dialog on the picture kind with a red picture of `size` loaded through the picker.
    FVWaterMarkDialog* pictureDialog(const QSize& size);

    // Holds the documents and pictures the tests write, and deletes them when the test object
    // goes.
    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    // The current document window, null until openWindow() succeeds. Tests reach the document and
    // its watermark manager through it, so it must be set before they do.
    OfdChildFrame* m_win = nullptr;
    // Handed by address to writeNumberedFile() and left alone by init(), so the value carries over
    // from test to test just as the directory does.
    int m_fileNo = 0;
};

// Fixes the surroundings that the pixel checks rely on: one known theme, and a scale at which 100
// stays 100. On a scaled display the absolute sizes and grey values expected below would not hold,
// so the run stops here instead.
void TestWatermarkDialogs::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
    QCOMPARE(FVUtil_scalePixel(100), 100);
}

// startWindow() also fills m_plugin, which openWindow() needs later. m_win is cleared because the
// window it pointed to belonged to the previous test's main window.
void TestWatermarkDialogs::init()
{
    m_mw = startWindow(WindowSetup().serviceMode(false).size(1200, 900), m_plugin);
    m_win = nullptr;
}

// An answer still queued means that a box or picker the test expected never opened, so leftovers
// count as a failure. The dialogs are gone by now: their owners are locals of the test function,
// which ends before this runs.
void TestWatermarkDialogs::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    stopWindow(m_plugin, m_mw);
}

// Writes a fresh document with the given number of pages and opens it through the plugin. Returns
// null, with m_win unchanged, when the file could not be written.
OfdChildFrame* TestWatermarkDialogs::openWindow(int pages)
{
    const QString path = writeNumberedFile(m_tmp.path(), &m_fileNo, ofdBytes(pages));
    if (path.isEmpty())
        return nullptr;
    m_win = openOfdWindow(m_plugin, m_mw, path);
    return m_win;
}

// Opens a five-page document unless the test has opened one already, and shows the dialog on its
// view. The caller owns the result. The dialog has to be on screen because some tests ask
// isVisible() of its children.
FVWaterMarkDialog* TestWatermarkDialogs::newDialog()
{
    if (!m_win && !openWindow(5))
        return nullptr;
    auto* dlg = new FVWaterMarkDialog(m_win->getView());
    // Closing the dialog must not delete it: callers hold it in a unique_ptr and still read
    // result() after the Add button has closed it.
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->show();
    if (!QTest::qWaitForWindowExposed(dlg))
        return nullptr;
    return dlg;
}

void TestWatermarkDialogs::clickAdd(FVWaterMarkDialog* dlg)
{
    QTest::mouseClick(child<QPushButton>(dlg, "dlgOK"), Qt::LeftButton);
}

// The size is part of the file name, so pictures of different sizes do not overwrite each other
// and a test can work out the path again, such as pic300x200.png.
FVWaterMarkDialog* TestWatermarkDialogs::pictureDialog(const QSize& size)
{
    const QString pic = m_tmp.filePath(QStringLiteral("pic%1x%2.png").arg(size.width()).arg(size.height()));
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::red);
    if (!img.save(pic))
        return nullptr;
    FVWaterMarkDialog* dlg = newDialog();
    if (!dlg)
        return nullptr;
    QTest::mouseClick(child<QRadioButton>(dlg, "pictureKind"), Qt::LeftButton);
    // The answer must be waiting before the click, since the picker is asked for during it.
    FVTestSeams::queueFileAnswer(pic);
    QTest::mouseClick(child<QPushButton>(dlg, "loadPicture"), Qt::LeftButton);
    return dlg;
}

// ---- preview pane ----

void TestWatermarkDialogs::pageViewFits_data()
{
    // An invalid size in the "fitted" column marks the rows where no picture may result.
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSize>("fitted");
    QTest::addColumn<QPoint>("at");
    // The pane keeps 8 pixels free on each side, leaving 284 × 384. The page is half as wide as
    // tall, so height decides: 384 high, 192 wide. Centring gives x = (300 - 192) / 2 = 54 and y =
    // (400 - 384) / 2 = 8.
    QTest::newRow("tall page") << QSize(1000, 2000) << QSize(300, 400) << QSize(192, 384) << QPoint(54, 8);
    // Small pages are enlarged too. Width is the tighter limit here, 284 / 100 against 384 / 100,
    // so the page becomes 284 × 284 and starts at y = (400 - 284) / 2 = 58.
    QTest::newRow("small enlarged") << QSize(100, 100) << QSize(300, 400) << QSize(284, 284) << QPoint(8, 58);
    // 15 pixels minus two margins of 8 is negative, so there is no room to draw in and the pixmap
    // must come out null.
    QTest::newRow("pane under margins") << QSize(100, 100) << QSize(15, 400) << QSize() << QPoint();
    QTest::newRow("null page") << QSize() << QSize(300, 400) << QSize() << QPoint();
}

// Checks both the scaled pixmap and where it is painted. The blue fill sets the page apart from
// the pane's greys, so single pixels at its corners are enough to locate it.
void TestWatermarkDialogs::pageViewFits()
{
    QFETCH(QSize, image);
    QFETCH(QSize, widget);
    QFETCH(QSize, fitted);
    QFETCH(QPoint, at);
    FVPageView view(nullptr);
    view.resize(widget);
    QPixmap page;
    if (image.isValid()) {
        page = QPixmap(image);
        page.fill(Qt::blue);
    }
    view.setSinglePixmap(page);
    if (!fitted.isValid()) {
        QVERIFY(view.pagePixmap().isNull());
        return;
    }
    QCOMPARE(view.pagePixmap().size(), fitted);
    const QImage shot = view.grab().toImage();
    QCOMPARE(QColor(shot.pixel(at)), QColor(Qt::blue));
    QCOMPARE(QColor(shot.pixel(at + QPoint(fitted.width() - 1, fitted.height() - 1))), QColor(Qt::blue));
    // The pixel diagonally outside the first corner must not be blue, otherwise a page painted too
    // large or too far up and left would still pass the two checks above.
    QVERIFY(QColor(shot.pixel(at - QPoint(1, 1))) != QColor(Qt::blue));
}

// Checks the size hint, the resize signal and the painted frame in absolute pixels and colours,
// which depend on the theme and scale set in initTestCase().
void TestWatermarkDialogs::pageViewPanelsAndResize()
{
    FVPageView view(nullptr);
    QCOMPARE(view.sizeHint(), QSize(192, 270));
    view.resize(300, 400);
    QSignalSpy spy(&view, &FVPageView::pixResize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Showing the widget can already send a resize, so the count starts afresh once the window is
    // exposed.
    spy.clear();
    view.resize(320, 420);
    QCOMPARE(spy.count(), 1);
    view.resize(320, 420); // no change, no resize
    view.resize(310, 400);
    QCOMPARE(spy.count(), 2);
    // The widget is now 310 × 400. A 6-pixel frame of grey 240 surrounds the panel of grey 217, so
    // the panel runs from x = 6 to x = 303, and the pixels on both sides of each of these two
    // edges are sampled.
    const QImage shot = view.grab().toImage();
    QCOMPARE(QColor(shot.pixel(150, 2)), QColor(240, 240, 240));
    QCOMPARE(QColor(shot.pixel(150, 200)), QColor(217, 217, 217));
    QCOMPARE(QColor(shot.pixel(6, 200)), QColor(217, 217, 217));
    QCOMPARE(QColor(shot.pixel(5, 200)), QColor(240, 240, 240));
    QCOMPARE(QColor(shot.pixel(310 - 1 - 6, 200)), QColor(217, 217, 217));
    QCOMPARE(QColor(shot.pixel(310 - 6, 200)), QColor(240, 240, 240));
}

// ---- watermark dialog ----

void TestWatermarkDialogs::addAtOnceGivesDefaultRecord()
{
    // Nothing is changed before the click, so the values below are the dialog's defaults. A change
    // to a default in the dialog has to be matched here.
    std::unique_ptr<FVWaterMarkDialog> dlg(newDialog());
    QVERIFY(dlg);
    FVDocument* doc = m_win->getDoc();
    QVERIFY(!dlg->pagePixmap().isNull());
    clickAdd(dlg.get());
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    const QList<stWatermarkEntry> list = doc->getWatermarkManager()->listWatermarks();
    QCOMPARE(list.size(), 1);
    const stWatermarkEntry& e = list.first();
    // Target 0 is a watermark stored in the document itself, as opposed to the running (1) and
    // print (2) lists. It is made of one annotation per page, hence 5 for the document newDialog()
    // opens.
    QCOMPARE(e.target, 0);
    QVERIFY(e.known);
    QCOMPARE(e.annots.size(), 5);
    QCOMPARE(e.param.kind, 0);
    QCOMPARE(e.param.text, QStringLiteral("严禁复制"));
    const QStringList families = QFontDatabase().families(QFontDatabase::SimplifiedChinese);
    // The preferred family is not installed on all systems. The expected fallback is the first
    // family that supports Simplified Chinese, or an empty string when there is none.
    QCOMPARE(e.param.font, families.contains("宋体") ? QStringLiteral("宋体") : families.value(0));
    QCOMPARE(e.param.size, 70);
    // The alpha follows from the opacity below: 255 × 0.5 = 127.5, cut to 127.
    QCOMPARE(e.param.colour, QColor(155, 155, 155, 127));
    QCOMPARE(e.param.opacity, 0.5f);
    QCOMPARE(e.param.angle, -45.0f);
    QCOMPARE(e.param.position, 0);
    QCOMPARE(e.param.offsetX, 0);
    QCOMPARE(e.param.scale, 1.0f);
    QCOMPARE(e.param.pages, QStringLiteral("all"));
    QVERIFY(e.param.above);
    QVERIFY(!e.param.tile);
    QVERIFY(!e.param.host.isEmpty());
    // Adding to the document counts as an edit; the print watermark test checks the opposite case.
    QVERIFY(doc->isDocModifyed());
}

void TestWatermarkDialogs::positionFromAlignment_data()
{
    QTest::addColumn<QString>("h");
    QTest::addColumn<QString>("v");
    QTest::addColumn<int>("position");
    const QStringList hs{"左对齐", "居中", "右对齐"}, vs{"上对齐", "居中", "下对齐"};
    // Rows are left, centre, right and columns are top, centre, bottom. 0 is the middle of the
    // page, 1 to 4 are the edge centres going left, top, right, bottom, and 5 to 8 are the
    // corners: top left, bottom left, top right, bottom right.
    const int expected[3][3] = {{5, 1, 6}, {2, 0, 4}, {7, 3, 8}};
    for (int h = 0; h < 3; ++h)
        for (int v = 0; v < 3; ++v)
            QTest::newRow(qPrintable(hs[h] + "/" + vs[v])) << hs[h] << vs[v] << expected[h][v];
}

// Uses the running type because watermarks(1) hands back the parameters directly, with no
// annotations to look through.
void TestWatermarkDialogs::positionFromAlignment()
{
    QFETCH(QString, h);
    QFETCH(QString, v);
    QFETCH(int, position);
    std::unique_ptr<FVWaterMarkDialog> dlg(newDialog());
    QVERIFY(dlg);
    choose(child<QComboBox>(dlg.get(), "textH"), h);
    choose(child<QComboBox>(dlg.get(), "textV"), v);
    choose(child<QComboBox>(dlg.get(), "type"), "运行时水印");
    clickAdd(dlg.get());
    const QList<stWatermarkParam> running = m_win->getDoc()->getWatermarkManager()->watermarks(1);
    QCOMPARE(running.size(), 1);
    QCOMPARE(running.first().position, position);
}

void TestWatermarkDialogs::angleFromLayout_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("extra");
    QTest::addColumn<float>("angle");
    // The reverse layout stands at 45 degrees and the spin box adds to it: 45 + 10 = 55. The
    // custom layout takes the box value as the whole angle, so -30 stays -30.
    QTest::newRow("reverse") << "反向" << 10 << 55.0f;
    QTest::newRow("custom") << "自定义" << -30 << -30.0f;
    QTest::newRow("level") << "水平" << 0 << 0.0f;
}

void TestWatermarkDialogs::angleFromLayout()
{
    QFETCH(QString, layout);
    QFETCH(int, extra);
    QFETCH(float, angle);
    std::unique_ptr<FVWaterMarkDialog> dlg(newDialog());
    QVERIFY(dlg);
    choose(child<QComboBox>(dlg.get(), "textLayout"), layout);
    child<QSpinBox>(dlg.get(), "textAngle")->setValue(extra);
    choose(child<QComboBox>(dlg.get(), "type"), "运行时水印");
    clickAdd(dlg.get());
    // value(0) gives a default record when the list is empty, so a watermark that was not added
    // does not lead to an access outside the list.
    QCOMPARE(m_win->getDoc()->getWatermarkManager()->watermarks(1).value(0).angle, angle);
}

// The percent box has only fixed steps, so 57 shows there as 50%, but that must not write back to
// the slider. The slider means transparency and the record holds opacity, so the exact value
// survives as 1 - 0.57 = 0.43.
void TestWatermarkDialogs::sliderSnapsPercentBox()
{
    std::unique_ptr<FVWaterMarkDialog> dlg(newDialog());
    QVERIFY(dlg);
    auto* slider = child<QSlider>(dlg.get(), "transparency");
    slider->setValue(57);
    QCOMPARE(child<QComboBox>(dlg.get(), "percent")->currentText(), QStringLiteral("50%"));
    QCOMPARE(slider->value(), 57);
    choose(child<QComboBox>(dlg.get(), "type"), "运行时水印");
    clickAdd(dlg.get());
    QCOMPARE(m_win->getDoc()->getWatermarkManager()->watermarks(1).value(0).opacity, 0.43f);
}

// A print watermark goes into list 2 alone. It must not show up among the running ones, and it
// leaves the document unmodified because nothing is written into it.
void TestWatermarkDialogs::printWatermarkLeavesViewAndDocument()
{
    std::unique_ptr<FVWaterMarkDialog> dlg(newDialog());
    QVERIFY(dlg);
    FVDocument* doc = m_win->getDoc();
    choose(child<QComboBox>(dlg.get(), "type"), "打印时水印");
    clickAdd(dlg.get());
    QCOMPARE(doc->getWatermarkManager()->watermarks(2).size(), 1);
    QVERIFY(doc->getWatermarkManager()->watermarks(1).isEmpty());
    QVERIFY(!doc->isDocModifyed());
}

// Tiling is ticked while it is still allowed, and only then is the type switched. This shows that
// the record ignores the tick once the box is disabled, rather than just that the box cannot be
// ticked.
void TestWatermarkDialogs::pictureRunningHasNoTile()
{
    std::unique_ptr<FVWaterMarkDialog> dlg(pictureDialog(QSize(40, 20)));
    QVERIFY(dlg);
    auto* tile = child<QCheckBox>(dlg.get(), "pictureTile");
    QVERIFY(tile->isEnabled());
    tile->setChecked(true);
    choose(child<QComboBox>(dlg.get(), "type"), "运行时水印");
    QVERIFY(!tile->isEnabled());
    QVERIFY(child<QWidget>(dlg.get(), "pictureGroup")->isEnabled());
    clickAdd(dlg.get());
    const stWatermarkParam p = m_win->getDoc()->getWatermarkManager()->watermarks(1).value(0);
    QCOMPARE(p.kind, 1);
    QVERIFY(!p.tile);
    QCOMPARE(p.image.size(), QSize(40, 20));
    QCOMPARE(p.opacity, 1.0f);
}

// The list is handed on as text and not expanded into page numbers: "2-4" arrives as "2-4". The
// field is visible only while the specified-pages entry is chosen.
void TestWatermarkDialogs::pageListPassedAsTyped()
{
    std::unique_ptr<FVWaterMarkDialog> dlg(newDialog());
    QVERIFY(dlg);
    auto* list = child<QLineEdit>(dlg.get(), "pageList");
    QVERIFY(!list->isVisible());
    choose(child<QComboBox>(dlg.get(), "pages"), "指定页面");
    QVERIFY(list->isVisible());
    QCOMPARE(list->text(), QStringLiteral("1,3,5-12"));
    // keyClicks() inserts into the existing text, so the sample list has to go first.
    list->clear();
    QTest::keyClicks(list, "2-4");
    choose(child<QComboBox>(dlg.get(), "type"), "运行时水印");
    clickAdd(dlg.get());
    QCOMPARE(m_win->getDoc()->getWatermarkManager()->watermarks(1).value(0).pages, QStringLiteral("2-4"));
}

// A cancelled picker changes nothing; an unreadable picture is not "loaded"; a picture
// watermark without a picture adds nothing and keeps the dialog open.
void TestWatermarkDialogs::pictureLoading()
{
    // A remembered path gives the picker a known starting place, and lets the cancelled pick prove
    // that it leaves the setting alone.
    FVGlobalManager::instance()->setLastWatermarkPicturePath(m_tmp.filePath("old.png"));
    std::unique_ptr<FVWaterMarkDialog> dlg(newDialog());
    QVERIFY(dlg);
    QTest::mouseClick(child<QRadioButton>(dlg.get(), "pictureKind"), Qt::LeftButton);
    auto* status = child<QLabel>(dlg.get(), "pictureStatus");
    // An empty path stands for a cancelled picker.
    FVTestSeams::queueFileAnswer(QString());
    QTest::mouseClick(child<QPushButton>(dlg.get(), "loadPicture"), Qt::LeftButton);
    QCOMPARE(FVTestSeams::filePickers().value(0).dir, m_tmp.filePath("old.png"));
    QCOMPARE(status->text(), QString());
    QCOMPARE(FVGlobalManager::instance()->lastWatermarkPicturePath(), m_tmp.filePath("old.png"));

    const QString bad = m_tmp.filePath("bad.png");
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The name says PNG but the bytes do not decode, so the failure comes from reading the picture
    // and not from the file name.
    f.write("not a picture");
    f.close();
    FVTestSeams::queueFileAnswer(bad);
    QTest::mouseClick(child<QPushButton>(dlg.get(), "loadPicture"), Qt::LeftButton);
    QCOMPARE(status->text(), QString());
    // The path is remembered although the picture could not be loaded; only a cancelled pick keeps
    // the old one.
    QCOMPARE(FVGlobalManager::instance()->lastWatermarkPicturePath(), bad);

    clickAdd(dlg.get());
    QVERIFY(dlg->isVisible());
    QVERIFY(m_win->getDoc()->getWatermarkManager()->listWatermarks().isEmpty());
}

// ---- preview drawing ----

void TestWatermarkDialogs::tiledRect_data()
{
    QTest::addColumn<int>("angle");
    // Covers a point inside each quadrant, the quarter turns where one formula hands over to the
    // next, and two angles outside 0 to 359: -45 counts as 315 and 400 as 40.
    for (int a : {0, 30, 90, 135, 180, 225, 270, -45, 400})
        QTest::newRow(qPrintable(QString::number(a))) << a;
}

// Works out the expected rectangle independently, for a 600 × 800 page and cells of 90 × 40. The
// rectangle must cover the turned page, and its origin may move only by whole cells. int(x + 1)
// gives a cell count above x, so an exact multiple gains one extra cell.
void TestWatermarkDialogs::tiledRect()
{
    QFETCH(int, angle);
    const double W = 600, H = 800, p = 90, q = 40;
    // Only the test's own copy is brought into 0 to 359. The dialog receives the raw angle and
    // must wrap it itself.
    int a = angle;
    while (a < 0)
        a += 360;
    while (a >= 360)
        a -= 360;
    const double s = std::fabs(std::sin(a * M_PI / 180)), c = std::fabs(std::cos(a * M_PI / 180));
    double ex = 0, ey = 0, ew = W, eh = H;
    // Here only rows are added above the origin. At 30 degrees W·s is 300, so n = int(7.5 + 1) = 8
    // and ey = -320; the width is 519.6 + 400 = 919.6 and the height 320 + 692.8 = 1012.8. Angle 0
    // takes no branch and keeps the plain page.
    if (a > 0 && a <= 90) {
        const int n = int(W * s / q + 1);
        ey = -n * q; ew = W * c + H * s; eh = n * q + H * c;
    } else if (a > 90 && a <= 180) {
        // Columns and rows are both added. At 135 degrees W·c is 424.3 and H·c is 565.7, so m =
        // int(5.71) = 5 and n = int(25.75) = 25. That gives the origin (-450, -1000), width 450 +
        // 565.7 and height 1000.
        const int m = int(W * c / p + 1), n = int((W * s + H * c) / q + 1);
        ex = -m * p; ey = -n * q; ew = m * p + H * s; eh = n * q;
    } else if (a > 180 && a <= 270) {
        // The columns now cover both page sides. At 225 degrees n = int(15.14) = 15 and m =
        // int(11.999) = 11, so the origin is (-990, -600), the width 990 and the height 600 +
        // 424.3.
        const int n = int(H * c / q + 1), m = int((W * c + H * s) / p + 1);
        ex = -m * p; ey = -n * q; ew = m * p; eh = n * q + W * s;
    } else if (a > 270) {
        // Only columns are added and ey stays 0. At 315 degrees, which is also the -45 row, m =
        // int(7.29) = 7, so ex = -630 and the width is 630 + 424.3.
        const int m = int(H * s / p + 1);
        ex = -m * p; ew = m * p + W * c; eh = H * c + W * s;
    }
    // The calculation needs no document, so a dialog without a view will do.
    FVWaterMarkDialog dlg(nullptr);
    float x, y, w, h;
    dlg.getTiledPageRectAfterRotate(QSize(int(W), int(H)), float(p), float(q), angle, x, y, w, h);
    QVERIFY(qAbs(x - ex) < 0.01 && qAbs(y - ey) < 0.01);
    QVERIFY2(qAbs(w - ew) < 0.01 && qAbs(h - eh) < 0.01, qPrintable(QString("%1 %2").arg(w).arg(h)));
    // Whatever the angle, the grid keeps a cell corner on the page's corner.
    QCOMPARE(std::fmod(double(x), p), 0.0);
    // The comparison with zero has to be exact, which works because the offsets are small whole
    // multiples of 90 and 40 and a float holds those without rounding.
    QCOMPARE(std::fmod(double(y), q), 0.0);
}

// Alpha is 255 times the opacity, cut to a whole number. The default 50% gives 127, and 30%
// transparency gives 255 × 0.7 = 178.5, so 178.
void TestWatermarkDialogs::previewColourAlpha()
{
    std::unique_ptr<FVWaterMarkDialog> dlg(newDialog());
    QVERIFY(dlg);
    QCOMPARE(dlg->currentColour().alpha(), 127);
    choose(child<QComboBox>(dlg.get(), "percent"), "30%");
    QCOMPARE(dlg->currentColour().alpha(), 178);
    // A picked colour brings its own alpha until the redraw that follows.
    choose(child<QComboBox>(dlg.get(), "colour"), "红色");
    QCOMPARE(dlg->currentColour(), QColor(255, 0, 0, 178));
    // A cancelled custom colour keeps the colour.
    FVTestSeams::queueColorAnswer(QColor());
    // The invalid colour queued above stands for the cancelled picker, and it has to be in place
    // before this choice asks for it.
    choose(child<QComboBox>(dlg.get(), "colour"), "自定义");
    QCOMPARE(dlg->currentColour(), QColor(255, 0, 0, 178));
}

// Full opacity, red and a level layout make the text measurable: its ink box is then about as wide
// as the font's advance for the same string.
void TestWatermarkDialogs::previewTextSize()
{
    std::unique_ptr<FVWaterMarkDialog> dlg(newDialog());
    QVERIFY(dlg);
    choose(child<QComboBox>(dlg.get(), "colour"), "红色");
    choose(child<QComboBox>(dlg.get(), "percent"), "0%");
    choose(child<QComboBox>(dlg.get(), "textLayout"), "水平");
    // drawPixData() selects what is drawn over the page: 0 the text, 1 the picture and 2 the page
    // alone.
    const QImage plain = dlg->drawPixData(2).toImage();
    const QImage drawn = dlg->drawPixData(0).toImage();
    QCOMPARE(plain.size(), dlg->pagePixmap().size());
    const QRect ink = inkBox(drawn, reddish);
    QVERIFY(!ink.isEmpty());
    QFont f(child<QComboBox>(dlg.get(), "font")->currentText());
    // The point size is cut to a whole number after scaling, as the preview must do too: at a
    // scale of 0.33, 70 becomes 23.
    f.setPointSize(int(70 * dlg->previewScale()));
    // The image is used only for its font metrics. Measuring through a painter on a QImage ties
    // the text width to that image's resolution, not to a window's.
    QImage probe(10, 10, QImage::Format_RGB32);
    QPainter painter(&probe);
    painter.setFont(f);
    const int tw = painter.fontMetrics().horizontalAdvance(QStringLiteral("严禁复制"));
    // Advance width includes the blank space beside the outer glyphs, which leaves no ink, hence
    // the tolerance of 3 pixels.
    QVERIFY2(qAbs(ink.width() - tw) <= 3, qPrintable(QString("%1 vs %2").arg(ink.width()).arg(tw)));
    // Centred on the page.
    QVERIFY(qAbs(ink.center().x() - drawn.width() / 2) <= 3);
}

void TestWatermarkDialogs::previewPictureScale()
{
    std::unique_ptr<FVWaterMarkDialog> dlg(pictureDialog(QSize(300, 200)));
    QVERIFY(dlg);
    QCOMPARE(child<QLabel>(dlg.get(), "pictureStatus")->text(), QStringLiteral("图片已加载"));
    QCOMPARE(FVGlobalManager::instance()->lastWatermarkPicturePath(), m_tmp.filePath("pic300x200.png"));
    choose(child<QComboBox>(dlg.get(), "scale"), "50%");
    const QRect ink = inkBox(dlg->drawPixData(1).toImage(), reddish);
    // The picture is shrunk by the preview scale and then by the chosen 50%, rounding up: at a
    // preview scale of 0.25, 300 × 0.25 × 0.5 = 37.5 gives 38.
    const int w = int(std::ceil(300 * dlg->previewScale() * 0.5f));
    QVERIFY2(qAbs(ink.width() - w) <= 1, qPrintable(QString("%1 vs %2").arg(ink.width()).arg(w)));
}

// What the page shows is what the preview showed: a running watermark rendered at the
// preview's scale lands where the preview drew it.
void TestWatermarkDialogs::pageMatchesPreview()
{
    std::unique_ptr<FVWaterMarkDialog> dlg(newDialog());
    QVERIFY(dlg);
    choose(child<QComboBox>(dlg.get(), "colour"), "红色");
    choose(child<QComboBox>(dlg.get(), "percent"), "0%");
    choose(child<QComboBox>(dlg.get(), "textH"), "右对齐");
    choose(child<QComboBox>(dlg.get(), "textV"), "上对齐");
    child<QSpinBox>(dlg.get(), "textX")->setValue(-40);
    child<QSpinBox>(dlg.get(), "textY")->setValue(60);
    for (bool tile : {false, true}) {
        child<QCheckBox>(dlg.get(), "textTile")->setChecked(tile);
        const QImage preview = dlg->drawPixData(0).toImage();
        FVDocument* doc = m_win->getDoc();
        // Removes the mark of the previous pass; otherwise the tiled pass would also carry the
        // single mark.
        doc->getWatermarkManager()->clearRunningWatermark();
        // The record is filled in by hand rather than taken from the dialog, so both drawing paths
        // are compared from the same stated input. Position 7 is right and top as chosen above,
        // and -45 is the default layout.
        stWatermarkParam p;
        p.kind = 0;
        p.text = QStringLiteral("严禁复制");
        p.font = child<QComboBox>(dlg.get(), "font")->currentText();
        p.size = 70;
        p.colour = Qt::red;
        p.opacity = 1;
        p.angle = -45;
        p.position = 7;
        p.offsetX = -40;
        p.offsetY = 60;
        p.tile = tile;
        p.pages = "all";
        QVERIFY(doc->getWatermarkManager()->addWatermark(p, 1));
        // Renders page 1 at the preview's own scale, so pixel coordinates can be compared
        // directly. The caller owns the returned image.
        std::unique_ptr<QImage> page(doc->getThumbnail(1, dlg->previewScale()));
        QVERIFY(page);
        // Setting this variable keeps both pictures for comparison by eye, with 0 or 1 in the name
        // for untiled or tiled.
        if (qEnvironmentVariableIsSet("FV_KEEP_SHOTS")) {
            preview.save(QStringLiteral("/tmp/preview%1.png").arg(tile));
            page->save(QStringLiteral("/tmp/page%1.png").arg(tile));
        }
        const QRect a = inkBox(preview, reddish), b = inkBox(*page, reddish);
        QVERIFY(!a.isEmpty());
        const auto near = [](int x, int y) { return qAbs(x - y) <= 3; };
        QVERIFY2(near(a.left(), b.left()) && near(a.top(), b.top()) && near(a.right(), b.right())
                     && near(a.bottom(), b.bottom()),
                 qPrintable(QString("tile %5: preview %1 %2, page %3 %4").arg(a.left()).arg(a.top()).arg(b.left()).arg(b.top()).arg(tile)));
        // As much ink in both, and in the same places: strokes a pixel apart still overlap
        // when each is widened by one pixel.
        int red1 = 0, red2 = 0, missed = 0;
        // Looks for ink in the 3 × 3 block around a point. valid() drops neighbours outside the
        // image, so points on the border can be asked for too.
        const auto redNear = [](const QImage& img, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (img.valid(x + dx, y + dy) && reddish(img.pixel(x + dx, y + dy)))
                        return true;
            return false;
        };
        // Only the common area is compared, so the two images may differ slightly in size without
        // a read outside either of them.
        for (int y = 0; y < qMin(preview.height(), page->height()); ++y)
            for (int x = 0; x < qMin(preview.width(), page->width()); ++x) {
                const bool r1 = reddish(preview.pixel(x, y));
                red1 += r1;
                red2 += reddish(page->pixel(x, y));
                missed += r1 && !redNear(*page, x, y);
            }
        // With 4000 red pixels in the preview, the totals must differ by less than 1000 and fewer
        // than 400 may lack a partner on the page. The partner check runs from preview to page
        // only; surplus ink on the page shows up in the totals.
        QVERIFY2(qAbs(red1 - red2) < red1 / 4 && missed < red1 / 10,
                 qPrintable(QString("%1 vs %2, %3 apart").arg(red1).arg(red2).arg(missed)));
    }
}

// Tiling steps across the page by the cell size, and a step of zero would never reach the other
// side. The first case has a cell with no size at all, the second one with a height but no width;
// both must return no placements.
void TestWatermarkDialogs::tiledPictureWithoutPictureEnds()
{
    stWatermarkParam p;
    p.kind = 1;
    p.tile = true;
    QVERIFY(FVDocWatermarkManager::placements(p, QSizeF(600, 800), QSizeF(0, 0), 1.0).isEmpty());
    p.kind = 0;
    p.size = 0;
    QVERIFY(FVDocWatermarkManager::placements(p, QSizeF(600, 800), QSizeF(0, 10), 1.0).isEmpty());
}

// ---- rubber stamps ----

void TestWatermarkDialogs::stampLibraryListing()
{
    QVERIFY(openWindow(1));
    const QString folder = FVGlobalManager::instance()->config("stamp/stamp/");
    // Starts with no folder at all, so the first dialog must cope with a missing library.
    QDir(folder).removeRecursively();
    {
        FVStampDialog empty(m_mw);
        QCOMPARE(empty.findChild<FVTreeWidget*>("stampList")->topLevelItem(0)->childCount(), 0);
        // Must be queued before OK is pressed, because the box is answered while slotOkClicked()
        // is still running.
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
        empty.slotOkClicked();
        QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("请选择动态章！"));
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
        QVERIFY(!empty.m_stampInfo.image);
    }
    QVERIFY(QDir().mkpath(folder));
    // b.png and B.png are two files only on a file system that distinguishes case. The list is
    // expected in character-code order, capitals first: B.png, a.png, b.png.
    const QList<QPair<QString, QSize>> files = {{"b.png", {150, 100}}, {"a.png", {500, 300}}, {"B.png", {500, 300}}};
    for (const auto& f : files) {
        QImage img(f.second, QImage::Format_ARGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(folder + f.first));
    }
    // A file that is not a picture must not be listed, so the count below stays at 3.
    QFile txt(folder + "c.txt");
    QVERIFY(txt.open(QIODevice::WriteOnly));
    txt.close();

    FVStampDialog dlg(m_mw);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("图章管理"));
    auto* list = dlg.findChild<FVTreeWidget*>("stampList");
    QTreeWidgetItem* root = list->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("图章列表"));
    QCOMPARE(root->childCount(), 3);
    const QStringList names{"B.png", "a.png", "b.png"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(root->child(i)->text(0), QStringLiteral("图章 %1").arg(i + 1));
        QCOMPARE(root->child(i)->data(0, Qt::UserRole).toString(), folder + names[i]);
    }
    // The first stamp is already chosen when the dialog opens, without a click.
    QCOMPARE(dlg.currentStampPath(), folder + "B.png");
    auto* preview = dlg.findChild<QLabel*>("stampPreview");
    // Large stamps shrink in proportion: 500 × 300 at 200 / 500 = 0.4 gives 200 × 120. The 150 ×
    // 100 stamp checked next fits and is not enlarged.
    QCOMPARE(preview->pixmap(Qt::ReturnByValue).size(), QSize(200, 120));
    dlg.onItemClicked(root->child(2), 0);
    QCOMPARE(preview->pixmap(Qt::ReturnByValue).size(), QSize(150, 100));
    // The heading is not a stamp, so clicking it clears both the path and the preview.
    dlg.onItemClicked(root, 0);
    QVERIFY(dlg.currentStampPath().isEmpty());
    QVERIFY(preview->pixmap(Qt::ReturnByValue).isNull());
}

void TestWatermarkDialogs::stampSizesAndMessages()
{
    QVERIFY(openWindow(1));
    const QString folder = FVGlobalManager::instance()->config("stamp/stamp/");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    // 60 × 30 mm at 96 page pixels per inch.
    QImage img(qRound(60 * 96 / 25.4) + 1, qRound(30 * 96 / 25.4) + 1, QImage::Format_ARGB32);
    // The picture measures 228 × 114 pixels, which converts back to 60.3 × 30.2 mm. Without the
    // extra pixel the height would be 113, or 29.9 mm, and could read as 29. The sides are exactly
    // 2 to 1, which the heights below rely on.
    img.fill(Qt::blue);
    QVERIFY(img.save(folder + "s.png"));
    FVStampDialog dlg(m_mw);
    auto* keep = dlg.findChild<QCheckBox*>("keepRatio");
    auto* w = dlg.findChild<QLineEdit*>("stampWidth");
    auto* h = dlg.findChild<QLineEdit*>("stampHeight");
    QVERIFY(!w->isEnabled());
    keep->setChecked(true);
    QVERIFY(w->isEnabled() && h->isEnabled());
    QCOMPARE(w->text(), QStringLiteral("60"));
    QCOMPARE(h->text(), QStringLiteral("30"));
    w->clear();
    // Half of 7 is 3.5 and the box holds whole millimetres, so the fraction is cut and not rounded
    // up.
    QTest::keyClicks(w, "7");
    QCOMPARE(h->text(), QStringLiteral("3"));
    w->clear();
    QTest::keyClicks(w, "40");
    QCOMPARE(h->text(), QStringLiteral("20"));
    // A computed height is shown in full.
    w->setText("2000");
    QCOMPARE(h->text(), QStringLiteral("1000"));
    h->clear();
    // An emptied height counts as 0, which OK refuses while keep-ratio is on.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    dlg.slotOkClicked();
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("等比缩放的高度和宽度不能为0！"));
    QVERIFY(!dlg.m_stampInfo.image);
    // An unreadable direct pick is refused.
    w->setText("40");
    const QString bad = m_tmp.filePath("bad.png");
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    FVTestSeams::queueFileAnswer(bad);
    dlg.onDirectAddStamp();
    QVERIFY(!dlg.m_stampInfo.image);
    // 0 is also the result of a dialog that has not been accepted, so the refused pick did not
    // complete it.
    QCOMPARE(dlg.result(), 0);
    // A good direct pick hands back that picture with the sizes in the boxes.
    const QString other = m_tmp.filePath("other.png");
    QImage o(30, 10, QImage::Format_ARGB32);
    o.fill(Qt::green);
    QVERIFY(o.save(other));
    dlg.findChild<QCheckBox*>("applySign")->setChecked(true);
    FVTestSeams::queueFileAnswer(other);
    dlg.onDirectAddStamp();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(dlg.m_stampInfo.image);
    QCOMPARE(dlg.m_stampInfo.image->size(), QSize(30, 10));
    // The size comes from the boxes, 40 and 20, not from the 30 × 10 picture, whose proportions
    // differ.
    QCOMPARE(dlg.m_stampInfo.width, 40);
    QCOMPARE(dlg.m_stampInfo.height, 20);
    QVERIFY(dlg.m_stampInfo.keepRatio && dlg.m_stampInfo.applySign);
    QCOMPARE(dlg.m_stampInfo.signMode, 0);
    // The image handed back in m_stampInfo belongs to the caller, so it is freed here.
    delete dlg.m_stampInfo.image;
    // Unchecking keep-ratio empties and disables the boxes.
    keep->setChecked(false);
    QVERIFY(w->text().isEmpty() && !w->isEnabled());
}

// Follows a stamp from import to deletion, checking the folder on disk as well as the list, then
// takes a library stamp with OK.
void TestWatermarkDialogs::stampAddAndDelete()
{
    QVERIFY(openWindow(1));
    const QString folder = FVGlobalManager::instance()->config("stamp/stamp/");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString jpg = m_tmp.filePath("stamp.jpg");
    QImage img(80, 40, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(jpg, "JPG"));
    FVStampDialog dlg(m_mw);
    auto* list = dlg.findChild<FVTreeWidget*>("stampList");
    FVTestSeams::queueFileAnswer(jpg);
    QTest::mouseClick(dlg.findChild<QPushButton*>("addStamp"), Qt::LeftButton);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    // The stored name is a fresh UUID in braces, not the name of the imported file, so imports
    // with equal names do not collide.
    QVERIFY(QRegularExpression("^\\{[0-9a-f-]{36}\\}\\.png$").match(files.first()).hasMatch());
    QFile png(folder + files.first());
    QVERIFY(png.open(QIODevice::ReadOnly));
    // The first four bytes of the PNG signature show that the JPEG was really converted and not
    // just renamed.
    QCOMPARE(png.read(4), QByteArray("\x89PNG"));
    png.close();
    QCOMPARE(list->topLevelItem(0)->child(0)->text(0), QStringLiteral("图章 1"));

    // Delete: nothing selected, then No, then Yes.
    list->clearSelection();
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    QTest::mouseClick(dlg.findChild<QPushButton*>("deleteStamp"), Qt::LeftButton);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("请选择要删除的图章！"));
    list->topLevelItem(0)->child(0)->setSelected(true);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::No);
    QTest::mouseClick(dlg.findChild<QPushButton*>("deleteStamp"), Qt::LeftButton);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否要删除该图章？"));
    // png still carries the path of the imported file after close(), so exists() asks the disk
    // each time.
    QVERIFY(png.exists());
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Yes);
    QTest::mouseClick(dlg.findChild<QPushButton*>("deleteStamp"), Qt::LeftButton);
    QVERIFY(!png.exists());
    QCOMPARE(list->topLevelItem(0)->childCount(), 0);

    // OK with a library stamp hands back the file at full size.
    QImage big(400, 300, QImage::Format_ARGB32);
    big.fill(Qt::blue);
    QVERIFY(big.save(folder + "x.png"));
    // A new dialog is needed because x.png was written behind the first one's back. Its only stamp
    // is chosen on opening, so OK works without a click.
    FVStampDialog again(m_mw);
    QTest::mouseClick(again.findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QVERIFY(again.m_stampInfo.image);
    QCOMPARE(again.m_stampInfo.image->size(), QSize(400, 300));
    QVERIFY(!again.m_stampInfo.keepRatio);
    // With keep-ratio off the boxes are empty and the size is passed on as 0.
    QCOMPARE(again.m_stampInfo.width, 0);
    delete again.m_stampInfo.image;
}

// ---- watermark list ----

void TestWatermarkDialogs::watermarkListShowsAndDeletes()
{
    // One record is reused for the three targets with only its text changed, so each list entry
    // can be told apart. The list shows them in target order: document, running, print.
    QVERIFY(openWindow(3));
    FVDocument* doc = m_win->getDoc();
    FVDocWatermarkManager* wm = doc->getWatermarkManager();
    stWatermarkParam p;
    p.text = QStringLiteral("内部资料");
    p.font = QStringLiteral("Noto Sans CJK SC");
    p.size = 40;
    p.colour = Qt::red;
    p.opacity = 0.7f;
    p.angle = 0;
    p.pages = "all";
    QVERIFY(wm->addWatermark(p, 0));
    p.text = QStringLiteral("屏幕");
    QVERIFY(wm->addWatermark(p, 1));
    p.text = QStringLiteral("打印");
    QVERIFY(wm->addWatermark(p, 2));

    FVWaterMngDialog dlg(m_win->getView());
    QListWidget* list = dlg.watermarkList();
    QCOMPARE(list->count(), 3);
    QVERIFY(list->item(0)->text().contains("内部资料"));
    // The signal is sent directly, since the details are filled in from the click on an entry.
    emit list->itemClicked(list->item(0));
    QCOMPARE(dlg.findChild<QLabel*>("infoType")->text(), QStringLiteral("文字水印"));
    QCOMPARE(dlg.findChild<QLabel*>("infoContent")->text(), QStringLiteral("内部资料"));
    QCOMPARE(dlg.findChild<QLabel*>("infoSize")->text(), QStringLiteral("40"));
    QCOMPARE(dlg.findChild<QLabel*>("infoLayout")->text(), QStringLiteral("水平"));
    // The dialog shows transparency while the record holds opacity, so 0.7 appears as 30%.
    QCOMPARE(dlg.findChild<QLabel*>("infoOpacity")->text(), QStringLiteral("30%"));
    QCOMPARE(dlg.findChild<QLabel*>("infoColour")->text(), QStringLiteral("#FF0000"));

    // The chosen one goes; the others stay.
    emit list->itemClicked(list->item(1));
    // In this dialog the dlgOK button deletes the chosen entry and leaves the dialog open for the
    // next step.
    QTest::mouseClick(dlg.findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
    QCOMPARE(list->count(), 2);
    QVERIFY(wm->watermarks(1).isEmpty());
    QCOMPARE(wm->watermarks(2).size(), 1);
    // None chosen: the document's own watermarks go.
    QTest::mouseClick(dlg.findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
    // The deletion above also dropped the choice, so this click falls back to the document's own
    // watermark. Only the print entry is left.
    QCOMPARE(list->count(), 1);
    // The document watermark had an annotation on each of the three pages, so all three are
    // checked to be empty.
    for (int page = 1; page <= 3; ++page)
        QVERIFY(doc->engine()->annotations(page).isEmpty());

    // Without a scene there is no document: the button changes nothing.
    FVWaterMngDialog bare(nullptr);
    // A dialog without a view lists nothing, and the click that follows has to return without
    // using a document.
    QCOMPARE(bare.watermarkList()->count(), 0);
    QTest::mouseClick(bare.findChild<QPushButton*>("dlgOK"), Qt::LeftButton);
}

// Supplies main() with the application object the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWatermarkDialogs)
#include "tst_watermarkdialogs.moc"
