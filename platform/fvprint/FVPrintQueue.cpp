#include "FVPrintQueue.h"

#include <cups/cups.h>

namespace FVPrintQueue {

bool isAccepting(const QString& printer)
{
    if (printer.isEmpty())
        return false;
    const QByteArray name = printer.toLocal8Bit();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest)
        return false;
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const bool ok = !accepting || qstrcmp(accepting, "true") == 0;
    cupsFreeDests(1, dest);
    return ok;
}

namespace {
template <typename F>
void forEachJob(const QString& printer, F visit)
{
    cups_job_t* jobs = nullptr;
    const QByteArray name = printer.toLocal8Bit();
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < n; ++i)
        visit(jobs[i]);
    if (n > 0)
        cupsFreeJobs(n, jobs);
}
} // namespace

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
        if (job.id > afterId && job.title && wanted == job.title)
            found = true;
    });
    return found;
}

} // namespace FVPrintQueue
