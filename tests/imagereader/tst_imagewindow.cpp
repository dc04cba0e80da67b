// The image plug-in, window and view as the desktop frame shows them: opening, the ribbon's
// commands and their controls, the verbs, titles, a failed download, fit and wheel zoom, GIF
// animation and pages too large to render whole.
#include "FVBusyMark.h"
#include "FVDocManager.h"
#include "FVGlobalManager.h"
#include "FVNavigationBar.h"
#include "FVPrintDialog_Img.h"
#include "FVRecentFileManager.h"
#include "FVRibbonBar.h"
#include "FVTestSeams.h"
#include "FVTitleBar.h"
#include "ImageTestSupport.h"
#include "ImageWindowFixture.h"
#include "httpserver.h"
#include "peakmemory.h"
#include "UILoad.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <memory>

#include <time.h>

using namespace ImageWindowTest;

namespace {
QList<FVRecentFile> recentOf(const QString& path)
{
    QList<FVRecentFile> found;
    for (const FVRecentFile& f : FVGlobalManager::instance()->recentFileManager()->files())
        if (f.path == path)
            found << f;
    return found;
}

void ctrlWheel(ImageViewScene* view, int delta, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    const QPointF at(view->viewport()->width() / 2, view->viewport()->height() / 2);
    QWheelEvent event(at, QPointF(view->viewport()->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

// A grey progressive JPEG of `side` pixels square with `scans` scans: its first scan comes again
// and again with no data, so that libjpeg passes over the whole picture once a scan.
QByteArray manyScansJpeg(int side, int scans)
{
    QImage img(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            img.scanLine(y)[x] = uchar((x * 7 + y * 3) & 0xff);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(img))
        return QByteArray();
    const QByteArray j = buf.data();
    const int sos = j.indexOf("\xff\xda");
    if (sos < 0)
        return QByteArray();
    // The first scan ends at the next marker other than a stuffed byte or a restart.
    int end = sos + 2;
    while (end + 1 < j.size()
           && !(uchar(j[end]) == 0xff && j[end + 1] != 0 && !(uchar(j[end + 1]) >= 0xd0 && uchar(j[end + 1]) <= 0xd7)))
        ++end;
    const int header = 2 + ((uchar(j[sos + 2]) << 8) | uchar(j[sos + 3]));
    return j.left(end) + j.mid(sos, header).repeated(scans - 1) + j.mid(end);
}

// A GIF of `frames` frames on a canvas of `side` pixels square, each frame one pixel: a few
// bytes a frame, a whole canvas a frame once decoded.
QByteArray longGif(int side, int frames)
{
    QByteArray g("GIF89a");
    const auto le16 = [&g](int v) { g.append(char(v & 0xff)).append(char(v >> 8)); };
    le16(side);
    le16(side);
    g.append("\x80\x00\x00", 3); // a global table of two colours
    g.append("\x20\x60\xa0\xff\xff\xff", 6);
    for (int i = 0; i < frames; ++i) {
        g.append("\x21\xf9\x04\x00\x01\x00\x00\x00", 8); // 10 ms, nothing disposed
        g.append('\x2c');
        le16(i % side);
        le16(0);
        le16(1);
        le16(1);
        g.append('\x00');
        g.append("\x02\x02\x44\x01\x00", 5); // code size 2: clear, colour 0, end
    }
    g.append('\x3b');
    return g;
}

// CPU time used so far by every thread of this process.
qint64 processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return !bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

class TestImageWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void plugin();
    void openRecords_data();
    void openRecords();
    void newImageFitsPage_data();
    void newImageFitsPage();
    void dispatch_data();
    void dispatch();
    void verbsAndTitles();
    void downloadError();
    void remoteImage_data();
    void remoteImage();
    void zoomControls_data();
    void zoomControls();
    void pageControls_data();
    void pageControls();
    void turns_data();
    void turns();
    void fitModes_data();
    void fitModes();
    void turnedPageFitsWhole_data();
    void turnedPageFitsWhole();
    void openCommand_data();
    void openCommand();
    void ctrlWheel_data();
    void ctrlWheel();
    void gifPlaysOnPageOne();
    void hugeZoomRendersView();
    void hostileJpegShowsWhy();
    void longGifPagesOn();

private:
    QString copyAs(const QString& from, const QString& name);
    QTemporaryDir m_dir;
};

void TestImageWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(fvMakeImages(m_dir.path()), "python3-pil is missing: run scripts/setup-deps");
    // A 200x100 picture at 96 dpi for the fit arithmetic.
    QImage small(200, 100, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    small.setDotsPerMeterX(3780);
    small.setDotsPerMeterY(3780);
    QVERIFY(small.save(m_dir.filePath(QStringLiteral("small.png"))));
}

void TestImageWindow::init() { FVTestSeams::reset(); }

QString TestImageWindow::copyAs(const QString& from, const QString& name)
{
    const QString to = m_dir.filePath(name);
    QFile::remove(to);
    return QFile::copy(m_dir.filePath(from), to) ? to : QString();
}

void TestImageWindow::plugin()
{
    FVFrame frame(nullptr, false);
    FVAbstractPlugin* p = imagePlugin(frame);
    QVERIFY(p);
    QCOMPARE(p->supportFileFormat(), (QStringList{"png", "jpg", "jpeg", "bmp", "tif", "tiff", "gif"}));
    QCOMPARE(p->version(), QStringLiteral("1.0"));
    QVERIFY(p->icon().isEmpty() && p->text().isEmpty());
    QVERIFY(!p->openFile(m_dir.filePath(QStringLiteral("small.png")), false));
    QVERIFY(!p->openFile(static_cast<FVDocument*>(nullptr), false));
    std::unique_ptr<FVDocument> pdf(FVDocument::createForType(FVDOC_TYPE_PDF));
    QVERIFY(!p->openFile(pdf.get(), false));
    QCOMPARE(frame.childFrames().size(), 0);
    // The seven suffix icons and the ribbon description are in the library.
    for (const char* s : {"png", "jpg", "jpeg", "bmp", "tif", "tiff", "gif"})
        QVERIFY2(!QImage(QStringLiteral(":/resources/theme/default/%1.png").arg(QLatin1String(s))).isNull(), s);
    QVERIFY(!FVGlobalManager::instance()->resource(QStringLiteral("ribbon/ribbon_img.xml")).isEmpty());
}

// Opening records the file with its lower-case suffix, unless the flag is set.
void TestImageWindow::openRecords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("flag");
    QTest::newRow("Photo.JPG") << "Photo.JPG" << false;
    QTest::newRow("gif type 9") << "anim.gif" << false;
    QTest::newRow("flag set") << "flagged.png" << true;
}

void TestImageWindow::openRecords()
{
    QFETCH(QString, name);
    QFETCH(bool, flag);
    const QString path = copyAs(
        name.endsWith(QLatin1String(".gif")) ? QStringLiteral("frames3.gif") : QStringLiteral("orient1.jpg"), name);
    QVERIFY(!path.isEmpty());
    FVFrame frame(nullptr, false);
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    QVERIFY(doc);
    QVERIFY(imagePlugin(frame)->openFile(doc, flag));
    QCOMPARE(frame.childFrames().size(), 1);
    const QList<FVRecentFile> recent = recentOf(path);
    QCOMPARE(recent.size(), flag ? 0 : 1);
    if (!flag) {
        QCOMPARE(recent.first().name, name);
        QCOMPARE(recent.first().type, QFileInfo(name).suffix().toLower());
    }
}

// A new image fits the page; a GIF cannot be turned.
void TestImageWindow::newImageFitsPage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("turns");
    QTest::newRow("png") << "small.png" << true;
    QTest::newRow("gif") << "frames3.gif" << false;
}

void TestImageWindow::newImageFitsPage()
{
    QFETCH(QString, file);
    QFETCH(bool, turns);
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, m_dir.filePath(file));
    QVERIFY(w);
    QCOMPARE(w->getScene()->zoomMode(), int(ImageViewScene::ZoomFitPage));
    QCOMPARE(checkedFits(w), QStringList{"ribbon_button_shiyingye"});
    QCOMPARE(isEnabled(w, QStringLiteral("page_button_ssz")), turns);
    QCOMPARE(isEnabled(w, QStringLiteral("page_button_ni")), turns);
    QCOMPARE(zoomBox(w)->currentText(), QString::number(double(w->getDoc()->getScale()) * 100, 'f', 1) + "%");
}

