#pragma once
#include <QString>

#include <functional>

class QObject;

// Opens files and links on the desktop: `xdg-open` started with the path or URL as its single
// argument, never through a shell. Tests put a fake xdg-open first on PATH.
class FVLauncher
{
public:
    // A local file (must exist).
    static bool openFile(const QString& path);
    // A link from a document: only web and mail addresses are handed to the desktop, since a
    // document must not make the desktop run local programs or files.
    static bool openLink(const QString& url);
    static bool isOpenableLink(const QString& url);
    // The same, told afterwards whether the desktop opened it: done(false) when the link is
    // refused, xdg-open cannot be started or ends with an error. done runs on the caller's thread
    // and not at all once `context` is gone.
    static void openLink(const QString& url, QObject* context, std::function<void(bool)> done);
};
