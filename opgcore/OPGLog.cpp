/*
 * Defines the logging category through which the package core reports skipped input.
 */
#include "OPGLog.h"

Q_LOGGING_CATEGORY(lcOpgcore, "fv.opgcore")
