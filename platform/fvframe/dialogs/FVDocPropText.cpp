/*
 * Turns stored document properties into the text that a properties dialog shows: paths without
 * their document selectors and cut to a length, times in the local zone, usage names and the font
 * list as XML. The functions keep no state and do not call one another; fitWidthPath relies on
 * decodeCut to mend its byte cuts.
 */
#include "FVDocPropText.h"

#include "FVDocRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamWriter>

namespace {
// Looks texts up under the context "FVDocPropDialog"; translations filed under another context are
// not found.
QString tr(const char* text) { return QCoreApplication::translate("FVDocPropDialog", text); }

// A byte cut that split a character drops the broken part (the locale codec marks it U+FFFD).
QString decodeCut(const QByteArray& bytes, bool keepEnd)
{
    QString s = QString::fromLocal8Bit(bytes);
    // `keepEnd` means the bytes are the tail of a text, so the broken character can only be at the
    // front; otherwise it is at the back.
    if (keepEnd) {
        while (s.startsWith(QChar(QChar::ReplacementCharacter)))
            s.remove(0, 1);
    } else {
        while (s.endsWith(QChar(QChar::ReplacementCharacter)))
            s.chop(1);
    }
    return s;
}
} // namespace

namespace FVDocPropText {

// Drops docIndex and docVersion from a URL's query and keeps the other items: "docIndex=2&x=1"
// becomes "x=1".
QString displayPath(const QString& fileName)
{
    if (!fileName.contains(QLatin1String("://")))
        return fileName; // a local path is never parsed as a URL
    QUrl url(fileName);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("docIndex"));
    query.removeAllQueryItems(QStringLiteral("docVersion"));
    // A null query removes the question mark too, which an empty but present query would keep.
    if (query.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(query);
    QString text = url.toString();
    if (text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('&')))
        text.chop(1);
    return text;
}

// Lengths are bytes in the local encoding. A limit under 12 returns the path uncut, as the
// subtractions below would leave too little.
QString fitWidthPath(const QString& path, const QString& fileName, int maxLen)
{
    const QByteArray p = path.toLocal8Bit();
    const QByteArray n = fileName.toLocal8Bit();
    if (p.size() < maxLen || maxLen < 12)
        return path;
    const QString sep = path.contains(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral("\\");
    // Bytes of one Chinese character: 3 in UTF-8, 2 in GBK.
    const int c = QString(QChar(0x4E2D)).toLocal8Bit().size();
    // A long name is cut as well. For maxLen 61 and c = 3, a name of 30 bytes or more gives 51 + 3
    // + 7 = 61 bytes, less any broken characters.
    if (n.size() >= maxLen / 2)
        return decodeCut(p.left(maxLen - 7 - c), false) + QStringLiteral("...") + decodeCut(n.right(c + 4), true);
    // A short name stays whole: for maxLen 61 and a 10-byte name, 47 bytes of path, 3 dots, the
    // separator and the name make 61.
    if (p.size() > maxLen)
        return decodeCut(p.left(maxLen - n.size() - 4), false) + QStringLiteral("...") + sep + fileName;
    return path;
}

QString localTime(const QString& stored)
{
    const QString t = stored.trimmed();
    QDateTime when = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(t, Qt::ISODate);
    // A bare date such as "2024-01-05" has 10 characters and also parses as midnight; the length
    // test keeps a made-up 00:00:00 from being shown. With a time, "2024-01-05T08:00:00Z" reads
    // 16:00:00 in a UTC+8 zone.
    if (when.isValid() && t.size() > 10)
        return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QDate day = QDate::fromString(t, Qt::ISODate);
    // Text that is no date is shown as stored, only trimmed.
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : t;
}

// Matches are exact and case-sensitive; an empty or unknown usage counts as an ordinary document.
QString usageText(const QString& usage)
{
    if (usage == QLatin1String("EBook"))
        return tr("电子书");
    if (usage == QLatin1String("ENewsPaper"))
        return tr("电子报刊");
    if (usage == QLatin1String("EMagzine"))
        return tr("电子期刊杂志");
    return tr("普通文档");
}

// Each font is a Node with three child Nodes for encoding, type and state; the writer escapes
// special characters in the names.
QString fontListXml(const QList<FVFontInfo>& fonts)
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.setCodec("UTF-8");
    w.setAutoFormatting(true);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("root"));
    w.writeStartElement(QStringLiteral("layout"));
    for (const FVFontInfo& f : fonts) {
        w.writeStartElement(QStringLiteral("Node"));
        w.writeAttribute(QStringLiteral("label"), f.name);
        w.writeAttribute(QStringLiteral("collapse"), QStringLiteral("0"));
        const QString lines[] = {tr("编码：") + f.encoding, tr("类型：") + f.fontType,
                                 tr("状态：") + (f.substituted ? tr("未找到（已用宋体替代）") : tr("已加载"))};
        for (const QString& l : lines) {
            w.writeEmptyElement(QStringLiteral("Node"));
            // The empty element stays open for attributes until the next write, so its label must
            // follow it directly.
            w.writeAttribute(QStringLiteral("label"), l);
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

} // namespace FVDocPropText
