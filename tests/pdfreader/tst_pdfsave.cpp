// The PDF window's saving and closing, export and conversion dialogs, merge worker and
// annotation tools, on PDFs written here in a temporary folder.
#include "Export_PDF.h"
#include "FVAnnotPanel_Pdf.h"
#include "FVBatchDlgUtil.h"
#include "FVConvertDlg_Pdf.h"
#include "FVConvertThread.h"
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMergeThread_Pdf.h"
#include "FVMessageBox.h"
#include "FVPDFDocViewScene.h"
#include "FVPDFRead.h"
#include "FVSensors.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "PdfChildFrame.h"
#include "PdfTestFixture.h"
#include "fulldisk.h"
#include "httpserver.h"
#include "pagedrag.h"
#include "ribbonprobe.h"
#include "filebytes.h"
#include "uploadserver.h"
#include "settle.h"

#include <fixdoc/fixdocument.h>
#include <poppler-qt5.h>

#include <QFile>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace pdftest;

namespace {

using UploadPdfWindow = fvtest::UploadAddressWindow<PdfChildFrame>;

} // namespace

// Each test drives a PdfChildFrame inside a main window and then checks what reached the disk, a
// local server or the screen. Qt Test calls init before and cleanup after each data row, so the
// window and plugin last for one row while the temporary folder and its counter last for the whole
// run. Boxes and file dialogs take their answers from queues in FVTestSeams, which a test fills
// before the action that asks; cleanup fails the row if an answer is left. Failing writes come
// from running the action under saveOnFullDisk, and remote documents from a small HTTP server
// inside the test.
class TestPdfSave : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closing_data();
    void closing();
    void promptForRemote();
    void saveAsOntoItself();
    void failingSaveKeepsChanges();
    void failedSaveAsKeepsTarget();
    void uploadAddress();
    void backgroundUpload();
    void saveAsOfRemoteOpensCopy();

    void exportTypes();
    void exportFiles_data();
    void exportFiles();
    void exportWithoutFolder();
    void conversionLinks();
    void convertToOfdFromRibbon();
    void conversionNoteInRow();
    void convertLockedPdf_data();
    void convertLockedPdf();
    void mergeWorker_data();
    void mergeWorker();

    void annotTools_data();
    void annotTools();
    void colourPopup();
    void widthAfterArming();
    void dragsThroughTheView();

private:
    QString freshPath(const QString& name);
    PdfChildFrame* openPath(const QString& path);
    PdfChildFrame* openRemote(fvtest::HttpServer& server, const QString& query, PdfChildFrame* w = nullptr);
    // Compares the pointer without following it, so closing() may pass a QPointer that has turned
    // null: a null window is simply not in the list.
    bool isOpen(PdfChildFrame* w) const { return m_mw->childFrames().contains(w); }
    // A real change: a rectangle annotation on page 1.
    void modify(PdfChildFrame* w);

    // Lives as long as the test object, and its destructor removes the folder with all the files
    // the tests wrote.
    QTemporaryDir m_tmp;
    // This and the two pointers below are filled by startHost and handed to stopHost, so they are
    // to be used only while a row runs.
    FVMainWindow* m_mw = nullptr;
    FVPDFRead* m_plugin = nullptr;
    OnePluginHost* m_host = nullptr;
    // Passed by address to pdftest::freshPath and not reset in init, so it keeps running from one
    // row to the next.
    int m_n = 0;
};

// Runs once before the tests; if the check on the folder fails, Qt Test runs none of them.
void TestPdfSave::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

void TestPdfSave::init()
{
    startHost(&m_mw, &m_plugin, &m_host);
}

// Runs after a failed row too. An answer still queued means that a box or file dialog the test
// counted on never opened.
void TestPdfSave::cleanup()
{
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    stopHost(m_mw, m_plugin, m_host);
}

// Tests that list the folder of a returned path expect just their own file there, so two calls
// must not share a folder.
QString TestPdfSave::freshPath(const QString& name) { return pdftest::freshPath(m_tmp, &m_n, name); }

PdfChildFrame* TestPdfSave::openPath(const QString& path) { return openInHost(m_mw, m_plugin, path); }

// A two-page PDF served by `server` as "/r.pdf" + query, loaded into `w` (a new window when null).
PdfChildFrame* TestPdfSave::openRemote(fvtest::HttpServer& server, const QString& query, PdfChildFrame* w)
{
    // The local file is merely the source of the bytes; the window sees the server's address.
    const QString local = freshPath(QStringLiteral("r.pdf"));
    if (!writePdf(local, 2))
        return nullptr;
    // The server needs the bytes before loadFile sends its request.
    server.setFile(QStringLiteral("/r.pdf"), fvReadBytes(local));
    if (!w)
        w = new PdfChildFrame(m_mw, false);
    m_mw->addChildFrame(w, true);
    if (!w->loadFile(server.url(QStringLiteral("/r.pdf")) + query))
        return nullptr;
    // loadFile returns before the document is there, so this runs the event loop until the view
    // has one, for up to 10 seconds. A timeout gives null, as the other failures do, and callers
    // check for it.
    if (!QTest::qWaitFor([w] { return w->getView() && w->getView()->getDoc(); }, 10000))
        return nullptr;
    return w;
}

// A failed QVERIFY leaves this helper but not its caller, which is why closing() checks
// getDocChanged again afterwards.
void TestPdfSave::modify(PdfChildFrame* w)
{
    QVERIFY(w->getDoc()->getAnnotManager()->addAnnot(1, ANNOT_RANGE, QRectF(20, 20, 60, 40)));
    QVERIFY(w->getDocChanged());
}

