#pragma once
// How many threads the program keeps busy at once: the cores this process may run on, which
// the machine's core count overstates under taskset or a container's CPU quota.

#include "fvbase_global.h"

#include <QString>

class QThreadPool;

namespace fvbase {

// The cores this process may use: its CPU affinity, lowered to processCpuLimit's quota; at least 1.
// Qt's global thread pool (QtConcurrent::run's) is sized to it, at least 4, when the application
// object is made.
FVBASE_EXPORT int usableCores();

// The pool for long jobs the user starts and waits for (an export, a conversion, a document
// check): each gets a thread at once, so that none queues behind the others, and the end of the
// application waits for those still running, as it does for Qt's global pool.
FVBASE_EXPORT QThreadPool* longJobPool();

// Whole cores (rounded up) that the lowest cpu.max quota allows from the control group folder
// `group` up to the cgroup v2 mount folder `mount`; 0 when no quota is set there.
FVBASE_EXPORT int cgroupCpuLimit(const QString& mount, const QString& group);

// Whole cores (rounded up) that the least CPU quota of a process's control group or of a group
// above it allows, cgroup v2's cpu.max or cgroup v1's cpu.cfs_quota_us over cpu.cfs_period_us;
// 0 when none is set or the files cannot be read. `proc` holds the process's "cgroup" and
// "mountinfo" files ("/proc/self"); their mount points are read under `root` ("/").
FVBASE_EXPORT int processCpuLimit(const QString& proc, const QString& root);

} // namespace fvbase
