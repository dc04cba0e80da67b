#pragma once
// The logging category of the document model: "fv.fvdoc", for parse warnings
// and other unexpected input that is skipped rather than shown to the user.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFvdoc)