// ---------------------------------------------------------------- closing

void TestPdfSave::closing_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("saveEnable");
    QTest::addColumn<bool>("saveBeforeClose");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<int>("answer"); // the prompt's button, 0: no prompt
    QTest::addColumn<bool>("closed");
    QTest::newRow("unmodified: no prompt") << false << true << false << false << 0 << true;
    // The document is modified, yet with saving disabled there is no question and the window
    // closes.
    QTest::newRow("SaveEnable off: changes dropped") << true << false << false << false << 0 << true;
    QTest::newRow("prompt cancel") << true << true << false << false << int(FVMessageBox::Cancel) << false;
    QTest::newRow("prompt discard") << true << true << false << false << int(FVMessageBox::No) << true;
    QTest::newRow("prompt save") << true << true << false << false << int(FVMessageBox::Yes) << true;
    // Two boxes are expected here: the prompt, answered with Yes, and then the notice of the
    // failed save, after which the window must stay.
    QTest::newRow("prompt save, write fails") << true << true << false << true << int(FVMessageBox::Yes) << false;
    // SaveDocBeforeClose saves without asking, so the failure notice is the one box shown.
    QTest::newRow("save before close, write fails") << true << true << true << true << 0 << false;
}

void TestPdfSave::closing()
{
    QFETCH(bool, modified);
    QFETCH(bool, saveEnable);
    QFETCH(bool, saveBeforeClose);
    QFETCH(bool, fullDisk);
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QVariantMap s = baseSettings();
    s.insert(QStringLiteral("SaveEnable"), saveEnable);
    s.insert(QStringLiteral("SaveDocBeforeClose"), saveBeforeClose);
    // The settings are in place before the window opens and before it is asked to close.
    FVMainWindow::setTestSettings(s);
    const QString path = freshPath(QStringLiteral("c.pdf"));
    QVERIFY(writePdf(path, 2));
    const QByteArray before = fvReadBytes(path);
    // Closing destroys the window, and the QPointer then turns null instead of dangling. Below it
    // is followed only in the rows where the window stays.
    QPointer<PdfChildFrame> w = openPath(path);
    QVERIFY(w);
    if (modified)
        modify(w);
    QVERIFY(w->getDocChanged() == modified);
    // Answers are queued in the order the boxes appear: the prompt first, then the notice of the
    // failed save.
    if (answer)
        FVTestSeams::queueMessageBoxAnswer(answer);
    if (fullDisk)
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok); // the failed save's notice
    // The first argument is the limit on what can be written: 100 bytes make the save fail,
    // RLIM_INFINITY leaves it free. r.ok carries what the lambda returns, and r.ran is checked
    // apart from it, so that a body that never ran is not taken for a failed one.
    const FullDiskResult r = saveOnFullDisk(fullDisk ? 100 : qint64(RLIM_INFINITY), [&](QString*) {
        w->closeFile();
        // The boxes may come after closeFile has returned, so the event loop runs until the queue
        // is empty. Without queued answers this returns at once.
        const bool answered = QTest::qWaitFor([] { return FVTestSeams::pendingMessageBoxAnswers() == 0; }, 5000);
        // Must stay inside the lambda, so that the rest of the closing also happens under the
        // write limit.
        fvSettle(); // the closed window goes
        return answered;
    });
    QVERIFY(r.ran);
    QVERIFY2(r.ok, "a queued answer was never asked for");
    QCOMPARE(isOpen(w), !closed);
    const QList<FVTestSeams::MessageBoxRecord> boxes = FVTestSeams::messageBoxes();
    // One box for the prompt and one for the failure: "prompt save, write fails" gives 1 + 1 = 2,
    // "save before close, write fails" gives 0 + 1 = 1.
    QCOMPARE(boxes.size(), (answer ? 1 : 0) + (fullDisk ? 1 : 0));
    if (answer) {
        QCOMPARE(boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(boxes.first().text, QStringLiteral("是否保存对文件%1的修改?").arg(path));
        QCOMPARE(boxes.first().buttons, int(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel));
    }
    if (fullDisk) {
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QVERIFY2(boxes.last().text.startsWith(QStringLiteral("保存失败！")), qPrintable(boxes.last().text));
    }
    // Only "保存" writes, and it appends to the file it keeps.
    const QByteArray after = fvReadBytes(path);
    // The row that answers Yes on a full disk has closed false, so it takes the else branch: its
    // file must be byte for byte what it was, with no half-written tail.
    if (closed && answer == FVMessageBox::Yes)
        QVERIFY(after.size() > before.size() && after.startsWith(before));
    else
        QCOMPARE(after, before);
    if (!closed) {
        // Nothing the user wrote is lost: the window stays with its changes.
        QVERIFY(w->getDoc());
        QVERIFY(w->getDocChanged());
    }
}

// The prompt for a remote document names the address without its query and puts the place in the
// series in words.
void TestPdfSave::promptForRemote()
{
    fvtest::HttpServer server;
    PdfChildFrame* w = openRemote(server, QStringLiteral("?docIndex=0&docVersion=2"));
    QVERIFY(w);
    // Marks the document as changed without an annotation; the prompt needs no more than the flag.
    w->getDoc()->changeDocStatus(true);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Cancel);
    w->closeFile();
    QTRY_COMPARE(FVTestSeams::messageBoxes().size(), 1);
    // docIndex counts from 0 and is shown from 1, so docIndex=0 reads 文档:1, while docVersion=2 is
    // shown as it is.
    QCOMPARE(FVTestSeams::lastMessageBox().text,
             QStringLiteral("是否保存对文件%1(文档:1)(版本:2)的修改?").arg(server.url(QStringLiteral("/r.pdf"))));
    QTRY_VERIFY(isOpen(w));
}

