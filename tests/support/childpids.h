#pragma once
// Processes a stand-in program started, as it wrote their ids down, and whether they are gone.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <csignal>
#include <unistd.h>

// Writes at `path` a stand-in office program that writes its own id and that of a worker it
// starts (as soffice starts soffice.bin) into `pids`, then waits for the worker; true when written.
inline bool fvWriteStandInOffice(const QString& path, const QString& pids)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    const QByteArray to = "'" + QFile::encodeName(pids) + "'";
    script.write("#!/bin/sh\necho $$ >> " + to + "\nsleep 300 &\necho $! >> " + to + "\nwait\n");
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The process ids written one a line into `path` so far.
inline QList<qint64> fvWrittenPids(const QString& path)
{
    QList<qint64> ids;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& id : f.readAll().split('\n'))
            if (!id.trimmed().isEmpty())
                ids << id.trimmed().toLongLong();
    return ids;
}

// A process that is gone: no such id, or a zombie nobody reaped.
inline bool fvProcessGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}
