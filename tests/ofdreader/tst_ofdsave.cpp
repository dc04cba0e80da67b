// Saving, save-as, uploading and closing of the OFD window on real files in a temporary folder:
// what the user wrote is kept, a failed write says so and leaves the old file as it was.
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "OfdTestFixture.h"
#include "fulldisk.h"
#include "samples.h"
#include "filebytes.h"
#include "uploadserver.h"
#include "settle.h"

#include <QFile>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdtest;

namespace {

using UploadWindow = fvtest::UploadAddressWindow<OfdChildFrame>;

} // namespace

// Checks what becomes of a user's changes when an OFD window is closed, saved under another name
// or uploaded. Every row gets a fresh main window and plug-in from init(). A test opens a
// document, usually draws one annotation, and queues the answers to the coming message boxes and
// path dialogs before it triggers the action; cleanup() then insists that every queued answer was
// used. Results are judged by the bytes on disk, by reading the saved file into a new document, by
// the window's changed flag and by what a local upload server received.
class TestOfdSave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closing_data();
    void closing();
    void promptNames_data();
    void promptNames();
    void newDocumentPrompt_data();
    void newDocumentPrompt();
    void saveAs_data();
    void saveAs();
    void failedCopyKeepsTarget();
    void uploadTarget_data();
    void uploadTarget();
    void failedUploadStaysModified();

private:
    QString writeFile(const QByteArray& bytes, const QString& name = QString());
    OfdChildFrame* openPath(const QString& path);
    OfdChildFrame* openNew();
    void modify(OfdChildFrame* w);
    void setSettings(const QVariantMap& changes);
    bool isOpen(OfdChildFrame* w) const;

    QTemporaryDir m_tmp;
    // Made by init() and taken down by cleanup(), so neither the window nor the plug-in may be
    // kept from one row to the next.
    FVMainWindow* m_mw = nullptr;
    FVOFDRead* m_plugin = nullptr;
    // Runs on through the whole test program and is not reset per row, because all rows write into
    // the same temporary folder.
    int m_fileNo = 0;
};

void TestOfdSave::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    Log::instance()->setEchoToStderr(false);
}

// Service mode is off, since in that mode boxes answer themselves; here the boxes are what is
// tested and take their answers from the queue.
void TestOfdSave::init() { m_mw = startWindow(WindowSetup().serviceMode(false).size(1200, 800), m_plugin); }

void TestOfdSave::cleanup()
{
    // An answer left over means that a box the test expected was never shown.
    QCOMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    QCOMPARE(FVTestSeams::pendingFileAnswers(), 0);
    stopWindow(m_plugin, m_mw);
}

QString TestOfdSave::writeFile(const QByteArray& bytes, const QString& name)
{
    // The number keeps files of the same name apart. saveAs and failedCopyKeepsTarget also rely on
    // each file lying alone in its folder, as they list that folder to find leftovers.
    return writeNumberedFile(m_tmp.path(), &m_fileNo, bytes, name.isEmpty() ? QStringLiteral("doc.ofd") : name);
}

OfdChildFrame* TestOfdSave::openPath(const QString& path) { return openOfdWindow(m_plugin, m_mw, path); }

// Goes through the document manager and the plug-in as for a file, but with no path chosen yet.
// Either step failing gives nullptr, and so does an active window of another class.
OfdChildFrame* TestOfdSave::openNew()
{
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->newDocument(status);
    if (!doc || !m_plugin->openFile(doc, false))
        return nullptr;
    return qobject_cast<OfdChildFrame*>(m_mw->activeMdiChild());
}

// A real change: an annotation drawn on page 1.
void TestOfdSave::modify(OfdChildFrame* w)
{
    // Adds exactly one annotation, on page 1: the tests that read a saved file back expect a count
    // of 1 there.
    FVDocAnnotManager* am = w->getDoc()->getAnnotManager();
    QVERIFY(am->addAnnot(1, ANNOT_RANGE, QRectF(20, 20, 60, 40)));
    QVERIFY(w->getDocChanged());
}

