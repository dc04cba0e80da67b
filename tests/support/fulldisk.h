#pragma once

// Runs a save as if the disk were full: the process's file-size limit is lowered to
// `limitBytes` for the call, with SIGXFSZ ignored so that a write past the limit fails with
// EFBIG (the system's "File too large") instead of killing the process. The test program
// runs as CTest's child, so nothing else is affected; the old limit is restored after.
// (A forked child would hang on locks held by Qt's worker threads at the fork.)

#include <QString>

#include <functional>
#include <signal.h>
#include <sys/resource.h>

struct FullDiskResult {
    bool ran = false;   // the limit was in force during the call
    bool ok = false;    // what the save returned
    QString error;      // the error text the save gave
};

// `save` returns success and fills its error text.
inline FullDiskResult saveOnFullDisk(qint64 limitBytes, const std::function<bool(QString*)>& save)
{
    FullDiskResult r;
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return r;
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit lim = old;
    lim.rlim_cur = rlim_t(limitBytes);
    r.ran = setrlimit(RLIMIT_FSIZE, &lim) == 0;
    if (r.ran)
        r.ok = save(&r.error);
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    return r;
}
