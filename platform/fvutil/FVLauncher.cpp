/*
 * Passes files and links to the desktop through xdg-open, after checking that the file exists or
 * that the link passes isOpenableLink. openFile and the plain openLink start it detached and learn
 * only whether it started. The openLink with a callback keeps the process object to learn how it
 * ended.
 */
#include "FVLauncher.h"
#include "Log.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QUrl>

static bool startDesktopOpen(const QString& argument)
{
    const bool ok = QProcess::startDetached(QStringLiteral("xdg-open"), {argument});
    Log::instance()->info(1, QStringLiteral("FVLauncher: xdg-open %1 %2").arg(argument, ok ? "started" : "failed"));
    return ok;
}

bool FVLauncher::openFile(const QString& path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return false;
    // An absolute path starts with a slash, so a file named "-x" is not taken for an option.
    return startDesktopOpen(fi.absoluteFilePath());
}

bool FVLauncher::isOpenableLink(const QString& url)
{
    // Tolerant: an address as people write it (a space in a file name) is opened percent-encoded.
    const QUrl u(url.trimmed(), QUrl::TolerantMode);
    if (!u.isValid())
        return false;
    // An address without a scheme, such as a bare path, matches none of the cases below and is
    // refused, as is a file: link.
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !u.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

bool FVLauncher::openLink(const QString& url)
{
    if (!isOpenableLink(url)) {
        Log::instance()->info(1, QStringLiteral("FVLauncher: link refused: %1").arg(url));
        return false;
    }
    return startDesktopOpen(QUrl(url.trimmed()).toString(QUrl::FullyEncoded));
}

void FVLauncher::openLink(const QString& url, QObject* context, std::function<void(bool)> done)
{
    if (!isOpenableLink(url)) {
        Log::instance()->info(1, QStringLiteral("FVLauncher: link refused: %1").arg(url));
        // Runs before openLink returns, unlike an answer that waits for the process to end.
        done(false);
        return;
    }
    // Not parented: a browser that xdg-open runs in the foreground outlives the program.
    auto* p = new QProcess;
    const QString argument = QUrl(url.trimmed()).toString(QUrl::FullyEncoded);
    QPointer<QObject> guard(context);
    auto finish = [p, guard, done, argument](bool ok) {
        Log::instance()->info(1, QStringLiteral("FVLauncher: xdg-open %1 %2").arg(argument, ok ? "done" : "failed"));
        // Cutting the connections lets done run at most once; deletion is deferred because this
        // runs inside a signal of p itself.
        p->disconnect();
        p->deleteLater();
        if (guard)
            done(ok);
    };
    QObject::connect(p, &QProcess::errorOccurred, p, [finish](QProcess::ProcessError e) {
        // A process that never started sends no finished(), so it is reported here; a crash does
        // send it and is reported below.
        if (e == QProcess::FailedToStart)
            finish(false);
    });
    QObject::connect(p, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), p,
                     [finish](int code, QProcess::ExitStatus status) {
                         finish(status == QProcess::NormalExit && code == 0);
                     });
    p->start(QStringLiteral("xdg-open"), {argument});
}
