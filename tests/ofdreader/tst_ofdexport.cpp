// Export of a window's pages and of its embedded images: the dialogs on their real widgets, the
// window's exporter on a pool thread, every output read back.
#include "Export.h"
#include "ExportImg.h"
#include "FVBusyMark.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVStatusBar.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "ofdbuilder.h"
#include "samples.h"

#include <fixdoc/fixdocument.h>
#include <fvbase/cores.h>
#include <poppler-qt5.h>

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <memory>

using namespace ofdtest;

namespace {
// Works on its own copy of the string. Line breaks and blanks fall differently in text read from a
// PDF and from the source, so "a b", a line break and "c" becomes "abc" on both sides.
QString squeeze(QString s)
{
    return s.remove(QRegularExpression(QStringLiteral("\\s")));
}

// The export type (left as it is when empty) and the folder, as a user fills them in.
void fill(FVExportDlgBase* dlg, const QString& type, const QString& folder)
{
    // The image dialog has no type box, so for it the type must be empty; otherwise the lookup
    // gives null.
    if (!type.isEmpty())
        dlg->findChild<QComboBox*>("typeCombo")->setCurrentText(type);
    dlg->findChild<QLineEdit*>("savePath")->setText(folder);
}

// Holds the long-job pool's only thread, so that an export started meanwhile waits in its queue.
class PoolHold {
public:
    // The members are set in the order of their declaration, so m_pool is ready when the thread
    // count is read from it.
    PoolHold() : m_pool(fvbase::longJobPool()), m_threads(m_pool->maxThreadCount())
    {
        // With one thread allowed, the single blocked job below is enough to keep the whole pool
        // busy.
        m_pool->setMaxThreadCount(1);
        // The semaphore starts at zero, so the job blocks until release(). It uses this object's
        // semaphore, so the object must outlive it.
        m_holder = QtConcurrent::run(m_pool, [this] { m_gate.acquire(); });
    }
    // A failed check leaves the test early, without its own release(). Letting the job go here
    // keeps it from waiting on a destroyed semaphore, and the pool gets its former thread count
    // back for the next test.
    ~PoolHold()
    {
        release();
        m_pool->setMaxThreadCount(m_threads);
    }
    // Lets the queue run and waits until it is empty.
    void release()
    {
        if (m_released)
            return;
        // Makes the destructor's call do nothing after a test has already released the pool.
        m_released = true;
        m_gate.release();
        m_holder.waitForFinished();
        // Blocks without running the event loop: the jobs are done afterwards, but what they
        // queued for the main thread is still to be delivered. Callers that need the dialog's
        // reaction wait for it separately.
        m_pool->waitForDone();
    }

private:
    QThreadPool* m_pool;
    // The thread count found at the start, given back at the end.
    int m_threads;
    QSemaphore m_gate;
    QFuture<void> m_holder;
    bool m_released = false;
};
} // namespace

// Each test gets a fresh main window from init() and closes it in cleanup(); the temporary folder
// and the file counter last for the whole run. A test writes or copies a document, opens it,
// builds a dialog on its window, fills in the fields and clicks "导出". The export runs on a pool
// thread and reports back through the event loop, so tests wait for the dialog's result and then
// read the status bar and the output folder. Since the folder is shared, output folders have names
// of their own.
class TestOfdExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newDialogDefaults();
    void emptyFolderIsRefused();
    void exportReadBack_data();
    void exportReadBack();
    void folderThatIsAFileFails();
    void cancelLeavesNothing();
    void closeWhileExportQueued_data();
    void closeWhileExportQueued();
    void escapeWhileExporting();
    void embeddedImagesByteIdentical();

private:
    QString writeFile(const QByteArray& bytes, const QString& name);
    OfdChildFrame* openPath(const QString& path);
    OfdChildFrame* openSample(const QString& name);
    // Clicks "导出" and waits for the dialog to close; the status bar's message.
    QString runToEnd(FVExportDlgBase* dlg);

    QTemporaryDir m_tmp;
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    // Not reset between tests, so files and "out-" folders get new numbers through the whole run.
    int m_fileNo = 0;
};

void TestOfdExport::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

// Old status messages are cleared because the tests read the first message in the list as their
// own.
void TestOfdExport::init()
{
    FVStatusBar::clearMessages();
    m_mw = startWindow(WindowSetup().serviceMode(false).productRibbon().size(1200, 800), m_plugin);
}

