#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// Transient notices in the status bar of the main window that holds a widget.
class FVStatusBar
{
public:
    // Shows text in the status bar of the top-level QMainWindow above widget; without one it
    // is only recorded.
    static void showMessage(const QString& text, QWidget* widget);
    // Every notice so far, shown or not.
    static QStringList messages();
    static void clearMessages();
    // How long a notice stays, in ms.
    static const int Timeout = 3000;
};
