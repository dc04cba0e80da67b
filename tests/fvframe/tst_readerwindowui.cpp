// The OFD and PDF windows in the real frame on an X display, driven by real input (xdotool):
// full-screen keys, the properties dialog, the last page at fitted width, turned thumbnails,
// the find mark, the first tiles asked for before the ribbon, what a zoom step asks for first and
// that the screen it draws first stays as drawn.
#include "FVDocPropDialogBase.h"
#include "FVDocRenderQueue.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFindDialog.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVListWidget.h"
#include "FVMessageBox.h"
#include "FVOutLineView.h"
#include "FVTreeWidget.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVThumbNailView.h"
#include "FVTinyTabWidget.h"
#include "framewindow.h"
#include "modaldriver.h"
#include "navipanel.h"
#include "ofdbuilder.h"
#include "xinput.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Three pages, the first two upright A4, the last landscape; the first has a black band along
// its top and the word to find below it.
bool writeOfd(const QString& path)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("SimSun"));
    b.addPage(
        QStringLiteral("<ofd:PathObject ID=\"101\" Boundary=\"0 0 210 40\" Fill=\"true\" Stroke=\"false\">"
                       "<ofd:FillColor Value=\"0 0 0\"/>"
                       "<ofd:AbbreviatedData>M 0 0 L 210 0 L 210 40 L 0 40 C</ofd:AbbreviatedData>"
                       "</ofd:PathObject>"
                       "<ofd:TextObject ID=\"102\" Boundary=\"20 80 170 20\" Font=\"1\" Size=\"12\">"
                       "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"14\">secret words</ofd:TextCode>"
                       "</ofd:TextObject>"));
    b.addPage(QString());
    const int last = b.addPage(QString(), QSizeF(297, 210));
    b.addDocumentXml(QStringLiteral("<ofd:Outlines><ofd:OutlineElem Title=\"末页\"><ofd:Actions>"
                                    "<ofd:Action Event=\"CLICK\"><ofd:Goto><ofd:Dest Type=\"Fit\" PageID=\"%1\"/>"
                                    "</ofd:Goto></ofd:Action></ofd:Actions></ofd:OutlineElem></ofd:Outlines>")
                         .arg(last));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(b.build()) > 0;
}

bool writePdf(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter p(&writer);
    if (!p.isActive())
        return false;
    p.fillRect(QRect(0, 0, 595, 113), Qt::black);
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(30);
    p.setFont(font);
    p.drawText(QPointF(60, 260), QStringLiteral("secret words"));
    writer.newPage();
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.newPage();
    return p.end();
}

// A page that is one scanned picture of 1240 x 1754 pixels (150 dpi A4).
bool writePicturePdf(const QString& path)
{
    QImage scan(1240, 1754, QImage::Format_RGB32);
    for (int y = 0; y < scan.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(scan.scanLine(y));
        for (int x = 0; x < scan.width(); ++x)
            line[x] = qRgb(255 - (x * y) % 97, 250 - y % 41, 245 - x % 53);
    }
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(150);
    QPainter p(&writer);
    if (!p.isActive())
        return false;
    p.drawImage(QRect(QPoint(), scan.size()), scan);
    return p.end();
}

// The engine's log lines saying it decoded and scaled a PDF picture for a page's tiles; other
// lines go on to the handler before.
std::atomic<int> g_picturesScaled{0};
QtMessageHandler g_nextHandler = nullptr;
void countPicturesScaled(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (msg.startsWith(QLatin1String("PDF picture scaled")))
        ++g_picturesScaled;
    else if (g_nextHandler)
        g_nextHandler(type, context, msg);
}

// Notes, as a window's ribbon is added to it, whether the window's page view had already asked
// for tiles to render.
class RibbonWatch : public QObject {
public:
    int ribbons = 0;
    int afterTiles = 0;
    int viewWidth = 0;   // the page view's when the first tiles were asked for
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* window = qobject_cast<FVFixedChildFrame*>(watched);
        if (window && e->type() == QEvent::ChildAdded
            && qobject_cast<FVRibbonBar*>(static_cast<QChildEvent*>(e)->child())) {
            ++ribbons;
            afterTiles += window->getView() && window->getView()->renderQueue()->isBusy();
            if (window->getView())
                viewWidth = window->getView()->viewport()->width();
        }
        return false;
    }
};

