#pragma once
// One rule for what a user-given location is: a remote URL (any scheme of two or more
// letters other than "file", so "ftp://host/a.ofd" too), a web address that can be
// fetched (http, https), or a local path (plain, "C:\..." or a file: URL).

#include "fvbase_global.h"

#include <QString>

namespace fvbase {

// True for a URL naming something elsewhere; false for local paths and file: URLs.
FVBASE_EXPORT bool isRemoteLocation(const QString& text);
// True for http and https addresses, the remote locations the program can download.
FVBASE_EXPORT bool isWebAddress(const QString& text);
// The local path of a file: URL; any other text unchanged.
FVBASE_EXPORT QString localPathOf(const QString& text);
// True when both name the same file: remote locations by their text, local ones by the
// file they resolve to (links, "..", relative spellings); false when either is empty.
FVBASE_EXPORT bool sameLocation(const QString& a, const QString& b);

} // namespace fvbase
