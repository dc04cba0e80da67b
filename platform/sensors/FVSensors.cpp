/*
 * Collects usage events in one process-wide list and appends them to a local file when asked.
 * Recording an event touches memory only; the dump writes the whole list and then empties it. One
 * mutex guards the list in all three operations.
 */
#include "FVSensors.h"
#include "fvbase/datafolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace {
QMutex g_mutex;
QList<FVSensorsRecord> g_pending;
const int kMaxPending = 10000; // a runaway caller must not eat memory
}

void trackSensorsEvent(const QString& event, const QString& user, const QString& extra)
{
    QMutexLocker lock(&g_mutex);
    // The oldest record makes room, so the list stays at 10000 at most.
    if (g_pending.size() >= kMaxPending)
        g_pending.removeFirst();
    g_pending.append({event, user, extra, QDateTime::currentMSecsSinceEpoch()});
}

namespace sensors_analytics {

QString Sdk::recordFile()
{
    return QDir(fvbase::dataRoot()).filePath(QStringLiteral("sensors/events.jsonl"));
}

QList<FVSensorsRecord> Sdk::pendingRecords()
{
    QMutexLocker lock(&g_mutex);
    return g_pending;
}

void Sdk::DumpAllRecordsToDisk()
{
    // Held until the list is cleared, so no event can slip in between the writing and the clearing
    // and be lost.
    QMutexLocker lock(&g_mutex);
    if (g_pending.isEmpty())
        return;
    const QString path = recordFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::Append | QIODevice::WriteOnly))
        return; // kept for the next dump
    for (const FVSensorsRecord& r : qAsConst(g_pending)) {
        QJsonObject o{{QStringLiteral("event"), r.event},
                      {QStringLiteral("user"), r.user},
                      {QStringLiteral("extra"), r.extra},
                      {QStringLiteral("time"), QDateTime::fromMSecsSinceEpoch(r.time).toString(Qt::ISODateWithMs)}};
        // Compact JSON escapes line breaks inside strings, which keeps each record on one line.
        f.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
    }
    g_pending.clear();
}

} // namespace sensors_analytics
