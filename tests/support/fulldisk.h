#pragma once

// Runs a save as if the disk were full: the process's file-size limit is lowered to
// `limitBytes` for the call, with SIGXFSZ ignored so that a write past the limit fails with
// EFBIG (the system's "File too large") instead of killing the process. The test program
// runs as CTest's child, so nothing else is affected; the old limit is restored after.
// (A forked child would hang on locks held by Qt's worker threads at the fork.)

#include <QFile>
#include <QString>

#include <functional>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Runs a save into `folder` made read-only (0555) for the call. Root ignores folder
// permissions, so the thread also gives up overriding them for the call (the capability
// stays permitted and is taken back after). `ran` is false when neither could be set up.
inline FullDiskResult saveInReadOnlyFolder(const QString& folder, const std::function<bool(QString*)>& save)
{
    FullDiskResult r;
    const QFile::Permissions before = QFile::permissions(folder);
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                           | QFile::ReadOther | QFile::ExeOther))
        return r;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{}, saved[2]{};
    const bool haveCaps = syscall(SYS_capget, &header, caps) == 0;
    if (haveCaps) {
        saved[0] = caps[0];
        saved[1] = caps[1];
        caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        r.ran = syscall(SYS_capset, &header, caps) == 0;
    }
    if (r.ran) { // really unwritable now?
        QFile probe(folder + QStringLiteral("/.write-probe"));
        r.ran = !probe.open(QIODevice::WriteOnly);
        if (!r.ran)
            probe.remove();
    }
    if (r.ran)
        r.ok = save(&r.error);
    if (haveCaps)
        syscall(SYS_capset, &header, saved);
    QFile::setPermissions(folder, before);
    return r;
}
