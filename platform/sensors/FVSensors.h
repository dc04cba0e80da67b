#pragma once
// Usage statistics: events are kept in memory and written to a local file on demand.
// Nothing is sent anywhere; there is no analytics service behind this.
#include <QList>
#include <QString>

struct FVSensorsRecord
{
    QString event;
    QString user;
    QString extra;
    qint64 time = 0; // milliseconds since the epoch
};

void trackSensorsEvent(const QString& event, const QString& user, const QString& extra = QString());

namespace sensors_analytics {
class Sdk
{
public:
    // Appends the pending records as JSON lines to "sensors/events.jsonl" in the data folder.
    static void DumpAllRecordsToDisk();
    static QList<FVSensorsRecord> pendingRecords();
    static QString recordFile();
};
}