// ---------------------------------------------------------------- saving

void TestPdfSave::saveAsOntoItself()
{
    const QString path = freshPath(QStringLiteral("self.pdf"));
    QVERIFY(writePdf(path, 2));
    // An hour back: a rewrite shows in the file's time, however soon it comes.
    {
        // The inner block closes the file before the window opens it and before its time is read
        // back.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const QByteArray before = fvReadBytes(path);
    const QDateTime mtime = QFileInfo(path).lastModified();
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    // Nothing was modified, so saving onto the same path has to succeed without writing. Equal
    // bytes alone would not prove that, because a rewrite could produce the same ones; the
    // unchanged file time does.
    QVERIFY(w->saveAs(path));
    QCOMPARE(fvReadBytes(path), before);
    QCOMPARE(QFileInfo(path).lastModified(), mtime);
    QVERIFY(FVTestSeams::messageBoxes().isEmpty());
}

void TestPdfSave::failingSaveKeepsChanges()
{
    const QString path = freshPath(QStringLiteral("fail.pdf"));
    QVERIFY(writePdf(path, 2));
    const QByteArray before = fvReadBytes(path);
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    modify(w);
    // The failure notice needs an answer ready before save() is called.
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // save() returns false to the lambda, which becomes r.ok, so the test wants r.ran true and
    // r.ok false.
    const FullDiskResult r = saveOnFullDisk(100, [&](QString*) { return w->save(); });
    QVERIFY(r.ran);
    QVERIFY(!r.ok);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    QVERIFY(FVTestSeams::lastMessageBox().text.startsWith(QStringLiteral("保存失败！")));
    QVERIFY(isOpen(w));
    QVERIFY(w->getDocChanged());
    QCOMPARE(fvReadBytes(path), before);
}

// An existing target is replaced only by a whole new file.
void TestPdfSave::failedSaveAsKeepsTarget()
{
    const QString path = freshPath(QStringLiteral("src.pdf"));
    QVERIFY(writePdf(path, 3));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    // The change has to survive the failed save, which the last check of this test confirms.
    modify(w);
    const QString target = freshPath(QStringLiteral("target.pdf"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old bytes");
    }
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // The new file cannot be finished within 100 bytes, so the nine old bytes of the target must
    // still be there.
    const FullDiskResult r = saveOnFullDisk(100, [&](QString*) { return w->saveAs(target); });
    QVERIFY(r.ran);
    QVERIFY(!r.ok);
    QCOMPARE(fvReadBytes(target), QByteArray("old bytes"));
    // The source lies in another folder, so the target is all that may be listed here. Hidden
    // files are included so that a leftover temporary file with a dot name would show as well.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target.pdf"});
    QVERIFY(w->getDocChanged());
}

void TestPdfSave::uploadAddress()
{
    fvtest::HttpServer server;
    auto* w = new UploadPdfWindow(m_mw, false);
    // The window is made here because it must be of the type that can be given an upload address;
    // openRemote then loads the document into it.
    QVERIFY(openRemote(server, QString(), w));
    w->getDoc()->changeDocStatus(true);
    fvtest::UploadServer upload(200);
    w->setUploadUrl(upload.url(QStringLiteral("/up")));
    // The save goes to the document's own address, but with an upload address set the request must
    // arrive at /up, and just once.
    QVERIFY(w->saveFile(w->getDoc()->fileName(), false));
    QCOMPARE(upload.targets, QStringList{"/up"});
    // The body is searched rather than compared, so other data may surround the document's bytes.
    QVERIFY(upload.bodies.first().contains(w->getDoc()->getFileStream()));
    // A finished upload counts as a save and clears the changed flag.
    QVERIFY(!w->getDocChanged());
}

// A remote document without an upload address: a local copy, then sent where it came from
// without the document's place in a series.
void TestPdfSave::backgroundUpload()
{
    fvtest::HttpServer server;
    PdfChildFrame* w = openRemote(server, QString());
    QVERIFY(w);
    w->getDoc()->changeDocStatus(true);
    fvtest::UploadServer upload(200);
    const QString copy = freshPath(QStringLiteral("copy.pdf"));
    // Answers the file dialog that asks where the local copy goes.
    FVTestSeams::queueFileAnswer(copy);
    QVERIFY(w->saveFile(upload.url(QStringLiteral("/u?docIndex=1&docVersion=2")), false));
    // The request may arrive after saveFile has returned, hence the retry. The target must be /u:
    // docIndex and docVersion are cut from the address before sending.
    QTRY_COMPARE(upload.targets, QStringList{"/u"});
    QVERIFY(QFile::exists(copy));
    // What is sent has to hold the same bytes as the copy on disk.
    QVERIFY(upload.bodies.first().contains(fvReadBytes(copy)));
}

// The window keeps its remote document; the local copy opens in a window of its own.
void TestPdfSave::saveAsOfRemoteOpensCopy()
{
    fvtest::HttpServer server;
    PdfChildFrame* w = openRemote(server, QString());
    QVERIFY(w);
    w->getDoc()->changeDocStatus(true);
    const QString copy = freshPath(QStringLiteral("local.pdf"));
    QVERIFY(w->saveAs(copy));
    QVERIFY(QFile::exists(copy));
    // Saving a local copy does not turn the window into a local one, and its document still counts
    // as changed.
    QVERIFY(w->getDoc()->isUrl());
    QVERIFY(w->getDocChanged());
    QStringList titles;
    // The copy may be in any of the windows, so all titles are gathered; getTitle(3) is compared
    // with the full path. The joined list is printed if it is not found.
    for (auto* other : m_mw->findChildren<PdfChildFrame*>())
        titles << other->getTitle(3);
    QVERIFY2(titles.contains(copy), qPrintable(titles.join('|')));
}

// ---------------------------------------------------------------- export and conversion

void TestPdfSave::exportTypes()
{
    // The lambda writes the file first and gives an empty path if that fails, so the check on the
    // window below reports it.
    PdfChildFrame* w = openPath([this] {
        const QString p = freshPath(QStringLiteral("t.pdf"));
        return writePdf(p, 1) ? p : QString();
    }());
    QVERIFY(w);
    Export_PDF dlg(w);
    auto* types = dlg.findChild<QComboBox*>(QStringLiteral("typeCombo"));
    auto* dpi = dlg.findChild<QComboBox*>(QStringLiteral("DPICombo"));
    QVERIFY(types && dpi);
    QStringList items;
    for (int i = 0; i < types->count(); ++i)
        items << types->itemText(i);
    // The order is part of the check, because the loop below tells the types apart by index.
    QCOMPARE(items, (QStringList{"OFD", "TXT", "JPG", "PNG", "BMP", "TIFF"}));
    for (int i = 0; i < types->count(); ++i) {
        types->setCurrentIndex(i);
        // Indexes 0 and 1, OFD and TXT, have no resolution; from index 2, JPG, the image types do.
        QCOMPARE(dpi->isEnabled(), i >= 2);
    }
}

void TestPdfSave::exportFiles_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file"); // in the chosen folder
    // The source is a.b.pdf, so cutting at the first dot would give a.ofd instead of a.b.ofd.
    QTest::newRow("OFD keeps every dot but the last") << "OFD"
                                                      << "a.b.ofd";
    QTest::newRow("TXT") << "TXT"
                         << "a.b.txt";
    // Images are named by page number, so the file for the second page is the one looked for.
    QTest::newRow("PNG at 144 dpi") << "PNG"
                                    << "2.png";
}

// Exported through the dialog as the user does it; read back with poppler where it tells.
void TestPdfSave::exportFiles()
{
    QFETCH(QString, type);
    QFETCH(QString, file);
    const QString path = freshPath(QStringLiteral("a.b.pdf"));
    QVERIFY(writePdf(path, 2));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    // Only the folder of this path is used; the file x is never written.
    const QString folder = QFileInfo(freshPath(QStringLiteral("x"))).path();
    Export_PDF dlg(w);
    dlg.findChild<QComboBox*>(QStringLiteral("typeCombo"))->setCurrentText(type);
    // Set for all types, though it matters just for the images.
    dlg.findChild<QComboBox*>(QStringLiteral("DPICombo"))->setCurrentText(QStringLiteral("144"));
    dlg.findChild<QLineEdit*>(QStringLiteral("savePath"))->setText(folder);
    dlg.findChild<QPushButton*>(QStringLiteral("dlgOK"))->click();
    // The export may still be running when click() returns; the dialog is accepted once it is
    // done, within 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 20000);
    const QString out = folder + QLatin1Char('/') + file;
    QVERIFY2(QFile::exists(out), qPrintable(QDir(folder).entryList().join('|')));
    std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(path));
    QVERIFY(pdf);
    // Poppler counts pages from 0, so page(1) is the second page. The caller owns the page, and
    // being declared after the document it is destroyed before it.
    std::unique_ptr<Poppler::Page> page2(pdf->page(1));
    if (type == QLatin1String("TXT")) {
        const QString text = QString::fromUtf8(fvReadBytes(out));
        // An empty rectangle asks poppler for the text of the whole page. Looking for the second
        // page's text shows that the export went beyond the first.
        QVERIFY2(text.contains(page2->text(QRectF()).trimmed()), qPrintable(text));
    } else if (type == QLatin1String("PNG")) {
        const QSize expected = page2->renderToImage(144, 144).size();
        const QSize got = QImage(out).size();
        // One pixel either way is allowed, since two renderers may round a page size differently.
        QVERIFY2(qAbs(got.width() - expected.width()) <= 1 && qAbs(got.height() - expected.height()) <= 1,
                 qPrintable(QStringLiteral("%1x%2").arg(got.width()).arg(got.height())));
    } else {
        int status = -1;
        // The OFD is read back by the application's own manager, and the close by path below pairs
        // with this open.
        FVDocument* ofd = FVDocManager::instance()->open(out, status);
        QVERIFY(ofd);
        QCOMPARE(ofd->getPageCount(), 2);
        FVDocManager::instance()->close(out);
    }
}