void TestOfdSave::setSettings(const QVariantMap& changes)
{
    // Read, merge and write back: keys not named in changes keep the value they had.
    QVariantMap m = FVMainWindow::testSettings();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        m.insert(it.key(), it.value());
    FVMainWindow::setTestSettings(m);
}

bool TestOfdSave::isOpen(OfdChildFrame* w) const
{
    // Compares the pointer and does not touch the window, so it may be called after a close. A
    // QPointer whose window is gone arrives as null, which is not in the list.
    return m_mw->childFrames().contains(w);
}

// ---------------------------------------------------------------- closing

void TestOfdSave::closing_data()
{
    // The first four columns set the scene, the rest say what must follow. fileChanged and closed
    // are separate because they do not go together: a discard closes the window with the file
    // untouched, and a failed save leaves both as they were.
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("saveEnable");
    QTest::addColumn<bool>("saveBeforeClose");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<int>("answer");     // the prompt's button, 0: no prompt
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("fileChanged");
    QTest::addColumn<QString>("failure"); // the notice shown, empty: none

    QTest::newRow("unmodified") << false << true << false << false << 0 << true << false << "";
    // With saving disabled the changes are dropped without a question: no prompt, the window
    // closes, the file stays the same.
    QTest::newRow("saving off") << true << false << false << false << 0 << true << false << "";
    QTest::newRow("silent save") << true << true << true << false << 0 << true << true << "";
    // No prompt comes before the save, but the failure still has to be told and must keep the
    // window open.
    QTest::newRow("silent save fails (F11)") << true << true << true << true << 0 << false << false << "保存失败！";
    QTest::newRow("prompt save") << true << true << false << false << int(FVMessageBox::Yes) << true << true << "";
    QTest::newRow("prompt save fails (F12)")
        << true << true << false << true << int(FVMessageBox::Yes) << false << false << "保存失败！";
    QTest::newRow("prompt discard") << true << true << false << false << int(FVMessageBox::No) << true << false << "";
    QTest::newRow("prompt cancel") << true << true << false << false << int(FVMessageBox::Cancel) << false << false
                                   << "";
}

void TestOfdSave::closing()
{
    QFETCH(bool, modified);
    QFETCH(bool, saveEnable);
    QFETCH(bool, saveBeforeClose);
    QFETCH(bool, fullDisk);
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(bool, fileChanged);
    QFETCH(QString, failure);
    setSettings({{"SaveEnable", saveEnable}, {"SaveDocBeforeClose", saveBeforeClose}});
    const QString path = writeFile(ofdBytes(2));
    const QByteArray before = fvReadBytes(path);
    // A QPointer, because a successful close destroys the window while the test still asks about
    // it.
    QPointer<OfdChildFrame> w = openPath(path);
    QVERIFY(w);
    if (modified)
        modify(w);
    // Answers are used in the order in which the boxes appear, so the prompt's goes in before the
    // notice's. "prompt save fails" queues Yes and then Ok, "silent save fails" only Ok,
    // "unmodified" nothing.
    if (answer)
        FVTestSeams::queueMessageBoxAnswer(answer);
    if (!failure.isEmpty())
        FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // A full disk makes every write fail and leaves the file as it was.
    const FullDiskResult r = saveOnFullDisk(fullDisk ? 200 : qint64(RLIM_INFINITY), [&](QString*) {
        w->closeFile();
        // The boxes may come after closeFile() has returned, so events are run until the queue is
        // empty, for at most 5 seconds. With nothing queued this is true at once.
        const bool answered = QTest::qWaitFor([] { return FVTestSeams::pendingMessageBoxAnswers() == 0; }, 5000);
        fvSettle(); // the closed window goes
        return answered;
    });
    QVERIFY(r.ran);
    // Here ok carries the body's own result, which is whether all answers were used; it does not
    // say whether the save worked.
    QVERIFY2(r.ok, "a queued answer was never asked for");
    QCOMPARE(isOpen(w), !closed);
    if (answer) {
        // The prompt is the first box and the failure notice the last. When a prompted save fails
        // there are two, so first and last must not be swapped.
        const FVTestSeams::MessageBoxRecord prompt = FVTestSeams::messageBoxes().first();
        QCOMPARE(prompt.title, QStringLiteral("提示"));
        QCOMPARE(prompt.text, QStringLiteral("是否保存对文件%1的修改?").arg(path));
        QCOMPARE(prompt.buttons, int(FVMessageBox::Yes | FVMessageBox::No | FVMessageBox::Cancel));
    }
    if (!failure.isEmpty()) {
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
        // The reason follows on its own line, as the system gave it.
        QVERIFY2(FVTestSeams::lastMessageBox().text.startsWith(failure + QStringLiteral("\n原因：")),
                 qPrintable(FVTestSeams::lastMessageBox().text));
    }
    if (!closed) {
        // Nothing the user wrote is lost: the window stays open with its changes.
        QVERIFY(w->getDoc());
        QVERIFY(w->getDocChanged());
    }
    // Works in both directions: a failed or refused save must leave every byte as it was, and a
    // successful one must have written something.
    QCOMPARE(fvReadBytes(path) != before, fileChanged);
    if (fileChanged) {
        // A new document read from disk shows that the annotation reached the file and not only
        // the open window's memory.
        FVDocument reread;
        QVERIFY(reread.loadFile(path));
        QCOMPARE(reread.getAnnotManager()->getPageAnnots(1).size(), 1);
    }
}

