#pragma once

// Tests on the test command's X display (FV_TEST_DISPLAY) driven by real input (xdotool).

#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTabBar>
#include <QThread>
#include <QtTest>

// Call before QApplication: the display the test command gives, when it gives one.
inline void fvUseTestDisplay()
{
    const QByteArray display = qgetenv("FV_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", display);
    }
}

// Skips the test without a display or without xdotool.
#define FV_REQUIRE_X_INPUT()                                                                                       \
    do {                                                                                                           \
        if (qEnvironmentVariableIsEmpty("FV_TEST_DISPLAY"))                                                        \
            QSKIP("no X display: the test command gives one in FV_TEST_DISPLAY");                                  \
        if (QStandardPaths::findExecutable("xdotool").isEmpty())                                                   \
            QSKIP("xdotool is not installed (scripts/setup-deps installs it)");                                    \
    } while (false)

// A real button press on the X server at a global point; the events arrive while xdotool
// runs, so the event loop keeps turning. True when xdotool succeeded.
inline bool fvXdoClick(const QPoint& p, int button = 1)
{
    QProcess xdo;
    xdo.start("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click",
                          QString::number(button)});
    return QTest::qWaitFor([&xdo] { return xdo.state() == QProcess::NotRunning; }, 10000) && xdo.exitCode() == 0;
}

// Runs xdotool with `args`; true when it succeeded within 15 seconds.
inline bool fvXdo(const QStringList& args)
{
    QProcess xdo;
    xdo.start("xdotool", args);
    return QTest::qWaitFor([&xdo] { return xdo.state() == QProcess::NotRunning; }, 15000) && xdo.exitCode() == 0;
}

// Runs an X tool on the test display and waits for it (30 seconds at most, the event loop
// stopped); true when it exited with 0. Its output, trimmed, in `out` when given.
inline bool fvXRun(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", qEnvironmentVariable("FV_TEST_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return true;
}

// Gives X window `window` the size `width` x `height` and waits, in at most 100 looks at its
// geometry, for the server to report it; the event loop does not turn meanwhile. False with the
// size it kept in *why when it did not come (a window manager that sizes every window itself).
inline bool fvXResize(const QString& window, int width, int height, QString* why)
{
    const QString wanted = QStringLiteral("%1x%2").arg(width).arg(height);
    if (!fvXRun("xdotool", {"windowsize", window, QString::number(width), QString::number(height)})) {
        *why = QStringLiteral("xdotool could not size window %1 to %2").arg(window, wanted);
        return false;
    }
    QString shown;
    for (int look = 0; look < 100; ++look) {
        QString shell;
        if (fvXRun("xdotool", {"getwindowgeometry", "--shell", window}, &shell)) {
            QString w, h;
            for (const QString& line : shell.split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("WIDTH=")))
                    w = line.mid(6);
                else if (line.startsWith(QLatin1String("HEIGHT=")))
                    h = line.mid(7);
            }
            shown = w + QLatin1Char('x') + h;
            if (shown == wanted)
                return true;
        }
        QThread::msleep(50);
    }
    *why = QStringLiteral("window %1 did not take the size %2: it stayed %3").arg(window, wanted, shown);
    return false;
}

// Waits up to `ms` for `done`, asked at most every `everyMs`: a state read through another
// program costs a process start each time it is asked.
template <typename F>
bool fvWaitForPolled(F done, int ms, int everyMs = 200)
{
    QElapsedTimer since;
    return QTest::qWaitFor(
        [&] {
            if (since.isValid() && since.elapsed() < everyMs)
                return false;
            since.start();
            return bool(done());
        },
        ms);
}

// True when a visible X window's name matches `name`.
inline bool fvXWindowShown(const QString& name)
{
    QString id;
    return fvXRun("xdotool", {"search", "--onlyvisible", "--name", name}, &id) && !id.trimmed().isEmpty();
}

// The id of the first visible X window whose name matches `name`, waiting up to 30 seconds
// for it to show; empty when none did.
inline QString fvWaitForXWindow(const QString& name)
{
    QString id;
    fvWaitForPolled(
        [&] {
            if (!fvXRun("xdotool", {"search", "--onlyvisible", "--name", name}, &id))
                id.clear();
            return !id.isEmpty();
        },
        30000);
    return id.section('\n', 0, 0);
}

// The screen position of the centre of the first tab labelled `text`; null when there is none.
inline QPoint fvTabCentre(QTabBar* tabs, const QString& text)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == text)
            return tabs->mapToGlobal(tabs->tabRect(i).center());
    return QPoint();
}

// Clicks the tab labelled `text` (the last one of that name) with the real pointer and waits
// for it to be current; with `evenIfCurrent` false a current tab is left alone.
inline void fvXdoSelectTab(QTabBar* tabs, const QString& text, bool evenIfCurrent = true)
{
    QVERIFY(tabs);
    int index = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == text)
            index = i;
    QVERIFY(index >= 0);
    if (!evenIfCurrent && tabs->currentIndex() == index)
        return;
    QVERIFY(fvXdoClick(tabs->mapToGlobal(tabs->tabRect(index).center())));
    QTRY_COMPARE(tabs->currentIndex(), index);
}