// Pixels of `image` in the colour of the find mark laid over a white page.
int markedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            n += qRed(c) > 235 && qGreen(c) > 225 && qGreen(c) < 252 && qBlue(c) < 200;
        }
    return n;
}

} // namespace

class TestReaderWindowUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void fullScreenKeys_data();
    void fullScreenKeys();
    void propertiesDialog_data();
    void propertiesDialog();
    void lastLandscapePageAtFitWidth_data();
    void lastLandscapePageAtFitWidth();
    void thumbnailsTurnWithTheView_data();
    void thumbnailsTurnWithTheView();
    void findMarkGoes_data();
    void findMarkGoes();
    void firstTilesBeforeRibbon_data();
    void firstTilesBeforeRibbon();
    void firstTilesWaitForTheWindowManagersSize_data();
    void firstTilesWaitForTheWindowManagersSize();
    void zoomStepAsksForTheScreenFirst_data();
    void zoomStepAsksForTheScreenFirst();
    void zoomStepScreenStaysAsDrawn_data();
    void zoomStepScreenStaysAsDrawn();
    void zoomStepRendersAPictureOnce();

private:
    void kinds();
    FVFixedChildFrame* openRow(const QString& name);
    void clickAt(QWidget* w);
    void selectRibbonTab(const QString& text);
    void shot(const QString& name);

    QTemporaryDir m_tmp;
    FVFrame* m_frame = nullptr;
    FVFixedChildFrame* m_window = nullptr;
    QString m_shots;
};

void TestReaderWindowUi::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    m_shots = fvShotDir(QStringLiteral("readerwindow"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    m_frame = new FVFrame(nullptr, false);
    m_frame->setGeometry(QRect(0, 0, 1280, 900));
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame));
}

void TestReaderWindowUi::cleanupTestCase() { delete m_frame; }

void TestReaderWindowUi::init() { FVTestSeams::reset(); }

// A failed step leaves no full-screen window to the next one.
void TestReaderWindowUi::cleanup()
{
    if (m_window && m_window->getView()->isFullScreenRead())
        m_window->switchFullScreenRead(0);
}

void TestReaderWindowUi::kinds()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("ofd") << QStringLiteral("ofd");
    QTest::newRow("pdf") << QStringLiteral("pdf");
}

// The row's document written under `name` and opened through the frame, its pages rendered.
FVFixedChildFrame* TestReaderWindowUi::openRow(const QString& name)
{
    QFETCH(QString, suffix);
    const QString path = m_tmp.filePath(name + '.' + suffix);
    if (!(suffix == QLatin1String("ofd") ? writeOfd(path) : writePdf(path)))
        return nullptr;
    m_window = fvOpenInFrame(m_frame, path, m_frame->geometry());
    if (m_window) {
        m_frame->raise();
        m_frame->activateWindow();
        fvXRun("xdotool", {"windowfocus", "--sync", QString::number(m_frame->winId())});
        if (!QTest::qWaitForWindowActive(m_frame)) {
            QTest::qFail("the window never became active", __FILE__, __LINE__);
            return nullptr;
        }
    }
    return m_window;
}

void TestReaderWindowUi::clickAt(QWidget* w)
{
    QVERIFY(w && w->isVisible());
    QVERIFY(fvXdoClick(w->mapToGlobal(w->rect().center())));
}

void TestReaderWindowUi::selectRibbonTab(const QString& text)
{
    fvXdoSelectTab(m_window->ribbonBar()->findChild<QTabBar*>(), text, false);
}

void TestReaderWindowUi::shot(const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->getView()->isRendering(), 30000);
    QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(QStringLiteral(", "), QStringLiteral("-"));
    QVERIFY(m_frame->grab().save(m_shots + '/' + name + '-' + tag.replace(' ', '-') + ".png"));
}

void TestReaderWindowUi::fullScreenKeys_data() { kinds(); }

