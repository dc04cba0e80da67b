/*
 * Defines the log category, with warnings as its lowest default level.
 */
#include "CompareLog.h"

Q_LOGGING_CATEGORY(lcCompare, "fv.ofdcompare", QtWarningMsg)
