/*
 * Judges ZIP data by sizes, names and a few bytes, without unpacking anything. The three checks
 * are independent and share no state.
 */
#include "fvbase/zipentry.h"

#include <QStringList>

namespace fvbase {

// Deflate cannot expand beyond about 1032:1.
static const quint64 kMaxDeflateRatio = 1032;

// Dividing by the ratio avoids the overflow a multiplication could bring. It rounds down: 2 MiB is
// 2097152 / 1032 = 2032, so at least 2032 compressed bytes are needed.
bool isPlausibleZipEntry(quint64 uncompressedSize, quint64 compressedSize)
{
    if (uncompressedSize > quint64(kMaxZipEntrySize))
        return false;
    // Entries up to 1 MiB are not judged by their ratio.
    return uncompressedSize <= 1024 * 1024 || uncompressedSize / kMaxDeflateRatio <= compressedSize;
}

bool isSafeZipEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('/')))
        return false;
    if (name.contains(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    // Empty parts are kept so that "a//b" is refused below.
    const QStringList parts = name.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const QString& p : parts) {
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return false;
    }
    return true;
}

bool isCutShortZip(const QByteArray& head, const QByteArray& tail)
{
    if (!head.startsWith(QByteArray("PK\x03\x04", 4)))
        return false;
    // The end record's signature, with the record and its comment inside the file.
    const QByteArray end("PK\x05\x06", 4);
    // The search stops at position 0, because lastIndexOf with -1 would start again from the end.
    for (int at = tail.lastIndexOf(end); at >= 0; at = at > 0 ? tail.lastIndexOf(end, at - 1) : -1) {
        if (at + 22 > tail.size())
            continue;
        // The comment's length is little-endian: bytes 05 01 give 5 + 256 = 261.
        const int comment = uchar(tail[at + 20]) | uchar(tail[at + 21]) << 8;
        if (at + 22 + comment <= tail.size())
            return false;
    }
    return true;
}

} // namespace fvbase
