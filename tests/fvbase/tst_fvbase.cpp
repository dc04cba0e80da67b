/*
 * Checks that an atomic write either puts the whole new content in place or leaves the old file as
 * it was. Two writes in a row show the replacing. The other tests make the write fail, through a
 * full disk, a producer that gives up and a folder that isn't there, and then look at the error
 * text and, where a file existed before, at its content.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "fulldisk.h"
#include "fvbase/atomicfile.h"

class TestFVBase : public QObject
{
    Q_OBJECT
private:
    // A file that can't be opened reads as empty, so a lost file fails the comparisons, which all
    // expect some content.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void writesAndReplaces()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.bin");
        QString err;
        QVERIFY(fvbase::writeFileAtomically(path, QByteArray("old"), &err));
        QVERIFY(fvbase::writeFileAtomically(path, QByteArray("new content"), &err));
        QCOMPARE(readAll(path), QByteArray("new content"));
        QVERIFY(err.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.bin"});
    }

    // Below 16 KiB the data sits in the device's buffer until the flush, where the failure shows.
    void fullDiskKeepsOriginal_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("buffered") << 4000;
        QTest::newRow("direct") << 300000;
    }
    void fullDiskKeepsOriginal()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("doc.ofd");
        const QByteArray original(700, 'o');
        QVERIFY(fvbase::writeFileAtomically(path, original));
        const QByteArray next(size, 'n');
        // The 700-byte original is written before this call, so only the replacement runs into the
        // full disk.
        const FullDiskResult r =
            saveOnFullDisk(1024, [&](QString* err) { return fvbase::writeFileAtomically(path, next, err); });
        QVERIFY(r.ran);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains("large", Qt::CaseInsensitive), qPrintable(r.error));
        QCOMPARE(readAll(path), original);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"doc.ofd"});
    }

    void producerFailureCancels()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.txt");
        QVERIFY(fvbase::writeFileAtomically(path, QByteArray("keep")));
        QString err;
        // The device has already taken bytes when the producer returns false; they must not reach
        // x.txt.
        QVERIFY(!fvbase::writeFileAtomically(
            path, [](QIODevice* d) { d->write("partial"); return false; }, &err));
        QVERIFY(!err.isEmpty());
        QCOMPARE(readAll(path), QByteArray("keep"));
    }

    void unwritableFolderGivesReason()
    {
        QString err;
        QVERIFY(!fvbase::writeFileAtomically("/proc/no-such-dir/x", QByteArray("x"), &err));
        QVERIFY(!err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFVBase)
#include "tst_fvbase.moc"
