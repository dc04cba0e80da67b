// The engine's logging category ("fv.fixdoc"): parse warnings such as unknown
// elements, missing resources and font fallbacks.
#ifndef FIXDOC_LOG_H
#define FIXDOC_LOG_H

#include <QLoggingCategory>

namespace fixdoc {
Q_DECLARE_LOGGING_CATEGORY(lcFixdoc)
}

#endif
