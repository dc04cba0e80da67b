#include "FVBatchThread.h"

#include <QCoreApplication>
#include <QSet>

namespace {
QSet<FVBatchThread*>& workers()
{
    static QSet<FVBatchThread*> set;
    return set;
}
QSet<FVBatchThread*>& released()
{
    static QSet<FVBatchThread*> set;
    return set;
}

// aboutToQuit covers a normal exit; the post routine also covers an application object that is
// destroyed without running its event loop to the end.
void hookExit()
{
    static bool hooked = false;
    if (hooked || !QCoreApplication::instance())
        return;
    hooked = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &FVBatchThread::stopAll);
    qAddPostRoutine(&FVBatchThread::stopAll);
}
} // namespace

FVBatchThread::FVBatchThread() : QThread(nullptr)
{
    workers().insert(this);
    hookExit();
}

FVBatchThread::~FVBatchThread()
{
    workers().remove(this);
    released().remove(this);
}

void FVBatchThread::release(FVBatchThread* worker)
{
    if (!worker)
        return;
    released().insert(worker);
    // Connected before asking, so an end between the question and the connection is not missed;
    // a deleteLater still queued for a worker deleted here is dropped with it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (!worker->isRunning())
        delete worker;
}

void FVBatchThread::stopAll()
{
    const QSet<FVBatchThread*> all = workers();
    for (FVBatchThread* w : all)
        w->requestInterruption();
    for (FVBatchThread* w : all)
        w->wait();
    const QSet<FVBatchThread*> done = released();
    for (FVBatchThread* w : done)
        delete w;
}
