#pragma once

#include <QObject>

class compareChildFrame;

// The worker of a comparison window: lives on the window's worker thread and runs the
// window's layout comparison of all pages when asked.
class CompareThread : public QObject {
    Q_OBJECT
public:
    // `frame` is not owned; the window outlives its worker thread.
    explicit CompareThread(compareChildFrame* frame) : frame(frame) {}

    compareChildFrame* frame = nullptr;

public slots:
    // The layout run, then compareDone() unless the window asked it to stop.
    void onDoCompare();
    // Compares `page` by layout, and hands the result to the window on its thread.
    void onComparePage(int page);

signals:
    void compareDone();
};
