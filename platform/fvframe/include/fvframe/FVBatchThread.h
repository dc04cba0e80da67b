#pragma once
#include <QThread>

// Base of the batch conversion and split workers: parentless threads that a dialog creates once,
// reuses, and may leave running when it closes. At program exit a running batch is asked to stop
// between files and waited for, because destroying a running QThread aborts the program.
class FVBatchThread : public QThread
{
    Q_OBJECT
public:
    FVBatchThread();
    ~FVBatchThread() override;

    // Does nothing: the user cannot cancel a batch once started.
    void closeThread() {}

    // Frees the worker now when idle, otherwise as soon as its batch has ended (GUI thread).
    static void release(FVBatchThread* worker);
    // Asks every running batch to stop after its current file and waits for it; frees the
    // released workers. Runs by itself when the application quits.
    static void stopAll();

protected:
    // True once the program is quitting: the run ends before its next file.
    bool stopping() const { return isInterruptionRequested(); }
};
