#include "FVDocRenderQueue.h"

#include "FVDocument.h"
#include "fixdoc/fixdocument.h"
#include "fvbase/cores.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// Why a render ended short of its page.
enum Over { WithinBudget = 0, OverTime = 1, OverMemory = 2 };

// How long the application's end waits for renders still running, in ms.
const int kExitWaitMsecs = 3000;

QThreadPool* renderPool();

// A render drawing text while the application object goes reads a font database already gone:
// the end waits a little for renders, which stop soon once their documents are closed.
void waitAtExit() { renderPool()->waitForDone(kExitWaitMsecs); }

// The workers of every queue. Never deleted: a render given up may still run when the program
// ends, and the end must not wait long for it.
QThreadPool* renderPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // Renders given up still hold their threads until they end; new ones get threads of their own.
        p->setMaxThreadCount(64);
        if (QCoreApplication::instance())
            qAddPostRoutine(&waitAtExit);
        return p;
    }();
    return pool;
}

std::atomic<qint64> g_budgetMsecs{FVDocRenderQueue::Budget().msecs};
std::atomic<qint64> g_budgetBytes{FVDocRenderQueue::Budget().bytes};
std::atomic<int> g_pageRendersDrawing{0};

QString budgetReason(int over)
{
    if (over == OverTime)
        return QCoreApplication::translate("FVDocRenderQueue", "页面内容过于复杂，渲染超时");
    if (over == OverMemory)
        return QCoreApplication::translate("FVDocRenderQueue", "页面内容所需内存过多");
    return QString();
}

// Runs `job` on the calling worker; the engine asks between page objects whether to stop: when
// `abort` is set, then when the render passed `budget` (recorded in `over`), in time or in what it
// allocated itself. Null, with the budget's reason, over the budget.
QImage renderWithinBudget(const FVDocument::TileJob& job, const std::atomic<bool>& abort, std::atomic<int>& over,
                          const FVDocRenderQueue::Budget& budget, QString* reason)
{
    QElapsedTimer clock;
    clock.start();
    // Other renders of the program, and memory kept from earlier ones, are not this render's.
    const fixdoc::RenderAccount account;
    const auto stop = [&]() {
        if (abort.load() || over.load())
            return true;
        const qint64 now = clock.elapsed();
        if (now > budget.msecs) {
            over = OverTime;
            return true;
        }
        if (account.bytes() > budget.bytes) {
            over = OverMemory;
            return true;
        }
        return false;
    };
    QImage img = job(stop, reason);
    if (const int o = over.load()) {
        img = QImage();
        *reason = budgetReason(o);
    }
    return img;
}

} // namespace

// One render as its worker and the queue both see it.
struct FVDocRenderQueue::JobState {
    std::atomic<bool> abort{false};
    std::atomic<int> over{WithinBudget};
};

// Where workers post results; the queue's end empties it, so a late result goes nowhere.
struct FVDocRenderQueue::Mailbox {
    QMutex mutex;
    FVDocRenderQueue* queue = nullptr;
};

FVDocRenderQueue::FVDocRenderQueue(QObject* parent)
    : QObject(parent), m_mailbox(std::make_shared<Mailbox>()), m_watch(new QTimer(this))
      // A few workers keep the GUI free and use the cores this process may run on, not the
      // machine's, without starving the rest of the program.
      ,
      m_maxThreads(qBound(1, fvbase::usableCores(), 4))
{
    m_mailbox->queue = this;
    m_budget = defaultBudget();
    m_clock.start();
    m_watch->setInterval(250);
    connect(m_watch, &QTimer::timeout, this, &FVDocRenderQueue::giveUpOverdue);
}

FVDocRenderQueue::~FVDocRenderQueue()
{
    stop();
    QMutexLocker lock(&m_mailbox->mutex);
    m_mailbox->queue = nullptr;
}

FVDocRenderQueue::Budget FVDocRenderQueue::defaultBudget() { return {g_budgetMsecs.load(), g_budgetBytes.load()}; }

void FVDocRenderQueue::setDefaultBudget(const Budget& b)
{
    g_budgetMsecs = b.msecs;
    g_budgetBytes = b.bytes;
}

QImage FVDocRenderQueue::renderWithin(const FVDocument::TileJob& job, const Budget& budget,
                                      const std::function<bool()>& stop, QString* reason)
{
    const std::atomic<bool> never{false};
    std::atomic<int> over{WithinBudget};
    const FVDocument::TileJob stoppable = [&](const std::function<bool()>& inner, QString* why) {
        return job([&] { return (stop && stop()) || inner(); }, why);
    };
    return renderWithinBudget(stoppable, never, over, budget, reason);
}

bool FVDocRenderQueue::waitForWorkers(int msecs) { return renderPool()->waitForDone(msecs); }

void FVDocRenderQueue::runOnWorker(std::function<void()> work) { QtConcurrent::run(renderPool(), std::move(work)); }

int FVDocRenderQueue::maxThreads() const { return m_maxThreads; }

void FVDocRenderQueue::setMaxThreads(int n) { m_maxThreads = qMax(1, n); }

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
    // Results still queued to this thread are dropped by finished(): their ids are gone.
    m_running.clear();
    m_watch->stop();
}

