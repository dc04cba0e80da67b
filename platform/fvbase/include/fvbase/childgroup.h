#pragma once
// Child programs that start programs of their own (an office converter) run in a process group
// of their own; these helpers end that group with the program that started it, and measure it.

#include "fvbase_global.h"

#include <QtGlobal>

namespace fvbase {

// Made once in the program that starts guarded children, before the first one (thread-safe):
// the line the guards watch, which closes only when this program ends, however it ends. False
// when the system refuses it; children then start unguarded.
FVBASE_EXPORT bool prepareChildGroupGuard();

// Called in a forked child before its program starts (async-signal-safe), after the child has
// made itself the leader of a process group (setsid): leaves behind a watcher process that kills
// that whole group once the program that prepared the guard ends, and goes away by itself once
// the group has ended.
FVBASE_EXPORT void guardChildGroup();

// Resident memory in kB of every process of the process group `group`; 0 when none can be read.
FVBASE_EXPORT qint64 groupResidentKb(qint64 group);

// Resident memory in kB of the process `pid` and every process below it (its children, theirs,
// whatever group or session they run in); 0 when none can be read.
FVBASE_EXPORT qint64 treeResidentKb(qint64 pid);

} // namespace fvbase
