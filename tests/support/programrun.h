#pragma once

// The desktop program started a second time on a saved file, on the test display.

#include "xinput.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QtTest>

// Has the program write "screen drawn WxH NAME" to its standard error each time its page view
// shows every tile of the screen: W x H the size of its window, NAME its document's file name.
inline void fvAskDrawnLines(QProcessEnvironment& env)
{
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("fv.fvdocviews.debug=true"));
}

// Waits up to `ms` for the started program `app` (environment from fvAskDrawnLines) to draw its
// screen whole, in a window of `size` and for the document named `name` when they are given.
// Reads, and so uses up, what the program writes to its standard error.
inline bool fvWaitForDrawn(QProcess& app, const QSize& size = QSize(), const QString& name = QString(), int ms = 60000)
{
    const QString wantedSize = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    QByteArray rest;
    return QTest::qWaitFor(
        [&] {
            rest += app.readAllStandardError();
            const int end = rest.lastIndexOf('\n');
            if (end < 0)
                return false;
            const QList<QByteArray> lines = rest.left(end).split('\n');
            rest = rest.mid(end + 1);
            for (const QByteArray& line : lines) {
                const int at = line.indexOf("screen drawn ");
                if (at < 0)
                    continue;
                const QString shown = QString::fromUtf8(line.mid(at + 13));
                if ((size.isEmpty() || shown.section(QLatin1Char(' '), 0, 0) == wantedSize)
                    && (name.isEmpty() || shown.section(QLatin1Char(' '), 1) == name))
                    return true;
            }
            return false;
        },
        ms);
}

// Starts the program `exe` on `file` on the test display, with its plug-ins from `pluginDir` and
// its data in `dataDir`; true once it runs.
inline bool fvStartProgram(QProcess& app, const QString& exe, const QString& file, const QString& pluginDir,
                           const QString& dataDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", qEnvironmentVariable("FV_TEST_DISPLAY", qEnvironmentVariable("DISPLAY")));
    env.insert("FV_PLUGIN_DIR", pluginDir);
    env.insert("FV_DATA_DIR", dataDir);
    fvAskDrawnLines(env);
    app.setProcessEnvironment(env);
    app.start(exe, {file});
    return app.waitForStarted();
}

// Ends a started program when it goes out of scope, whether the test function passed or not.
struct FVProgramStop {
    QProcess& program;
    ~FVProgramStop()
    {
        program.kill();
        program.waitForFinished(5000);
    }
};

// Starts the program `exe` on `file` (plug-ins from `pluginDir`, its data in `dataDir`), waits
// for its window, named after the file, saves a picture of it to `png` once the first page is
// drawn, and ends the program. True when the window showed and the picture was saved.
inline bool fvShootProgramOn(const QString& exe, const QString& pluginDir, const QString& file, const QString& dataDir,
                             const QString& png)
{
    QProcess app;
    if (!fvStartProgram(app, exe, file, pluginDir, dataDir))
        return false;
    const QString window = fvWaitForXWindow(QFileInfo(file).completeBaseName());
    if (!window.isEmpty() && fvWaitForDrawn(app))
        fvXRun("import", {"-window", window, png});
    app.kill();
    app.waitForFinished(5000);
    return !window.isEmpty() && !QImage(png).isNull();
}