// Each control reacts to its own event only; on a 3-page TIFF, page 2, free zoom at 1.0 with
// "50%" in the zoom box.
void TestImageWindow::dispatch_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("event");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("dialogs");
    const QString clicked = QStringLiteral("clicked()"), edited = QStringLiteral("editingFinished()");
    QTest::newRow("bili edited") << "ribbon_button_bili" << edited << 0.5 << 4 << 0 << 2 << 0;
    QTest::newRow("bili picked") << "ribbon_button_bili"
                                 << "currentIndexChanged(int)" << 0.5 << 4 << 0 << 2 << 0;
    QTest::newRow("bili clicked: nothing") << "ribbon_button_bili" << clicked << 1.0 << 4 << 0 << 2 << 0;
    QTest::newRow("减少") << "ribbon_button_bilijian" << clicked << 0.9 << 4 << 0 << 2 << 0;
    QTest::newRow("增加") << "ribbon_button_bilijia" << clicked << 1.1 << 4 << 0 << 2 << 0;
    QTest::newRow("实际大小") << "ribbon_button_sjdx" << clicked << 1.0 << 0 << 0 << 2 << 0;
    QTest::newRow("适应页宽") << "ribbon_button_shiying" << clicked << -1.0 << 1 << 0 << 2 << 0;
    QTest::newRow("适应页高") << "ribbon_button_yegao" << clicked << -1.0 << 2 << 0 << 2 << 0;
    QTest::newRow("适应页面") << "ribbon_button_shiyingye" << clicked << -1.0 << 3 << 0 << 2 << 0;
    QTest::newRow("顺时针") << "page_button_ssz" << clicked << 1.0 << 4 << 90 << 2 << 0;
    QTest::newRow("逆时针") << "page_button_ni" << clicked << 1.0 << 4 << 270 << 2 << 0;
    QTest::newRow("打印") << "ribbon_button_print" << clicked << 1.0 << 4 << 0 << 2 << 1;
    QTest::newRow("打印 edited: nothing") << "ribbon_button_print" << edited << 1.0 << 4 << 0 << 2 << 0;
    QTest::newRow("第一页") << "ribbon_button_diyiye" << clicked << 1.0 << 4 << 0 << 1 << 0;
    QTest::newRow("上一页") << "ribbon_button_shangyiye" << clicked << 1.0 << 4 << 0 << 1 << 0;
    QTest::newRow("下一页") << "ribbon_button_xiayiye" << clicked << 1.0 << 4 << 0 << 3 << 0;
    QTest::newRow("最后一页") << "ribbon_button_zuihouyiye" << clicked << 1.0 << 4 << 0 << 3 << 0;
    QTest::newRow("goto edited") << "ribbon_button_goto" << edited << 1.0 << 4 << 0 << 3 << 0;
    QTest::newRow("goto clicked: nothing") << "ribbon_button_goto" << clicked << 1.0 << 4 << 0 << 2 << 0;
}