void FVDocRenderQueue::cancel(Running& r)
{
    if (!r.state->abort.exchange(true))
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
            running = running || (r.tile.sameAs(t) && !r.state->abort.load());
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
        live += !r.state->abort.load();
    while (!m_wanted.isEmpty() && live < m_maxThreads) {
        const Tile tile = m_wanted.takeFirst();
        const quint64 id = m_nextId++;
        auto state = std::make_shared<JobState>();
        m_running.insert(id, Running{tile, state, m_clock.elapsed()});
        ++live;
        emit renderStarted(tile);
        // Rendered at the screen's own resolution, not scaled up from view pixels.
        const FVDocument::TileJob job =
            doc->tileJob(tile.page, tile.unitRect, float(tile.scale * tile.pixelRatio), tile.rotation);
        const Budget budget = m_budget;
        std::shared_ptr<Mailbox> mailbox = m_mailbox;
        QtConcurrent::run(renderPool(), [mailbox, job, id, tile, state, budget]() {
            QString reason;
            QImage img = renderWithinBudget(job, state->abort, state->over, budget, &reason);
            if (!img.isNull())
                img.setDevicePixelRatio(tile.pixelRatio);
            const bool aborted = state->abort.load();
            QMutexLocker lock(&mailbox->mutex);
            if (FVDocRenderQueue* q = mailbox->queue)
                QMetaObject::invokeMethod(
                    q, [q, id, tile, img, aborted, reason]() { q->finished(id, tile, img, aborted, reason); },
                    Qt::QueuedConnection);
        });
    }
    if (!m_running.isEmpty() && !m_watch->isActive())
        m_watch->start();
}

void FVDocRenderQueue::giveUpOverdue()
{
    // A second of grace for a render that stops by itself at its budget.
    const qint64 limit = m_budget.msecs + 1000;
    QList<Tile> overdue;
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (!it->state->abort.load() && m_clock.elapsed() - it->startedMs > limit) {
            it->state->over = OverTime;
            cancel(*it);
            overdue << it->tile;
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
    if (m_running.isEmpty())
        m_watch->stop();
    for (const Tile& t : overdue)
        emit tileReady(t, QImage(), budgetReason(OverTime));
    if (!overdue.isEmpty()) {
        startJobs();
        if (!isBusy())
            emit idle();
    }
}

void FVDocRenderQueue::finished(quint64 id, const Tile& tile, const QImage& image, bool aborted,
                                const QString& reason)
{
    const auto it = m_running.constFind(id);
    if (it == m_running.constEnd())
        return;   // stopped meanwhile
    // A render that ended just before it was told to stop is not wanted either.
    const bool cancelled = aborted || it->state->abort.load();
    m_running.erase(it);
    if (m_running.isEmpty())
        m_watch->stop();
    if (!cancelled)
        emit tileReady(tile, image, reason);
    startJobs();
    if (!isBusy())
        emit idle();
}

// The render as its worker and its waiter both see it; the worker's copy outlives a waiter that
// gave up.
struct FVDocPageRender::Shared {
    std::atomic<bool> abort{false};
    std::atomic<int> over{WithinBudget};
    QMutex mutex;
    QWaitCondition done;
    bool finished = false; // under mutex, with image and reason
    QImage image;
    QString reason;
};

FVDocPageRender::FVDocPageRender(FVDocument* doc, int page, double scale, const FVDocRenderQueue::Budget& budget)
    : m(std::make_shared<Shared>()), m_budget(budget)
{
    if (!doc || page < 1 || page > doc->getPageCount()) {
        m->finished = true;
        return;
    }
    start(doc->tileJob(page, QRectF(QPointF(0, 0), doc->getPageSizeF(page)), scale, 0));
}

FVDocPageRender::FVDocPageRender(const FVDocument::TileJob& job, const FVDocRenderQueue::Budget& budget)
    : m(std::make_shared<Shared>()), m_budget(budget)
{
    start(job);
}

void FVDocPageRender::start(const FVDocument::TileJob& job)
{
    m_clock.start();
    std::shared_ptr<Shared> s = m;
    const FVDocRenderQueue::Budget budget = m_budget;
    QtConcurrent::run(renderPool(), [s, job, budget]() {
        QString reason;
        ++g_pageRendersDrawing;
        QImage img = renderWithinBudget(job, s->abort, s->over, budget, &reason);
        // Before the waiter can see the image: a render it has is no longer drawing.
        --g_pageRendersDrawing;
        QMutexLocker lock(&s->mutex);
        // Only the waiting side holds the pixels: a worker slow to end must not keep them from
        // going back to the document's render memory for the next page.
        s->image = std::move(img);
        s->reason = reason;
        s->finished = true;
        s->done.wakeAll();
    });
}

FVDocPageRender::~FVDocPageRender() { m->abort = true; }

int FVDocPageRender::drawingCount() { return g_pageRendersDrawing.load(); }

QImage FVDocPageRender::wait(const std::function<bool()>& stop, QString* reason)
{
    QElapsedTimer clock;
    clock.start();
    // A second of grace for a render that stops by itself at its budget, as in the page view.
    const qint64 limit = m_budget.msecs + 1000;
    QMutexLocker lock(&m->mutex);
    while (!m->finished) {
        if (stop && stop()) {
            m->abort = true;
            return QImage();
        }
        if (clock.elapsed() > limit) {
            m->over = OverTime;
            m->abort = true;
            if (reason)
                *reason = budgetReason(OverTime);
            return QImage();
        }
        m->done.wait(&m->mutex, 20);
    }
    if (reason)
        *reason = m->reason;
    return std::exchange(m->image, QImage());
}

bool FVDocPageRender::poll(QImage* image, QString* reason)
{
    QMutexLocker lock(&m->mutex);
    if (m->finished) {
        *image = m->image;
        *reason = m->reason;
        return true;
    }
    // A second of grace for a render that stops by itself at its budget, as in wait().
    if (!m_clock.isValid() || m_clock.elapsed() <= m_budget.msecs + 1000)
        return false;
    m->over = OverTime;
    m->abort = true;
    *image = QImage();
    *reason = budgetReason(OverTime);
    return true;
}
