// The suite started on fewer cores than the machine has (taskset, a container's CPU limit) sizes
// its thread pools to the cores it may use, and still converts. Each row runs this program again
// as a child restricted to its cores, which opens and converts documents as a user does. Long
// jobs in several windows do not hold up a short one in another.
#include "FVBusyMark.h"
#include "FVDocRenderQueue.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "convertfixtures.h"
#include "fvbase/cores.h"
#include "ofdbuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

#include <cstdio>
#include <sched.h>

namespace {

const char kChildEnv[] = "FV_TEST_CORES_CHILD";
const int kPdfPages = 6;
// Steps of the child wait this long at most; the parent's watchdog is longer.
const int kStepMs = 300000;

// Clicks "文件" and then the application menu's entry `id`, as a user does; false when either is missing.
bool runMenuEntry(FVFixedChildFrame* w, const QString& id)
{
    FVRibbonBar* bar = w->ribbonBar();
    QToolButton* entry = bar && bar->systemMenu() ? bar->systemMenu()->findChild<QToolButton*>(id) : nullptr;
    QAbstractButton* opener = nullptr;
    for (QAbstractButton* b : bar ? bar->findChildren<QAbstractButton*>() : QList<QAbstractButton*>())
        if (b->text() == QStringLiteral("文件") && b->isVisible())
            opener = b;
    if (!entry || !opener)
        return false;
    QTest::mouseClick(opener, Qt::LeftButton);
    if (!QTest::qWaitFor([entry] { return entry->isVisible(); }, kStepMs))
        return false;
    QTest::mouseClick(entry, Qt::LeftButton);
    return true;
}

// The child: opens "view.ofd" of `folder` in the program's frame, then makes a new document
// from "source.pdf" through 从文件新建. Prints "pool=<QtConcurrent's threads> render=<the page
// view's render threads> converted=<pages of the new document>"; a failed step ends it with a
// non-zero code naming the step.
int runChild(const QString& folder)
{
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    // A failure's message box must not wait for a person: the parent sees the missing line.
    FVMessageBox::setServiceMode(true);
    FVFrame frame(nullptr, false);
    frame.resize(1280, 900);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame) || !frame.openFileByPath(folder + QStringLiteral("/view.ofd")))
        return 3;
    auto* w = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    if (!w || !w->getView() || !w->getView()->renderQueue())
        return 4;
    const int render = w->getView()->renderQueue()->maxThreads();
    FVTestSeams::queueFileAnswer(folder + QStringLiteral("/source.pdf"));
    if (!runMenuEntry(w, QStringLiteral("ribbon_start_popup_new_fromfile")))
        return 5;
    if (!QTest::qWaitFor([&] { return frame.activeMdiChild() && frame.activeMdiChild() != w; }, kStepMs))
        return 6;
    auto* made = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
    if (!made || !made->getDoc())
        return 7;
    std::printf("pool=%d render=%d converted=%d\n", QThreadPool::globalInstance()->maxThreadCount(), render,
                made->getDoc()->getPageCount());
    return 0;
}

// This program again as the child, on the cores `cpus` only (a child keeps the affinity of the
// thread that starts it, as under taskset); the line it printed, empty with *why on a failure.
QByteArray childLineOn(const QList<int>& cpus, const QString& folder, QString* why)
{
    cpu_set_t own, only;
    CPU_ZERO(&only);
    for (int c : cpus)
        CPU_SET(c, &only);
    if (sched_getaffinity(0, sizeof own, &own) != 0 || sched_setaffinity(0, sizeof only, &only) != 0) {
        *why = QStringLiteral("the cores could not be chosen");
        return {};
    }
    QProcess child;
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    vars.insert(QString::fromLatin1(kChildEnv), folder);
    child.setProcessEnvironment(vars);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    sched_setaffinity(0, sizeof own, &own);
    if (!child.waitForFinished(600000)) {
        child.kill();
        child.waitForFinished();
        *why = QStringLiteral("the child did not end");
        return {};
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *why = QStringLiteral("the child failed (status %1, code %2): %3")
                   .arg(child.exitStatus())
                   .arg(child.exitCode())
                   .arg(QString::fromLocal8Bit(child.readAllStandardError().right(2000)));
        return {};
    }
    return child.readAllStandardOutput().trimmed();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestFVCores : public QObject {
    Q_OBJECT
private slots:
    void poolsFollowTheUsableCores_data();
    void poolsFollowTheUsableCores();
    void aShortConversionBesideLongOnes();
};

void TestFVCores::poolsFollowTheUsableCores_data()
{
    QTest::addColumn<int>("cores");
    QTest::newRow("one core") << 1;
    QTest::newRow("two cores") << 2;
}

void TestFVCores::poolsFollowTheUsableCores()
{
    QFETCH(int, cores);
    cpu_set_t own;
    QVERIFY(sched_getaffinity(0, sizeof own, &own) == 0);
    QList<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && cpus.size() < cores; ++c)
        if (CPU_ISSET(c, &own))
            cpus << c;
    // A quota below the row's cores lowers what the child may use too.
    if (cpus.size() < cores || fvbase::usableCores() < cores)
        QSKIP("this process may use fewer cores than the row asks for");

    QTemporaryDir dir;
    OfdBuilder b;
    b.addPage(QString());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("view.ofd")), b.build()));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("source.pdf")), convfix::qtTextPdf(kPdfPages)));

    QString why;
    const QByteArray line = childLineOn(cpus, dir.path(), &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The shared pool keeps four threads side by side; renders keep to the cores.
    const QByteArray expected = "pool=" + QByteArray::number(qMax(cores, 4)) + " render="
                                + QByteArray::number(qMin(cores, 4)) + " converted=" + QByteArray::number(kPdfPages);
    QCOMPARE(line, expected);
}

