// The shared DER reader: lengths it trusts and refuses, under both length rules, and the
// zip-entry limits the engine and the package core share.
#include <fvbase/der.h>
#include <fvbase/zipentry.h>

#include <QtTest>

using namespace fvbase;

// Lengths::Minimal takes only the shortest form of a length, as DER demands; Lengths::AnyDefinite
// also takes longer forms of a stated length.
class TestDer : public QObject
{
    Q_OBJECT

private slots:
    void lengths_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("minimal");     // read under Lengths::Minimal
        QTest::addColumn<bool>("anyDefinite"); // read under Lengths::AnyDefinite
        QTest::addColumn<int>("contentLen");   // when read
        QTest::newRow("short form") << QByteArray::fromHex("0403616263") << true << true << 3;
        // Octet 81 says one length octet follows, and 80 is 128, the first length the short form
        // can't hold.
        QTest::newRow("long form, needed") << (QByteArray::fromHex("048180") + QByteArray(128, 'x')) << true << true
                                           << 128;
        QTest::newRow("long form where short fits") << QByteArray::fromHex("048103616263") << false << true << 3;
        QTest::newRow("leading zero length octet") << QByteArray::fromHex("04820003616263") << false << true << 3;
        // 80 alone leaves the length open until two zero octets, which neither rule accepts.
        QTest::newRow("indefinite") << QByteArray::fromHex("30800000") << false << false << 0;
        QTest::newRow("length past the end") << QByteArray::fromHex("040561") << false << false << 0;
        // The five octets spell length 1 and the one content byte is there, so only the number of
        // length octets can cause the refusal.
        QTest::newRow("five length octets") << QByteArray::fromHex("04850000000001ff") << false << false << 0;
        // A tag whose low five bits are all set goes on in further octets; such tags are refused.
        QTest::newRow("multi-octet tag") << QByteArray::fromHex("1f810100") << false << false << 0;
        // The claimed length is 2147483647, so adding the six header bytes to it would overflow a
        // 32-bit int.
        QTest::newRow("huge claimed length") << QByteArray::fromHex("04847fffffff00") << false << false << 0;
        QTest::newRow("cut header") << QByteArray::fromHex("04") << false << false << 0;
    }

    void lengths()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, minimal);
        QFETCH(bool, anyDefinite);
        QFETCH(int, contentLen);
        der::Node n;
        // Without a third argument the read follows Lengths::Minimal. What it accepts the looser
        // rule accepts too, so the length is compared once, after the second read.
        QCOMPARE(der::readWhole(bytes, n), minimal);
        QCOMPARE(der::readWhole(bytes, n, der::Lengths::AnyDefinite), anyDefinite);
        if (anyDefinite)
            QCOMPARE(n.contentLen, contentLen);
    }

    // Children of a sequence read with the rule of the read: a lenient child inside.
    void childrenFollowTheRule()
    {
        // The outer length 6 covers 02 01 05 and 04 81 00. The outer header is minimal, so the
        // strict read passes and only the second child's long-form zero separates the rules.
        const QByteArray seq = QByteArray::fromHex("3006") + QByteArray::fromHex("0201") + QByteArray::fromHex("05")
                               + QByteArray::fromHex("048100");
        der::Node top;
        QVERIFY(der::readWhole(seq, top));
        QVector<der::Node> items;
        QVERIFY(!der::children(top, items));
        QVERIFY(der::children(top, items, der::Lengths::AnyDefinite));
        QCOMPARE(items.size(), 2);
        qint64 v = 0;
        QVERIFY(der::toInteger(items[0], v));
        QCOMPARE(v, qint64(5));
        QCOMPARE(items[1].contentLen, 0);
    }

    void writtenIsRead()
    {
        const QByteArray big(300, 'p');
        // Each value needs more than the simplest encoding: -129 takes two octets where -128 takes
        // one, 300 bytes need a long-form length, and 156, 10197 and 401 take two base-128 octets
        // each.
        const QByteArray s = der::sequence({der::integer(-129), der::octetString(big), der::oid("1.2.156.10197.1.401")});
        der::Node top;
        QVERIFY(der::readWhole(s, top));
        qint64 v = 0;
        QVERIFY(der::toInteger(der::child(top, 0, der::Integer), v));
        QCOMPARE(v, qint64(-129));
        QCOMPARE(der::child(top, 1, der::OctetString).value(), big);
        QByteArray oid;
        QVERIFY(der::toOidText(der::child(top, 2, der::Oid), oid));
        QCOMPARE(oid, QByteArray("1.2.156.10197.1.401"));
    }

    void zipEntries_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<quint64>("packed");
        QTest::addColumn<bool>("plausible");
        // A ratio of a million to one passes because the entry is small once unpacked.
        QTest::newRow("small, any ratio") << quint64(1000000) << quint64(1) << true;
        QTest::newRow("deflate's best") << quint64(100) * 1024 * 1024 << quint64(100) * 1024 * 1024 / 1000 << true;
        // 100 MiB from 100 bytes is about a million to one, while deflate reaches little more than
        // a thousand to one.
        QTest::newRow("beyond deflate") << quint64(100) * 1024 * 1024 << quint64(100) << false;
        // Both sizes are equal here, so the ratio is harmless and only the size limit decides; the
        // limit itself still passes.
        QTest::newRow("at the limit") << quint64(kMaxZipEntrySize) << quint64(kMaxZipEntrySize) << true;
        QTest::newRow("past the limit") << quint64(kMaxZipEntrySize) + 1 << quint64(kMaxZipEntrySize) << false;
    }

    void zipEntries()
    {
        QFETCH(quint64, size);
        QFETCH(quint64, packed);
        QFETCH(bool, plausible);
        QCOMPARE(isPlausibleZipEntry(size, packed), plausible);
    }
};

QTEST_APPLESS_MAIN(TestDer)
#include "tst_fvbase_der.moc"
