#pragma once
// Hostile packages made in the test: zip entries that overlap, packages nested inside each
// other, an entity that grows the description (link QuaZip and ZLIB::ZLIB).

#include "OpgTestUtil.h"
#include "deflatedzeros.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <zlib.h>

namespace hostile {

using OpgTest::makeZip;

inline QByteArray opgXml(const QByteArray& inner, const QByteArray& prolog = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prolog + "<OPG PackageType=\"t\" Version=\"1.0\">" + inner
           + "</OPG>";
}

inline QByteArray components(const QString& format, const QStringList& locations)
{
    QByteArray xml = "<Components>";
    int id = 0;
    for (const QString& loc : locations)
        xml += QStringLiteral("<Component ID=\"c%1\" Format=\"%2\"><FileLoc>/%3</FileLoc></Component>")
                   .arg(id++)
                   .arg(format, loc)
                   .toUtf8();
    return xml + "</Components>";
}

inline void le16(QByteArray& b, quint32 v) { b.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); }
inline void le32(QByteArray& b, quint32 v)
{
    le16(b, v & 0xffff);
    le16(b, v >> 16);
}

struct RawEntry {
    QByteArray name;
    QByteArray data; // as stored (deflated when method is 8)
    quint32 crc;
    quint32 size;
    quint16 method;
};

inline QByteArray localHeader(const RawEntry& e)
{
    QByteArray b;
    le32(b, 0x04034b50);
    le16(b, 20);
    le16(b, 0);
    le16(b, e.method);
    le32(b, 0);
    le32(b, e.crc);
    le32(b, quint32(e.data.size()));
    le32(b, e.size);
    le16(b, quint16(e.name.size()));
    le16(b, 0);
    return b + e.name;
}

inline QByteArray centralHeader(const RawEntry& e, const QByteArray& name, quint32 offset)
{
    QByteArray b;
    le32(b, 0x02014b50);
    le16(b, 20);
    le16(b, 20);
    le16(b, 0);
    le16(b, e.method);
    le32(b, 0);
    le32(b, e.crc);
    le32(b, quint32(e.data.size()));
    le32(b, e.size);
    le16(b, quint16(name.size()));
    le16(b, 0);
    le16(b, 0);
    le16(b, 0);
    le16(b, 0);
    le32(b, 0);
    le32(b, offset);
    return b + name;
}

// A zip whose description is an honest entry and whose `names` all point at one shared entry,
// the kernel (names of one length, as the local header's name must match).
inline QByteArray overlappingZip(const QByteArray& description, const RawEntry& kernel, const QList<QByteArray>& names)
{
    const RawEntry xml{
        "OPG.xml", description,
        quint32(crc32(0, reinterpret_cast<const Bytef*>(description.constData()), uInt(description.size()))),
        quint32(description.size()), 0};
    QByteArray zip = localHeader(xml) + xml.data;
    const quint32 kernelAt = quint32(zip.size());
    zip += localHeader(kernel) + kernel.data;
    const quint32 directoryAt = quint32(zip.size());
    QByteArray directory = centralHeader(xml, xml.name, 0);
    for (const QByteArray& n : names)
        directory += centralHeader(kernel, n, kernelAt);
    zip += directory;
    le32(zip, 0x06054b50);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, quint16(names.size() + 1));
    le16(zip, quint16(names.size() + 1));
    le32(zip, quint32(directory.size()));
    le32(zip, directoryAt);
    le16(zip, 0);
    return zip;
}

inline QList<QByteArray> numberedNames(const char* pattern, int count)
{
    QList<QByteArray> names;
    for (int i = 0; i < count; ++i)
        names << QString::asprintf(pattern, i).toUtf8();
    return names;
}

inline QStringList asStrings(const QList<QByteArray>& names)
{
    QStringList list;
    for (const QByteArray& n : names)
        list << QString::fromUtf8(n);
    return list;
}

// `megabytes` of zeros as a deflated entry, streamed so that the test never holds them.
inline RawEntry zeroEntry(int megabytes)
{
    RawEntry e{"Component/c00000.ofd", QByteArray(), 0, quint32(quint64(megabytes) * 1024 * 1024), 8};
    e.data = deflatedZeros(megabytes, -MAX_WBITS, &e.crc);
    return e;
}

