#ifndef OPGTESTUTIL_H
#define OPGTESTUTIL_H

// Fixture helpers for the package core tests: archives built in memory with QuaZip,
// and a raw reader of what an archive holds on disk.

#include <QBuffer>
#include <QDateTime>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextCodec>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace OpgTest {

using Entries = QList<QPair<QString, QByteArray>>;

// `stored` keeps entries uncompressed, so that their bytes stay visible in the archive.
inline QByteArray makeZip(const Entries& entries, bool utf8Names = false, bool stored = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    zip.setFileNameCodec("GBK");
    zip.setUtf8Enabled(utf8Names);
    if (!zip.open(QuaZip::mdCreate))
        return QByteArray();
    for (const auto& e : entries) {
        QuaZipFile f(&zip);
        // A fixed time stamp keeps fixtures byte-identical from one build to the next.
        QuaZipNewInfo info(e.first);
        info.dateTime = QDateTime(QDate(2020, 1, 1), QTime(12, 0));
        if (!(stored ? f.open(QIODevice::WriteOnly, info, nullptr, 0, 0) : f.open(QIODevice::WriteOnly, info)))
            return QByteArray();
        f.write(e.second);
        f.close();
    }
    zip.close();
    return bytes;
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(data) == data.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Entry names and contents of an archive, in central-directory order.
inline Entries readZip(const QByteArray& bytes)
{
    Entries result;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    zip.setFileNameCodec("GBK");
    if (!zip.open(QuaZip::mdUnzip))
        return result;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile f(&zip);
        QByteArray data;
        if (f.open(QIODevice::ReadOnly)) {
            data = f.readAll();
            f.close();
        }
        result.append({zip.getCurrentFileName(), data});
    }
    return result;
}

// The package with the title in its OPG.xml changed from "a" to "b", past what its signatures
// cover.
inline QByteArray retitled(const QByteArray& package)
{
    Entries entries = readZip(package);
    for (auto& e : entries)
        if (e.first == QLatin1String("OPG.xml"))
            e.second.replace("Title=\"a\"", "Title=\"b\"");
    return makeZip(entries);
}

inline QStringList names(const Entries& entries)
{
    QStringList n;
    for (const auto& e : entries)
        n.append(e.first);
    return n;
}

inline QByteArray entryData(const Entries& entries, const QString& name)
{
    for (const auto& e : entries) {
        if (e.first == name)
            return e.second;
    }
    return QByteArray();
}

struct RawEntry
{
    QByteArray name;
    quint16 flags = 0;
    quint16 method = 0;
};

inline quint16 le16(const QByteArray& b, int at)
{
    return quint16(uchar(b.at(at))) | quint16(uchar(b.at(at + 1))) << 8;
}

inline quint32 le32(const QByteArray& b, int at)
{
    return quint32(le16(b, at)) | quint32(le16(b, at + 2)) << 16;
}

// The central directory as stored: raw name bytes, flags and method.
inline QList<RawEntry> rawCentralDirectory(const QByteArray& b)
{
    QList<RawEntry> result;
    const int eocd = b.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0 || eocd + 22 > b.size())
        return result;
    const int count = le16(b, eocd + 10);
    int at = int(le32(b, eocd + 16));
    for (int i = 0; i < count && at + 46 <= b.size(); ++i) {
        if (le32(b, at) != 0x02014b50)
            break;
        RawEntry e;
        e.flags = le16(b, at + 8);
        e.method = le16(b, at + 10);
        const int nameLen = le16(b, at + 28);
        const int extraLen = le16(b, at + 30);
        const int commentLen = le16(b, at + 32);
        e.name = b.mid(at + 46, nameLen);
        result.append(e);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return result;
}

// The archive with the stored CRC of entry `name` changed, in its local and central headers.
inline QByteArray breakCrc(QByteArray b, const QByteArray& name)
{
    const int eocd = b.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0 || eocd + 22 > b.size())
        return b;
    int at = int(le32(b, eocd + 16));
    for (int i = 0; i < le16(b, eocd + 10) && at + 46 <= b.size(); ++i) {
        const int nameLen = le16(b, at + 28);
        if (b.mid(at + 46, nameLen) == name) {
            const int local = int(le32(b, at + 42));
            b[at + 16] = char(b[at + 16] ^ 0x5a);
            b[local + 14] = char(b[local + 14] ^ 0x5a);
        }
        at += 46 + nameLen + le16(b, at + 30) + le16(b, at + 32);
    }
    return b;
}

inline QByteArray opgXml(const QString& body, const QString& rootAttributes =
                             QStringLiteral("PackageType=\"test\" Version=\"2.0\""))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OPG %1>%2</OPG>\n")
        .arg(rootAttributes, body)
        .toUtf8();
}

// The smallest package that opens: a description without components.
inline QByteArray emptyPackage(const QString& packageType = QStringLiteral("inner"))
{
    return makeZip({{QStringLiteral("OPG.xml"),
                     opgXml(QStringLiteral("<Components/>"),
                            QStringLiteral("PackageType=\"%1\"").arg(packageType))}});
}

}

#endif
