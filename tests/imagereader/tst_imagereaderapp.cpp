// The desktop program on an X display, driven by real input (xdotool): a 3-page TIFF opened
// through the frame's open dialog, paged, turned and zoomed; a phone photo shown upright; a GIF
// that plays.
#include "FVPrintDialog_Img.h"
#include "FVRibbonBar.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "ImageTestSupport.h"
#include "ImageWindowFixture.h"
#include "framewindow.h"
#include "xinput.h"
#include "PrintTestSupport.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <QTemporaryDir>

using namespace ImageWindowTest;

// Works a real frame window with mouse and key events sent by xdotool, then checks the outcome by
// grabbing widgets and reading the state of scene and document. Each test slot resets the seams,
// builds its own frame, shows it with showFrame and opens its first file through
// openThroughDialog, where a queued answer takes the place of the user's choice. The slots share
// the pictures that initTestCase puts in the temporary directory, and the folder for screenshots.
// Input reaches the program asynchronously, so what follows a click or a key is mostly polled with
// the QTRY macros instead of being checked at once.
class TestImageReaderApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readTiffPhotoAndGif();
    void printPagesTwoToThree();
    void openCommandEverywhere();

private:
    void clickRibbon(ImageChildFrame* w, const QString& id);
    QImage shot(QWidget* w, const QString& name);
    // The frame shown at its test place and size, active; false when it does not show.
    bool showFrame(FVFrame& frame);
    ImageChildFrame* openThroughDialog(FVFrame* frame, const QString& path);

    // Removed with its contents when the test object goes; the screenshots are saved under m_shots
    // instead.
    QTemporaryDir m_tmp;
    QString m_shots;
};

void TestImageReaderApp::initTestCase()
{
    FV_REQUIRE_X_INPUT();
    QVERIFY(m_tmp.isValid());
    QVERIFY2(fvMakeImages(m_tmp.path()), "python3-pil is missing: run scripts/setup-deps");
    m_shots = fvShotDir(QStringLiteral("imagereader"));
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
}

// A failed check in here leaves this helper only: the test is marked as failed, but the caller
// runs on with its next statement.
void TestImageReaderApp::clickRibbon(ImageChildFrame* w, const QString& id)
{
    FVRibbonControl* c = control(w, id);
    QVERIFY2(c && c->contentWidget(), qPrintable(id));
    QTRY_VERIFY(c->contentWidget()->isVisible());
    // xdotool works in screen coordinates, hence the mapping of the widget's centre.
    QVERIFY(fvXdoClick(c->contentWidget()->mapToGlobal(c->contentWidget()->rect().center())));
}

