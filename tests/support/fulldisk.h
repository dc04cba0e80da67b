#pragma once

// Runs a save as if the disk were full: in a child process whose file-size limit is
// `limitBytes`, with SIGXFSZ ignored so that a write past the limit fails with EFBIG
// instead of killing the process. Only what the call returned crosses back.

#include <QByteArray>
#include <QString>

#include <functional>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct FullDiskResult {
    bool ran = false;   // the child ran and answered
    bool ok = false;    // what the save returned
    QString error;      // the error text the save gave
};

// `save` returns success and fills its error text; it runs in the child only.
inline FullDiskResult saveOnFullDisk(qint64 limitBytes, const std::function<bool(QString*)>& save)
{
    FullDiskResult r;
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        ::close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{rlim_t(limitBytes), rlim_t(limitBytes)};
        setrlimit(RLIMIT_FSIZE, &lim);
        QString err;
        const bool ok = save(&err);
        const QByteArray out = QByteArray(ok ? "1" : "0") + err.toUtf8();
        qint64 done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::close(fds[1]);
        _exit(0);
    }
    ::close(fds[1]);
    QByteArray in;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        in.append(buf, int(n));
    ::close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && !in.isEmpty()) {
        r.ran = true;
        r.ok = in.at(0) == '1';
        r.error = QString::fromUtf8(in.mid(1));
    }
    return r;
}