// An answer left in a queue means that an expected message box or file picker didn't come up. It
// would also be taken by the next test.
void TestOfdExport::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    stopWindow(m_plugin, m_mw);
}

QString TestOfdExport::writeFile(const QByteArray& bytes, const QString& name)
{
    return writeNumberedFile(m_tmp.path(), &m_fileNo, bytes, name);
}

// An empty path stands for a file that couldn't be written. It becomes a null window, which the
// callers' QVERIFY(w) reports.
OfdChildFrame* TestOfdExport::openPath(const QString& path)
{
    return path.isEmpty() ? nullptr : openOfdWindow(m_plugin, m_mw, path);
}

// The window works on a copy in the temporary folder, not on the sample itself. An unreadable
// sample gives null.
OfdChildFrame* TestOfdExport::openSample(const QString& name)
{
    QFile f(fvSample("ofd/" + name));
    return f.open(QIODevice::ReadOnly) ? openPath(writeFile(f.readAll(), name)) : nullptr;
}

// The dialog closes as accepted for success, failure and cancelling alike, so the outcome comes
// from the message. The first one is read, so a test that exports twice clears the messages in
// between. A message without a path comes back whole, and a timeout returns a text that matches no
// expected outcome.
QString TestOfdExport::runToEnd(FVExportDlgBase* dlg)
{
    dlg->findChild<QPushButton*>("dlgOK")->click();
    if (!QTest::qWaitFor([dlg] { return dlg->result() == QDialog::Accepted; }, 60000))
        return QStringLiteral("(still running)");
    // A success names where the export went: "导出成功，已保存到：<path>".
    return FVStatusBar::messages().value(0).section(QStringLiteral("，已保存到："), 0, 0);
}

void TestOfdExport::newDialogDefaults()
{
    OfdChildFrame* w = openPath(writeFile(ofdBytes(3), "doc.ofd"));
    QVERIFY(w);
    Export dlg(w);
    QVERIFY(dlg.findChild<QRadioButton*>("allpage")->isChecked());
    QCOMPARE(dlg.findChild<QComboBox*>("typeCombo")->currentText(), QStringLiteral("OFD"));
    auto* dpi = dlg.findChild<QComboBox*>("DPICombo");
    QCOMPARE(dpi->currentText(), QStringLiteral("72"));
    // The resolution is shown but greyed out, because the preset type is OFD and not an image.
    QVERIFY(!dpi->isEnabled());
    QCOMPARE(dlg.findChild<QLabel*>("pageCount")->text(), QStringLiteral("（共3页）"));
    QVERIFY(dlg.findChild<QLineEdit*>("savePath")->text().isEmpty());
    // An image type turns the resolution on; text turns it off again.
    dlg.findChild<QComboBox*>("typeCombo")->setCurrentText("JPG");
    QVERIFY(dpi->isEnabled());
    dlg.findChild<QComboBox*>("typeCombo")->setCurrentText("TXT");
    QVERIFY(!dpi->isEnabled());
    // The document has three pages, yet "2,5" is taken as typed: the dialog doesn't check the
    // range when it is set.
    dlg.setPageArea("2,5");
    QVERIFY(dlg.findChild<QRadioButton*>("assign")->isChecked());
    QVERIFY(!dlg.findChild<QRadioButton*>("allpage")->isChecked());
    QCOMPARE(dlg.findChild<QLineEdit*>("assignPage")->text(), QStringLiteral("2,5"));

    ExportImg img(w);
    QVERIFY(img.findChild<QRadioButton*>("allpage")->isChecked());
    QVERIFY(!img.findChild<QComboBox*>("typeCombo"));
    QCOMPARE(img.findChild<QLabel*>("pageCount")->text(), QStringLiteral("（共3页）"));
}

