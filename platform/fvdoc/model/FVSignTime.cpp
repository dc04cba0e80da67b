#include "FVSignTime.h"

#include <QDateTime>
#include <QStringList>

QString formatSignTime(const QString& storedTime)
{
    const QString t = storedTime.trimmed();
    static const char* const formats[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyyMMddhhmmss",
                                          "yyyy/MM/dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd"};
    for (const char* f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid())
            return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    // Times with a zone are shown in local time: generalized time ("20240102030405Z"),
    // ISO forms ("2024-01-02T03:04:05Z", "...+08:00") and "yyyy-MM-dd hh:mm:ssZ".
    QString g = t;
    const bool utc = g.endsWith(QLatin1Char('Z'));
    if (utc)
        g.chop(1);
    QDateTime dt = QDateTime::fromString(g.left(14), QStringLiteral("yyyyMMddhhmmss"));
    if (g.size() >= 14 && dt.isValid()) {
        if (utc)
            dt.setTimeSpec(Qt::UTC);
        return dt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    dt = QDateTime::fromString(g, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (utc && dt.isValid()) {
        dt.setTimeSpec(Qt::UTC);
        return dt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    dt = QDateTime::fromString(t, Qt::ISODate);
    if (dt.isValid())
        return dt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return storedTime;
}
