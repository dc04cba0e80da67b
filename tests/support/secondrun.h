#pragma once

// A program test's second run: the test program started again on one test function, so that a
// file saved by the first run is opened by a process that shares nothing with it.

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

// Runs this program again on `testClass`::`testFunction` alone, with `env` added to its
// environment, for two minutes at most. True when that function passed; else `failures` gets
// the failure lines of its output.
inline bool fvRunAgain(const QString& testClass, const QString& testFunction, const QMap<QString, QString>& env,
                       QString* failures)
{
    QProcess second;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = env.constBegin(); it != env.constEnd(); ++it)
        e.insert(it.key(), it.value());
    second.setProcessEnvironment(e);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(), {testFunction});
    const bool ended = QTest::qWaitFor([&second] { return second.state() == QProcess::NotRunning; }, 120000);
    const QString out = QString::fromUtf8(second.readAll());
    QStringList lines;
    for (const QString& line : out.split('\n'))
        if (line.contains("FAIL") || line.startsWith("   "))
            lines << line.trimmed();
    if (!ended)
        lines << QStringLiteral("the second run did not end");
    *failures = lines.join(" | ");
    return ended && second.exitCode() == 0
           && out.contains(QStringLiteral("PASS   : %1::%2()").arg(testClass, testFunction));
}