// Both dialogs: the error box, nothing started, the dialog still open with its settings.
void TestOfdExport::emptyFolderIsRefused()
{
    OfdChildFrame* w = openPath(writeFile(ofdBytes(2), "doc.ofd"));
    QVERIFY(w);
    Export dlg(w);
    dlg.findChild<QComboBox*>("typeCombo")->setCurrentText("PDF");
    ExportImg img(w);
    // The casts give both dialogs one pointer type, which the braced list needs.
    for (FVExportDlgBase* d : {static_cast<FVExportDlgBase*>(&dlg), static_cast<FVExportDlgBase*>(&img)}) {
        // Queued before the click, because the box comes up during it.
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
        d->findChild<QPushButton*>("dlgOK")->click();
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
        QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("保存路径不能为空！"));
        // 0 is the value of a dialog that wasn't accepted. Together with the missing busy mark it
        // shows that no export began.
        QCOMPARE(d->result(), 0);
        QVERIFY(!d->findChild<FVBusyMark*>());
    }
    QCOMPARE(dlg.findChild<QComboBox*>("typeCombo")->currentText(), QStringLiteral("PDF"));
    QVERIFY(FVStatusBar::messages().isEmpty());
}

// Pages are numbered from 1 and listed in output order. A newly opened window stands on page 1, so
// the "current" row expects that page. The checks use the resolution for the image types; the
// other rows carry 72, the dialog's preset.
void TestOfdExport::exportReadBack_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("range");  // "" all, "cur" the current page, else typed
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("PDF, all") << "PDF" << "" << 72 << QList<int>{1, 2, 3};
    QTest::newRow("PDF, 1,3") << "PDF" << "1,3" << 72 << QList<int>{1, 3};
    QTest::newRow("OFD, 2-3") << "OFD" << "2-3" << 72 << QList<int>{2, 3};
    QTest::newRow("OFD, current") << "OFD" << "cur" << 72 << QList<int>{1};
    QTest::newRow("TXT, all") << "TXT" << "" << 72 << QList<int>{1, 2, 3};
    QTest::newRow("PNG 144, 1,3") << "PNG" << "1,3" << 144 << QList<int>{1, 3};
    QTest::newRow("JPG 144, 2") << "JPG" << "2" << 144 << QList<int>{2};
    QTest::newRow("BMP 144, all") << "BMP" << "" << 144 << QList<int>{1, 2, 3};
    QTest::newRow("TIFF 144, 3") << "TIFF" << "3" << 144 << QList<int>{3};
    QTest::newRow("PNG 72, 1") << "PNG" << "1" << 72 << QList<int>{1};
}

