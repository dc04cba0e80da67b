#pragma once

// Lets a window finish what it has already queued before a test looks at it.

#include <QCoreApplication>

// Runs the events already posted (layouts, polish, zero timers, deferred updates, deletes) and
// what they post in turn; waits on nothing else.
inline void fvSettle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