// F11 turns full-screen reading on, Escape turns it off again.
void TestReaderWindowUi::fullScreenKeys()
{
    QVERIFY(openRow(QStringLiteral("fullscreen")));
    FVDocViewScene* view = m_window->getView();
    QVERIFY(!view->isFullScreenRead());
    QVERIFY(fvXdo({"key", "--clearmodifiers", "F11"}));
    QTRY_VERIFY2(view->isFullScreenRead(), "F11 did not start full-screen reading");
    QTRY_VERIFY(m_frame->isFullScreen());
    QVERIFY(!m_window->ribbonBar()->isVisible());
    // The pages take the room the ribbon and the panel left.
    QTRY_COMPARE(view->size(), m_window->centralWidget()->size());
    shot(QStringLiteral("1-full-screen"));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "Escape"}));
    QTRY_VERIFY2(!view->isFullScreenRead(), "Escape did not end full-screen reading");
    QTRY_VERIFY(!m_frame->isFullScreen());
    QTRY_VERIFY(m_window->ribbonBar()->isVisible());
}

void TestReaderWindowUi::propertiesDialog_data() { kinds(); }

// The system menu's "文档属性" shows the shared dialog with the document's name, path and the
// information, security and font pages.
void TestReaderWindowUi::propertiesDialog()
{
    QVERIFY(openRow(QStringLiteral("properties")));
    const QString path = m_window->getDoc()->fileName();
    bool shared = false;
    QString name, shownPath;
    QStringList tabs;
    fvWhenShown<QDialog>([&](QDialog* dlg) {
        if (auto* props = qobject_cast<FVDocPropDialogBase*>(dlg)) {
            shared = true;
            name = props->fileNameLabel()->text();
            shownPath = props->pathLabel()->text();
            for (int i = 0; i < props->tabs()->count(); ++i)
                tabs << props->tabs()->tabText(i);
        }
        dlg->reject();
    });
    fvRunSystemMenuEntry(m_window, QStringLiteral("ribbon_start_action_property"));
    QVERIFY2(shared, "the properties entry did not open the shared properties dialog");
    QCOMPARE(name, QFileInfo(path).fileName());
    QCOMPARE(shownPath, FVDocPropDialogBase::GetFitWidthPath(path, name, 61));
    QCOMPARE(tabs.mid(0, 3), (QStringList{QStringLiteral("文档信息"), QStringLiteral("安全"), QStringLiteral("字体")}));
}

void TestReaderWindowUi::lastLandscapePageAtFitWidth_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("outline");
    QTest::newRow("ofd, 最后一页") << QStringLiteral("ofd") << false;
    QTest::newRow("pdf, 最后一页") << QStringLiteral("pdf") << false;
    QTest::newRow("ofd, outline") << QStringLiteral("ofd") << true;
}

// 适应页宽 fits the upright first page; 最后一页 or the outline's entry then shows the wider
// landscape page from its left edge.
void TestReaderWindowUi::lastLandscapePageAtFitWidth()
{
    QFETCH(bool, outline);
    QVERIFY(openRow(QStringLiteral("lastpage%1").arg(outline)));
    FVDocViewScene* view = m_window->getView();
    selectRibbonTab(QStringLiteral("开始"));
    clickAt(m_window->ribbonBar()->control(QStringLiteral("ribbon_button_shiying"))->contentWidget());
    QTRY_COMPARE(view->zoomMode(), 1);
    QTRY_VERIFY(view->getPageArea(3).width() > view->viewport()->width());
    if (outline) {
        QVERIFY(fvClickNaviTab(m_frame, m_window, 0));
        auto* outlines = fvNaviPanel(m_window)->findChild<FVOutLineView*>();
        QVERIFY(outlines);
        QList<QTreeWidgetItem*> rows;
        QTRY_VERIFY(!(rows = outlines->tree()->findItems(QStringLiteral("末页"), Qt::MatchExactly)).isEmpty());
        QVERIFY(fvXdoClick(
            outlines->tree()->viewport()->mapToGlobal(outlines->tree()->visualItemRect(rows.first()).center())));
    } else {
        clickAt(m_window->ribbonBar()->control(QStringLiteral("ribbon_button_zuihouyiye"))->contentWidget());
    }
    QTRY_COMPARE(view->curPageNo(), 3);
    const int left = view->getPageArea(3).left() - view->horizontalScrollBar()->value();
    QVERIFY2(left >= 0 && left < view->viewport()->width(),
             qPrintable(QStringLiteral("the page's left edge is at %1 of the view").arg(left)));
    shot(QStringLiteral("2-last-page"));
}