void TestOfdSave::promptNames_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("local path") << "" << "";
    // docIndex counts from 0 but is shown from 1, so 0 becomes 文档:1; the version is shown as
    // given, 3 as 版本:3.
    QTest::newRow("document and version") << "?docIndex=0&docVersion=3" << "(文档:1)(版本:3)";
    QTest::newRow("version only") << "?docVersion=2" << "(版本:2)";
}

void TestOfdSave::promptNames()
{
    QFETCH(QString, query);
    QFETCH(QString, suffix);
    const QString path = writeFile(ofdBytes(1));
    // The query is only part of the name passed to open; the file on disk has none. The prompt
    // must show the plain path followed by the readable suffix.
    QPointer<OfdChildFrame> w = openPath(path + query);
    QVERIFY(w);
    modify(w);
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Cancel);
    w->closeFile();
    // The box may appear only once events run again, hence the retrying compare. Cancel must then
    // leave the window open with its change.
    QTRY_COMPARE(FVTestSeams::messageBoxes().size(), 1);
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("是否保存对文件%1%2的修改?").arg(path, suffix));
    QTRY_VERIFY(isOpen(w));
    QVERIFY(w->getDocChanged());
}

void TestOfdSave::newDocumentPrompt_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("pickedName"); // empty: the path dialog is cancelled
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("originKept");
    // Agreeing to save and then cancelling the path dialog counts as not saved: the window and the
    // new document's own file both stay.
    QTest::newRow("save, dialog cancelled (F12)") << int(FVMessageBox::Yes) << "" << false << true;
    QTest::newRow("save to a path") << int(FVMessageBox::Yes) << "saved.ofd" << true << false;
    QTest::newRow("discard") << int(FVMessageBox::No) << "" << true << false;
}