void TestImageWindow::dispatch()
{
    QFETCH(QString, id);
    QFETCH(QString, event);
    QFETCH(double, scale);
    QFETCH(int, mode);
    QFETCH(int, rotation);
    QFETCH(int, page);
    QFETCH(int, dialogs);
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, m_dir.filePath(QStringLiteral("pages3.tif")));
    QVERIFY(w);
    w->getScene()->changeZoomMode(ImageViewScene::ZoomFree);
    w->getDoc()->setScale(1.0f);
    w->getScene()->gotoPage(2);
    zoomBox(w)->setEditText(QStringLiteral("50%"));
    w->updateControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text"), QStringLiteral("3"), QString());
    FVRibbonControl* c = control(w, id);
    QVERIFY(c);
    emit w->findChild<UILoad*>()->controlSignal(c, event, {});
    QCOMPARE(w->getScene()->zoomMode(), mode);
    if (scale > 0)
        QCOMPARE(qRound(w->getDoc()->getScale() * 100), qRound(scale * 100));
    QCOMPARE(w->getDoc()->getRotate(), rotation);
    QCOMPARE(w->getScene()->curPageNo(), page);
    QCOMPARE(w->findChildren<FVPrintDialog_Img*>().size(), dialogs);
    emit w->findChild<UILoad*>()->controlSignal(nullptr, event, {});
}

void TestImageWindow::verbsAndTitles()
{
    FVFrame frame(nullptr, false);
    const QString path = m_dir.filePath(QStringLiteral("pages3.tif"));
    ImageChildFrame* w = openShown(frame, path);
    QVERIFY(w);
    QCOMPARE(w->titleSupportFlag(), 60);
    QCOMPARE(w->getTitle(0), QStringLiteral("pages3.tif"));
    QCOMPARE(w->getTitle(2), QStringLiteral("pages3.tif"));
    for (int code : {1, 3, 4})
        QCOMPARE(w->getTitle(code), path);
    QCOMPARE(w->getTitle(7), QString());
    QCOMPARE(w->dynamicCall(QStringLiteral("getFilePath"), {1, 2, 3}).toString(), path);
    // "setZoomMode" acts with one argument and answers nothing; with two it does nothing.
    QVERIFY(!w->dynamicCall(QStringLiteral("setZoomMode"), {0}).isValid());
    QCOMPARE(w->getScene()->zoomMode(), 0);
    QCOMPARE(checkedFits(w), QStringList{"ribbon_button_sjdx"});
    QVERIFY(!w->dynamicCall(QStringLiteral("setZoomMode"), {1, 2}).isValid());
    QCOMPARE(w->getScene()->zoomMode(), 0);
    QVERIFY(!w->dynamicCall(QStringLiteral("PrintOut"), {QString(), QString(), 0, 1}).isValid());
    QVERIFY(!w->dynamicCall(QStringLiteral("noSuchVerb"), {}).isValid());
    QVERIFY(w->close());
    QCOMPARE(w->titleSupportFlag(), 0);
    QCOMPARE(w->getTitle(0), QString());
    QVERIFY(!FVDocManager::instance()->getDoc(path));
    // Without a document the verb cannot print.
    QCOMPARE(w->dynamicCall(QStringLiteral("PrintOut"), {QStringLiteral("any"), QString(), 0, 1, QString()}),
             QVariant(false));
}

