// A container's CPU quota, as cgroup v2 states it in cpu.max files along the control group's
// folders and cgroup v1 in cpu.cfs_quota_us and cpu.cfs_period_us, lowers the cores the program's
// pools use.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "fvbase/cores.h"

// Both tests build small cgroup trees in a temporary folder, so the results don't depend on the
// machine's own quota. An expected 0 means no limit was found.
class TestFVBaseCores : public QObject {
    Q_OBJECT
private slots:
    void quotaAlongTheGroups_data()
    {
        // cpu.max of the mount's top folder, of the group above ours, of ours ("" for none).
        QTest::addColumn<QByteArray>("top");
        QTest::addColumn<QByteArray>("parent");
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<int>("cores");
        // The word max in place of a quota means the group sets no limit, so two such groups still
        // give 0.
        QTest::newRow("none set") << QByteArray() << QByteArray("max 100000\n") << QByteArray("max 100000\n") << 0;
        QTest::newRow("half a core") << QByteArray() << QByteArray() << QByteArray("50000 100000\n") << 1;
        // The limit is quota divided by period, rounded up: 150000 / 100000 is 1.5 and gives 2.
        // Rounding up also keeps half a core from becoming 0, which would read as no limit.
        QTest::newRow("part cores round up") << QByteArray() << QByteArray() << QByteArray("150000 100000\n") << 2;
        // The smallest limit on the way up counts: the group itself allows 4 cores, its parent 2,
        // so the answer is 2.
        QTest::newRow("the group above is lower")
            << QByteArray() << QByteArray("200000 100000\n") << QByteArray("400000 100000\n") << 2;
        QTest::newRow("ours is lower") << QByteArray() << QByteArray("300000 100000\n") << QByteArray("100000 100000\n")
                                       << 1;
        // The quota stands only in the mount's top folder, so the walk from the group upwards has
        // to include that folder.
        QTest::newRow("the container's own top") << QByteArray("300000 100000\n") << QByteArray() << QByteArray() << 3;
        // Text that isn't a number gives the same 0 as no quota.
        QTest::newRow("unreadable") << QByteArray() << QByteArray() << QByteArray("two cores\n") << 0;
    }
    void quotaAlongTheGroups()
    {
        QFETCH(QByteArray, top);
        QFETCH(QByteArray, parent);
        QFETCH(QByteArray, own);
        QFETCH(int, cores);
        QTemporaryDir mount;
        const QString group = mount.filePath(QStringLiteral("user.slice/app"));
        QVERIFY(QDir().mkpath(group));
        const QList<QPair<QString, QByteArray>> files = {
            {mount.path(), top}, {mount.filePath(QStringLiteral("user.slice")), parent}, {group, own}};
        // An empty column leaves cpu.max out of that folder altogether, so the walk must also get
        // past folders without the file.
        for (const auto& f : files) {
            if (f.second.isEmpty())
                continue;
            // The file closes at the end of each round, which puts its bytes on disk before the
            // limit is read below.
            QFile max(f.first + QStringLiteral("/cpu.max"));
            QVERIFY(max.open(QIODevice::WriteOnly));
            max.write(f.second);
        }
        QCOMPARE(fvbase::cgroupCpuLimit(mount.path(), group), cores);
    }

