#pragma once
#include "FVPrivatePath.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// Framework file pickers: modal, empty when cancelled, answerable by FVTestSeams.
// The const char* title is UTF-8. getSaveFileName adds the chosen filter's suffix to a name
// that does not end in one of the filter's, and asks before an existing file is replaced
// (declined: the picker comes back with the same name). Save and folder pickers never start in
// a private place (FVAddPrivatePath) and refuse one chosen there, with a word to the user.
QString getOpenFileName(QWidget* parent, const char* title, const QString& dir,
                        const QString& filter, QString* selectedFilter = nullptr);
QString getOpenFileName(QWidget* parent, const QString& title, const QString& dir,
                        const QString& filter, QString* selectedFilter = nullptr);
QStringList getOpenFileNames(QWidget* parent, const char* title, const QString& dir,
                             const QString& filter, QString* selectedFilter = nullptr);
QStringList getOpenFileNames(QWidget* parent, const QString& title, const QString& dir,
                             const QString& filter, QString* selectedFilter = nullptr);
QString getSaveFileName(QWidget* parent, const char* title, const QString& defaultPath,
                        const QString& filter, QString* selectedFilter = nullptr);
QString getSaveFileName(QWidget* parent, const QString& title, const QString& defaultPath,
                        const QString& filter, QString* selectedFilter = nullptr);
// Folder chooser in place of QFileDialog::getExistingDirectory (folders only); empty when cancelled.
QString getExistingDirectory(QWidget* parent, const QString& title, const QString& dir);

// The folder a save or folder picker starts in instead of a private one; without it, the home folder.
void FVSetPickerFallbackFolder(std::function<QString()> folder);

// True when the last file picker was a save picker that returned `path` and the user agreed
// there to replace it: a caller asking again before it writes need not. It counts once.
bool FVReplaceAgreed(const QString& path);

// Colour chooser in place of QColorDialog::getColor; invalid when cancelled.
QColor FVGetColor(const QColor& initial, QWidget* parent, const QString& title = QString());
// Context menu in place of QMenu::exec; null when dismissed.
QAction* FVExecMenu(QMenu* menu, const QPoint& pos);
