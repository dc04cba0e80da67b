#include "fvbase/cores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <thread>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace fvbase {

namespace {

// Whole cores a cpu.max file ("<quota> <period>", "max <period>" when unlimited) allows; 0: none.
int quotaCores(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readLine().simplified().split(' ');
    if (parts.size() != 2)
        return 0;
    bool quotaOk = false, periodOk = false;
    const qint64 quota = parts[0].toLongLong(&quotaOk), period = parts[1].toLongLong(&periodOk);
    if (!quotaOk || !periodOk || quota <= 0 || period <= 0)
        return 0;
    return int(qMax<qint64>(1, (quota + period - 1) / period));
}

// The cgroup v2 mount folder and this process's control group folder in it; false without one.
bool ownCgroup(QString* mount, QString* group)
{
    QFile cgroup(QStringLiteral("/proc/self/cgroup"));
    if (!cgroup.open(QIODevice::ReadOnly))
        return false;
    QString path;
    for (const QByteArray& line : cgroup.readAll().split('\n'))
        if (line.startsWith("0::"))
            path = QString::fromUtf8(line.mid(3));
    // "/..": a group outside this process's cgroup namespace, whose folders it cannot see.
    if (path.isEmpty() || path.startsWith(QLatin1String("/..")))
        return false;
    // "<id> <parent> <dev> <root> <mount point> <options> [optional...] - <type> <source> <options>"
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        const int dash = f.indexOf("-");
        if (dash < 5 || dash + 1 >= f.size() || f[dash + 1] != "cgroup2")
            continue;
        const QString root = QString::fromUtf8(f[3]), point = QString::fromUtf8(f[4]);
        // The mount shows the hierarchy from `root` on; a group outside it is seen from the mount's top.
        QString inside = path;
        if (root != QLatin1String("/"))
            inside = path == root || path.startsWith(root + QLatin1Char('/')) ? path.mid(root.size()) : QString();
        *mount = QDir::cleanPath(point);
        *group = QDir::cleanPath(point + QLatin1Char('/') + inside);
        return true;
    }
    return false;
}

// The quota's cores, read once: the pools are sized when they are made, and most only once.
int quotaOfProcess()
{
    static const int cores = [] {
        QString mount, group;
        return ownCgroup(&mount, &group) ? cgroupCpuLimit(mount, group) : 0;
    }();
    return cores;
}

// Sizes QtConcurrent::run's pool when the application object is made, for every program. The pool
// runs long, independent jobs (an export, an office conversion step, a font load), which must not
// queue behind each other on a machine of one or two cores; work spread over the cores sizes itself.
void fitGlobalPool()
{
    constexpr int kLongJobsSideBySide = 4;
    QThreadPool::globalInstance()->setMaxThreadCount(qMax(usableCores(), kLongJobsSideBySide));
}
Q_COREAPP_STARTUP_FUNCTION(fitGlobalPool)

} // namespace

int cgroupCpuLimit(const QString& mount, const QString& group)
{
    const QString top = QDir::cleanPath(mount);
    QString folder = QDir::cleanPath(group);
    int lowest = 0;
    for (;;) {
        const int cores = quotaCores(folder + QStringLiteral("/cpu.max"));
        if (cores > 0 && (lowest == 0 || cores < lowest))
            lowest = cores;
        if (folder == top || !folder.startsWith(top + QLatin1Char('/')))
            return lowest;
        folder.truncate(folder.lastIndexOf(QLatin1Char('/')));
    }
}

int usableCores()
{
    int cores = int(std::thread::hardware_concurrency());
#ifdef Q_OS_LINUX
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
#endif
    const int quota = quotaOfProcess();
    if (quota > 0 && (cores <= 0 || quota < cores))
        cores = quota;
    return qMax(1, cores);
}

} // namespace fvbase
