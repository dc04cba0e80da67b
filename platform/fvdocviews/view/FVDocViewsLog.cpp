#include "FVDocViewsLog.h"

// Debug lines only when asked (QT_LOGGING_RULES "fv.fvdocviews.debug=true"): the page view writes
// one each time it has drawn its screen whole.
Q_LOGGING_CATEGORY(lcFvdocViews, "fv.fvdocviews", QtInfoMsg)
