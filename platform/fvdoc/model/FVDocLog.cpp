#include "FVDocLog.h"

// Debug lines only when asked (QT_LOGGING_RULES "fv.fvdoc.debug=true"): the page view writes one
// each time it has drawn its screen whole.
Q_LOGGING_CATEGORY(lcFvdoc, "fv.fvdoc", QtInfoMsg)
