#pragma once

// The desktop program started a second time on a saved file, on the test display.

#include "xinput.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QtTest>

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
    if (!window.isEmpty()) {
        QTest::qWait(2000); // the first page is drawn
        fvXRun("import", {"-window", window, png});
    }
    app.kill();
    app.waitForFinished(5000);
    return !window.isEmpty() && !QImage(png).isNull();
}
