// Every "is this remote" question of the program gets the same answer.
#include <fvbase/location.h>

#include <QtTest>

// Each row puts one text to all three functions, so their answers can't drift apart unnoticed.
class TestLocation : public QObject
{
    Q_OBJECT

private slots:
    void classify_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("web");
        QTest::addColumn<QString>("local");   // localPathOf
        QTest::newRow("plain path") << "/home/a/合同.ofd" << false << false << "/home/a/合同.ofd";
        QTest::newRow("relative") << "a.ofd" << false << false << "a.ofd";
        // The drive letter looks like a one-letter URL scheme but must still count as a local
        // path.
        QTest::newRow("drive letter") << "C:/文档/a.ofd" << false << false << "C:/文档/a.ofd";
        // Only a file URL is rewritten: the scheme goes and %20 becomes a space.
        QTest::newRow("file url") << "file:///tmp/a%20b.ofd" << false << false << "/tmp/a b.ofd";
        QTest::newRow("http") << "http://host/a.ofd" << true << true << "http://host/a.ofd";
        QTest::newRow("https upper case") << "HTTPS://host/a.ofd?docIndex=1" << true << true
                                          << "HTTPS://host/a.ofd?docIndex=1";
        // Remote is wider than web: ftp is remote but no web address.
        QTest::newRow("ftp") << "ftp://host/a.ofd" << true << false << "ftp://host/a.ofd";
        // Spaces are ignored when the text is classified, yet localPathOf hands them back
        // unchanged.
        QTest::newRow("spaces around") << "  https://host/a.ofd " << true << true << "  https://host/a.ofd ";
        // Read as a URL, the name would be cut at the hash sign.
        QTest::newRow("hash in a local name") << "/tmp/a #1.ofd" << false << false << "/tmp/a #1.ofd";
    }

    void classify()
    {
        QFETCH(QString, text);
        QFETCH(bool, remote);
        QFETCH(bool, web);
        QFETCH(QString, local);
        QCOMPARE(fvbase::isRemoteLocation(text), remote);
        QCOMPARE(fvbase::isWebAddress(text), web);
        QCOMPARE(fvbase::localPathOf(text), local);
    }
};

QTEST_MAIN(TestLocation)
#include "tst_fvbase_location.moc"