void TestPdfSave::exportWithoutFolder()
{
    const QString path = freshPath(QStringLiteral("e.pdf"));
    QVERIFY(writePdf(path, 1));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    Export_PDF dlg(w);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // The box is asked for and answered inside click(), so its record can be read on the next line
    // without waiting.
    dlg.findChild<QPushButton*>(QStringLiteral("dlgOK"))->click();
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("保存路径不能为空！"));
    QCOMPARE(dlg.result(), 0);
}

// A result link to a file opens it in the suite and closes the dialog; a folder goes to the
// desktop as one argument, whatever it is called.
void TestPdfSave::conversionLinks()
{
    const QString bin = QFileInfo(freshPath(QStringLiteral("xdg-open"))).path();
    const QString record = bin + QStringLiteral("/args");
    {
        QFile fake(bin + QStringLiteral("/xdg-open"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        // The script writes one line per argument, so counting lines in the record counts
        // arguments.
        fake.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + record.toUtf8() + "\"; done\n");
        fake.close();
        // Without the execute permission the script could not be started as a program.
        fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + oldPath);
    // Takes the link from the status text the dialogs build, so the escaping is tested too. The
    // pattern stops at the first double quote: one left unescaped in the path would cut the link
    // short.
    auto hrefOf = [](const QString& path) {
        const QString text = FVBatchDlgUtil::statusText(QStringLiteral("转换成功"), QStringLiteral("打开"), path);
        return QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).match(text).captured(1);
    };

    // Spaces and both kinds of quote would split this name into several arguments if it passed
    // through a command line.
    const QString folder = QFileInfo(freshPath(QStringLiteral("x"))).path() + QStringLiteral("/my \"out\" 'dir'");
    QVERIFY(QDir().mkpath(folder));
    FVConvertDlg_Pdf kept(m_mw, 4, 0);
    // The trailing slash is part of the path given to the link, which stands for a folder.
    kept.onLinkActivated(hrefOf(folder + QLatin1Char('/')));
    // The opener runs as a separate process, so its record is waited for: first the file, then its
    // single line.
    QTRY_VERIFY(QFile::exists(record));
    QTRY_COMPARE(QString::fromUtf8(fvReadBytes(record)).trimmed().split('\n').size(), 1);
    // Both sides go through QDir, so a trailing slash makes no difference.
    QCOMPARE(QDir(QString::fromUtf8(fvReadBytes(record)).trimmed()).absolutePath(), QDir(folder).absolutePath());
    QCOMPARE(kept.result(), 0);

    const QString converted = freshPath(QStringLiteral("converted.pdf"));
    QVERIFY(writePdf(converted, 1));
    // The two types are swapped against the dialog above, so this one produces PDF and its result
    // opens in a PdfChildFrame.
    FVConvertDlg_Pdf closing(m_mw, 0, 4);
    closing.onLinkActivated(hrefOf(converted));
    QCOMPARE(closing.result(), int(QDialog::Accepted));
    QStringList titles;
    for (auto* w : m_mw->findChildren<PdfChildFrame*>())
        titles << w->getTitle(3);
    QVERIFY2(titles.contains(converted), qPrintable(titles.join('|')));
    qputenv("PATH", oldPath);
}

