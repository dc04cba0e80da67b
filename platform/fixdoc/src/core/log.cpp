#include "core/log.h"

namespace fixdoc {
// Debug lines (where a render stopped, which picture was scaled) are for tests and tracing:
// they are off unless logging rules turn them on.
Q_LOGGING_CATEGORY(lcFixdoc, "fv.fixdoc", QtInfoMsg)
}