void TestReaderWindowUi::thumbnailsTurnWithTheView_data() { kinds(); }

// After 顺时针 the first thumbnail lies on its side with the page's top band at its right.
void TestReaderWindowUi::thumbnailsTurnWithTheView()
{
    QVERIFY(openRow(QStringLiteral("thumbs")));
    QVERIFY(fvClickNaviTab(m_frame, m_window, 1));
    auto* thumbs = fvNaviPanel(m_window)->findChild<FVThumbNailView*>();
    QVERIFY(thumbs);
    QListWidgetItem* first = nullptr;
    QTRY_VERIFY((first = thumbs->listWidget()->item(0)) && !first->icon().isNull());

    selectRibbonTab(QStringLiteral("视图"));
    clickAt(m_window->ribbonBar()->control(QStringLiteral("page_button_ssz"))->contentWidget());
    QTRY_COMPARE(m_window->getDoc()->getRotate(), 90);
    QTRY_VERIFY_WITH_TIMEOUT((first = thumbs->listWidget()->item(0)) && !first->icon().isNull() && !thumbs->rendering(),
                             30000);
    const QList<QSize> sizes = first->icon().availableSizes();
    QVERIFY(!sizes.isEmpty());
    const QImage image = first->icon().pixmap(sizes.first()).toImage();
    QVERIFY2(image.width() > image.height(),
             qPrintable(QStringLiteral("the thumbnail is %1 x %2").arg(image.width()).arg(image.height())));
    // The band: dark in the right tenth of the middle row, light in the left tenth.
    const int y = image.height() / 2;
    QVERIFY(qGray(image.pixel(image.width() - 3, y)) < 64);
    QVERIFY(qGray(image.pixel(2, y)) > 192);
    QVERIFY(thumbs->listWidget()->iconSize().width() >= image.width());
    shot(QStringLiteral("3-turned-thumbnails"));
}

void TestReaderWindowUi::findMarkGoes_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("ofd, find box closed") << QStringLiteral("ofd") << false;
    QTest::newRow("pdf, find box closed") << QStringLiteral("pdf") << false;
    QTest::newRow("ofd, saved as") << QStringLiteral("ofd") << true;
    QTest::newRow("pdf, saved as") << QStringLiteral("pdf") << true;
}

