#pragma once
// A process's resident memory, now and at its peak, as Linux records it, for tests that bound memory.

#include <QByteArray>
#include <QFile>
#include <QString>

// The field `name` ("VmHWM", "VmRSS") of the process `pid` (0: this one) as Linux records it, in
// kB; -1 when unknown.
inline qint64 fvStatusKb(const char* name, qint64 pid = 0)
{
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The highest resident memory the process `pid` (0: this one) has had so far, in kB; -1 when
// unknown.
inline qint64 fvPeakResidentKb(qint64 pid = 0) { return fvStatusKb("VmHWM", pid); }

// What the process `pid` (0: this one) has resident now, in kB; -1 when unknown.
inline qint64 fvResidentKb(qint64 pid = 0) { return fvStatusKb("VmRSS", pid); }

// Sets this process's peak back to what is resident now (clear_refs), so that an earlier
// test's peak hides nothing, and returns it in kB; -1 when unknown.
inline qint64 fvPeakResidentFromNowKb()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    return fvPeakResidentKb();
}
