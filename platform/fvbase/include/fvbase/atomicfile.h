#pragma once

#include "fvbase_global.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace fvbase {

// Writes `data` to `path` through a temporary file beside it that replaces the target only
// when every write, the flush and the commit succeeded. On failure the old file is left
// untouched, the temporary is removed, `*error` (may be null) gets the system's reason and
// the result is false.
FVBASE_EXPORT bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// As above, with the content produced by `produce`, which writes into the open device (and may
// seek back over what it wrote, e.g. to fill in headers) and returns false when it could not
// produce it all (`*error` then says so generically unless the device has a more specific reason).
FVBASE_EXPORT bool writeFileAtomically(const QString& path, const std::function<bool(QIODevice*)>& produce,
                                       QString* error = nullptr);

} // namespace fvbase
