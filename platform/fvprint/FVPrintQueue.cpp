/*
 * Answers questions about a CUPS print queue: whether it takes jobs, its highest job id, and
 * whether a newer job with a given title is there. The libcups functions are resolved at run time
 * into one shared table, built on first use; while that table is empty the answers are false, 0
 * and false. Both job questions walk the job list through one helper, each with a lambda that
 * collects its answer.
 */
#include "FVPrintQueue.h"

#include "Log.h"

#include <QLibrary>
#include <cups/cups.h>

namespace FVPrintQueue {

namespace {

// The CUPS calls the queue questions need, from libcups loaded on the first question: a window
// that never prints does not map it, nor the TLS, DNS-SD and D-Bus libraries it pulls in.
struct Cups {
    decltype(&cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&cupsGetOption) getOption = nullptr;
    decltype(&cupsFreeDests) freeDests = nullptr;
    decltype(&cupsGetJobs2) getJobs = nullptr;
    decltype(&cupsFreeJobs) freeJobs = nullptr;
    bool ok() const { return getNamedDest && getOption && freeDests && getJobs && freeJobs; }
};

template <typename F>
void resolve(QLibrary& lib, const char* name, F* fn)
{
    *fn = reinterpret_cast<F>(lib.resolve(name));
}

// Loaded once per process and kept (libcups is never unloaded); empty when it cannot be loaded.
const Cups& cups()
{
    static const Cups loaded = [] {
        Cups c;
        QLibrary lib(QStringLiteral("cups"), 2);
        if (lib.load()) {
            resolve(lib, "cupsGetNamedDest", &c.getNamedDest);
            resolve(lib, "cupsGetOption", &c.getOption);
            resolve(lib, "cupsFreeDests", &c.freeDests);
            resolve(lib, "cupsGetJobs2", &c.getJobs);
            resolve(lib, "cupsFreeJobs", &c.freeJobs);
        }
        if (!c.ok()) {
            Log::instance()->info(1, QStringLiteral("FVPrintQueue: libcups not usable: %1").arg(lib.errorString()));
            // One missing symbol empties the whole table, so callers need only test ok(). The
            // static keeps the outcome, so a failed load is not retried.
            c = Cups();
        }
        return c;
    }();
    return loaded;
}

template <typename F>
void forEachJob(const QString& printer, F visit)
{
    const Cups& c = cups();
    if (!c.ok())
        return;
    cups_job_t* jobs = nullptr;
    const QByteArray name = printer.toLocal8Bit();
    const int n = c.getJobs(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ALL);
    // cupsGetJobs2 returns -1 on failure: the loop is then skipped and nothing is freed. visit
    // must copy what it keeps, as the jobs are freed afterwards.
    for (int i = 0; i < n; ++i)
        visit(jobs[i]);
    if (n > 0)
        c.freeJobs(n, jobs);
}

} // namespace

bool isAccepting(const QString& printer)
{
    const Cups& c = cups();
    if (printer.isEmpty() || !c.ok())
        return false;
    const QByteArray name = printer.toLocal8Bit();
    cups_dest_t* dest = c.getNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest)
        return false;
    const char* accepting = c.getOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    // A queue that does not report the option counts as accepting. The test comes before freeDests
    // because the string belongs to dest.
    const bool ok = !accepting || qstrcmp(accepting, "true") == 0;
    c.freeDests(1, dest);
    return ok;
}

int lastJobId(const QString& printer)
{
    int id = 0;
    forEachJob(printer, [&id](const cups_job_t& job) { id = qMax(id, job.id); });
    return id;
}

bool hasJobSince(const QString& printer, int afterId, const QString& title)
{
    bool found = false;
    const QByteArray wanted = title.toLocal8Bit();
    forEachJob(printer, [&](const cups_job_t& job) {
        // With afterId 41, job 41 is passed over and job 42 counts if its title has the same
        // bytes.
        if (job.id > afterId && job.title && wanted == job.title)
            found = true;
    });
    return found;
}

} // namespace FVPrintQueue
