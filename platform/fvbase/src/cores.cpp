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

// Whole cores for `quota` microseconds of CPU time in every `period`, rounded up; 0: no bound.
int coresOf(qint64 quota, qint64 period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    return int(qMax<qint64>(1, (quota + period - 1) / period));
}

QByteArray firstLine(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readLine().simplified() : QByteArray();
}

// Whole cores a cgroup v2 folder's cpu.max ("<quota> <period>", "max <period>" when unlimited) allows; 0: none.
int cpuMaxCores(const QString& folder)
{
    const QList<QByteArray> parts = firstLine(folder + QStringLiteral("/cpu.max")).split(' ');
    if (parts.size() != 2)
        return 0;
    bool quotaOk = false, periodOk = false;
    const qint64 quota = parts[0].toLongLong(&quotaOk), period = parts[1].toLongLong(&periodOk);
    return quotaOk && periodOk ? coresOf(quota, period) : 0;
}

// Whole cores a cgroup v1 cpu folder's cpu.cfs_quota_us ("-1" when unlimited) over its
// cpu.cfs_period_us allows; 0: none.
int cfsQuotaCores(const QString& folder)
{
    bool quotaOk = false, periodOk = false;
    const qint64 quota = firstLine(folder + QStringLiteral("/cpu.cfs_quota_us")).toLongLong(&quotaOk);
    const qint64 period = firstLine(folder + QStringLiteral("/cpu.cfs_period_us")).toLongLong(&periodOk);
    return quotaOk && periodOk ? coresOf(quota, period) : 0;
}

// The least cores `cores` finds in the folders from `group` up to `mount`; 0 when none bounds.
int lowestAlong(const QString& mount, const QString& group, int (*cores)(const QString&))
{
    const QString top = QDir::cleanPath(mount);
    QString folder = QDir::cleanPath(group);
    int lowest = 0;
    for (;;) {
        const int found = cores(folder);
        if (found > 0 && (lowest == 0 || found < lowest))
            lowest = found;
        if (folder == top || !folder.startsWith(top + QLatin1Char('/')))
            return lowest;
        folder.truncate(folder.lastIndexOf(QLatin1Char('/')));
    }
}

// This process's group in one hierarchy of a /proc/<pid>/cgroup file: cgroup v2's ("0::<path>")
// when `controller` is empty, else the v1 hierarchy's that carries it ("4:cpu,cpuacct:<path>").
QString groupOf(const QByteArray& cgroups, const QByteArray& controller)
{
    for (const QByteArray& line : cgroups.split('\n')) {
        const int first = line.indexOf(':'), second = line.indexOf(':', first + 1);
        if (first < 0 || second < 0)
            continue;
        const QByteArray id = line.left(first), controllers = line.mid(first + 1, second - first - 1);
        const bool wanted =
            controller.isEmpty() ? id == "0" && controllers.isEmpty() : controllers.split(',').contains(controller);
        if (wanted)
            return QString::fromUtf8(line.mid(second + 1));
    }
    return QString();
}

// The folders of `path` (a group of the hierarchy) and of the hierarchy's top, under `root`, as the
// first mount of a /proc/<pid>/mountinfo file whose type is `type` and whose options hold
// `option` (any when empty) shows them; false without one.
bool groupFolder(const QByteArray& mountInfo, const QString& path, const QByteArray& type, const QByteArray& option,
                 const QString& root, QString* mount, QString* group)
{
    // "/..": a group outside this process's cgroup namespace, whose folders it cannot see.
    if (path.isEmpty() || path.startsWith(QLatin1String("/..")))
        return false;
    // "<id> <parent> <dev> <root> <mount point> <options> [optional...] - <type> <source> <options>"
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        const int dash = f.indexOf("-");
        if (dash < 5 || dash + 3 >= f.size() || f[dash + 1] != type
            || (!option.isEmpty() && !f[dash + 3].split(',').contains(option)))
            continue;
        const QString top = QString::fromUtf8(f[3]), point = QString::fromUtf8(f[4]);
        // The mount shows the hierarchy from `top` on; a group outside it is seen from the mount's top.
        QString inside = path;
        if (top != QLatin1String("/"))
            inside = path == top || path.startsWith(top + QLatin1Char('/')) ? path.mid(top.size()) : QString();
        *mount = QDir::cleanPath(root + QLatin1Char('/') + point);
        *group = QDir::cleanPath(*mount + QLatin1Char('/') + inside);
        return true;
    }
    return false;
}

QByteArray wholeFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The quota's cores, read once: the pools are sized when they are made, and most only once.
int quotaOfProcess()
{
    static const int cores = processCpuLimit(QStringLiteral("/proc/self"), QStringLiteral("/"));
    return cores;
}

// Sizes QtConcurrent::run's pool when the application object is made, for every program. Long jobs
// have longJobPool; the short ones here (a font load, memory given back) keep four threads on a
// machine of one or two cores, so that one waiting for the disk does not hold up the others.
void fitGlobalPool()
{
    constexpr int kJobsSideBySide = 4;
    QThreadPool::globalInstance()->setMaxThreadCount(qMax(usableCores(), kJobsSideBySide));
}
Q_COREAPP_STARTUP_FUNCTION(fitGlobalPool)

// A job still running when the application object goes would outlive what it uses.
void waitForLongJobs() { longJobPool()->waitForDone(); }

} // namespace

QThreadPool* longJobPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // The jobs are the user's own, a few per window: no cap that would make one wait.
        p->setMaxThreadCount(256);
        if (QCoreApplication::instance())
            qAddPostRoutine(&waitForLongJobs);
        return p;
    }();
    return pool;
}

int cgroupCpuLimit(const QString& mount, const QString& group) { return lowestAlong(mount, group, &cpuMaxCores); }

int processCpuLimit(const QString& proc, const QString& root)
{
    const QByteArray cgroups = wholeFile(proc + QStringLiteral("/cgroup"));
    const QByteArray mountInfo = wholeFile(proc + QStringLiteral("/mountinfo"));
    // On a hybrid system both hierarchies exist; the CPU controller is on one of them, and the
    // lower quota bounds in any case.
    int lowest = 0;
    QString mount, group;
    if (groupFolder(mountInfo, groupOf(cgroups, QByteArray()), "cgroup2", QByteArray(), root, &mount, &group))
        lowest = cgroupCpuLimit(mount, group);
    if (groupFolder(mountInfo, groupOf(cgroups, "cpu"), "cgroup", "cpu", root, &mount, &group)) {
        const int v1 = lowestAlong(mount, group, &cfsQuotaCores);
        if (v1 > 0 && (lowest == 0 || v1 < lowest))
            lowest = v1;
    }
    return lowest;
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
