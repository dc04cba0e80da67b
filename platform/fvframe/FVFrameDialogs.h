#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// The application frame's own small dialogs, run modally. Answerable by FVTestSeams like any
// FVDialog.
namespace FVFrameDialogs {

// The program's version as shown to the user ("1.0").
QString version();
// The about box: program, version and the licences of the libraries it is built on.
void showAbout(QWidget* parent);
// The thanks to the projects the suite is built on.
void showThanks(QWidget* parent);
// The settings over the seal components `names` (the default one last, possibly twice); the
// chosen default goes to "OESProviderName" in the settings file `iniPath`. True when saved.
bool showSettings(QWidget* parent, const QStringList& names, const QString& current, const QString& iniPath);

} // namespace FVFrameDialogs
