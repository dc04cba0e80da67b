#pragma once
// A test program run again as its own child, for a step that may hang or blow up memory: the
// child does the step alone and prints what it saw.

#include <QByteArray>
#include <QList>
#include <QCoreApplication>
#include <QProcess>
#include <QString>

// Runs this program again with the environment variable `env` set to `value` and returns the
// lines it printed; none, with *why set, when it hung (a watchdog of `watchdogMs`, so that a
// hang fails the test instead of blocking the run), crashed or ended with a non-zero code.
inline QList<QByteArray> fvSelfChildLines(const char* env, const QString& value, QString* why,
                                          int watchdogMs = 120000)
{
    QProcess child;
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    vars.insert(QString::fromLatin1(env), value);
    child.setProcessEnvironment(vars);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForFinished(watchdogMs)) {
        child.kill();
        child.waitForFinished();
        *why = QStringLiteral("the child did not end");
        return {};
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        *why = QStringLiteral("the child failed (status %1, code %2)").arg(child.exitStatus()).arg(child.exitCode());
        return {};
    }
    return child.readAllStandardOutput().split('\n');
}
