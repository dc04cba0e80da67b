#pragma once
#include <QString>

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
};