// The found words are marked while the search goes on; closing the box or 另存为 ends it.
void TestReaderWindowUi::findMarkGoes()
{
    QFETCH(bool, saveAs);
    QVERIFY(openRow(QStringLiteral("find%1").arg(saveAs)));
    FVDocViewScene* view = m_window->getView();
    QCOMPARE(markedPixels(view->viewport()->grab().toImage()), 0);

    selectRibbonTab(QStringLiteral("开始"));
    clickAt(m_window->ribbonBar()->control(QStringLiteral("ribbon_button_textfind"))->contentWidget());
    FVFindDialog* dlg = m_window->findDialog();
    QTRY_VERIFY(dlg && dlg->isVisible());
    dlg->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("secret"));
    clickAt(dlg->findChild<QWidget*>(QStringLiteral("findNext")));
    QTRY_COMPARE(dlg->currentMatch(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    QTRY_VERIFY2(markedPixels(view->viewport()->grab().toImage()) > 50, "the found words are not marked");

    if (saveAs) {
        const QString target =
            m_tmp.filePath(QStringLiteral("found-copy.") + QFileInfo(m_window->currentFile()).suffix());
        FVTestSeams::queueFileAnswer(target);
        fvRunSystemMenuEntry(m_window, QStringLiteral("ribbon_start_action_saveAs"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), 15000);
        QTRY_COMPARE(m_window->currentFile(), target);
    } else {
        QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", QString::number(dlg->winId())}));
        QVERIFY(fvXdo({"key", "--clearmodifiers", "Escape"}));
        QTRY_VERIFY2(!dlg->isVisible(), "Escape did not close the find box");
    }
    QTRY_COMPARE(markedPixels(view->viewport()->grab().toImage()), 0);
    shot(QStringLiteral("4-find-mark-gone"));
    dlg->hide();
}

void TestReaderWindowUi::firstTilesBeforeRibbon_data() { kinds(); }

// The first page's tiles are asked for before the window builds its ribbon, so that they render
// meanwhile.
void TestReaderWindowUi::firstTilesBeforeRibbon()
{
    QFETCH(QString, suffix);
    const QString path = m_tmp.filePath(QStringLiteral("first.") + suffix);
    QVERIFY(suffix == QLatin1String("ofd") ? writeOfd(path) : writePdf(path));
    RibbonWatch watch;
    qApp->installEventFilter(&watch);
    const bool opened = m_frame->openFileByPath(path);
    qApp->removeEventFilter(&watch);
    auto* window = qobject_cast<FVFixedChildFrame*>(m_frame->activeMdiChild());
    QVERIFY(opened && window && window->ribbonBar());
    QCOMPARE(watch.ribbons, 1);
    QCOMPARE(watch.afterTiles, 1);
    // The navigation panel took its width first: the tiles asked for are those painted.
    QCOMPARE(watch.viewWidth, window->getView()->viewport()->width());
    QTRY_VERIFY_WITH_TIMEOUT(!window->getView()->isRendering(), 30000);
    QVERIFY(window->ribbonBar()->isVisible());
}

void TestReaderWindowUi::firstTilesWaitForTheWindowManagersSize_data() { kinds(); }

// A window manager that has given the window shown normal another size before the program read
// its answer: the first tiles are not asked for at the size shown with, where they would be
// thrown away, but at the window's new size as it is exposed.
void TestReaderWindowUi::firstTilesWaitForTheWindowManagersSize()
{
    QFETCH(QString, suffix);
    const QString path = m_tmp.filePath(QStringLiteral("resized.") + suffix);
    QVERIFY(suffix == QLatin1String("ofd") ? writeOfd(path) : writePdf(path));
    FVFrame frame(nullptr, false);
    frame.setGeometry(QRect(0, 0, 1000, 700));
    frame.show();
    // The window manager's answer, on the server before the program opens the file.
    QString why;
    QVERIFY2(fvXResize(QString::number(frame.winId()), 1280, 900, &why), qPrintable("the window manager's size: " + why));
    QVERIFY(!frame.windowHandle()->isExposed());
    RibbonWatch watch;
    qApp->installEventFilter(&watch);
    const bool opened = frame.openFileByPath(path);
    qApp->removeEventFilter(&watch);
    auto* window = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    QVERIFY(opened && window && window->ribbonBar());
    QCOMPARE(watch.ribbons, 1);
    QCOMPARE(watch.afterTiles, 0);
    FVDocViewScene* view = window->getView();
    int askedWidth = 0;
    connect(view->renderQueue(), &FVDocRenderQueue::renderStarted, this, [&askedWidth, view] {
        if (!askedWidth)
            askedWidth = view->viewport()->width();
    });
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTRY_COMPARE(frame.width(), 1280);
    QTRY_VERIFY_WITH_TIMEOUT(askedWidth > 0 && !view->isRendering(), 30000);
    QCOMPARE(askedWidth, view->viewport()->width());
}

void TestReaderWindowUi::zoomStepAsksForTheScreenFirst_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("zoom"); // the 开始 tab's button the step starts from
    for (const QString& kind : {QStringLiteral("ofd"), QStringLiteral("pdf")}) {
        QTest::newRow(qPrintable(kind + QStringLiteral(", 适应页宽")))
            << kind << QStringLiteral("ribbon_button_shiying");
        QTest::newRow(qPrintable(kind + QStringLiteral(", 适应页面")))
            << kind << QStringLiteral("ribbon_button_shiyingye");
        QTest::newRow(qPrintable(kind + QStringLiteral(", 实际大小"))) << kind << QStringLiteral("ribbon_button_sjdx");
    }
}

