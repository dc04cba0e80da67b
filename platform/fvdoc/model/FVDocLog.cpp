/*
 * Defines the lcFvdoc category, with messages below info off by default.
 */
#include "FVDocLog.h"

Q_LOGGING_CATEGORY(lcFvdoc, "fv.fvdoc", QtInfoMsg)
