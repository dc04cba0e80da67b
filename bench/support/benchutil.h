#pragma once
// Timing helpers shared by the benchmark programs.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <sys/resource.h>

// The middle value of the runs (the upper middle for an even count); 0 for none.
template <typename Container>
double median(Container v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// This process's peak resident memory so far, in MB.
inline long peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Resident memory of process `pid` (this process when 0), in kB; 0 when unreadable.
inline long residentKb(long long pid = 0)
{
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Makes the programs run without a display unless QT_QPA_PLATFORM says otherwise; call before QApplication.
inline void offscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Writes a generated document of 10 pages and one of `pages` pages into `dir` as <stem><n>.ofd and runs
// `measure(path, n)` on each, the small one first; false when a file cannot be written.
inline bool forSmallAndLarge(const QTemporaryDir& dir, const QString& stem, int pages,
                             const std::function<QByteArray(int)>& generate,
                             const std::function<void(const QString&, int)>& measure)
{
    for (int n : {10, pages}) {
        const QString path = dir.filePath(QStringLiteral("%1%2.ofd").arg(stem).arg(n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(generate(n)) < 0)
            return false;
        f.close();
        measure(path, n);
    }
    return true;
}
