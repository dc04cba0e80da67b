// The page view's tile renders: several at once on worker threads, each told to
// stop as soon as the view no longer wants it (zoom, rotation, scrolling, closing).
// Nothing here waits for a worker: a render the view gives up is left to end on its own
// hold of the document, and one that passes its time or memory budget is given up.
#ifndef FVDOCRENDERQUEUE_H
#define FVDOCRENDERQUEUE_H

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <atomic>
#include <functional>
#include <memory>

#include "FVDocument.h"

class QTimer;

class FVDocRenderQueue : public QObject
{
    Q_OBJECT
public:
    struct Tile {
        int page = 0;
        int block = 0;
        float scale = 0;      // view pixels per page unit
        int rotation = 0;     // degrees clockwise
        QRectF unitRect;      // page units the tile shows
        quint64 generation = 0;   // the view's content generation it was asked for
        qreal pixelRatio = 1;     // device pixels per view pixel of the screen it is shown on
        bool sameAs(const Tile& o) const
        {
            return page == o.page && block == o.block && scale == o.scale && rotation == o.rotation
                   && generation == o.generation && pixelRatio == o.pixelRatio && unitRect == o.unitRect;
        }
    };

    // What one render may take before it is given up and its page shown as unreadable.
    struct Budget {
        qint64 msecs = 30000;                // wall time
        qint64 bytes = 2048LL * 1024 * 1024; // what the render allocates for itself
    };

    explicit FVDocRenderQueue(QObject* parent = nullptr);
    ~FVDocRenderQueue() override; // stops the renders without waiting for them

    // The document rendered from; stops every render of the previous one first.
    void setDocument(FVDocument* doc);
    // What the view wants, most wanted first. Running renders of tiles not in the
    // list stop; new ones start while threads are free.
    void setWanted(const QList<Tile>& tiles);
    // Tells every render to stop and forgets them at once; their results are dropped.
    void stop();
    // Waits up to `msecs` for the renders of every queue, given up ones too, to end; true when
    // none runs any more.
    static bool waitForWorkers(int msecs);
    // Runs `work` on the renders' workers (other reads of a document that must not hold up the
    // GUI); waitForWorkers waits for it too.
    static void runOnWorker(std::function<void()> work);
    // The budget every new queue and comparison render starts with (Budget() unless set).
    static Budget defaultBudget();
    static void setDefaultBudget(const Budget& b);
    // Runs `job` on the calling thread within `budget`, as the view's renders run: asked between
    // page objects, `stop` (may be empty) ends it; past the budget it is null with the budget's
    // reason in *reason ("页面内容过于复杂，渲染超时", "页面内容所需内存过多").
    static QImage renderWithin(const FVDocument::TileJob& job, const Budget& budget, const std::function<bool()>& stop,
                               QString* reason);
    Budget budget() const { return m_budget; }
    void setBudget(const Budget& b) { m_budget = b; }

    bool isBusy() const { return !m_running.isEmpty() || !m_wanted.isEmpty(); }
    int runningCount() const { return m_running.size(); }
    int maxThreads() const;
    void setMaxThreads(int n);
    // Renders stopped early since the queue was made (tests and timing).
    quint64 cancelledCount() const { return m_cancelled; }

signals:
    // A render begins (what a view asks for, as tests and timing count it).
    void renderStarted(const FVDocRenderQueue::Tile& tile);
    // A finished tile; `image` is null when the page could not be rendered, and then
    // `reason` says why when the engine knows. A reason beside an image says why the page
    // could be drawn only in part.
    void tileReady(const FVDocRenderQueue::Tile& tile, const QImage& image, const QString& reason);
    // The last render running ended (a given-up one too, which brings no tile) with nothing
    // left to start.
    void idle();

private:
    struct JobState;
    struct Mailbox;
    struct Running {
        Tile tile;
        std::shared_ptr<JobState> state;
        qint64 startedMs = 0; // on m_clock
    };
    void startJobs();
    void cancel(Running& r);
    void finished(quint64 id, const Tile& tile, const QImage& image, bool aborted, const QString& reason);
    // Gives up the renders that passed their time without stopping (an engine call that never
    // asks whether to stop); their pages are told unreadable.
    void giveUpOverdue();

    std::shared_ptr<Mailbox> m_mailbox;
    QTimer* m_watch;
    QElapsedTimer m_clock;
    Budget m_budget;
    int m_maxThreads;
    QPointer<FVDocument> m_doc;
    QList<Tile> m_wanted;
    QHash<quint64, Running> m_running;
    quint64 m_nextId = 1;
    quint64 m_cancelled = 0;
};

Q_DECLARE_METATYPE(FVDocRenderQueue::Tile)

// One render of a whole page on the queue's workers, with the page view's budget, for a thread
// that must have the image before it goes on (a comparison). The waiting thread is never the GUI
// thread: it waits only as long as the budget, and gives up at once when asked to stop.
class FVDocPageRender {
public:
    // Starts rendering `page` of `doc` (not owned; made on its thread's side of the document's
    // life) at `scale` view pixels per page unit.
    FVDocPageRender(FVDocument* doc, int page, double scale,
                    const FVDocRenderQueue::Budget& budget = FVDocRenderQueue::defaultBudget());
    // Starts `job` (a tile or print job of a document) the same way.
    explicit FVDocPageRender(const FVDocument::TileJob& job,
                             const FVDocRenderQueue::Budget& budget = FVDocRenderQueue::defaultBudget());
    // Tells an unfinished render to stop and leaves it to end on its own.
    ~FVDocPageRender();
    FVDocPageRender(const FVDocPageRender&) = delete;
    FVDocPageRender& operator=(const FVDocPageRender&) = delete;

    // The page image once rendered, handed over (a second wait gives null); null when `stop`
    // answered true (asked every 20 ms), when the budget passed, or when the engine failed, the
    // last two with *reason set.
    QImage wait(const std::function<bool()>& stop, QString* reason = nullptr);
    // Without waiting: false while the render runs within its budget; else true, with what
    // wait() would answer in *image and *reason. For a thread that must not wait (the GUI).
    bool poll(QImage* image, QString* reason);
    // Page renders their workers are drawing now, given up ones too (tests and timing).
    static int drawingCount();

private:
    void start(const FVDocument::TileJob& job);
    QElapsedTimer m_clock;
    struct Shared;
    std::shared_ptr<Shared> m;
    FVDocRenderQueue::Budget m_budget;
};

#endif
