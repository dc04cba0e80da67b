/*
 * Appends each message to a process-wide list and also shows it in the status bar of the outermost
 * main window above the given widget.
 */
#include "FVStatusBar.h"

#include <QMainWindow>
#include <QStatusBar>

namespace {
QStringList& store()
{
    static QStringList s;
    return s;
}
} // namespace

void FVStatusBar::showMessage(const QString& text, QWidget* widget)
{
    store().append(text);
    // The outermost main window: document windows may themselves be QMainWindows.
    QMainWindow* top = nullptr;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* mw = qobject_cast<QMainWindow*>(w))
            top = mw;
    }
    // With a null widget or no main window above it, the text is only recorded.
    if (top)
        top->statusBar()->showMessage(text, Timeout);
}

QStringList FVStatusBar::messages() { return store(); }

void FVStatusBar::clearMessages() { store().clear(); }
