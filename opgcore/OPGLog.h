#pragma once
// The logging category of the package core (OPG packages): "fv.opgcore", for parse warnings
// and other unexpected input that is skipped rather than shown to the user.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOpgcore)