QImage TestImageReaderApp::shot(QWidget* w, const QString& name)
{
    // Pending layout and paint events are handled first, so that the grab shows the current state.
    // The widget paints itself into the image, so a window lying over it does not matter.
    QApplication::processEvents();
    const QImage img = w->grab().toImage();
    img.save(m_shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    return img;
}

bool TestImageReaderApp::showFrame(FVFrame& frame)
{
    frame.setGeometry(0, 0, 1200, 850);
    frame.show();
    // Key events go to the active window, which the shortcut tests depend on.
    frame.activateWindow();
    return QTest::qWaitForWindowExposed(&frame);
}

ImageChildFrame* TestImageReaderApp::openThroughDialog(FVFrame* frame, const QString& path)
{
    // The answer has to be queued before the call: the empty path below makes the frame ask for a
    // file, and the ask takes this answer.
    FVTestSeams::queueFileAnswer(path);
    if (!frame->openFileByPath(QString()))
        return nullptr;
    return activeWindow(*frame);
}

void TestImageReaderApp::readTiffPhotoAndGif()
{
    FVTestSeams::reset();
    FVFrame frame(nullptr, false);
    QVERIFY(showFrame(frame));
    ImageChildFrame* w = openThroughDialog(&frame, m_tmp.filePath(QStringLiteral("pages3.tif")));
    QVERIFY(w);
    QLabel* label = w->getScene()->imageLabel();
    QTRY_VERIFY(!w->getScene()->isRendering());
    QVERIFY(fvNear(fvAt(shot(label, QStringLiteral("1-page1")), 0.5, 0.5), fvPageColour(1)));

    clickRibbon(w, QStringLiteral("ribbon_button_xiayiye"));
    // Waiting for the page number first matters: straight after the click the scene may still be
    // idle from page 1, and the wait for the render alone would pass too early.
    QTRY_COMPARE(text(w, QStringLiteral("ribbon_button_goto")), QStringLiteral("2"));
    QTRY_VERIFY(!w->getScene()->isRendering());
    QVERIFY(fvNear(fvAt(shot(label, QStringLiteral("2-page2")), 0.5, 0.5), fvPageColour(2)));

    const QSize before = label->pixmap()->size();
    clickRibbon(w, QStringLiteral("page_button_ssz"));
    // The angle belongs to the document and the pixmap comes from a later render, so each is
    // polled by itself.
    QTRY_COMPARE(w->getDoc()->getRotate(), 90);
    QTRY_VERIFY(label->pixmap()->height() > label->pixmap()->width());
    // Page 2 was wider than tall before the turn, so the taller pixmap above really comes from
    // turning.
    QVERIFY(before.width() > before.height());
    shot(&frame, QStringLiteral("3-turned"));

    const float percent = w->getDoc()->getScale() * 100;
    clickRibbon(w, QStringLiteral("ribbon_button_bilijia"));
    // One step adds ten percentage points, not a tenth of the scale: from 0.755 the box goes from
    // 75.5 to "85.5%".
    QTRY_COMPARE(zoomBox(w)->currentText(), QString::number(double(percent + 10), 'f', 1) + "%");

    clickRibbon(w, QStringLiteral("ribbon_button_zuihouyiye"));
    QTRY_COMPARE(w->getScene()->curPageNo(), 3);
    QTRY_VERIFY(!isEnabled(w, QStringLiteral("ribbon_button_xiayiye")));
    shot(&frame, QStringLiteral("4-last-page"));

    ImageChildFrame* photo = openThroughDialog(&frame, m_tmp.filePath(QStringLiteral("orient6.jpg")));
    // The photo must get a window of its own and leave the TIFF's window in place.
    QVERIFY(photo && photo != w);
    QLabel* photoLabel = photo->getScene()->imageLabel();
    QTRY_VERIFY(photoLabel->isVisible() && photoLabel->pixmap());
    // Taken as an image now, since the label may replace its pixmap while shot() processes events.
    const QImage upright = photoLabel->pixmap()->toImage();
    shot(&frame, QStringLiteral("5-photo"));
    QVERIFY(upright.height() > upright.width());
    // Being taller than wide would also hold for a photo standing on its head, so the content is
    // checked too.
    QVERIFY(fvUpright(upright));

    ImageChildFrame* gif = openThroughDialog(&frame, m_tmp.filePath(QStringLiteral("frames3.gif")));
    QVERIFY(gif);
    QLabel* gifLabel = gif->getScene()->imageLabel();
    QTRY_VERIFY(gifLabel->isVisible() && !gif->getScene()->isRendering());
    const QImage first = shot(gifLabel, QStringLiteral("6-gif-a"));
    // The next frame comes on the picture's own timer.
    QTRY_VERIFY(shot(gifLabel, QStringLiteral("7-gif-b")) != first);
}

// Ctrl+P opens the print dialog with its preview; "2-3" typed into the range and OK print those
// two pages as the engine renders them.
void TestImageReaderApp::printPagesTwoToThree()
{
    // Without a printer the test is skipped, not failed.
    if (printtest::printer().isEmpty())
        QSKIP("no test printer: run through scripts/test (FV_TEST_PRINTER, FV_TEST_PRINTER_OUT)");
    FVTestSeams::reset();
    FVFrame frame(nullptr, false);
    QVERIFY(showFrame(frame));
    const QString path = m_tmp.filePath(QStringLiteral("imgsheets23.tif"));
    // The copy's base name is the one waitForPdf is given below; change both together.
    QVERIFY(QFile::copy(m_tmp.filePath(QStringLiteral("pages3.tif")), path));
    ImageChildFrame* w = openThroughDialog(&frame, path);
    QVERIFY(w);
    QTRY_VERIFY(w->getScene()->isVisible());
    // The click puts the keyboard focus in this window before the shortcut is sent.
    QVERIFY(fvXdoClick(w->getScene()->mapToGlobal(w->getScene()->rect().center())));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+p"}));
    FVPrintDialog_Img* dlg = nullptr;
    // The dialog appears only once the key has been handled, so every poll looks it up afresh.
    QTRY_VERIFY((dlg = w->findChild<FVPrintDialog_Img*>()) && dlg->isVisible());
    QTRY_VERIFY(dlg->previewLabel()->pixmap() && !dlg->previewLabel()->pixmap()->isNull());
    dlg->setPrinerName(printtest::printer(), false);
    auto* assign = dlg->findChild<QRadioButton*>(QStringLiteral("assign"));
    auto* range = dlg->findChild<QLineEdit*>(QStringLiteral("assignPage"));
    QVERIFY(assign && range);
    // Aims at the round indicator at the left edge; the middle of a wide radio button can lie
    // outside the part that reacts.
    QVERIFY(fvXdoClick(assign->mapToGlobal(QPoint(6, assign->height() / 2))));
    // A disabled field takes no typing, so the range has to be enabled before it is clicked.
    QTRY_VERIFY(assign->isChecked() && range->isEnabled());
    QVERIFY(fvXdoClick(range->mapToGlobal(range->rect().center())));
    // Selects whatever the field holds, so that the typed range replaces it.
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+a"}));
    QVERIFY(fvXdo({"type", "--delay", "50", "2-3"}));
    QTRY_COMPARE(range->text(), QStringLiteral("2-3"));
    shot(dlg, QStringLiteral("8-print-dialog"));
    auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"));
    QVERIFY(fvXdoClick(ok->mapToGlobal(ok->rect().center())));
    const QString pdf = printtest::waitForPdf(QStringLiteral("imgsheets23"));
    QVERIFY2(!pdf.isEmpty(), "no PDF from the queue");
    const QList<printtest::PdfPage> pages = printtest::readPdf(pdf);
    // Also guards the indexing below.
    QCOMPARE(pages.size(), 2);
    // Sheet 0 is compared with page 2 and sheet 1 with page 3, so a wrong order fails as well.
    for (int i = 0; i < 2; ++i)
        QVERIFY(printtest::meanDiff(pages[i].image, printtest::engineSheet(w->getDoc(), i + 2, false, 0, 90)) < 8);
}

// The open command reaches the user from the image window (Ctrl+O, the 文件 menu's 打开, the
// quick-access 打开) and from the empty frame once the last document is closed (Ctrl+O, the
// title bar's 打开).
void TestImageReaderApp::openCommandEverywhere()
{
    FVTestSeams::reset();
    FVFrame frame(nullptr, false);
    QVERIFY(showFrame(frame));
    ImageChildFrame* w = openThroughDialog(&frame, m_tmp.filePath(QStringLiteral("one.png")));
    QVERIFY(w);
    QTRY_VERIFY(w->getScene()->isVisible());
    int windows = frame.childFrames().size();
    // Waits up to ten seconds for exactly one window more than `windows`, then takes the new count
    // as the base: from 1 it expects 2, on the next call 3. It returns an empty string on success
    // and otherwise the message for QVERIFY2. Code that closes windows must set `windows` itself.
    auto opened = [&frame, &windows](const QString& how) {
        const bool more = QTest::qWaitFor([&] { return frame.childFrames().size() == windows + 1; }, 10000);
        windows = frame.childFrames().size();
        return more ? QString() : how + QStringLiteral(" opened nothing");
    };

    // Ctrl+O in the image window.
    FVTestSeams::queueFileAnswer(m_tmp.filePath(QStringLiteral("pages3.tif")));
    QVERIFY(fvXdoClick(w->getScene()->mapToGlobal(w->getScene()->rect().center())));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+o"}));
    QString failed = opened(QStringLiteral("Ctrl+O in the image window"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    auto* image = activeWindow(frame);
    QVERIFY(image);

    // 文件 → 打开(O).
    FVRibbonBar* bar = image->ribbonBar();
    QAbstractButton* fileMenu = nullptr;
    // The button is picked by its visible label; hidden buttons with the same text are passed
    // over.
    for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("文件") && b->isVisible())
            fileMenu = b;
    QVERIFY2(fileMenu, "the image window has no 文件 menu");
    QVERIFY(fvXdoClick(fileMenu->mapToGlobal(fileMenu->rect().center())));
    // Looked up once, after the menu was clicked; the poll below repeats only the visibility
    // check.
    QWidget* entry = bar->systemMenu()->findChild<QWidget*>(QStringLiteral("ribbon_start_popup_open_openlocal"));
    QTRY_VERIFY(entry && entry->isVisible());
    FVTestSeams::queueFileAnswer(m_tmp.filePath(QStringLiteral("orient1.jpg")));
    QVERIFY(fvXdoClick(entry->mapToGlobal(entry->rect().center())));
    failed = opened(QStringLiteral("文件 → 打开"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    // The quick-access 打开.
    image = activeWindow(frame);
    QWidget* quick = image->ribbonBar()->findChild<QWidget*>(QStringLiteral("quick_access_open"));
    QVERIFY2(quick, "the image window has no quick-access 打开");
    QTRY_VERIFY(quick->isVisible());
    FVTestSeams::queueFileAnswer(m_tmp.filePath(QStringLiteral("orient3.jpg")));
    QVERIFY(fvXdoClick(quick->mapToGlobal(quick->rect().center())));
    failed = opened(QStringLiteral("the quick-access 打开"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    shot(&frame, QStringLiteral("9-opened-from-image-window"));

    // Every window closed: the frame still opens files.
    for (FVChildFrame* c : frame.childFrames())
        c->closeFile();
    QTRY_COMPARE(frame.childFrames().size(), 0);
    windows = 0;
    shot(&frame, QStringLiteral("10-empty-frame"));
    FVTestSeams::queueFileAnswer(m_tmp.filePath(QStringLiteral("one.png")));
    // There is no image window left to click, so the frame is given the X focus directly; --sync
    // waits until it has it.
    QVERIFY(fvXRun("xdotool", {"windowfocus", "--sync", QString::number(frame.winId())}));
    QVERIFY(fvXdo({"key", "--clearmodifiers", "ctrl+o"}));
    failed = opened(QStringLiteral("Ctrl+O in the empty frame"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // Back to an empty frame, since the title bar's button is to be tried without a document.
    activeWindow(frame)->closeFile();
    QTRY_COMPARE(frame.childFrames().size(), 0);
    windows = 0;
    auto* open = frame.findChild<QToolButton*>(QStringLiteral("titlebar_open"));
    QVERIFY(open);
    QTRY_VERIFY(open->isVisible());
    FVTestSeams::queueFileAnswer(m_tmp.filePath(QStringLiteral("pages3.tif")));
    QVERIFY(fvXdoClick(open->mapToGlobal(open->rect().center())));
    failed = opened(QStringLiteral("the title bar's 打开"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // Every queued answer was taken, so each road really asked for a file.
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
}

int main(int argc, char** argv)
{
    // Must come before QApplication, which connects to the display in its constructor.
    fvUseTestDisplay();
    QApplication app(argc, argv);
    TestImageReaderApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_imagereaderapp.moc"