// A remote image that cannot be downloaded: the message, and the tab goes.
void TestImageWindow::downloadError()
{
    fvtest::HttpServer server;
    QVERIFY(server.isListening());
    FVFrame frame(nullptr, false);
    frame.resize(1000, 760);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    FVTestSeams::queueMessageBoxAnswer(0x400);
    const QString url = server.url(QStringLiteral("/missing.png"));
    QVERIFY(frame.openFileByPath(url));
    ImageChildFrame* w = activeWindow(frame);
    QVERIFY(w);
    QCOMPARE(w->titleSupportFlag(), 24);
    QCOMPARE(w->getTitle(2), QStringLiteral("missing.png"));
    QVERIFY(frame.titleBar()->naviBar()->findItem(w));
    QTRY_VERIFY(!FVTestSeams::messageBoxes().isEmpty());
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("文件下载失败"));
    QVERIFY(!frame.titleBar()->naviBar()->findItem(w));
}

// A remote image: the busy overlay while it downloads, then the picture with its title flags
// (the user's own cloud file without the link bit); "取消" on the overlay closes the window and
// a late answer brings nothing back.
void TestImageWindow::remoteImage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("flag");
    QTest::newRow("shared link") << "/one.png" << false << 24;
    QTest::newRow("own cloud file") << "/one.png?fileID=7" << false << 8;
    QTest::newRow("取消 while loading") << "/one.png" << true << 0;
}

void TestImageWindow::remoteImage()
{
    QFETCH(QString, path);
    QFETCH(bool, cancel);
    QFETCH(int, flag);
    QFile png(m_dir.filePath(QStringLiteral("one.png")));
    QVERIFY(png.open(QIODevice::ReadOnly));
    fvtest::HttpServer server;
    server.setFile(QStringLiteral("/one.png"), png.readAll());
    server.setHold(true);
    FVFrame frame(nullptr, false);
    frame.resize(1000, 760);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QString url = server.url(path);
    QVERIFY(frame.openFileByPath(url));
    QPointer<ImageChildFrame> w = activeWindow(frame);
    QVERIFY(w);
    auto* busy = w->findChild<FVBusyMark*>();
    QVERIFY(busy && busy->isVisible());
    QCOMPARE(busy->geometry(), w->rect());
    QTRY_COMPARE(server.pending(), 1);
    if (cancel) {
        QTest::mouseClick(busy->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!w);
        QVERIFY(!frame.activeMdiChild());
        QVERIFY(!FVDocManager::instance()->getDoc(url));
        server.release();
        // The answer that comes too late opens nothing and tells nothing: nothing to wait on but
        // the time it would take.
        QTest::qWait(300);
        QVERIFY(frame.childFrames().isEmpty());
        QVERIFY(FVTestSeams::messageBoxes().isEmpty());
        return;
    }
    server.release();
    QTRY_VERIFY(!w->findChild<FVBusyMark*>());
    QCOMPARE(w->titleSupportFlag(), flag);
    QCOMPARE(w->getTitle(2), QStringLiteral("one.png"));
    QCOMPARE(w->getTitle(3), url);
    QCOMPARE(w->getPageCount(), 1);
    QVERIFY(isChecked(w, QStringLiteral("ribbon_button_shiyingye")));
}

// The zoom steps and the zoom box at their limits.
void TestImageWindow::zoomControls_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<QString>("action"); // a button id, or "type:<text>" / "pick:<item>"
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("zoomIn");
    QTest::addColumn<bool>("zoomOut");
    QTest::addColumn<int>("mode");
    QTest::newRow("6395 增加") << 63.95 << "ribbon_button_bilijia" << 64.0 << "6400.0%" << false << true << 4;
    QTest::newRow("15 减少") << 0.15 << "ribbon_button_bilijian" << 0.1 << "10.0%" << true << false << 4;
    QTest::newRow("type 5%") << 1.0 << "type:5%" << 0.1 << "10.0%" << true << false << 4;
    QTest::newRow("type 9999") << 1.0 << "type:9999" << 64.0 << "6400.0%" << false << true << 4;
    QTest::newRow("type 100 at 1.0") << 1.0 << "type:100" << 1.0 << "100.0%" << true << true << 3;
    QTest::newRow("pick 25%") << 0.0 << "pick:25%" << 0.25 << "25.0%" << true << true << 4;
}

