#pragma once
// One name stamp and its rendering: the date and time of a stamp are those of the moment it is
// drawn; the record keeps only a sample text from which the format is recognised each time.
#include <QColor>
#include <QDateTime>
#include <QPixmap>
#include <QString>
#include <QStringList>

struct stAffixInfo {
    QString name;
    QString department;
    QString fontfamily;
    int fontsize = 0; // pixel size
    QColor fontcolor; // invalid draws black
    bool fontbold = false;
    bool fontitalic = false;
    int postype = 0;    // picture stamps: 0 left, 1 centre, 2 right
    int linespace = 0;  // points, separate lines
    int fieldspace = 0; // points, one line
    QString date;       // sample text of the date format, empty for none
    QString time;       // sample text of the time format, empty for none
    bool boneline = true;
    QPixmap image;     // picture stamps only
    QString imagename; // file name of the picture, no folder
    int affixtype = 1; // 1 typed, 2 imported picture, 3 drawn
};

// The first date (time) format under which sample parses; empty when none does.
QString getDateFormat(const QString& sample);
QString getTimeFormat(const QString& sample);

namespace affix {

// The date formats and the time formats, in the order users see them.
const QStringList& dateFormats();
const QStringList& timeFormats();

// "无" followed by `now` written in each date format (kind 0) or each time format (other kinds).
QStringList formatList(int kind, const QDateTime& now);

// The stamp drawn with the date and time of `now`; null when its size is not positive.
QPixmap render(const stAffixInfo& info, const QDateTime& now);

// "#rrggbb" in lower case; an invalid colour gives "#000000".
QString colorText(const QColor& color);

} // namespace affix
