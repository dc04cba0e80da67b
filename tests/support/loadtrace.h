#pragma once

// Which shared libraries a helper process maps, modules loaded later included, as its dynamic
// loader lists them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>

// Makes a process started with `env` list what it maps into files named `trace`.<pid>.
inline void fvTraceLoads(QProcessEnvironment& env, const QString& trace)
{
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), trace);
}

// Every trace written for `trace`, one after the other; empty when no process wrote one.
inline QByteArray fvTracedLoads(const QString& trace)
{
    const QFileInfo base(trace);
    QByteArray loaded;
    for (const QFileInfo& i : base.dir().entryInfoList({base.fileName() + QStringLiteral(".*")}, QDir::Files)) {
        QFile t(i.absoluteFilePath());
        if (t.open(QIODevice::ReadOnly))
            loaded += t.readAll();
    }
    return loaded;
}