void TestImageWindow::zoomControls()
{
    QFETCH(double, from);
    QFETCH(QString, action);
    QFETCH(double, scale);
    QFETCH(QString, text);
    QFETCH(bool, zoomIn);
    QFETCH(bool, zoomOut);
    QFETCH(int, mode);
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, m_dir.filePath(QStringLiteral("small.png")));
    QVERIFY(w);
    // In fit-page mode; a start scale other than the fit is set as the document's own.
    QVERIFY(qAbs(w->getDoc()->getScale() - 0.25f) > 0.01f);
    if (from > 0)
        w->getDoc()->setScale(float(from));
    if (action.startsWith(QLatin1String("type:"))) {
        typeZoom(w, action.mid(5));
    } else if (action.startsWith(QLatin1String("pick:"))) {
        QComboBox* box = zoomBox(w);
        QVERIFY(box->findText(action.mid(5)) > 0);
        box->setCurrentIndex(box->findText(action.mid(5)));
    } else {
        QVERIFY(click(w, action));
    }
    QCOMPARE(qRound(w->getDoc()->getScale() * 1000), qRound(scale * 1000));
    QCOMPARE(zoomBox(w)->currentText(), text);
    QCOMPARE(isEnabled(w, QStringLiteral("ribbon_button_bilijia")), zoomIn);
    QCOMPARE(isEnabled(w, QStringLiteral("ribbon_button_bilijian")), zoomOut);
    QCOMPARE(w->getScene()->zoomMode(), mode);
    if (mode == 4)
        QVERIFY(checkedFits(w).isEmpty());
    // At the limit the step stays.
    if (!zoomIn) {
        w->onScaleUp();
        QCOMPARE(w->getDoc()->getScale(), 64.0f);
    }
}

void TestImageWindow::pageControls_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<bool>>("enabled"); // 第一页, 上一页, 下一页, 最后一页
    QTest::newRow("one page") << "small.png" << 1 << QString() << 1 << "共1页"
                              << QList<bool>{false, false, false, false};
    QTest::newRow("page 2 of 3") << "pages3.tif" << 2 << QString() << 2 << "共3页"
                                 << QList<bool>{true, true, true, true};
    QTest::newRow("最后一页") << "pages3.tif" << 2 << "ribbon_button_zuihouyiye" << 3 << "共3页"
                              << QList<bool>{true, true, false, false};
    QTest::newRow("第一页") << "pages3.tif" << 3 << "ribbon_button_diyiye" << 1 << "共3页"
                            << QList<bool>{false, false, true, true};
}

void TestImageWindow::pageControls()
{
    QFETCH(QString, file);
    QFETCH(int, start);
    QFETCH(QString, action);
    QFETCH(int, page);
    QFETCH(QString, label);
    QFETCH(QList<bool>, enabled);
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, m_dir.filePath(file));
    QVERIFY(w);
    w->getScene()->gotoPage(start);
    if (!action.isEmpty())
        QVERIFY(click(w, action));
    QCOMPARE(w->getScene()->curPageNo(), page);
    QCOMPARE(text(w, QStringLiteral("ribbon_button_zongyeshu")), label);
    QCOMPARE(text(w, QStringLiteral("ribbon_button_goto")), QString::number(page));
    const char* ids[] = {"ribbon_button_diyiye", "ribbon_button_shangyiye", "ribbon_button_xiayiye",
                         "ribbon_button_zuihouyiye"};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(isEnabled(w, QString::fromLatin1(ids[i])) == enabled[i], ids[i]);
}

void TestImageWindow::turns_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("rotation");
    const QString cw = QStringLiteral("page_button_ssz"), ccw = QStringLiteral("page_button_ni");
    QTest::newRow("two clockwise") << QStringList{cw, cw} << 180;
    QTest::newRow("one anticlockwise") << QStringList{ccw} << 270;
    QTest::newRow("four clockwise") << QStringList{cw, cw, cw, cw} << 0;
    QTest::newRow("four anticlockwise") << QStringList{ccw, ccw, ccw, ccw} << 0;
}

