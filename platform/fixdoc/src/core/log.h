// The engine's logging category ("fv.fixdoc"): parse warnings such as unknown
// elements, missing resources and font fallbacks.
#pragma once

#include <QLoggingCategory>

namespace fixdoc {
Q_DECLARE_LOGGING_CATEGORY(lcFixdoc)
}
