/*
 * Checks the pair of documents behind a comparison: how each side is opened, replaced, kept or
 * closed, and how a failure is reported. open() takes one path per side, handles the left first
 * and treats an empty path as keeping that side. It returns 0 on success, 1 or 2 when the left or
 * the right stays locked, and 3 when a file cannot be opened or a new pair is given no paths.
 * Documents live in the shared FVDocManager, so the tests ask it what is still open. Dialogs and
 * message boxes are answered by values queued beforehand.
 */
#include "CompareFixture.h"
#include "FVComputerInfo.h"
#include "FVDocEncryptManager.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVDialog.h"
#include "FVTestSeams.h"
#include "TwinsDoc.h"
#include "fvdocopen.h"

#include <QLineEdit>
#include <QtTest>

namespace {

// The password dialog's next run types `password` and confirms (or cancels when empty).
void answerPassword(const QString& password)
{
    // The password is captured by value because the hook runs later, with the dialog, after this
    // function has returned.
    FVTestSeams::setDialogHook([password](FVDialog* dlg) {
        if (auto* field = dlg->findChild<QLineEdit*>(QStringLiteral("password")))
            field->setText(password);
    });
    FVTestSeams::queueDialogResult(password.isEmpty() ? 0 : 1);
}

bool isOpen(const QString& path) { return FVDocManager::instance()->getDoc(path) != nullptr; }

} // namespace

class TestTwinsDoc : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, since the tests count recorded dialogs and message
    // boxes from zero.
    void init() { FVTestSeams::reset(); }
    void cleanup()
    {
        // A failed check leaves a test before its own close(). Closing what remains by name keeps
        // it out of the next test, which may reuse the same file names.
        for (FVDocument* d : FVDocManager::instance()->documents())
            FVDocManager::instance()->close(d->fileName());
    }
    void opensOfdAgainstItsPdf();
    void emptyPathsKeepWhatIsOpen();
    void newSourceReplacesOnlyTheLeft();
    void failedReplacementKeepsTheSide();
    void whyUnopenable_data();
    void whyUnopenable();
    void closesOnlyWhatItOpened();
    void lockedSide_data();
    void lockedSide();
    void plainRightAfterUnlockedLeftAsksNothing();
    void fileDigest_data();
    void fileDigest();
    void sameBytes_data();
    void sameBytes();
};

void TestTwinsDoc::opensOfdAgainstItsPdf()
{
    const QString ofd = writeNumberedOfd("three.ofd", 3);
    const QString five = writeNumberedOfd("five.ofd", 5);
    const QString pdf = QDir::current().absoluteFilePath("five.pdf");
    QCOMPARE(FVDocManager::documentConvert(five, pdf, "ofd", "pdf"), 0);
    TwinsDoc pair(this);
    QCOMPARE(pair.open(ofd, pdf), 0);
    // The pair reports 5 pages although the left has only 3.
    QCOMPARE(pair.getPageCount(), 5);
    QCOMPARE(pair.getDocName(), pair.leftDoc->fileName() + "_" + pair.rightDoc->fileName());
    QVERIFY(pair.getDocName().startsWith(ofd));
    pair.close();
    QVERIFY(!isOpen(ofd) && !isOpen(pdf));
}

void TestTwinsDoc::emptyPathsKeepWhatIsOpen()
{
    TwinsDoc fresh(this);
    // A fresh pair has nothing to keep, so two empty paths fail with 3; below, on an open pair,
    // the same call returns 0 and changes neither side.
    QCOMPARE(fresh.open(QString(), QString()), 3);
    TwinsDoc pair(this);
    QCOMPARE(pair.open(writeNumberedOfd("a.ofd", 1), writeNumberedOfd("b.ofd", 2)), 0);
    FVDocument* left = pair.leftDoc;
    FVDocument* right = pair.rightDoc;
    QCOMPARE(pair.open(QString(), QString()), 0);
    QCOMPARE(pair.leftDoc, left);
    QCOMPARE(pair.rightDoc, right);
    TwinsDoc missing(this);
    QCOMPARE(missing.open(QDir::current().absoluteFilePath("none.ofd"), writeNumberedOfd("c.ofd", 1)), 3);
}

void TestTwinsDoc::newSourceReplacesOnlyTheLeft()
{
    const QString first = writeNumberedOfd("first.ofd", 1);
    TwinsDoc pair(this);
    QCOMPARE(pair.open(first, writeNumberedOfd("right.ofd", 2)), 0);
    FVDocument* right = pair.rightDoc;
    const QString second = writeNumberedOfd("second.ofd", 4);
    QCOMPARE(pair.open(second, QString()), 0);
    // The replaced document is closed in the manager as well, while the right side keeps its
    // pointer.
    QVERIFY(!isOpen(first));
    QCOMPARE(pair.leftDoc->getPageCount(), 4);
    QCOMPARE(pair.rightDoc, right);
}