// One notch of the wheel with Ctrl over the page: until the screen is drawn at the new zoom, the
// renders asked for cover what the screen shows of the pages and nothing else.
void TestReaderWindowUi::zoomStepAsksForTheScreenFirst()
{
    QFETCH(QString, zoom);
    QVERIFY(openRow(QStringLiteral("zoomstep")));
    FVDocViewScene* view = m_window->getView();
    selectRibbonTab(QStringLiteral("开始"));
    const float opened = m_window->getDoc()->getScale();
    clickAt(m_window->ribbonBar()->control(zoom)->contentWidget());
    if (zoom != QLatin1String("ribbon_button_shiying")) // the window opens at fitted width
        QTRY_VERIFY(m_window->getDoc()->getScale() != opened);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    const float before = m_window->getDoc()->getScale();

    QList<FVDocRenderQueue::Tile> asked;
    bool drawn = false;
    QMetaObject::Connection watch =
        connect(view->renderQueue(), &FVDocRenderQueue::renderStarted, this, [&](const FVDocRenderQueue::Tile& t) {
            drawn = drawn || (t.scale != before && view->screenRendered());
            if (!drawn)
                asked << t;
        });
    const QPoint middle = view->viewport()->mapToGlobal(view->viewport()->rect().center());
    const bool stepped = fvXdo({"mousemove", "--sync", QString::number(middle.x()), QString::number(middle.y()),
                                "keydown", "ctrl", "click", "4", "keyup", "ctrl"});
    QTRY_VERIFY_WITH_TIMEOUT(m_window->getDoc()->getScale() > before && view->screenRendered(), 30000);
    disconnect(watch);
    QVERIFY2(stepped, "xdotool did not turn the wheel");

    const float scale = m_window->getDoc()->getScale();
    qint64 shown = 0, requested = 0, rounding = 0;
    for (int page = 1; page <= m_window->getDoc()->getPageCount(); ++page) {
        const QRect part = view->displayArea(page);
        shown += qint64(part.width()) * part.height();
    }
    QString beside; // the first render of what the screen does not show
    for (const FVDocRenderQueue::Tile& t : asked) {
        QCOMPARE(t.scale, scale);
        const QRectF v(view->physicalPagePosToviewPagePos(t.page, t.unitRect.topLeft()),
                       view->physicalPagePosToviewPagePos(t.page, t.unitRect.bottomRight()));
        const QRect part = view->displayArea(t.page);
        if (beside.isEmpty() && !part.adjusted(-1, -1, 1, 1).contains(v.toRect()))
            beside = QStringLiteral("page %1: a render of %2,%3 %4x%5 beside the shown %6,%7 %8x%9")
                         .arg(t.page)
                         .arg(v.x())
                         .arg(v.y())
                         .arg(v.width())
                         .arg(v.height())
                         .arg(part.x())
                         .arg(part.y())
                         .arg(part.width())
                         .arg(part.height());
        requested += qint64(qRound(v.width())) * qRound(v.height());
        rounding += qRound(v.width()) + qRound(v.height()) + 1; // each edge rounds to whole pixels
    }
    qInfo("%d renders of %lld pixels for %lld shown", int(asked.size()), requested, shown);
    QVERIFY(!asked.isEmpty());
    QVERIFY2(beside.isEmpty(), qPrintable(beside));
    QVERIFY2(requested <= shown + rounding,
             qPrintable(QStringLiteral("%1 pixels asked for %2 shown").arg(requested).arg(shown)));
    // The rest of the tiles follows once the screen is drawn.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
}

void TestReaderWindowUi::zoomStepScreenStaysAsDrawn_data() { kinds(); }