void TestOfdSave::newDocumentPrompt()
{
    QFETCH(int, answer);
    QFETCH(QString, pickedName);
    QFETCH(bool, closed);
    QFETCH(bool, originKept);
    QPointer<OfdChildFrame> w = openNew();
    QVERIFY(w);
    // A new document already has a file of its own behind it. It must go when the window closes,
    // by saving elsewhere or by discarding, and stay while the window is open.
    const QString origin = w->getDoc()->originFileName();
    QVERIFY(QFile::exists(origin));
    modify(w);
    FVTestSeams::queueMessageBoxAnswer(answer);
    const QString target = pickedName.isEmpty() ? QString() : m_tmp.filePath(pickedName);
    // Only Yes leads to the path dialog. An answer queued for No would never be used and would
    // fail cleanup(). The empty target stands for a cancelled dialog.
    if (answer == FVMessageBox::Yes)
        FVTestSeams::queueFileAnswer(target);
    w->closeFile();
    QTRY_COMPARE(FVTestSeams::pendingMessageBoxAnswers(), 0);
    fvSettle(); // the closed window goes
    // A new document is named by its bare file name in quotes, whereas closing() expects the full
    // path without quotes for an opened file.
    QCOMPARE(FVTestSeams::messageBoxes().first().text,
             QStringLiteral("是否保存对文件\"%1\"的修改?").arg(QFileInfo(origin).fileName()));
    QCOMPARE(isOpen(w), !closed);
    QCOMPARE(QFile::exists(origin), originKept);
    if (!target.isEmpty()) {
        FVDocument reread;
        QVERIFY(reread.loadFile(target));
        QCOMPARE(reread.getAnnotManager()->getPageAnnots(1).size(), 1);
    }
    if (!closed)
        QVERIFY(w->getDocChanged());
}

// ---------------------------------------------------------------- save-as

void TestOfdSave::saveAs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("own path unchanged") << "own";
    QTest::newRow("over an existing file") << "existing";
    QTest::newRow("read-only source") << "readonly";
}

void TestOfdSave::saveAs()
{
    QFETCH(QString, kind);
    const QString path = writeFile(ofdBytes(2));
    // An hour back: a rewrite shows in the file's time, however soon it comes.
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    // Comes after the time was set, because that step has to open the file for writing.
    if (kind == QLatin1String("readonly"))
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QByteArray before = fvReadBytes(path);
    const QDateTime stamp = QFileInfo(path).lastModified();
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    // Saving an unchanged document onto itself must not write at all. Equal bytes alone would not
    // show a rewrite with the same content; the file time, set an hour back, does.
    if (kind == QLatin1String("own")) {
        QVERIFY(w->saveAs(path));
        QCOMPARE(fvReadBytes(path), before);
        QCOMPARE(QFileInfo(path).lastModified(), stamp);
        return;
    }
    modify(w);
    // The target exists beforehand for both remaining kinds, so the read-only case also replaces
    // an old file.
    const QString target = writeFile("old bytes", QStringLiteral("target.ofd"));
    QVERIFY(w->saveAs(target));
    QVERIFY(FVTestSeams::messageBoxes().isEmpty());
    // The window now shows the new file, which holds the changes; the old one keeps its bytes.
    QCOMPARE(w->getDoc()->fileName(), QFileInfo(target).absoluteFilePath());
    QVERIFY(!w->getDoc()->isDocModifyed());
    QVERIFY(!w->getDocChanged());
    FVDocument reread;
    QVERIFY(reread.loadFile(target));
    QCOMPARE(reread.getPageCount(), 2);
    QCOMPARE(reread.getAnnotManager()->getPageAnnots(1).size(), 1);
    // Matters for the read-only source: its missing write permission must not pass to the new
    // file, or the user could not save there again.
    QVERIFY(QFileInfo(target).permissions() & QFileDevice::WriteOwner);
    QCOMPARE(fvReadBytes(path), before);
    // No temporary copy is left beside the target.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target.ofd"});
}