// Two long conversions through 从文件新建 in two windows, then a short one in a third: the short
// one's document opens while the long ones still run, whatever the size of Qt's global pool.
void TestFVCores::aShortConversionBesideLongOnes()
{
    const int kLongPages = 6, kShortPages = 2;
    // Each step's bound, well within QTest's bound for the whole function.
    const int kWaitMs = 60000;
    FVThemeManager::instance()->setTheme(QStringLiteral("default"));
    FVMessageBox::setServiceMode(true);
    QTemporaryDir dir;
    OfdBuilder b;
    b.addPage(QString());
    const QString names[] = {QStringLiteral("a.ofd"), QStringLiteral("b.ofd"), QStringLiteral("c.ofd")};
    for (const QString& name : names)
        QVERIFY(writeFile(dir.filePath(name), b.build()));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("long.pdf")), convfix::qtTextPdf(kLongPages)));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("short.pdf")), convfix::qtTextPdf(kShortPages)));

    FVFrame frame(nullptr, false);
    frame.resize(1280, 900);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QList<FVFixedChildFrame*> windows;
    for (const QString& name : names) {
        QVERIFY2(frame.openFileByPath(dir.filePath(name)), qPrintable(name));
        windows << qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
        QVERIFY(windows.last());
    }
    // The long conversions wait after their first page until the end of the test.
    QSemaphore started, go;
    FVFixedChildFrame::setNewFromFileHook([&](int done, int total) {
        if (total == kLongPages && done == 1) {
            started.release();
            go.tryAcquire(1, kWaitMs);
        }
    });
    // A global pool of two stands for one full of long jobs on any machine.
    QThreadPool* shared = QThreadPool::globalInstance();
    const int sharedThreads = shared->maxThreadCount();
    shared->setMaxThreadCount(2);
    const auto restore = qScopeGuard([&] {
        go.release(2);
        fvbase::longJobPool()->waitForDone();
        shared->waitForDone();
        FVFixedChildFrame::setNewFromFileHook({});
        shared->setMaxThreadCount(sharedThreads);
    });
    // The windows that a conversion of `pages` pages opened.
    const auto madeOf = [&](int pages) {
        int made = 0;
        for (FVChildFrame* c : frame.childFrames()) {
            auto* f = qobject_cast<FVFixedChildFrame*>(c);
            made += f && !windows.contains(f) && f->getDoc() && f->getDoc()->getPageCount() == pages;
        }
        return made;
    };
    const auto convert = [&](FVFixedChildFrame* w, const QString& pdf) {
        frame.setActiveSubWindow(w);
        FVTestSeams::queueFileAnswer(dir.filePath(pdf));
        return runMenuEntry(w, QStringLiteral("ribbon_start_popup_new_fromfile"));
    };

    for (int i = 0; i < 2; ++i) {
        QVERIFY2(convert(windows[i], QStringLiteral("long.pdf")), "the long conversion's menu entry");
        QVERIFY2(QTest::qWaitFor([&] { return started.available() == i + 1; }, kWaitMs),
                 "the long conversion did not start");
    }
    QVERIFY2(convert(windows[2], QStringLiteral("short.pdf")), "the short conversion's menu entry");
    QVERIFY2(QTest::qWaitFor([&] { return madeOf(kShortPages) == 1; }, kWaitMs),
             "the short conversion's document did not open beside the long ones");
    for (int i = 0; i < 2; ++i)
        QVERIFY2(windows[i]->findChild<FVBusyMark*>(QStringLiteral("fvNewFromFileBusy")),
                 "a long conversion ended before the short one");
    go.release(2);
    QVERIFY2(QTest::qWaitFor([&] { return madeOf(kLongPages) == 2; }, kWaitMs),
             "the long conversions' documents did not open");
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString child = qEnvironmentVariable(kChildEnv);
    if (!child.isEmpty())
        return runChild(child);
    TestFVCores test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fvcores.moc"