    void quotaOfTheProcess_data()
    {
        // The process's cgroup and mountinfo files, and the files under the made-up root ("path=text").
        QTest::addColumn<QByteArray>("cgroup");
        QTest::addColumn<QByteArray>("mounts");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("cores");
        // In a mountinfo line the fourth field is the group mounted, the fifth the mount point,
        // and the controllers stand in the options at the end. The cpuset line comes first, so
        // taking the first v1 mount would pick the wrong hierarchy.
        const QByteArray v1 = "34 31 0:31 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
                              "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n";
        const QByteArray unified = "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
        // Paths here are relative to the made-up root, while the mount table names the same
        // folders from "/".
        const QString cpu = QStringLiteral("sys/fs/cgroup/cpu,cpuacct/app/");
        // The cpuset hierarchy's folder holds a quota that is not the CPU controller's.
        const QStringList cpuset = {QStringLiteral("sys/fs/cgroup/cpuset/app/cpu.cfs_quota_us=50000"),
                                    QStringLiteral("sys/fs/cgroup/cpuset/app/cpu.cfs_period_us=100000")};
        // The CPU controller's files give 1.5 cores, so 2. The cpuset folder's 50000 / 100000
        // would give 1, so a mix-up of the two hierarchies shows in the result.
        QTest::newRow("v1 part cores round up")
            << QByteArray("3:cpuset:/app\n4:cpu,cpuacct:/app\n") << v1
            << (QStringList{cpu + "cpu.cfs_quota_us=150000", cpu + "cpu.cfs_period_us=100000"} + cpuset) << 2;
        // In cgroup v1 a quota of -1 means unlimited, so it must not be divided by the period.
        QTest::newRow("v1 no quota") << QByteArray("4:cpu,cpuacct:/app\n") << v1
                                     << QStringList{cpu + "cpu.cfs_quota_us=-1", cpu + "cpu.cfs_period_us=100000"} << 0;
        // The group allows 4 cores and the hierarchy's top folder 1; the lower one wins, as with
        // cpu.max.
        QTest::newRow("v1 the top is lower")
            << QByteArray("4:cpu,cpuacct:/app\n") << v1
            << QStringList{cpu + "cpu.cfs_quota_us=400000", cpu + "cpu.cfs_period_us=100000",
                           "sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us=100000",
                           "sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us=100000"}
            << 1;
        // A container without its own cgroup namespace mounts its group as the hierarchy's top.
        QTest::newRow("v1 group mounted as the top")
            << QByteArray("4:cpu,cpuacct:/docker/abc\n")
            << QByteArray("32 31 0:29 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro - cgroup cgroup rw,cpu,cpuacct\n")
            << QStringList{"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us=200000",
                           "sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us=100000"}
            << 2;
        // A quota without its period can't be turned into cores, so it counts as no limit.
        QTest::newRow("v1 files missing")
            << QByteArray("4:cpu,cpuacct:/app\n") << v1 << QStringList{cpu + "cpu.cfs_quota_us=150000"} << 0;
        // With both versions mounted, each gives its own limit and the smaller holds: v1 gives 1
        // and v2 gives 3, so 1. The next row turns this round, with 4 and 2.
        QTest::newRow("hybrid v1 lower") << QByteArray("4:cpu,cpuacct:/app\n0::/app\n") << (v1 + unified)
                                         << QStringList{cpu + "cpu.cfs_quota_us=100000",
                                                        cpu + "cpu.cfs_period_us=100000",
                                                        "sys/fs/cgroup/unified/app/cpu.max=300000 100000"}
                                         << 1;
        QTest::newRow("hybrid v2 lower") << QByteArray("4:cpu,cpuacct:/app\n0::/app\n") << (v1 + unified)
                                         << QStringList{cpu + "cpu.cfs_quota_us=400000",
                                                        cpu + "cpu.cfs_period_us=100000",
                                                        "sys/fs/cgroup/unified/app/cpu.max=200000 100000"}
                                         << 2;
        // On a pure v2 system the process's group is the line starting with "0::". 250000 / 100000
        // is 2.5, so 3.
        QTest::newRow("v2 only") << QByteArray("0::/user.slice/app\n")
                                 << QByteArray("29 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw,nsdelegate\n")
                                 << QStringList{"sys/fs/cgroup/user.slice/app/cpu.max=250000 100000"} << 3;
        // The quota files are in their usual place, but without a mount table nothing leads to
        // them, so the answer is 0.
        QTest::newRow("no mount table") << QByteArray("4:cpu,cpuacct:/app\n") << QByteArray()
                                        << QStringList{cpu + "cpu.cfs_quota_us=100000",
                                                       cpu + "cpu.cfs_period_us=100000"}
                                        << 0;
    }
    void quotaOfTheProcess()
    {
        QFETCH(QByteArray, cgroup);
        QFETCH(QByteArray, mounts);
        QFETCH(QStringList, files);
        QFETCH(int, cores);
        QTemporaryDir root;
        const QDir top(root.path());
        QVERIFY(top.mkpath(QStringLiteral("proc")));
        QVERIFY(writeFile(top.filePath(QStringLiteral("proc/cgroup")), cgroup));
        // For the row without a mount table the file is left out, not written empty.
        if (!mounts.isEmpty())
            QVERIFY(writeFile(top.filePath(QStringLiteral("proc/mountinfo")), mounts));
        for (const QString& file : files) {
            // The path ends at the first equals sign and the rest is the content; the newline
            // added below ends the line as in the real files.
            const QString path = top.filePath(file.section(QLatin1Char('='), 0, 0));
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(writeFile(path, file.section(QLatin1Char('='), 1).toUtf8() + '\n'));
        }
        // The mount points in mountinfo are looked up below the second argument, which keeps the
        // test away from the machine's real /sys.
        QCOMPARE(fvbase::processCpuLimit(top.filePath(QStringLiteral("proc")), root.path()), cores);
    }

private:
    // A short write counts as failure. The file closes on return, so the code under test finds the
    // bytes on disk.
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
};

QTEST_GUILESS_MAIN(TestFVBaseCores)
#include "tst_fvbase_cores.moc"