void TestOfdExport::exportReadBack()
{
    FV_REQUIRE_SAMPLES();
    QFETCH(QString, type);
    QFETCH(QString, range);
    QFETCH(int, dpi);
    QFETCH(QList<int>, pages);
    // A dotted name keeps everything but its last suffix.
    OfdChildFrame* w = openSample("converter__ano.ofd");
    QVERIFY(w);
    // A second reading of the same sample straight through the engine, used as the reference for
    // text, sizes and pixels.
    auto source = fixdoc::Document::open(fvSample("ofd/converter__ano.ofd"));
    QVERIFY(source);
    // A folder for each row, so that the file listing of the image types holds nothing from an
    // earlier row.
    const QString out = m_tmp.filePath(QStringLiteral("out-%1").arg(++m_fileNo));
    QDir().mkpath(out);

    Export dlg(w);
    dlg.findChild<QComboBox*>("typeCombo")->setCurrentText(type);
    // Set after the type, because the type decides whether the resolution box is enabled.
    dlg.findChild<QComboBox*>("DPICombo")->setCurrentText(QString::number(dpi));
    // An empty range goes through neither branch and leaves the preset "all pages" in force.
    if (range == "cur")
        dlg.findChild<QRadioButton*>("curpage")->setChecked(true);
    else if (!range.isEmpty())
        dlg.setPageArea(range);
    FVTestSeams::queueFileAnswer(out);
    dlg.findChild<QPushButton*>("selectSavePath")->click();
    QCOMPARE(FVTestSeams::filePickers().value(0).title, QStringLiteral("保存路径"));
    QCOMPARE(runToEnd(&dlg), QStringLiteral("导出成功"));

    // Ends with the dot, so that each branch just adds its suffix.
    const QString base = out + "/converter__ano.";
    if (type == "PDF") {
        // Poppler hands over ownership of documents and pages, hence the unique pointers. It
        // counts pages from 0 and the engine from 1: for the range 1,3, PDF page 1 is compared
        // with source page 3.
        std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(base + "pdf"));
        QVERIFY(pdf);
        QCOMPARE(pdf->numPages(), pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            std::unique_ptr<Poppler::Page> page(pdf->page(i));
            // Private-use code points name glyphs of embedded fonts only; poppler orders by flow:
            // the characters are compared, not their order.
            const QRegularExpression privateUse(QStringLiteral("[\\x{E000}-\\x{F8FF}]"));
            QString got = squeeze(page->text(QRectF())).remove(privateUse);
            QString want = squeeze(source->pageString(pages[i])).remove(privateUse);
            // Sorting drops the order but keeps the counts, so a lost or doubled character still
            // fails the comparison.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            QCOMPARE(got, want);
        }
    } else if (type == "OFD") {
        auto back = fixdoc::Document::open(base + "ofd");
        QVERIFY(back);
        QCOMPARE(back->pageCount(), pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            // Page i + 1 of the new file has to match the chosen source page: for 2-3, its page 1
            // is source page 2. Sizes are compared after rounding to whole units.
            QCOMPARE(back->pageSize(i + 1).toSize(), source->pageSize(pages[i]).toSize());
            QCOMPARE(back->pageString(i + 1), source->pageString(pages[i]));
        }
    } else if (type == "TXT") {
        QFile f(base + "txt");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList want;
        for (int p : pages)
            want << source->pageString(p);
        // Page texts are joined by one line feed, with none after the last page.
        QCOMPARE(QString::fromUtf8(f.readAll()), want.join('\n'));
    } else {
        QStringList expected;
        for (int p : pages)
            expected << QStringLiteral("%1.%2").arg(p).arg(type.toLower());
        // Files are named after the source page, not after the position in the range: PNG with 1,3
        // gives 1.png and 3.png. The whole listing is compared, so an extra file fails too.
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), expected);
        for (int p : pages) {
            QImageReader reader(QStringLiteral("%1/%2.%3").arg(out).arg(p).arg(type.toLower()));
            const QImage img = reader.read();
            QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
            // The engine's page size counts 96 units to the inch, so 144 dpi scales by 1.5 and 72
            // dpi by 0.75. One pixel of difference is allowed for rounding.
            const QSizeF want = source->pageSize(p) * (dpi / 96.0);
            QVERIFY(qAbs(img.width() - want.width()) <= 1 && qAbs(img.height() - want.height()) <= 1);
            // Lossless formats carry the engine's own pixels.
            if (type != "JPG") {
                // Both sides are brought to the same pixel format, so the comparison is about
                // colours and not about how a format stores them. JPG is left out because it is
                // lossy.
                const QImage engine = source->render(p, dpi / 96.0).convertToFormat(QImage::Format_RGB32);
                QCOMPARE(img.convertToFormat(QImage::Format_RGB32), engine);
            }
        }
    }
}

void TestOfdExport::folderThatIsAFileFails()
{
    OfdChildFrame* w = openPath(writeFile(ofdBytes(2), "doc.ofd"));
    QVERIFY(w);
    // An existing path, but a plain file.
    const QString notAFolder = writeFile("x", "plain.txt");
    for (const QString type : {"PDF", "PNG", "OFD"}) {
        FVStatusBar::clearMessages();
        Export dlg(w);
        fill(&dlg, type, notAFolder);
        // Refused before anything runs: the folder field names no folder.
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
        dlg.findChild<QPushButton*>("dlgOK")->click();
        QVERIFY(FVTestSeams::lastMessageBox().text.contains(QStringLiteral("不是已有的文件夹")));
        QVERIFY(FVStatusBar::messages().isEmpty());
    }
    // A range the document does not have fails too, rather than exporting something else.
    Export dlg(w);
    fill(&dlg, "PDF", m_tmp.path());
    // The document has two pages. The dialog lets the range through and the export itself fails,
    // so this shows as a status message and not as a message box.
    dlg.setPageArea("7");
    FVStatusBar::clearMessages();
    QCOMPARE(runToEnd(&dlg), QStringLiteral("导出失败"));
    QVERIFY(!QFile::exists(m_tmp.filePath("doc.pdf")));
}

