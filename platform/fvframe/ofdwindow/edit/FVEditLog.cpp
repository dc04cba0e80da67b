/*
 * Defines the editor's log category with warnings as its default threshold.
 */
#include "FVEditLog.h"

Q_LOGGING_CATEGORY(lcOfdEdit, "fv.ofdedit", QtWarningMsg)