// One notch of the wheel with Ctrl over the page at fitted width: the screen drawn from the first
// renders (only what it shows of each tile) is the screen left once the rest of the tiles and the
// next screen have landed. What the user sees does not change once drawn.
void TestReaderWindowUi::zoomStepScreenStaysAsDrawn()
{
    QVERIFY(openRow(QStringLiteral("zoomdrawn")));
    FVDocViewScene* view = m_window->getView();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    const float before = m_window->getDoc()->getScale();

    // Grabbed as the last of the screen's renders lands, before any render ahead can.
    QImage first;
    QMetaObject::Connection watch = connect(view->renderQueue(), &FVDocRenderQueue::tileReady, this, [&] {
        if (first.isNull() && m_window->getDoc()->getScale() != before && view->screenRendered())
            first = view->viewport()->grab().toImage();
    });
    // The pointer goes elsewhere first: a move with --sync onto where it already is waits forever.
    const QPoint middle = view->viewport()->mapToGlobal(view->viewport()->rect().center());
    const bool stepped = fvXdo({"mousemove", QString::number(middle.x() - 40), QString::number(middle.y() - 40),
                                "mousemove", "--sync", QString::number(middle.x()), QString::number(middle.y()),
                                "keydown", "ctrl", "click", "4", "keyup", "ctrl"});
    QTRY_VERIFY_WITH_TIMEOUT(!first.isNull(), 30000);
    disconnect(watch);
    QVERIFY2(stepped, "xdotool did not turn the wheel");
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    const QImage settled = view->viewport()->grab().toImage();

    QCOMPARE(settled.size(), first.size());
    int changed = 0;
    QRect where;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            if (first.pixel(x, y) != settled.pixel(x, y)) {
                ++changed;
                where |= QRect(x, y, 1, 1);
            }
    if (changed) {
        first.save(m_shots + QStringLiteral("/zoom-first-") + QTest::currentDataTag() + QStringLiteral(".png"));
        settled.save(m_shots + QStringLiteral("/zoom-settled-") + QTest::currentDataTag() + QStringLiteral(".png"));
    }
    QVERIFY2(changed == 0, qPrintable(QStringLiteral("%1 pixels changed after the first paint, within %2,%3 %4x%5")
                                          .arg(changed)
                                          .arg(where.x())
                                          .arg(where.y())
                                          .arg(where.width())
                                          .arg(where.height())));
}

// A zoom step on a scanned page renders each of its tiles once (a part of the picture costs its
// whole decoding, so the part the screen shows is not rendered before the rest of its tile), and
// its picture is decoded and scaled once for all of them.
void TestReaderWindowUi::zoomStepRendersAPictureOnce()
{
    const QString path = m_tmp.filePath(QStringLiteral("scan.pdf"));
    QVERIFY(writePicturePdf(path));
    m_window = fvOpenInFrame(m_frame, path, m_frame->geometry());
    QVERIFY(m_window);
    FVDocViewScene* view = m_window->getView();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 30000);
    const float before = m_window->getDoc()->getScale();

    QHash<int, int> renders; // per tile, at the new scale
    QMetaObject::Connection watch =
        connect(view->renderQueue(), &FVDocRenderQueue::renderStarted, this, [&](const FVDocRenderQueue::Tile& t) {
            if (t.scale != before)
                ++renders[t.block];
        });
    QLoggingCategory::setFilterRules(QStringLiteral("fv.fixdoc.debug=true"));
    g_picturesScaled = 0;
    g_nextHandler = qInstallMessageHandler(&countPicturesScaled);
    const QPoint middle = view->viewport()->mapToGlobal(view->viewport()->rect().center());
    // The pointer goes elsewhere first: a move with --sync onto where it already is waits forever.
    const bool turned = fvXdo({"mousemove", QString::number(middle.x() - 40), QString::number(middle.y() - 40),
                               "mousemove", "--sync", QString::number(middle.x()), QString::number(middle.y()),
                               "keydown", "ctrl", "click", "4", "keyup", "ctrl"});
    const bool settled =
        turned
        && QTest::qWaitFor([&]() { return m_window->getDoc()->getScale() > before && !view->isRendering(); }, 30000);
    qInstallMessageHandler(g_nextHandler);
    QLoggingCategory::setFilterRules(QStringLiteral("fv.fixdoc.debug=false"));
    disconnect(watch);
    QVERIFY2(turned, "xdotool did not turn the wheel");
    QVERIFY2(settled, "the zoom step did not settle");
    QVERIFY2(renders.size() >= 2, qPrintable(QStringLiteral("%1 tiles rendered").arg(renders.size())));
    for (auto it = renders.cbegin(); it != renders.cend(); ++it)
        QVERIFY2(it.value() == 1,
                 qPrintable(QStringLiteral("tile %1 rendered %2 times").arg(it.key()).arg(it.value())));
    QCOMPARE(int(g_picturesScaled), 1);
}

int main(int argc, char** argv)
{
    // The test command's X display, when it gives one; the real input goes there.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestReaderWindowUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readerwindowui.moc"
