#pragma once
// How many threads the program keeps busy at once: the cores this process may run on, which
// the machine's core count overstates under taskset or a container's CPU quota.

#include "fvbase_global.h"

#include <QString>

namespace fvbase {

// The cores this process may use: its CPU affinity, lowered to the cgroup v2 cpu.max quota of
// its control group or of any group above it (whole cores, rounded up); at least 1.
// Qt's global thread pool (QtConcurrent::run's) is sized to it, at least 4 so that long jobs run side by
// side, when the application object is made.
FVBASE_EXPORT int usableCores();

// Whole cores (rounded up) that the lowest cpu.max quota allows from the control group folder
// `group` up to the cgroup v2 mount folder `mount`; 0 when no quota is set there.
FVBASE_EXPORT int cgroupCpuLimit(const QString& mount, const QString& group);

} // namespace fvbase
