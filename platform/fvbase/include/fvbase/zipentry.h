#pragma once
// One set of limits for zip entries read into memory, shared by the document engine and
// the package core, and the rule for entry names that are safe to extract.

#include "fvbase_global.h"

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

} // namespace fvbase