// Entries of 400 MB each that all inflate the same compressed bytes.
inline QByteArray overlapBomb(int entries)
{
    static const RawEntry kernel = zeroEntry(400);
    const QList<QByteArray> names = numberedNames("Component/c%05d.ofd", entries);
    return overlappingZip(opgXml(components(QStringLiteral("OFD"), asStrings(names))), kernel, names);
}

// `levels` packages deep, each naming four nested packages that share the bytes of the next.
inline QByteArray nestedBomb(int levels)
{
    QByteArray level = makeZip({{"OPG.xml", opgXml("<Components/>")}});
    for (int i = 0; i < levels; ++i) {
        const QList<QByteArray> names = numberedNames("n%d.opg", 4);
        const RawEntry kernel{"n0.opg", level,
                              quint32(crc32(0, reinterpret_cast<const Bytef*>(level.constData()), uInt(level.size()))),
                              quint32(level.size()), 0};
        level = overlappingZip(opgXml(components(QStringLiteral("OPG"), asStrings(names))), kernel, names);
    }
    return level;
}

// The same depth, the levels kept apart by an honest outer package.
inline QByteArray nestedBombInside(int levels)
{
    return makeZip(
        {{"OPG.xml", opgXml(components(QStringLiteral("OPG"), {"inner.opg"}))}, {"inner.opg", nestedBomb(levels)}});
}

// A description whose one entity, used 300,000 times, grows it to 300 million characters.
inline QByteArray entityBomb()
{
    const QByteArray prolog = "<!DOCTYPE OPG [<!ENTITY a \"" + QByteArray(1000, 'A') + "\">]>\n";
    QByteArray refs;
    refs.reserve(3 * 300000);
    for (int i = 0; i < 300000; ++i)
        refs += "&a;";
    return makeZip({{"OPG.xml", opgXml("<Meta>" + refs + "</Meta><Components/>", prolog)}});
}

// One entry of a package made by runPackage: `head`, then `megabytes` MB of `filler`, then `tail`.
struct RunEntry {
    QString name;
    QByteArray head;
    char filler;
    int megabytes;
    QByteArray tail;
};

// A package of large, highly compressible entries, deflated by QuaZip as they are written a
// megabyte at a time, so that the test never holds an entry inflated.
inline QByteArray runPackage(const QList<RunEntry>& entries)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return QByteArray();
    const QByteArray megabyte(1024 * 1024, '\0');
    for (const RunEntry& e : entries) {
        QuaZipFile f(&zip);
        // The fastest level still packs a run a thousand to one.
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(e.name), nullptr, 0, Z_DEFLATED, 1))
            return QByteArray();
        f.write(e.head);
        const QByteArray run(megabyte.size(), e.filler);
        for (int i = 0; i < e.megabytes; ++i)
            f.write(run);
        f.write(e.tail);
        f.close();
        if (f.getZipError() != ZIP_OK)
            return QByteArray();
    }
    zip.close();
    return zip.getZipError() == ZIP_OK ? bytes : QByteArray();
}

// A package whose description holds `megabytes` MB of text.
inline QByteArray largeDescription(int megabytes)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OPG PackageType=\"t\" Version=\"1.0\"><Meta>";
    return runPackage({{QStringLiteral("OPG.xml"), head, 'A', megabytes, "</Meta><Components/></OPG>"}});
}

// A package of `count` component documents of `megabytes` MB each, every one deflated apart
// (nothing shared), each starting as an archive does.
inline QByteArray largeComponents(int count, int megabytes)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Component/c%1.ofd").arg(i);
    QList<RunEntry> entries{{QStringLiteral("OPG.xml"), opgXml(components(QStringLiteral("OFD"), names)), ' ', 0, {}}};
    for (const QString& n : names)
        entries.append({n, QByteArray("PK\x03\x04", 4), '\0', megabytes, {}});
    return runPackage(entries);
}

// A real package: one nested package and a small entity, all well within the limits.
inline QByteArray ordinaryPackage()
{
    const QByteArray inner = makeZip({{"OPG.xml", opgXml("<Components/>")}});
    return makeZip({{"OPG.xml", opgXml(components(QStringLiteral("OPG"), {"a.opg", "b.opg"}),
                                       "<!DOCTYPE OPG [<!ENTITY who \"Brantel\">]>\n")},
                    {"a.opg", inner},
                    {"b.opg", inner}});
}

} // namespace hostile
