#pragma once
// The logging category of the page view and the document dialogs: "fv.fvdocviews".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFvdocViews)
