// The page view hands the stylus to the desktop's touch daemon in handwriting mode and takes it
// back otherwise; the daemon here is a recorder on a private bus that never answers.
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "FVFixedDocViewScene.h"
#include "ofdbuilder.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

namespace {

const char* const kService = "com.deepin.daemon.TouchEvent";
const char* const kPath = "/com/deepin/daemon/TouchEvent";

class TouchDaemon : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.deepin.daemon.TouchEvent")
public:
    QStringList calls;

public slots:
    void SetStylusEnable(bool on)
    {
        setDelayedReply(true); // a hung daemon: no answer ever comes
        calls << (on ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // The test's own marker: everything the view sent before it has arrived.
    void Mark() { calls << QStringLiteral("mark"); }
};

} // namespace

class TestOfdStylus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void stylusSwitch_data();
    void stylusSwitch();

private:
    // The daemon's calls since the last look, once the bus has delivered all sent so far.
    QStringList drain();

    QProcess m_bus;
    TouchDaemon m_daemon;
};

void TestOfdStylus::initTestCase()
{
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--print-address=1"),
                                                QStringLiteral("--address=unix:tmpdir=") + QDir::tempPath()});
    if (!m_bus.waitForStarted(5000))
        QSKIP("dbus-daemon is not installed");
    QVERIFY(m_bus.waitForReadyRead(5000));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before the view's first use of the system bus, which Qt connects once per process.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    QDBusConnection rec = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("daemon"));
    QVERIFY(rec.isConnected());
    QVERIFY(rec.registerObject(QLatin1String(kPath), &m_daemon, QDBusConnection::ExportAllSlots));
    QVERIFY(rec.registerService(QLatin1String(kService)));
    QVERIFY(QDBusConnection::systemBus().isConnected());
}

void TestOfdStylus::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("daemon"));
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        m_bus.waitForFinished(3000);
    }
}

QStringList TestOfdStylus::drain()
{
    QDBusMessage mark = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kService), QStringLiteral("Mark"));
    QDBusConnection::systemBus().send(mark);
    [&] { QTRY_VERIFY(!m_daemon.calls.isEmpty() && m_daemon.calls.last() == QLatin1String("mark")); }();
    QStringList got = m_daemon.calls;
    got.removeLast();
    m_daemon.calls.clear();
    return got;
}

void TestOfdStylus::stylusSwitch_data()
{
    QTest::addColumn<bool>("withDoc");
    QTest::addColumn<int>("annotType");
    QTest::addColumn<QStringList>("steps"); // a tool number, "activate" or "deactivate"
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("tracking");
    const QStringList none;
    QTest::newRow("handwriting") << true << 11 << QStringList{"5"} << QStringList{"true"} << false;
    QTest::newRow("same tool again") << true << 11 << QStringList{"5", "5"} << QStringList{"true"} << false;
    QTest::newRow("no document") << false << 11 << QStringList{"5"} << none << true;
    QTest::newRow("other annotation") << true << 3 << QStringList{"5"} << QStringList{"false"} << true;
    QTest::newRow("other tool") << true << 11 << QStringList{"3"} << QStringList{"false"} << true;
    QTest::newRow("back to browsing") << true << 11 << QStringList{"5", "0"} << QStringList{"true", "false"}
                                      << true;
    QTest::newRow("window (de)activated") << true << 11 << QStringList{"5", "deactivate", "activate"}
                                          << QStringList{"true", "false", "true"} << false;
    QTest::newRow("activation outside handwriting") << true << 11 << QStringList{"3", "activate"}
                                                    << QStringList{"false"} << true;
}

void TestOfdStylus::stylusSwitch()
{
    QFETCH(bool, withDoc);
    QFETCH(int, annotType);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, sent);
    QFETCH(bool, tracking);
    drain();
    OfdBuilder b;
    b.addPage(QString(), QSizeF(100, 80));
    FVDocument doc;
    QString error;
    QVERIFY2(doc.loadData(b.build(), QStringLiteral("s.ofd"), &error), qPrintable(error));
    stAnnotation pen;
    pen.type = annotType;
    doc.getAnnotManager()->setAnnotationArg(&pen);
    FVFixedDocViewScene view(nullptr, nullptr, nullptr);
    if (withDoc)
        view.loadDoc(&doc);
    QElapsedTimer clock;
    clock.start();
    for (const QString& step : steps) {
        if (step == QLatin1String("activate") || step == QLatin1String("deactivate")) {
            QEvent e(step == QLatin1String("activate") ? QEvent::WindowActivate : QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(&view, &e);
        } else {
            view.setTool(step.toInt());
        }
    }
    // The daemon never answers: waiting for it would take the bus's 25 s timeout per call.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(drain(), sent);
    QCOMPARE(view.viewport()->hasMouseTracking(), tracking);
}

QTEST_MAIN(TestOfdStylus)
#include "tst_ofdstylus.moc"
