#pragma once
#include <QLoggingCategory>

// Traces of the in-place editor. Off unless enabled ("fv.ofdedit.debug=true"), because they
// carry the document's text.
Q_DECLARE_LOGGING_CATEGORY(lcOfdEdit)
