#pragma once

// Tells a test when input it sent through the X server has been handled by this process.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// Counts the deliveries to widgets of events of `type` that come from the window system, from its
// construction on. Looked at between events, as QTest::qWaitFor does, a counted event's handling
// is over.
class FVInputSeen : public QObject {
public:
    explicit FVInputSeen(QEvent::Type type) : m_type(type) { QCoreApplication::instance()->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == m_type && e->spontaneous() && watched->isWidgetType())
            ++m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int m_count = 0;
};
