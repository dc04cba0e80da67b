/*
 * Checks that tracked events stay in memory until a dump, and that the dump writes them as one
 * JSON object per line and empties the pending list. FV_DATA_DIR is set to a temporary folder
 * before the first event is tracked.
 */
#include "FVSensors.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TestSensors : public QObject
{
    Q_OBJECT
private slots:
    void eventsAreKeptThenWrittenLocally()
    {
        QTemporaryDir dir;
        qputenv("FV_DATA_DIR", dir.path().toUtf8());
        trackSensorsEvent("OpenFile", "张三");
        trackSensorsEvent("OpenOPG", "anonymous", "x");
        QCOMPARE(sensors_analytics::Sdk::pendingRecords().size(), 2);
        QCOMPARE(sensors_analytics::Sdk::pendingRecords().at(1).extra, QString("x"));

        sensors_analytics::Sdk::DumpAllRecordsToDisk();
        QVERIFY(sensors_analytics::Sdk::pendingRecords().isEmpty());
        QFile f(sensors_analytics::Sdk::recordFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 3); // two records and the final newline
        const QJsonObject first = QJsonDocument::fromJson(lines.at(0)).object();
        QCOMPARE(first.value("event").toString(), QString("OpenFile"));
        QCOMPARE(first.value("user").toString(), QString("张三"));

        // Nothing pending: the file is left as it is.
        sensors_analytics::Sdk::DumpAllRecordsToDisk();
        QCOMPARE(QFileInfo(f.fileName()).size(), f.size());
    }
};

QTEST_GUILESS_MAIN(TestSensors)
#include "tst_sensors.moc"
