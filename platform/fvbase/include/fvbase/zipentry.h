#pragma once
// One set of limits for zip entries read into memory, shared by the document engine and
// the package core, and the rule for entry names that are safe to extract.

#include "fvbase_global.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace fvbase {

// The largest entry any layer reads whole, in bytes (a byte array must hold it).
constexpr qint64 kMaxZipEntrySize = 512LL * 1024 * 1024;

// False for an entry claiming more than kMaxZipEntrySize bytes, or more than deflate can
// expand its compressed bytes to (a zip bomb's lie).
FVBASE_EXPORT bool isPlausibleZipEntry(quint64 uncompressedSize, quint64 compressedSize);
// An entry name that cannot leave the folder it is extracted into: relative, no "." or
// ".." parts, no back slashes, drive letters or control characters.
FVBASE_EXPORT bool isSafeZipEntryName(const QString& name);

// How many bytes from a zip's end isCutShortZip needs: its end record with the longest comment.
constexpr int kZipTailSize = 22 + 0xffff;
// Whether a zip was cut short (a half-written or half-downloaded file): it starts with an
// entry, as a zip does, but `tail`, its last kZipTailSize bytes (all of a shorter file), holds
// no whole end record.
FVBASE_EXPORT bool isCutShortZip(const QByteArray& head, const QByteArray& tail);

} // namespace fvbase