// "PDF转OFD" on the ribbon: the row shows the page being converted; the start button, now
// "取消转换", stops the conversion with no file left; started again it writes the whole OFD.
void TestPdfSave::convertToOfdFromRibbon()
{
    const QString path = freshPath(QStringLiteral("long.pdf"));
    QVERIFY(writePdf(path, 4));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    const QString folder = QFileInfo(path).path();
    const QString target = folder + QStringLiteral("/long.ofd");
    // The worker waits after its second page until the test has clicked.
    QSemaphore atSecond, go;
    // The hook refers to locals of this function, so it must be cleared before they go out of
    // scope.
    FVConvertThread::setPageHook([&](int done, int) {
        if (done == 2) {
            atSecond.release();
            go.tryAcquire(1, 30000);
        }
    });
    // A failed check inside the dialog hook leaves just the lambda, so what was seen is stored
    // here and compared once the dialog is gone.
    QString shownWhileHeld, buttonWhileHeld, afterCancel, buttonAfter, afterRun;
    QStringList leftAfterCancel;
    FVTestSeams::setDialogHook([&](FVDialog* d) {
        auto* dlg = qobject_cast<FVConvertDlg*>(d);
        QVERIFY(dlg);
        QCOMPARE(dlg->files(), QStringList{path});
        auto* start = dlg->findChild<QPushButton*>(QStringLiteral("dlgOK"));
        QVERIFY(start);
        start->click();
        // This wait keeps the event loop running, so the row can be updated while the worker is
        // held.
        QVERIFY(QTest::qWaitFor([&] { return atSecond.available() > 0; }, 30000));
        // The held worker has sent its last page: the row comes to it and stays.
        QTRY_VERIFY(dlg->statusText(0) == QStringLiteral("正在转换第 3 页，共 4 页"));
        // The hook counts finished pages and the row names the page in hand: 2 done reads page 3
        // of 4.
        shownWhileHeld = dlg->statusText(0);
        buttonWhileHeld = start->text();
        // The cancel has to be asked for before the worker is released; the other way round it
        // could finish its last two pages first.
        start->click();
        go.release();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isConverting(), 30000);
        // The button is clicked again below, and a disabled button ignores clicks.
        QTRY_VERIFY(start->isEnabled());
        afterCancel = dlg->statusText(0);
        buttonAfter = start->text();
        // Read now, before the second run writes its file; hidden files are listed so that a
        // partial one would show.
        leftAfterCancel = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        // Without this the second run would also stop after its second page and wait out the 30
        // seconds.
        FVConvertThread::setPageHook({});
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isConverting(), 30000);
        QTRY_VERIFY(!dlg->statusText(0).startsWith(QStringLiteral("正在转换")));
        afterRun = dlg->statusText(0);
    });
    // The dialog hook and this result must both be set before the click, which opens the dialog.
    FVTestSeams::queueDialogResult(0);
    ribbonprobe::click(w, QStringLiteral("modify_button_PDF2OFD"));
    // Cleared again in case the dialog hook returned early, before its own clearing.
    FVConvertThread::setPageHook({});
    QCOMPARE(shownWhileHeld, QStringLiteral("正在转换第 3 页，共 4 页"));
    QCOMPARE(buttonWhileHeld, QStringLiteral("取消转换"));
    QCOMPARE(afterCancel, QStringLiteral("已取消"));
    QCOMPARE(buttonAfter, QStringLiteral("开始转换"));
    QCOMPARE(leftAfterCancel, QStringList{QStringLiteral("long.pdf")});
    QVERIFY2(afterRun.startsWith(QStringLiteral("转换成功")), qPrintable(afterRun));
    auto ofd = fixdoc::Document::open(target);
    QVERIFY(ofd);
    QCOMPARE(ofd->pageCount(), 4);
    // Pages count from 0, so this is the last of the four; its text shows that the second run
    // reached the end.
    QVERIFY2(ofd->pageString(3).contains(QStringLiteral("page3")), qPrintable(ofd->pageString(3)));
}

