/*
 * Draws a name stamp as a picture carrying the date and time of a moment the caller passes in. The
 * samples in the record serve to recognise a format: the fixed lists are tried in order, and
 * render writes the moment in the format found. The font that measures the text also paints it,
 * and the canvas is sized from those measurements. formatList uses the same lists and the same C
 * locale, so the texts it offers can be recognised later.
 */
#include "FVAffixInfo.h"

#include "FVUtil.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

namespace {

// Samples are made and read in the C locale, so "pm" reads the same whatever the desktop's locale.
const QLocale& cLocale()
{
    static const QLocale c = QLocale::c();
    return c;
}

// A month-day sample is parsed with a leap year added, so 29 February keeps its date line.
bool parses(const QString& sample, const QString& format)
{
    // Qt takes 1900 for a year that is not given, and 1900 had no 29 February, so "02-29" alone
    // would fail under "MM-dd"; it is parsed as "02-29|2000" under "MM-dd|yyyy" instead. Time
    // samples take the same path: "12:30" becomes "12:30|2000".
    if (format.contains(QLatin1String("yyyy")))
        return cLocale().toDateTime(sample, format).isValid();
    return cLocale().toDateTime(sample + QStringLiteral("|2000"), format + QStringLiteral("|yyyy")).isValid();
}

// The whole sample has to match, so "12:30" fails under "hh:mm:ss" and is recognised by the next
// format, "hh:mm". A text that fits no format, such as the "无" entry of formatList, gives an empty
// format, which render treats as no date or no time.
QString firstFormat(const QString& sample, const QStringList& formats)
{
    if (sample.isEmpty())
        return QString();
    for (const QString& f : formats) {
        if (parses(sample, f))
            return f;
    }
    return QString();
}

QFont stampFont(const stAffixInfo& info)
{
    QFont font;
    // A size of zero or less leaves the default font's size in place, since Qt rejects a pixel
    // size that is not positive.
    if (info.fontsize > 0)
        font.setPixelSize(info.fontsize);
    font.setFamily(info.fontfamily);
    font.setWeight(info.fontbold ? 75 : 50);
    font.setStyle(info.fontitalic ? QFont::StyleItalic : QFont::StyleNormal);
    return font;
}

// The text under a picture: name and department on lines of their own, or all joined.
QString pictureLine(const stAffixInfo& info, const QString& dateTime)
{
    if (!info.boneline)
        return info.name + info.department + dateTime;
    QString line = info.name;
    if (!info.name.isEmpty())
        line += QLatin1Char('\n');
    line += info.department;
    if (!info.department.isEmpty())
        line += QLatin1Char('\n');
    return line + dateTime;
}

} // namespace

QString getDateFormat(const QString& sample) { return firstFormat(sample, affix::dateFormats()); }

QString getTimeFormat(const QString& sample) { return firstFormat(sample, affix::timeFormats()); }

namespace affix {

const QStringList& dateFormats()
{
    static const QStringList formats = {QStringLiteral("MM月dd日"), QStringLiteral("yyyy年MM月dd日"),
                                        QStringLiteral("MM/dd"),    QStringLiteral("yyyy/MM/dd"),
                                        QStringLiteral("MM.dd"),    QStringLiteral("yyyy.MM.dd"),
                                        QStringLiteral("MM-dd"),    QStringLiteral("yyyy-MM-dd")};
    return formats;
}

const QStringList& timeFormats()
{
    static const QStringList formats = {QStringLiteral("hh:mm:ss"), QStringLiteral("hh:mm"),
                                        QStringLiteral("hh:mm:ss.ap"), QStringLiteral("hh:mm.ap")};
    return formats;
}

QStringList formatList(int kind, const QDateTime& now)
{
    QStringList items{QCoreApplication::translate("FVAddAffixDialog", "无")};
    for (const QString& f : (kind == 0 ? dateFormats() : timeFormats()))
        items << cLocale().toString(now, f);
    return items;
}

QPixmap render(const stAffixInfo& info, const QDateTime& now)
{
    const QFont font = stampFont(info);
    const QFontMetrics fm(font);
    const int fh = fm.height();
    auto w = [&fm](const QString& s) { return fm.horizontalAdvance(s); };
    // Spacings are stored in points and turned into pixels at 96 per inch: 9 points give 12.
    const double L = info.linespace * 96.0 / 72.0;
    const double F = info.fieldspace * 96.0 / 72.0;

    const QString dateFmt = getDateFormat(info.date);
    const QString timeFmt = getTimeFormat(info.time);
    const QString dateText = dateFmt.isEmpty() ? QString() : cLocale().toString(now, dateFmt);
    const QString timeText = timeFmt.isEmpty() ? QString() : cLocale().toString(now, timeFmt);
    // The blank is there even when both parts are missing, so dateTime is never an empty string.
    const QString dateTime = dateText + QLatin1Char(' ') + timeText;

    const bool picture = info.affixtype == 2 || info.affixtype == 3;
    const QString line = pictureLine(info, dateTime);
    const QPixmap& pic = info.image;
    int width = 0;
    int height = 0;
    if (picture) {
        width = qMax(w(line) + FVUtil_scalePixel(2), pic.width());
        height = pic.height() + fh + FVUtil_scalePixel(6);
    } else if (info.boneline) {
        // With a line height of 16, a gap of 12 and no screen scaling, the height is 48 + 24 + 10
        // = 82; the baselines below fall at 16, 44 and 72, which leaves 10 pixels for descenders
        // under the last one.
        width = qMax(qMax(w(info.name), w(info.department)), w(dateTime)) + FVUtil_scalePixel(10);
        height = int(3 * fh + 2 * L + FVUtil_scalePixel(10));
    } else {
        width = int(w(info.name + info.department + dateTime) + 2 * F + FVUtil_scalePixel(10));
        height = fh + FVUtil_scalePixel(10);
    }
    if (width <= 0 || height <= 0)
        return QPixmap();

    QPixmap canvas(width, height);
    canvas.fill(QColor(0, 0, 0, 0));
    QPainter p(&canvas);
    p.setPen(info.fontcolor.isValid() ? info.fontcolor : QColor(Qt::black));
    p.setFont(font);
    if (info.affixtype == 1 && info.boneline) {
        p.drawText(QPoint(0, fh), info.name);
        p.drawText(QPoint(0, int(2 * fh + L)), info.department);
        p.drawText(QPoint(0, int(3 * fh + 2 * L)), dateTime);
    } else if (info.affixtype == 1) {
        p.drawText(QPoint(0, fh), info.name);
        p.drawText(QPoint(int(w(info.name) + F), fh), info.department);
        p.drawText(QPoint(int(w(info.name + info.department) + 2 * F), fh), dateTime);
    } else {
        int xp = 0;
        int xt = 0;
        if (info.postype == 1) {
            xp = (width - pic.width()) / 2;
            xt = qMax(0, (width - w(line)) / 2);
        } else if (info.postype == 2) {
            xp = width - pic.width();
            xt = qMax(0, width - w(line) - FVUtil_scalePixel(1));
        }
        if (!pic.isNull())
            p.drawPixmap(xp, 0, pic);
        const int y = height - FVUtil_scalePixel(3);
        p.drawText(QPoint(xt, y < 0 ? height : y), line);
    }
    return canvas;
}

QString colorText(const QColor& color)
{
    // Each channel is padded to two digits, so red 5 gives "05" and the text keeps its seven
    // characters; alpha is dropped.
    const QColor c = color.isValid() ? color : QColor(Qt::black);
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'));
}

} // namespace affix
