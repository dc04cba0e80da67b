#pragma once

#include "LayoutCompare.h"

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
    // Compares a page pair by layout from its renders, and hands the result to the window on its
    // thread.
    void onComparePage(const LayoutPageRenders& renders);

signals:
    void compareDone();
};