void TestImageWindow::turns()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, rotation);
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, m_dir.filePath(QStringLiteral("orient1.jpg")));
    QVERIFY(w);
    for (const QString& id : clicks)
        QVERIFY(click(w, id));
    QCOMPARE(w->getDoc()->getRotate(), rotation);
    // The view shows the turned page: a quarter turn makes it taller than wide.
    QTRY_VERIFY(!w->getScene()->isRendering());
    const QPixmap* shown = w->getScene()->imageLabel()->pixmap();
    QVERIFY(shown);
    QCOMPARE(shown->width() > shown->height(), rotation % 180 == 0);
}

// A 200x100 picture in an 800x600 viewport.
void TestImageWindow::fitModes_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("scale");
    QTest::newRow("fit width") << 0 << 1 << 4.0;
    QTest::newRow("fit height") << 0 << 2 << 6.0;
    QTest::newRow("fit page") << 0 << 3 << 4.0;
    QTest::newRow("turned fit width") << 90 << 1 << 8.0;
    QTest::newRow("actual size") << 90 << 0 << 1.0;
    QTest::newRow("mode 7 keeps the scale") << 0 << 7 << 0.5;
}

void TestImageWindow::fitModes()
{
    QFETCH(int, rotation);
    QFETCH(int, mode);
    QFETCH(double, scale);
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(m_dir.filePath(QStringLiteral("small.png")), status);
    QVERIFY(doc);
    ImageViewScene view(nullptr);
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.loadDoc(doc);
    doc->setRotate(rotation);
    doc->setScale(0.5f);
    QCOMPARE(view.viewport()->size(), QSize(800, 600));
    QSignalSpy changed(&view, &ImageViewScene::zoomModeChanged);
    view.changeZoomMode(mode);
    QCOMPARE(view.zoomMode(), mode);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(double(doc->getScale()), scale);
    FVDocManager::instance()->close(doc->fileName());
}

// After a quarter turn the page still shows whole in 适应页面, with no scroll bar: both when the
// turn keeps the fit mode and when 适应页面 is clicked again.
void TestImageWindow::turnedPageFitsWhole_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("clicks");
    const QString cw = QStringLiteral("page_button_ssz"), ccw = QStringLiteral("page_button_ni");
    const QString fit = QStringLiteral("ribbon_button_shiyingye");
    QTest::newRow("turned in fit mode") << "small.png" << QStringList{cw};
    QTest::newRow("turned, then 适应页面") << "small.png" << QStringList{cw, fit};
    QTest::newRow("anticlockwise, then 适应页面") << "orient1.jpg" << QStringList{ccw, fit};
}

void TestImageWindow::turnedPageFitsWhole()
{
    QFETCH(QString, file);
    QFETCH(QStringList, clicks);
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, m_dir.filePath(file));
    QVERIFY(w);
    for (const QString& id : clicks)
        QVERIFY(click(w, id));
    ImageViewScene* view = w->getScene();
    QApplication::processEvents();
    QCOMPARE(view->zoomMode(), int(ImageViewScene::ZoomFitPage));
    // The page comes from the render worker.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 10000);
    const QPixmap* shown = view->imageLabel()->pixmap();
    QVERIFY(shown);
    const QString sizes = QStringLiteral("page %1x%2 in a view %3x%4")
                              .arg(shown->width())
                              .arg(shown->height())
                              .arg(view->viewport()->width())
                              .arg(view->viewport()->height());
    QVERIFY2(!view->horizontalScrollBar()->isVisible() && !view->verticalScrollBar()->isVisible(), qPrintable(sizes));
    QVERIFY2(shown->width() <= view->viewport()->width() && shown->height() <= view->viewport()->height(),
             qPrintable(sizes));
    // Fitted, not merely small: one side fills the view.
    QVERIFY2(shown->width() >= view->viewport()->width() - 1 || shown->height() >= view->viewport()->height() - 1,
             qPrintable(sizes));
    QCOMPARE(shown->width() < shown->height(), true);
}

// The frame's open command from the image window and from the empty frame: each road asks for
// a file and opens it in a new window.
void TestImageWindow::openCommand_data()
{
    QTest::addColumn<bool>("empty"); // every window closed first
    QTest::addColumn<QString>("road");
    QTest::newRow("Ctrl+O in the image window") << false << "ctrl+o";
    QTest::newRow("文件 → 打开") << false << "ribbon_start_popup_open_openlocal";
    QTest::newRow("quick-access 打开") << false << "quick_access_open";
    QTest::newRow("Ctrl+O in the empty frame") << true << "ctrl+o";
    QTest::newRow("title bar 打开, empty frame") << true << "titlebar_open";
}

