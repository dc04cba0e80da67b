// Runs a program to its end as a whole process, for benchmarks that time a peer beside ours.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct WholeRun {
    double seconds = 0; // wall time
    double peakMb = 0;  // peak resident memory (wait4's rusage)
    bool ok = false;    // exited with 0
};

// Runs `args` (program first) with its output thrown away.
inline WholeRun runWholeProcess(const std::vector<QByteArray>& args)
{
    std::vector<char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (FILE* devnull = std::fopen("/dev/null", "w")) {
            dup2(fileno(devnull), 1);
            dup2(fileno(devnull), 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    WholeRun r;
    if (pid < 0)
        return r;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid)
        return r;
    r.seconds = t.nsecsElapsed() / 1e9;
    r.peakMb = u.ru_maxrss / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}
