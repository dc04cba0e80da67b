#pragma once
#include <QLoggingCategory>

// The comparison plug-in's log; debug output is off unless enabled by the logging rules.
Q_DECLARE_LOGGING_CATEGORY(lcCompare)
