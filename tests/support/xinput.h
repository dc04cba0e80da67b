#pragma once

// Tests on the test command's X display (FV_TEST_DISPLAY) driven by real input (xdotool).

#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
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
