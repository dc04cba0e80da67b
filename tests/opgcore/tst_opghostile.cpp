// Hostile packages made in the test: each is opened by a child process of this program, which
// reports whether the package opened, why not, and its peak resident memory.
#include "selfchild.h"
#include "OPGDocument.h"
#include "OpgTestUtil.h"
#include "hostilepackages.h"
#include "peakmemory.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

using namespace OpgTest;
using namespace hostile;

namespace {

const char kChildEnv[] = "OPG_HOSTILE_OPEN";
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds up to 256 MB of freed blocks in quarantine before it reuses them.
const qint64 kPeakLimitKb = (500 + 256) * 1024;
#else
const qint64 kPeakLimitKb = 500 * 1024;
#endif

// The child's part: opens the package and reports on stdout.
int openInChild(const QString& path)
{
    OPGDocument doc;
    const bool opened = doc.open(path);
    const QString why = doc.errorString();
    const QString unread = doc.unreadComponents().join(QStringLiteral(" | "));
    doc.close();
    std::printf("opened=%d peak=%lld\n%s\n%s\n", int(opened), fvPeakResidentKb(), why.toUtf8().constData(),
                unread.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestOpgHostile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void openEndsInBoundedMemory_data();
    void openEndsInBoundedMemory();

private:
    QTemporaryDir m_dir;
};

void TestOpgHostile::openEndsInBoundedMemory_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<bool>("opens");
    // Why it did not open, or for one that opens the components it names as unread.
    QTest::addColumn<QString>("reason");
    QTest::newRow("20 overlapping entries of 400 MB") << overlapBomb(20) << false << QStringLiteral("超过 2048 MB");
    QTest::newRow("10000 overlapping entries of 400 MB") << overlapBomb(10000) << false << QStringLiteral("超过");
    QTest::newRow("nested 16 deep, 4 a level") << nestedBomb(16) << false << QStringLiteral("重叠");
    QTest::newRow("the same inside an honest package") << nestedBombInside(16) << true << QString();
    QTest::newRow("entity expanding to 300 MB") << entityBomb() << false << QStringLiteral("实体");
    QTest::newRow("ordinary package") << ordinaryPackage() << true << QString();
    // Each component under its bound, together past the package's: the first two are read (and
    // are no documents), the rest named without being read.
    QTest::newRow("seven components of 255 MB")
        << largeComponents(7, 255) << true
        << QStringLiteral("c1（不是可读的OFD文件） | c2（文件包解压后超过 512 MB） | c3（文件包解压后超过 512 MB） | "
                          "c4（文件包解压后超过 512 MB） | c5（文件包解压后超过 512 MB） | c6（文件包解压后超过 512 MB）");
}

void TestOpgHostile::openEndsInBoundedMemory()
{
    QFETCH(QByteArray, package);
    QFETCH(bool, opens);
    QFETCH(QString, reason);
    QVERIFY(!package.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("hostile.opg"));
    QVERIFY(writeFile(path, package));
    QString failed;
    const QList<QByteArray> lines = fvSelfChildLines(kChildEnv, path, &failed);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QRegularExpression report(QStringLiteral("^opened=(\\d) peak=(\\d+)$"));
    const QRegularExpressionMatch m = report.match(QString::fromUtf8(lines.value(0)));
    QVERIFY2(m.hasMatch(), lines.value(0).constData());
    QCOMPARE(m.captured(1) == QLatin1String("1"), opens);
    QVERIFY2(m.captured(2).toLongLong() < kPeakLimitKb, qPrintable(m.captured(2) + " kB at the peak"));
    const QString why = QString::fromUtf8(lines.value(1));
    if (!opens)
        QVERIFY2(why.contains(reason), qPrintable(why));
    const QString unread = QString::fromUtf8(lines.value(2));
    if (opens)
        QVERIFY2(unread.contains(reason), qPrintable(unread));
}

int main(int argc, char** argv)
{
    const QString child = qEnvironmentVariable(kChildEnv);
    if (!child.isEmpty()) {
        QCoreApplication app(argc, argv);
        return openInChild(child);
    }
    QCoreApplication app(argc, argv);
    TestOpgHostile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_opghostile.moc"