void TestImageWindow::openCommand()
{
    QFETCH(bool, empty);
    QFETCH(QString, road);
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, m_dir.filePath(QStringLiteral("small.png")));
    QVERIFY(w);
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    if (empty) {
        w->closeFile();
        QTRY_COMPARE(frame.childFrames().size(), 0);
    }
    const int before = frame.childFrames().size();
    FVTestSeams::queueFileAnswer(m_dir.filePath(QStringLiteral("pages3.tif")));
    if (road == QLatin1String("ctrl+o")) {
        QWidget* target = empty ? static_cast<QWidget*>(&frame) : w->getScene()->viewport();
        QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
    } else {
        QWidget* root = road == QLatin1String("titlebar_open") ? static_cast<QWidget*>(&frame) : w->ribbonBar();
        auto* button = root->findChild<QAbstractButton*>(road);
        QVERIFY2(button, qPrintable(road));
        button->click();
    }
    QTRY_COMPARE(frame.childFrames().size(), before + 1);
    QCOMPARE(FVTestSeams::filePickers().size(), 1);
    QCOMPARE(activeWindow(frame)->getDoc()->fileName(), m_dir.filePath(QStringLiteral("pages3.tif")));
}

void TestImageWindow::ctrlWheel_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("scale");
    QTest::newRow("up at 63.95, twice") << 63.95 << QList<int>{120, 120} << int(Qt::ControlModifier) << 64.0;
    QTest::newRow("down at 0.15") << 0.15 << QList<int>{-120} << int(Qt::ControlModifier) << 0.1;
    QTest::newRow("Ctrl+Shift scrolls") << 2.0 << QList<int>{-120} << int(Qt::ControlModifier | Qt::ShiftModifier)
                                        << 2.0;
}

void TestImageWindow::ctrlWheel()
{
    QFETCH(double, from);
    QFETCH(QList<int>, deltas);
    QFETCH(int, modifiers);
    QFETCH(double, scale);
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, m_dir.filePath(QStringLiteral("small.png")));
    QVERIFY(w);
    w->getDoc()->setScale(float(from));
    for (int d : deltas)
        ::ctrlWheel(w->getScene(), d, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(qRound(w->getDoc()->getScale() * 1000), qRound(scale * 1000));
    QCOMPARE(w->getScene()->zoomMode(), modifiers == Qt::ControlModifier ? 4 : 3);
    QCOMPARE(zoomBox(w)->currentText(), QString::number(double(w->getDoc()->getScale()) * 100, 'f', 1) + "%");
}

// Page 1 of a GIF plays at the scaled size; the other pages show their frame still.
void TestImageWindow::gifPlaysOnPageOne()
{
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, m_dir.filePath(QStringLiteral("frames3.gif")));
    QVERIFY(w);
    QCOMPARE(w->getPageCount(), 3);
    w->getDoc()->setScale(2.0f);
    QTRY_VERIFY(!w->getScene()->isRendering());
    QMovie* movie = w->getScene()->imageLabel()->movie();
    QVERIFY(movie);
    QCOMPARE(movie->scaledSize(), QSize(240, 90));
    QCOMPARE(movie->state(), QMovie::Running);
    QVERIFY(click(w, QStringLiteral("ribbon_button_xiayiye")));
    QTRY_VERIFY(!w->getScene()->isRendering());
    QVERIFY(!w->getScene()->imageLabel()->movie());
    const QPixmap* still = w->getScene()->imageLabel()->pixmap();
    QVERIFY(still && !still->isNull());
    QVERIFY(fvNear(fvAt(still->toImage(), 0.5, 0.5), fvPageColour(2)));
}

