/*
 * Defines the logging category that the controls' warnings are filtered by.
 */
#include "FVCtrlLog.h"

Q_LOGGING_CATEGORY(lcFvctrl, "fv.fvctrl")
