#include "fvbase/childgroup.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fvbase {

namespace {
// The read end every watcher waits on; the write end stays open in this program only (close on
// exec), so the line reads as ended once the program is gone.
int g_watchFd = -1;

// How often a watcher looks whether its group still has a process (milliseconds).
const int kWatchMs = 500;

[[noreturn]] void watch(pid_t group)
{
    // Out of the group, so that the group can empty without it.
    ::setpgid(0, 0);
    for (;;) {
        pollfd line{g_watchFd, POLLIN, 0};
        const int r = ::poll(&line, 1, kWatchMs);
        if (r > 0 || (r < 0 && errno != EINTR)) {
            // Read ready means end of line: the program that started the group has ended.
            ::kill(-group, SIGKILL);
            ::_exit(0);
        }
        if (::kill(-group, 0) != 0 && errno == ESRCH)
            ::_exit(0);
    }
}

// One process-group read of /proc: for each process, its parent, group and resident kB.
struct ProcEntry {
    qint64 parent = 0;
    qint64 group = 0;
    qint64 residentKb = 0;
};

QHash<qint64, ProcEntry> readProcesses()
{
    QHash<qint64, ProcEntry> all;
    const long pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
    const QStringList ids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        bool ok = false;
        const qint64 pid = id.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name is in parentheses and may hold spaces: the fields start after the last one.
        const int close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> f = line.mid(close + 2).split(' ');
        // state ppid pgrp ... rss is field 24 of the whole line, 22 after the name.
        if (f.size() < 22)
            continue;
        ProcEntry e;
        e.parent = f.at(1).toLongLong();
        e.group = f.at(2).toLongLong();
        e.residentKb = f.at(21).toLongLong() * pageKb;
        all.insert(pid, e);
    }
    return all;
}
} // namespace

bool prepareChildGroupGuard()
{
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        g_watchFd = fds[0];
        // fds[1] is held for the program's life: its end is the signal.
    });
    return g_watchFd >= 0;
}

void guardChildGroup()
{
    if (g_watchFd < 0)
        return;
    const pid_t group = ::getpgrp();
    // Twice forked, so that the watcher is nobody's child here: the program this child becomes
    // never waits for it.
    const pid_t middle = ::fork();
    if (middle < 0)
        return;
    if (middle == 0) {
        if (::fork() == 0) {
            // Nothing of the child's but the line: no pipe of the child's program stays open.
            if (::dup2(g_watchFd, 0) == 0) {
                g_watchFd = 0;
                if (::syscall(SYS_close_range, 1u, ~0u, 0u) != 0)
                    for (int fd = 1; fd < 4096; ++fd)
                        ::close(fd);
                watch(group);
            }
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
}

qint64 groupResidentKb(qint64 group)
{
    if (group <= 0)
        return 0;
    qint64 sum = 0;
    const QHash<qint64, ProcEntry> all = readProcesses();
    for (const ProcEntry& e : all)
        if (e.group == group)
            sum += e.residentKb;
    return sum;
}

qint64 treeResidentKb(qint64 pid)
{
    if (pid <= 0)
        return 0;
    // Each process's threads name its children: a walk down reads only the tree's own files.
    // Where the system keeps no such list, one read of every process gives the same tree.
    const bool listed = QFile::exists(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    const QHash<qint64, ProcEntry> all = listed ? QHash<qint64, ProcEntry>() : readProcesses();
    QMultiHash<qint64, qint64> parented;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        parented.insert(it->parent, it.key());
    const long pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
    const auto resident = [&](qint64 p) -> qint64 {
        if (!listed)
            return all.value(p).residentKb;
        QFile statm(QStringLiteral("/proc/%1/statm").arg(p));
        return statm.open(QIODevice::ReadOnly) ? statm.readLine().split(' ').value(1).toLongLong() * pageKb : 0;
    };
    const auto children = [&](qint64 p) {
        if (!listed)
            return parented.values(p);
        QList<qint64> found;
        const QStringList tasks =
            QDir(QStringLiteral("/proc/%1/task").arg(p)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& t : tasks) {
            QFile list(QStringLiteral("/proc/%1/task/%2/children").arg(p).arg(t));
            if (list.open(QIODevice::ReadOnly))
                for (const QByteArray& c : list.readAll().split(' '))
                    if (const qint64 child = c.trimmed().toLongLong())
                        found << child;
        }
        return found;
    };
    qint64 sum = 0;
    QList<qint64> todo{pid};
    QSet<qint64> seen;
    while (!todo.isEmpty()) {
        const qint64 p = todo.takeLast();
        if (seen.contains(p))
            continue;
        seen.insert(p);
        sum += resident(p);
        todo += children(p);
    }
    return sum;
}

} // namespace fvbase
