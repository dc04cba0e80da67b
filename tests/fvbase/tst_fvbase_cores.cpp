// A container's CPU quota, as cgroup v2 states it in cpu.max files along the control group's
// folders, lowers the cores the program's pools use.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "fvbase/cores.h"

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
        QTest::newRow("none set") << QByteArray() << QByteArray("max 100000\n") << QByteArray("max 100000\n") << 0;
        QTest::newRow("half a core") << QByteArray() << QByteArray() << QByteArray("50000 100000\n") << 1;
        QTest::newRow("part cores round up") << QByteArray() << QByteArray() << QByteArray("150000 100000\n") << 2;
        QTest::newRow("the group above is lower")
            << QByteArray() << QByteArray("200000 100000\n") << QByteArray("400000 100000\n") << 2;
        QTest::newRow("ours is lower") << QByteArray() << QByteArray("300000 100000\n") << QByteArray("100000 100000\n")
                                       << 1;
        QTest::newRow("the container's own top") << QByteArray("300000 100000\n") << QByteArray() << QByteArray() << 3;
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
        for (const auto& f : files) {
            if (f.second.isEmpty())
                continue;
            QFile max(f.first + QStringLiteral("/cpu.max"));
            QVERIFY(max.open(QIODevice::WriteOnly));
            max.write(f.second);
        }
        QCOMPARE(fvbase::cgroupCpuLimit(mount.path(), group), cores);
    }
};

QTEST_GUILESS_MAIN(TestFVBaseCores)
#include "tst_fvbase_cores.moc"
