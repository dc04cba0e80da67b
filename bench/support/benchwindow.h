#pragma once
// Window set-up shared by the benchmarks that measure the OFD window (they link the plug-in).
#include "FVDocManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVOFDRead.h"
#include "Log.h"
#include "OfdChildFrame.h"

#include <QSize>
#include <cstdio>

// Message boxes answered and the log kept off the terminal, then the main window's settings are
// the defaults with `changes` over them; call before making the main window.
inline void quietWindowSettings(const QVariantMap& changes = QVariantMap())
{
    FVMessageBox::setServiceMode(true);
    Log::instance()->setEchoToStderr(false);
    QVariantMap settings = FVMainWindow::defaultSettings();
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        settings.insert(it.key(), it.value());
    FVMainWindow::setTestSettings(settings);
}

// Opens `path` in a new OFD window of `mw` sized `size`; null, with a line on stderr, when it
// cannot. The main window owns the window.
inline OfdChildFrame* openBenchWindow(FVOFDRead* plugin, FVMainWindow* mw, const QString& path, const QSize& size)
{
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    auto* w = doc && plugin->openFile(doc, false) ? qobject_cast<OfdChildFrame*>(mw->activeMdiChild()) : nullptr;
    if (!w) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return nullptr;
    }
    w->resize(size);
    return w;
}