// A finished row says what the conversion could not carry, under its link.
void TestPdfSave::conversionNoteInRow()
{
    const QString path = freshPath(QStringLiteral("noted.pdf"));
    QVERIFY(writePdf(path, 1));
    QVERIFY(openPath(path));
    FVConvertDlg_Pdf dlg(m_mw, 4, 0);
    // The dialog lists the document that is already open, without the user adding it.
    QCOMPARE(dlg.files(), QStringList{path});
    fixdoc::ConvertReport report;
    // No conversion runs here: the slots are called directly, so these page numbers need not exist
    // in the one-page file.
    report.picturePages = {3, 5};
    report.signaturesDropped = true;
    dlg.onConverResult(path, QStringLiteral("转换中..."));
    // Here the page number is shown as it comes: 1 of 6 reads page 1 of 6.
    dlg.onConverProgress(path, 1, 6);
    QCOMPARE(dlg.statusText(0), QStringLiteral("正在转换第 1 页，共 6 页"));
    // The note arrives before the final result, and the success text set next must not wipe it
    // out.
    dlg.onConverNote(path, FVDocManager::reportText(report));
    dlg.onConverResult(path, QStringLiteral("转换成功"));
    const QString text = dlg.statusText(0);
    QVERIFY2(text.startsWith(QStringLiteral("转换成功 (<a href=")), qPrintable(text));
    // Pages 3 and 5 come out as 第 3、5 页, and the lost signatures follow on a line of their own.
    QVERIFY2(text.contains(QStringLiteral("<br>以下页面以图片形式转换：第 3、5 页<br>原文档的签名不会被转换")),
             qPrintable(text));
}

void TestPdfSave::convertLockedPdf_data()
{
    QTest::addColumn<int>("target");
    QTest::newRow("PDF to OFD") << 0;
    QTest::newRow("PDF to PNG") << 5;
}

// A PDF locked by a password, listed beside the open one, is not converted: its row says it
// is encrypted, not that it failed.
void TestPdfSave::convertLockedPdf()
{
    QFETCH(int, target);
    const QString open = freshPath(QStringLiteral("open.pdf"));
    QVERIFY(writePdf(open, 1));
    QVERIFY(openPath(open));
    const QString path = freshPath(QStringLiteral("locked.pdf"));
    QVERIFY(writeLockedPdf(path, QStringLiteral("u-secret"), QStringLiteral("256")));
    FVConvertDlg_Pdf dlg(m_mw, 4, target);
    // Answers the file dialog that the add button opens.
    FVTestSeams::queueFileAnswers({path});
    dlg.on_addButton_clicked();
    // The order fixes the rows used below: 0 is the open document, 1 the locked one.
    QCOMPARE(dlg.files(), (QStringList{open, path}));
    dlg.on_dlgOK_clicked();
    // Row 1 starts empty and then shows that it is being converted; the wait lasts until it has a
    // final text.
    QTRY_VERIFY(!dlg.statusText(1).isEmpty() && !dlg.statusText(1).startsWith(QStringLiteral("转换中")));
    QTRY_VERIFY(!dlg.isConverting());
    // The locked file must not stop the other one from being converted.
    QVERIFY2(dlg.statusText(0).startsWith(QStringLiteral("转换成功")), qPrintable(dlg.statusText(0)));
    QCOMPARE(dlg.statusText(1), QStringLiteral("转换失败：文档已加密"));
    // No output file may be left beside the locked document, not even an empty one.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{QStringLiteral("locked.pdf")});
}

void TestPdfSave::mergeWorker_data()
{
    QTest::addColumn<bool>("good");
    QTest::newRow("images into a PDF") << true;
    QTest::newRow("not images") << false;
}

void TestPdfSave::mergeWorker()
{
    QFETCH(bool, good);
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        // Gives p0.png and p1.png for the good row, p0.txt and p1.txt for the other.
        const QString f = freshPath(QStringLiteral("p%1.%2").arg(i).arg(good ? "png" : "txt"));
        if (good) {
            QImage img(40, 60, QImage::Format_RGB32);
            img.fill(Qt::white);
            QVERIFY(img.save(f));
        } else {
            QFile t(f);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("text");
        }
        files << f;
    }
    const QString target = freshPath(good ? QStringLiteral("m.pdf") : QStringLiteral("m.ofd"));
    FVMergeThread_Pdf worker(nullptr);
    worker.setMergeFiles(target, files);
    QCOMPARE(worker.getDestFile(), target);
    QStringList messages;
    bool onGuiThread = true;
    // Belongs to the GUI thread. As the connection's context it makes Qt queue signals sent from
    // the worker, so the lambda runs in the GUI thread and may touch the locals without a lock.
    QObject receiver;
    connect(&worker, &FVMergeThread_Pdf::mergeResult, &receiver, [&](const QString& m) {
        messages << m;
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
    });
    worker.start();
    // wait() blocks without handling events, so the queued messages are delivered only in the
    // retry below.
    QVERIFY(worker.wait(20000));
    QTRY_COMPARE(messages.size(), 2);
    QCOMPARE(messages, (QStringList{"合并中...", good ? "合并成功" : "合并失败"}));
    QVERIFY(onGuiThread);
    QCOMPARE(QFile::exists(target), good);
}

