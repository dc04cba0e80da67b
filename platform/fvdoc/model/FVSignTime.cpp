#include "FVSignTime.h"

#include <QDateTime>
#include <QStringList>

namespace {
// A PDF date, "D:yyyyMMddhhmmss" with an optional zone ("Z", "+08'00'"), in local time; empty
// when `t` is no such date.
QString pdfDate(const QString& t)
{
    if (!t.startsWith(QLatin1String("D:")))
        return QString();
    QDateTime dt = QDateTime::fromString(t.mid(2, 14), QStringLiteral("yyyyMMddhhmmss"));
    if (!dt.isValid())
        return QString();
    const QString zone = t.mid(16);
    if (zone.startsWith(QLatin1Char('Z'))) {
        dt.setTimeSpec(Qt::UTC);
    } else if (zone.size() >= 3 && (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-'))) {
        const int seconds = zone.mid(1, 2).toInt() * 3600 + zone.mid(4, 2).toInt() * 60;
        dt.setOffsetFromUtc(zone[0] == QLatin1Char('-') ? -seconds : seconds);
    }
    return dt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
}

QString formatSignTime(const QString& storedTime)
{
    const QString t = storedTime.trimmed();
    const QString pdf = pdfDate(t);
    if (!pdf.isEmpty())
        return pdf;
    // A date alone stays a date: no made-up midnight.
    if (t.size() == 10 && QDate::fromString(t, Qt::ISODate).isValid())
        return t;
    static const char* const formats[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyyMMddhhmmss",
                                          "yyyy/MM/dd hh:mm:ss", "yyyy-MM-dd hh:mm"};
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