// A replacement that does not open leaves the side's document open and in place, and says why.
void TestTwinsDoc::failedReplacementKeepsTheSide()
{
    const QString first = writeNumberedOfd("first.ofd", 1);
    TwinsDoc pair(this);
    QCOMPARE(pair.open(first, writeNumberedOfd("right.ofd", 2)), 0);
    FVDocument* left = pair.leftDoc;
    QFile empty("empty.ofd");
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString emptyPath = QDir::current().absoluteFilePath("empty.ofd");
    QCOMPARE(pair.open(emptyPath, QString()), 3);
    QCOMPARE(pair.leftDoc, left);
    QVERIFY(isOpen(first));
    QCOMPARE(pair.failedPath(), emptyPath);
    QCOMPARE(pair.failure(), QStringLiteral("文件为空"));
    // The same file again is the same document.
    QCOMPARE(pair.open(first, QString()), 0);
    QCOMPARE(pair.leftDoc, left);
    // A successful open clears the cause left by the failed one.
    QVERIFY(pair.failure().isEmpty());
    pair.close();
    QVERIFY(!isOpen(first));
}

void TestTwinsDoc::whyUnopenable_data()
{
    QTest::addColumn<QString>("name");
    // A null array means that no file is written, while QByteArray("") is empty but not null and
    // makes a zero-byte file; the test tells them apart with isNull().
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a document") << "fine.ofd" << QByteArray() << QString();
    QTest::newRow("missing") << "gone.ofd" << QByteArray() << QStringLiteral("文件不存在");
    QTest::newRow("empty") << "empty.pdf" << QByteArray("") << QStringLiteral("文件为空");
    QTest::newRow("not a document") << "junk.ofd" << QByteArray("junk") << QStringLiteral("文件已损坏或不是版式文档");
}

// The check before any window is closed: nothing stays open after it.
void TestTwinsDoc::whyUnopenable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, cause);
    QString path = QDir::current().absoluteFilePath(name);
    // A file left by an earlier test would defeat the row for a missing one.
    QFile::remove(path);
    if (name == QLatin1String("fine.ofd")) {
        path = writeNumberedOfd(name, 1);
    } else if (!bytes.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString why = TwinsDoc::whyUnopenable(path);
    // Only the start of the message is compared, so it may go on after the cause.
    QVERIFY2(cause.isEmpty() ? why.isEmpty() : why.startsWith(cause), qPrintable(why));
    // Objects given to deleteLater() go only when such events are delivered, and no event loop is
    // running here; this lets them go before the manager is asked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!isOpen(path));
    QVERIFY(FVDocManager::instance()->documents().isEmpty());
}

// A document another window shows, or one file on both sides, outlives the pair's changes.
void TestTwinsDoc::closesOnlyWhatItOpened()
{
    const QString shown = writeNumberedOfd("shown.ofd", 2);
    int status = 6;
    // Opened through the manager and not by the pair, as another window would do. The pair gets
    // this same object for its left side and must leave it open on close().
    FVDocument* windowDoc = FVDocManager::instance()->open(shown, status);
    QVERIFY(windowDoc);
    const QString other = writeNumberedOfd("other.ofd", 3);
    {
        TwinsDoc pair(this);
        QCOMPARE(pair.open(shown, other), 0);
        QCOMPARE(pair.leftDoc, windowDoc);
        pair.close();
    }
    QVERIFY(isOpen(shown));
    QVERIFY(!isOpen(other));
    QCOMPARE(windowDoc->getPageCount(), 2);

    const QString same = writeNumberedOfd("same.ofd", 4);
    TwinsDoc pair(this);
    QCOMPARE(pair.open(same, same), 0);
    QCOMPARE(pair.leftDoc, pair.rightDoc);
    // The right side moves on to the other file, but the shared document stays open because the
    // left still uses it.
    QCOMPARE(pair.open(QString(), other), 0);
    QVERIFY(isOpen(same));
    QCOMPARE(pair.leftDoc->getPageCount(), 4);
    // Now neither side uses the first document, so it is closed. Both sides share the other one,
    // which the single close() below ends.
    QCOMPARE(pair.open(other, QString()), 0);
    QVERIFY(!isOpen(same));
    pair.close();
    QVERIFY(!isOpen(other));
    QVERIFY(isOpen(shown));
}

void TestTwinsDoc::lockedSide_data()
{
    QTest::addColumn<bool>("left");
    QTest::addColumn<int>("lock");
    QTest::newRow("left, password cancelled") << true << int(Password);
    QTest::newRow("right, password cancelled") << false << int(Password);
    QTest::newRow("left, other machine") << true << int(OtherMachine);
    QTest::newRow("right, other machine") << false << int(OtherMachine);
}

