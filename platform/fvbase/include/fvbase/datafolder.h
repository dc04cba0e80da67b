#pragma once

#include "fvbase_global.h"

#include <QString>

namespace fvbase {

// The folder of the suite's own data (logs, settings, stores): $FV_DATA_DIR when set (tests give
// each run its own), else "FVSuite" in the user's data location. An absolute, clean path
// without trailing slash, not created here; empty when the system has no data location.
FVBASE_EXPORT QString dataRoot();

} // namespace fvbase
