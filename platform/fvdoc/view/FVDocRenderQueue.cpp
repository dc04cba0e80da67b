#include "FVDocRenderQueue.h"

#include "FVDocument.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

FVDocRenderQueue::FVDocRenderQueue(QObject* parent) : QObject(parent), m_pool(new QThreadPool(this))
{
    // The document lets renders share it; a few workers keep the GUI free and use
    // the cores without starving the rest of the program.
    m_pool->setMaxThreadCount(qBound(1, QThread::idealThreadCount(), 4));
}

FVDocRenderQueue::~FVDocRenderQueue()
{
    stop();
}

int FVDocRenderQueue::maxThreads() const
{
    return m_pool->maxThreadCount();
}

void FVDocRenderQueue::setMaxThreads(int n)
{
    m_pool->setMaxThreadCount(qMax(1, n));
}

void FVDocRenderQueue::setDocument(FVDocument* doc)
{
    if (m_doc == doc)
        return;
    stop();
    m_doc = doc;
}

void FVDocRenderQueue::stop()
{
    m_wanted.clear();
    for (Running& r : m_running)
        cancel(r);
    m_pool->clear();
    m_pool->waitForDone();
    // Results still queued to this thread are dropped by finished(): their ids are gone.
    m_running.clear();
}

void FVDocRenderQueue::cancel(Running& r)
{
    if (!r.abort->exchange(true))
        ++m_cancelled;
}

void FVDocRenderQueue::setWanted(const QList<Tile>& tiles)
{
    m_wanted.clear();
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        bool wanted = false;
        for (const Tile& t : tiles)
            wanted = wanted || t.sameAs(it->tile);
        if (!wanted)
            cancel(*it);
    }
    for (const Tile& t : tiles) {
        bool running = false;
        for (const Running& r : m_running)
            running = running || (r.tile.sameAs(t) && !r.abort->load());
        if (!running)
            m_wanted << t;
    }
    startJobs();
}

void FVDocRenderQueue::startJobs()
{
    FVDocument* doc = m_doc;
    if (!doc)
        return;
    int live = 0;
    for (const Running& r : m_running)
        live += !r.abort->load();
    while (!m_wanted.isEmpty() && live < m_pool->maxThreadCount()) {
        const Tile tile = m_wanted.takeFirst();
        const quint64 id = m_nextId++;
        auto abort = std::make_shared<std::atomic<bool>>(false);
        m_running.insert(id, Running{tile, abort});
        ++live;
        // The queue outlives its jobs (its end waits for them); a result posted to a
        // queue that has gone since is dropped with the queue's events.
        FVDocRenderQueue* q = this;
        QtConcurrent::run(m_pool, [q, doc, id, tile, abort]() {
            QString reason;
            // Rendered at the screen's own resolution, not scaled up from view pixels.
            QImage img = doc->renderTile(tile.page, tile.unitRect, float(tile.scale * tile.pixelRatio), tile.rotation,
                                         [abort]() { return abort->load(); }, &reason);
            if (!img.isNull())
                img.setDevicePixelRatio(tile.pixelRatio);
            const bool aborted = abort->load();
            QMetaObject::invokeMethod(
                q, [q, id, tile, img, aborted, reason]() { q->finished(id, tile, img, aborted, reason); },
                Qt::QueuedConnection);
        });
    }
}

void FVDocRenderQueue::finished(quint64 id, const Tile& tile, const QImage& image, bool aborted,
                                const QString& reason)
{
    if (!m_running.remove(id))
        return;   // stopped meanwhile
    if (!aborted)
        emit tileReady(tile, image, reason);
    startJobs();
}