// A long PDF export stopped through the busy mark's button: cancelled, no file, no temporary.
void TestOfdExport::cancelLeavesNothing()
{
    // With 500 pages the export is still under way when the cancel request arrives.
    OfdChildFrame* w = openPath(writeFile(ofdBytes(500), "long.ofd"));
    QVERIFY(w);
    const QString out = m_tmp.filePath("cancel");
    QDir().mkpath(out);
    Export dlg(w);
    fill(&dlg, "PDF", out);
    dlg.findChild<QPushButton*>("dlgOK")->click();
    auto* busy = dlg.findChild<FVBusyMark*>();
    QVERIFY(busy);
    // The dialog is never shown here, so isVisible() would be false for its children. isHidden()
    // tells whether the mark itself was asked to show.
    QVERIFY(!busy->isHidden());
    QCOMPARE(busy->geometry(), QRect(0, 0, dlg.width(), dlg.height()));
    // Sends the signal directly in place of a click on the mark's button.
    emit busy->cancelBtnClicked();
    QVERIFY(QTest::qWaitFor([&dlg] { return dlg.result() == QDialog::Accepted; }, 60000));
    // The whole list is compared: one message, and no success or failure beside it.
    QCOMPARE(FVStatusBar::messages(), QStringList{QStringLiteral("导出取消")});
    // Hidden files are listed too, so a leftover temporary with a leading dot would be found.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(w->getExportStatus(), 2);

    // The next export is not cancelled by the last one's request.
    FVStatusBar::clearMessages();
    // Made on the same window, so a cancel request still kept there would stop this export as
    // well.
    Export again(w);
    again.findChild<QComboBox*>("typeCombo")->setCurrentText("TXT");
    again.setPageArea("1-2");
    again.findChild<QLineEdit*>("savePath")->setText(out);
    QCOMPARE(runToEnd(&again), QStringLiteral("导出成功"));
}

void TestOfdExport::closeWhileExportQueued_data()
{
    QTest::addColumn<bool>("images");
    QTest::newRow("pages") << false;
    QTest::newRow("images") << true;
}

