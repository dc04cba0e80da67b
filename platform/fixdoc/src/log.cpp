/*
 * Defines the log category, filterable as "fv.fixdoc", that OFD loading warnings use.
 */
#include "log.h"

namespace fixdoc {
Q_LOGGING_CATEGORY(lcFixdoc, "fv.fixdoc")
}