// The copy fails (a full disk): the old target keeps its bytes and the user is told.
void TestOfdSave::failedCopyKeepsTarget()
{
    const QString path = writeFile(ofdBytes(3));
    OfdChildFrame* w = openPath(path);
    QVERIFY(w);
    modify(w);
    const QString target = writeFile("old bytes", QStringLiteral("target.ofd"));
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok);
    // The body returns what saveAs() returned, so ran with !ok means the save was really tried and
    // reported its failure.
    const FullDiskResult r = saveOnFullDisk(100, [&](QString*) { return w->saveAs(target); });
    QVERIFY(r.ran);
    QVERIFY(!r.ok);
    QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("错误"));
    QVERIFY2(FVTestSeams::lastMessageBox().text.startsWith(QStringLiteral("保存失败！\n原因：")),
             qPrintable(FVTestSeams::lastMessageBox().text));
    QCOMPARE(fvReadBytes(target), QByteArray("old bytes"));
    // Neither a half-written copy nor a hidden temporary file may stay beside the target after the
    // failure.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target.ofd"});
    // The changes are still marked as unsaved, so a later close would ask about them again.
    QVERIFY(w->getDocChanged());
}

// ---------------------------------------------------------------- upload

void TestOfdSave::uploadTarget_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    // docIndex and docVersion speak to the reader and are taken out of the upload address. With
    // nothing left the question mark goes too; in the next row user=a stays, giving
    // "/doc.ofd?user=a".
    QTest::newRow("only document items") << "?docIndex=0&docVersion=3" << "/doc.ofd";
    QTest::newRow("a further item") << "?docIndex=0&user=a" << "/doc.ofd?user=a";
}

// A remote document without an upload address: a local copy, then sent where it came from.
void TestOfdSave::uploadTarget()
{
    QFETCH(QString, query);
    QFETCH(QString, expected);
    HttpServer files;
    files.setFile("/doc.ofd", ofdBytes(1));
    fvtest::UploadServer upload(200);
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(files.url("/doc.ofd" + query), status);
    QVERIFY(doc);
    // The download runs in the background; the window is opened only when the whole file has
    // arrived.
    QTRY_VERIFY(doc->isDownloadCloudFileFinished());
    QVERIFY(m_plugin->openFile(doc, false));
    auto* w = qobject_cast<OfdChildFrame*>(m_mw->activeMdiChild());
    QVERIFY(w);
    const QString local = m_tmp.filePath(QStringLiteral("copy%1.ofd").arg(++m_fileNo));
    // With no upload address set, the user is asked for a local path first; this answers that
    // dialog.
    FVTestSeams::queueFileAnswer(local);
    QVERIFY(w->saveFile(upload.url("/doc.ofd" + query), false));
    QVERIFY(QFile::exists(local));
    // The request reaches the server through the event loop, so the count is awaited. Exactly one
    // is expected.
    QTRY_COMPARE(upload.targets.size(), 1);
    QCOMPARE(upload.targets.first(), expected);
}

void TestOfdSave::failedUploadStaysModified()
{
    HttpServer files;
    files.setFile("/doc.ofd", ofdBytes(1));
    fvtest::UploadServer upload(500);
    int status = -1;
    FVDocument* doc = FVDocManager::instance()->open(files.url("/doc.ofd"), status);
    QVERIFY(doc);
    QTRY_VERIFY(doc->isDownloadCloudFileFinished());
    // Built by hand and not through the plug-in, because the test needs the subclass that lets it
    // set an upload address. The steps below do what the plug-in's openFile does elsewhere: load,
    // add to the main window, wait for the view.
    auto* w = new UploadWindow(m_mw, false);
    QVERIFY(w->loadFile(doc));
    m_mw->addChildFrame(w, true);
    // The view receives its document some time after the window was added; the change is made only
    // then.
    QTRY_VERIFY(w->getView()->getDoc());
    modify(w);
    w->setUploadUrl(upload.url("/up"));
    FVTestSeams::queueMessageBoxAnswer(FVMessageBox::Ok); // the window's upload notice
    QVERIFY(!w->save());
    QVERIFY(w->getDocChanged());
    // One request did reach "/up", so the failure comes from the server's answer and not from an
    // upload that was never sent.
    QCOMPARE(upload.targets, QStringList{"/up"});
    QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("上传失败！"));
}

QTEST_MAIN(TestOfdSave)
#include "tst_ofdsave.moc"