// An export still waiting for a pool thread when its window closes: it ends, cancelled, before the
// window is gone, and never runs later against the deleted window.
void TestOfdExport::closeWhileExportQueued()
{
    QFETCH(bool, images);
    OfdChildFrame* w = openPath(writeFile(ofdBytes(3), "doc.ofd"));
    QVERIFY(w);
    const QString out = m_tmp.filePath(QStringLiteral("queued-%1").arg(images));
    QDir().mkpath(out);
    // Created on the heap because closing the window deletes it; a dialog on the stack would be
    // destroyed twice.
    FVExportDlgBase* dlg = images ? static_cast<FVExportDlgBase*>(new ExportImg(w)) : new Export(w);
    fill(dlg, images ? QString() : QStringLiteral("TXT"), out);

    // Taken before the click, so that the export job lines up behind the blocked one.
    PoolHold hold;
    dlg->findChild<QPushButton*>("dlgOK")->click();
    QStringList ended;
    // The hook writes to a local list, so it is taken off again right after the close. It keeps
    // just the messages about an export's end.
    Log::instance()->setCaptureHook([&ended](Log::Severity, int, const QString& text) {
        if (text.contains(QLatin1String("export ended")))
            ended << text;
    });
    w->closeFile(); // the dialog goes with its window
    Log::instance()->setCaptureHook(nullptr);
    // Let go after the window is closed: a job still in the queue would run now, and its output
    // would show in the folder check below. The window and the dialog are gone by then and aren't
    // touched again.
    hold.release();

    // Exactly one ending is expected, and it has to be the cancelled one.
    QCOMPARE(ended, QStringList{QStringLiteral("FVFixedChildFrame: export ended (cancelled)")});
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Escape (and the close box) while the export runs leave the dialog up; the outcome is shown when
// the export ends.
void TestOfdExport::escapeWhileExporting()
{
    OfdChildFrame* w = openPath(writeFile(ofdBytes(3), "doc.ofd"));
    QVERIFY(w);
    const QString out = m_tmp.filePath("escape");
    QDir().mkpath(out);
    Export dlg(w);
    fill(&dlg, "TXT", out);
    QSignalSpy rejected(&dlg, &QDialog::rejected);
    PoolHold hold;
    dlg.findChild<QPushButton*>("dlgOK")->click();
    // QDialog calls reject() for Escape and for the close box, so this stands for both.
    dlg.reject();
    // Checked while the pool is still held, so the export can't have ended yet.
    QCOMPARE(rejected.count(), 0);
    hold.release();
    // The job is finished once the pool is released, but the dialog learns of it through the event
    // loop, which this wait runs.
    QVERIFY(QTest::qWaitFor([&dlg] { return dlg.result() == QDialog::Accepted; }, 60000));
    QCOMPARE(rejected.count(), 0);
    QCOMPARE(FVStatusBar::messages(),
             QStringList{QStringLiteral("导出成功，已保存到：%1").arg(QDir::toNativeSeparators(out + "/doc.txt"))});
    QCOMPARE(QDir(out).entryList({"*.txt"}, QDir::Files).size(), 1);
}

// Each image shown on the chosen pages is written once with its stored bytes.
void TestOfdExport::embeddedImagesByteIdentical()
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QByteArray jpeg, png;
    QBuffer jb(&jpeg), pb(&png);
    // The buffers keep the encoded bytes that go into the document, and the exported files are
    // compared with exactly these.
    QVERIFY(picture.save(&jb, "JPG", 80));
    // Another colour and another format, so that the two pictures can't be mistaken for each
    // other.
    picture.fill(QColor(20, 40, 200));
    QVERIFY(picture.save(&pb, "PNG"));
    OfdBuilder b;
    b.addImage(10, jpeg, "JPEG");
    b.addImage(11, png, "PNG");
    // The object ID is left open, so one stored picture can be placed more than once: objects 100
    // and 101 both point to resource 10. The matrix stretches the picture to its 40 by 30 box.
    const QString img10 = QStringLiteral("<ofd:ImageObject ID=\"%1\" Boundary=\"10 10 40 30\" CTM=\"40 0 0 30 0 0\" ResourceID=\"10\"/>");
    const QString img11 = QStringLiteral("<ofd:ImageObject ID=\"%1\" Boundary=\"60 10 40 30\" CTM=\"40 0 0 30 0 0\" ResourceID=\"11\"/>");
    // Page 1 shows the JPEG, page 2 both pictures and page 3 none.
    b.addPage(img10.arg(100));
    b.addPage(img10.arg(101) + img11.arg(102));
    b.addPage(QString());
    OfdChildFrame* w = openPath(writeFile(b.build(), "pictures.ofd"));
    QVERIFY(w);

    const QString out = m_tmp.filePath("images");
    QDir().mkpath(out);
    ExportImg dlg(w);
    // Page 2 brings both pictures; page 3 adds nothing and doesn't make the export fail.
    dlg.setPageArea("2-3");
    dlg.findChild<QLineEdit*>("savePath")->setText(out);
    QCOMPARE(runToEnd(&dlg), QStringLiteral("导出成功"));
    const QStringList files = QDir(out).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    QList<QByteArray> bytes;
    for (const QString& f : files) {
        QFile file(out + '/' + f);
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytes << file.readAll();
    }
    // Looked up by content, since the file names aren't what is tested here.
    QVERIFY(bytes.contains(jpeg));
    QVERIFY(bytes.contains(png));

    // All pages: the picture of pages 1 and 2 is written once.
    const QString all = m_tmp.filePath("images-all");
    QDir().mkpath(all);
    FVStatusBar::clearMessages();
    ExportImg every(w);
    every.findChild<QLineEdit*>("savePath")->setText(all);
    QCOMPARE(runToEnd(&every), QStringLiteral("导出成功"));
    // Three placed objects, 100 to 102, share two stored pictures, hence two files.
    QCOMPARE(QDir(all).entryList(QDir::Files).size(), 2);

    // A page without pictures has nothing to export, and the user is told so.
    const QString none = m_tmp.filePath("images-none");
    QDir().mkpath(none);
    FVStatusBar::clearMessages();
    ExportImg empty(w);
    empty.setPageArea("3");
    empty.findChild<QLineEdit*>("savePath")->setText(none);
    // The dialog still closes as accepted. This message has no path in it, so runToEnd returns it
    // unshortened.
    QCOMPARE(runToEnd(&empty), QStringLiteral("所选页面没有可导出的图片"));
    QVERIFY(QDir(none).entryList(QDir::Files).isEmpty());
}

QTEST_MAIN(TestOfdExport)
#include "tst_ofdexport.moc"
