/*
 * Rewrites a stored signing time as "yyyy-MM-dd hh:mm:ss" by trying several layouts in turn, and
 * hands the text back unchanged when none fits.
 */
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
    // Generalized time with a zone ("20240102030405Z" or with an offset), and ISO forms.
    QString g = t;
    if (g.endsWith(QLatin1Char('Z')))
        g.chop(1);
    // Only the first 14 characters are read and an offset is not applied: 20240102030405+0800
    // gives 2024-01-02 03:04:05.
    QDateTime dt = QDateTime::fromString(g.left(14), QStringLiteral("yyyyMMddhhmmss"));
    if (g.size() >= 14 && dt.isValid())
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    dt = QDateTime::fromString(t, Qt::ISODate);
    if (dt.isValid())
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return storedTime;
}