// ---------------------------------------------------------------- annotation tools

void TestPdfSave::annotTools_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("button"); // the ribbon button that arms it; empty: the slot itself
    QTest::addColumn<int>("viewTool");   // -1: unchanged
    QTest::addColumn<int>("mode");       // -1: unchanged
    QTest::addColumn<int>("masksShown"); // 2 print masks, 3 display masks, 0 neither
    QTest::addColumn<bool>("revise");
    QTest::addColumn<QString>("event");
    // The kind is what triggeredAnnotPanel takes. Row "3 display mask", for example, clicks
    // annot_button_display_mask and expects view tool 5, tool mode 20, display masks shown and one
    // DisplayMask record.
    QTest::newRow("0 pen") << 0 << "annot_button_pen" << 5 << 4 << 0 << false << "";
    QTest::newRow("1 range") << 1 << "annot_button_range" << 5 << 3 << 0 << false << "";
    QTest::newRow("2 print mask") << 2 << "annot_button_print_mask" << 5 << 19 << 2 << false << "PrintMask";
    QTest::newRow("3 display mask") << 3 << "annot_button_display_mask" << 5 << 20 << 3 << false << "DisplayMask";
    QTest::newRow("11 handwriting") << 11 << "annot_button_wacom" << 5 << 18 << 0 << false << "WacomAnnot";
    QTest::newRow("13 highlight") << 13 << "annot_button_high_light" << 7 << 8 << 0 << false << "";
    QTest::newRow("16 strike-out") << 16 << "annot_button_strikeout_line" << 10 << 12 << 0 << false << "";
    QTest::newRow("17 link") << 17 << "annot_button_link" << 5 << 22 << 0 << false << "";
    // No button is named for the revision rows, so the slot is called directly; they alone expect
    // the revisions to become visible.
    QTest::newRow("18 revision") << 18 << "" << 28 << 31 << 0 << true << "";
    QTest::newRow("26 revision") << 26 << "" << 32 << 35 << 0 << true << "";
    QTest::newRow("33 print area: no tool") << 33 << "" << -1 << -1 << 0 << false << "";
    QTest::newRow("40: no tool") << 40 << "" << -1 << -1 << 0 << false << "";
    QTest::newRow("-1: no tool") << -1 << "" << -1 << -1 << 0 << false << "";
}

void TestPdfSave::annotTools()
{
    QFETCH(int, kind);
    QFETCH(QString, button);
    QFETCH(int, viewTool);
    QFETCH(int, mode);
    QFETCH(int, masksShown);
    QFETCH(bool, revise);
    QFETCH(QString, event);
    QVariantMap s = baseSettings();
    s.insert(QStringLiteral("UserName"), QStringLiteral("张三"));
    FVMainWindow::setTestSettings(s);
    const QString path = freshPath(QStringLiteral("a.pdf"));
    QVERIFY(writePdf(path, 2));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    // All three are switched off first, so whichever is visible later was switched on by the tool.
    view->setReviseVisible(false);
    view->setMaskAnnotVisible(enAnnotType(2), false);
    view->setMaskAnnotVisible(enAnnotType(3), false);
    // Records may already be pending, so the new one is found by the difference in count.
    const int events = sensors_analytics::Sdk::pendingRecords().size();
    if (button.isEmpty())
        w->triggeredAnnotPanel(kind);
    else
        ribbonprobe::click(w, button);
    FVAnnotPanel_Pdf* panel = w->annotPanel();
    QVERIFY(panel);
    // The manager holds the panel's own record.
    QCOMPARE(w->getDoc()->getAnnotManager()->getAnnotationArg(), panel->getAnnotSetting());
    // A kind without a tool leaves the type at 0. That is also the pen's type, so the view tool
    // below tells them apart: 5 for the pen, 0 for no tool.
    QCOMPARE(panel->getAnnotSetting()->type, viewTool < 0 ? 0 : kind);
    QCOMPARE(view->tool(), viewTool < 0 ? 0 : viewTool);
    QCOMPARE(w->toolMode(), mode < 0 ? 0 : mode);
    QCOMPARE(view->maskAnnotVisible(enAnnotType(2)), masksShown == 2);
    QCOMPARE(view->maskAnnotVisible(enAnnotType(3)), masksShown == 3);
    QCOMPARE(view->reviseVisible(), revise);
    const QList<FVSensorsRecord> records = sensors_analytics::Sdk::pendingRecords();
    QCOMPARE(records.size(), events + (event.isEmpty() ? 0 : 1));
    if (!event.isEmpty())
        QCOMPARE(records.last().event, event);
    if (kind == 3)
        QVERIFY(ribbonprobe::isChecked(w, QStringLiteral("annot_button_display_mask")));
}