// At 6400 % a 2000x1500 picture is 128000x96000 pixels: the view shows the area in view, the
// engine's render of it, and scrolls over the whole page.
void TestImageWindow::hugeZoomRendersView()
{
    // The whole page at 6400 % would be 128000x96000 pixels, 46 GB: the process stays small.
    QVERIFY(fvPeakResidentFromNowKb() > 0);
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, m_dir.filePath(QStringLiteral("one.png")));
    QVERIFY(w);
    typeZoom(w, QStringLiteral("6400"));
    QCOMPARE(w->getDoc()->getScale(), 64.0f);
    ImageViewScene* view = w->getScene();
    const QSize page = w->getDoc()->getPageSize(1);
    QCOMPARE(view->imageLabel()->size(), page * 64);
    QCOMPARE(view->horizontalScrollBar()->maximum(), page.width() * 64 - view->viewport()->width());
    auto* label = qobject_cast<ImagePageLabel*>(view->imageLabel());
    QVERIFY(label);
    for (double fx : {0.5, 0.13}) {
        view->horizontalScrollBar()->setValue(int(view->horizontalScrollBar()->maximum() * fx));
        view->verticalScrollBar()->setValue(int(view->verticalScrollBar()->maximum() * 0.5));
        const QPoint centre(view->horizontalScrollBar()->value() + view->viewport()->width() / 2,
                            view->verticalScrollBar()->value() + view->viewport()->height() / 2);
        QTRY_VERIFY(!view->isRendering());
        QVERIFY(label->areaRect().contains(centre));
        QVERIFY(qint64(label->area().width()) * label->area().height()
                <= qint64(4) * view->viewport()->width() * view->viewport()->height());
        // The engine's own render of a small area around the centre.
        const QRectF area(QPointF(centre) / 64.0 - QPointF(1, 1), QSizeF(2, 2));
        std::unique_ptr<QImage> engine(w->getDoc()->getPageImage(1, area));
        QVERIFY(engine);
        const QColor want = engine->pixelColor(engine->width() / 2, engine->height() / 2);
        const QColor got = label->area().pixelColor(centre - label->areaRect().topLeft());
        QVERIFY2(fvNear(got, want, 8), qPrintable(QStringLiteral("%1 vs %2").arg(got.name(), want.name())));
    }
    const qint64 peakMb = fvPeakResidentKb() / 1024;
    QVERIFY2(peakMb < 400, qPrintable(QStringLiteral("%1 MB at 6400 %").arg(peakMb)));
}

// A JPEG of twenty thousand scans (seconds of libjpeg's time, minutes at full size) is decoded
// away from the window, and its page says it cannot be shown instead of holding the window.
void TestImageWindow::hostileJpegShowsWhy()
{
    const QString path = m_dir.filePath(QStringLiteral("scans.jpg"));
    QVERIFY(writeFile(path, manyScansJpeg(1024, 20000)));
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, path);
    QVERIFY(w);
    ImageViewScene* view = w->getScene();
    QTRY_VERIFY_WITH_TIMEOUT(!view->refusal().isEmpty(), 10000);
    QVERIFY2(view->refusal().startsWith(QStringLiteral("第 1 页的内容无法显示：")), qPrintable(view->refusal()));
    QCOMPARE(view->imageLabel()->text(), view->refusal());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRendering(), 10000);
}

// Paging on through a GIF of a thousand frames decodes each frame once: a hundred steps of 下一页
// near the end cost less work than the leaps that read the nine hundred frames before them, where
// reading every page's frames from the first would cost some hundred times more. Work is counted
// as this process's CPU time, which a loaded machine does not stretch as it does the clock.
void TestImageWindow::longGifPagesOn()
{
    const QString path = m_dir.filePath(QStringLiteral("long.gif"));
    const int frames = 1000;
    QVERIFY(writeFile(path, longGif(2000, frames)));
    FVFrame frame(nullptr, false);
    ImageChildFrame* w = openShown(frame, path);
    QVERIFY(w);
    QCOMPARE(w->getPageCount(), frames);
    ImageViewScene* view = w->getScene();
    // No render is given up for time here: a busy machine may be slow, which is not the fault.
    view->renderQueue()->setBudget({24 * 3600 * 1000LL, FVDocRenderQueue::Budget().bytes});
    const auto shows = [view](int page) {
        return view->curPageNo() == page && QTest::qWaitFor([view] { return !view->isRendering(); }, 120000)
               && view->refusal().isEmpty();
    };
    QVERIFY(QTest::qWaitFor([view] { return !view->isRendering(); }, 120000));
    qint64 start = processCpuMs();
    for (int page = 50; page <= 900; page += 50) {
        view->gotoPage(page);
        QVERIFY2(shows(page), qPrintable(QStringLiteral("page %1: %2").arg(page).arg(view->refusal())));
    }
    const qint64 leaps = processCpuMs() - start;
    start = processCpuMs();
    for (int page = 901; page <= frames; ++page) {
        QVERIFY(click(w, QStringLiteral("ribbon_button_xiayiye")));
        QVERIFY2(shows(page), qPrintable(QStringLiteral("page %1: %2").arg(page).arg(view->refusal())));
        const qint64 steps = processCpuMs() - start;
        QVERIFY2(steps < 3 * qMax<qint64>(leaps, 100),
                 qPrintable(QStringLiteral("%1 ms of CPU for the steps up to page %2, %3 ms for the leaps to page 900")
                                .arg(steps)
                                .arg(page)
                                .arg(leaps)));
    }
    qInfo("CPU: %lld ms for the leaps to page 900, %lld ms for the steps on", leaps, processCpuMs() - start);
    const QPixmap* last = view->imageLabel()->pixmap();
    QVERIFY(last && !last->isNull());
}

QTEST_MAIN(TestImageWindow)
#include "tst_imagewindow.moc"