// A side that stays locked is closed again and named by the code; the other side is untouched.
void TestTwinsDoc::lockedSide()
{
    QFETCH(bool, left);
    QFETCH(int, lock);
    const QString locked = writeNumberedOfd("locked.ofd", 2);
    QVERIFY(lockFile(locked, Lock(lock)));
    const QString plain = writeNumberedOfd("plain.ofd", 1);
    TwinsDoc pair(this);
    // The answer has to be queued before open(), which shows the dialog or the message box while
    // it runs.
    if (lock == Password)
        answerPassword(QString());
    else
        FVTestSeams::queueMessageBoxAnswer(1024);
    QCOMPARE(pair.open(left ? locked : plain, left ? plain : locked), left ? 1 : 2);
    QVERIFY(!isOpen(locked));
    QCOMPARE(left ? pair.leftDoc : pair.rightDoc, nullptr);
    // A failure on the left returns before the right file is touched.
    QCOMPARE(isOpen(plain), !left);
    // A document for another machine is announced in a message box; a cancelled password dialog
    // adds none.
    if (lock == OtherMachine) {
        QCOMPARE(FVTestSeams::lastMessageBox().title, QStringLiteral("提示"));
        QCOMPARE(FVTestSeams::lastMessageBox().text, QStringLiteral("该文档只能在指定的机器上打开!"));
    } else {
        QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    }
    pair.close();
}

void TestTwinsDoc::plainRightAfterUnlockedLeftAsksNothing()
{
    const QString locked = writeNumberedOfd("secret.ofd", 2);
    QVERIFY(lockFile(locked, Password));
    const QString bound = writeNumberedOfd("bound.ofd", 3);
    QVERIFY(lockFile(bound, ThisMachine));
    TwinsDoc pair(this);
    // One answer is queued for one expected dialog; the plain right side must not ask for a
    // second.
    answerPassword(QStringLiteral("pw"));
    QCOMPARE(pair.open(locked, writeNumberedOfd("open.ofd", 1)), 0);
    QCOMPARE(FVTestSeams::dialogs().size(), 1);
    QCOMPARE(pair.leftDoc->getPageCount(), 2);
    // A document bound to this machine opens without a question.
    QCOMPARE(pair.open(QString(), bound), 0);
    QCOMPARE(FVTestSeams::dialogs().size(), 1);
    QCOMPARE(FVTestSeams::messageBoxes().size(), 0);
    // The left has 2 pages and the new right side 3, which gives 3.
    QCOMPARE(pair.getPageCount(), 3);
    pair.close();
}

void TestTwinsDoc::fileDigest_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("hex");
    // An empty file still has a digest, the MD5 of no bytes, while the missing file in the last
    // row gives an empty array.
    QTest::newRow("empty") << QByteArray() << true << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("abc") << QByteArray("abc") << true << QByteArray("900150983cd24fb0d6963f7d28e17f72");
    // The expected value comes from hashing all 10000 bytes in one call, so reading the file in
    // pieces must not change the result.
    QTest::newRow("over one read") << QByteArray(10000, 'x') << true
                                   << QCryptographicHash::hash(QByteArray(10000, 'x'), QCryptographicHash::Md5).toHex();
    QTest::newRow("missing") << QByteArray() << false << QByteArray();
}

void TestTwinsDoc::fileDigest()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QByteArray, hex);
    const QString path = QDir::current().absoluteFilePath("digest.bin");
    QFile::remove(path);
    if (exists) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // toHex() of an empty array is empty too, so the row for a missing file goes through the same
    // comparison.
    QCOMPARE(TwinsDoc::getFileMd5(path).toHex(), hex);
}

void TestTwinsDoc::sameBytes_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("copy") << "copy" << true;
    QTest::newRow("other document") << "other" << false;
    // Both files were equal when opened; the expected false means that hashSame() looks at the
    // disk when called and counts a missing file as different.
    QTest::newRow("removed after opening") << "removed" << false;
}

void TestTwinsDoc::sameBytes()
{
    QFETCH(QString, other);
    QFETCH(bool, same);
    const QString left = writeNumberedOfd("left.ofd", 2);
    const QString right = QDir::current().absoluteFilePath("right.ofd");
    // QFile::copy() does not overwrite, so a file left by an earlier row would make it fail.
    QFile::remove(right);
    if (other == "other")
        writeNumberedOfd("right.ofd", 3);
    else
        QVERIFY(QFile::copy(left, right));
    TwinsDoc pair(this);
    QCOMPARE(pair.open(left, right), 0);
    if (other == "removed")
        QVERIFY(QFile::remove(right));
    QCOMPARE(pair.hashSame(), same);
    pair.close();
}

QTEST_MAIN(TestTwinsDoc)
#include "tst_twinsdoc.moc"