// The colour page pops up just below its button; once it closes the button shows the pen colour.
void TestPdfSave::colourPopup()
{
    const QString path = freshPath(QStringLiteral("c.pdf"));
    QVERIFY(writePdf(path, 1));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    // The button's tab has to be in front, so that the button is laid out and its place on the
    // screen can be worked out.
    w->ribbonBar()->selectTab(QStringLiteral("ribbon_tab_annot"));
    QWidget* content = ribbonprobe::control(w, QStringLiteral("annot_button_setting_color"))->contentWidget();
    // The bottom left corner of the button, moved 7 to the right and 9 down.
    const QPoint expected = content->mapToGlobal(QPoint(0, content->height())) + QPoint(7, 9);
    QPoint shownAt(-1, -1);
    // Started before the click because the menu is open during it: the timer notes the menu's
    // place and closes it. If no menu comes up, shownAt keeps its starting value.
    QTimer::singleShot(200, [&] {
        if (QMenu* menu = w->annotPenMenu()) {
            shownAt = menu->pos();
            menu->close();
        }
    });
    // No colour is picked in the menu, so the blue on the button can come only from this record,
    // read when the menu closes.
    w->annotPanel()->getAnnotSetting()->penColor = QColor(0, 0, 255);
    ribbonprobe::click(w, QStringLiteral("annot_button_setting_color"));
    QVERIFY(qAbs(shownAt.x() - expected.x()) <= 2 && qAbs(shownAt.y() - expected.y()) <= 2);
    const QImage icon = qobject_cast<QToolButton*>(content)->icon().pixmap(16, 16).toImage();
    bool blue = false;
    // One clearly visible pixel of pure blue is enough. The alpha limit passes over faint edge
    // pixels, and rgb() leaves alpha out of the comparison.
    for (int y = 0; y < icon.height() && !blue; ++y)
        for (int x = 0; x < icon.width() && !blue; ++x)
            blue = qAlpha(icon.pixel(x, y)) > 100 && icon.pixelColor(x, y).rgb() == QColor(0, 0, 255).rgb();
    QVERIFY(blue);
}

// The panel's record is the manager's: a width chosen after the tool was armed is the one the
// next stroke draws with.
void TestPdfSave::widthAfterArming()
{
    const QString path = freshPath(QStringLiteral("w.pdf"));
    QVERIFY(writePdf(path, 1));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    ribbonprobe::click(w, QStringLiteral("annot_button_pen"));
    // The box's index 5 stands for width 6, and the record the manager holds must show it without
    // the tool being armed again.
    w->annotPanel()->widthBox()->setCurrentIndex(5);
    QCOMPARE(w->getDoc()->getAnnotManager()->getAnnotationArg()->lineWidth, 6);
}

// Drags in the page view with the ribbon's tools: a display mask stays in the view, a rectangle
// and a highlight over the page's words are real annotations that another reader finds.
void TestPdfSave::dragsThroughTheView()
{
    QVariantMap s = baseSettings();
    // Becomes the author of the annotations, which is read back from the saved file below.
    s.insert(QStringLiteral("UserName"), QStringLiteral("张三"));
    FVMainWindow::setTestSettings(s);
    const QString path = freshPath(QStringLiteral("d.pdf"));
    QVERIFY(writePdf(path, 2));
    PdfChildFrame* w = openPath(path);
    QVERIFY(w);
    FVDocViewScene* view = w->getView();
    // Both points are in units of page 1, not in pixels of the view.
    const auto drag = [&](const QPointF& from, const QPointF& to) { fvDragOnPage(view, 1, from, to); };
    view->gotoPage(1, QPoint(-1, -1));

    ribbonprobe::click(w, QStringLiteral("annot_button_display_mask"));
    drag(QPointF(300, 400), QPointF(400, 480));
    // The mask is held by the view. Were it stored as an annotation, the list of kinds at the end
    // would have one too many.
    QCOMPARE(w->pdfView()->dispMasks().size(), 1);
    QVERIFY(!w->getDocChanged()); // a display mask is not part of the document

    ribbonprobe::click(w, QStringLiteral("annot_button_range"));
    drag(QPointF(100, 200), QPointF(260, 300));
    ribbonprobe::click(w, QStringLiteral("annot_button_high_light"));
    drag(QPointF(40, 60), QPointF(400, 100));
    QVERIFY(w->getDocChanged());
    // Poppler reads the file on disk, so the changes must be saved first.
    QVERIFY(w->save());

    std::unique_ptr<Poppler::Document> pdf(Poppler::Document::load(path));
    QVERIFY(pdf);
    std::unique_ptr<Poppler::Page> page(pdf->page(0));
    const QSizeF size = page->pageSizeF(); // points
    QList<Poppler::Annotation*> annots = page->annotations();
    QStringList kinds;
    for (Poppler::Annotation* a : annots) {
        kinds << QString::number(a->subType());
        QCOMPARE(a->author(), QStringLiteral("张三"));
        // Poppler gives the boundary as fractions of the page, so it is multiplied by the page
        // size to get points.
        const QRectF box(a->boundary().left() * size.width(), a->boundary().top() * size.height(),
                         a->boundary().width() * size.width(), a->boundary().height() * size.height());
        if (a->subType() == Poppler::Annotation::AGeom) {
            // 96 page units per inch, 72 points; the box takes in the border's stroke.
            const QRectF want(75, 150, 120, 75);
            const QPointF off = box.center() - want.center();
            const QSizeF grow = box.size() - want.size();
            // The centre may be off by one point. The box may be up to 4 points larger than the
            // drag but never smaller, since the stroke adds to it on both sides.
            QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1 && grow.width() >= 0 && grow.width() <= 4
                         && grow.height() >= 0 && grow.height() <= 4,
                     qPrintable(QStringLiteral("%1 %2 %3 %4").arg(box.left()).arg(box.top()).arg(box.width()).arg(box.height())));
        }
    }
    // The list holds plain pointers that belong to the caller.
    qDeleteAll(annots);
    QStringList want{QString::number(Poppler::Annotation::AHighlight), QString::number(Poppler::Annotation::AGeom)};
    // The order in which the file lists its annotations does not matter, so both lists are sorted
    // before they are compared.
    kinds.sort();
    want.sort();
    QCOMPARE(kinds, want);
}

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPdfSave)
#include "tst_pdfsave.moc"
