#ifndef OPGDIALOGSUPPORT_H
#define OPGDIALOGSUPPORT_H

#include <QString>

class FVDialog;
class QWidget;

// What the two package settings dialogs share.
namespace opgdlg {

// Hosts the form's contentGroup below the title bar at its design place (x, y from the
// dialog's top-left, scaled), with the dialog at its design size.
void placeContent(FVDialog* dlg, QWidget* content, int width, int height, int x, int y);
// The notice for an empty title; true when the title was empty.
bool refuseEmptyTitle(QWidget* parent, const QString& title);

} // namespace opgdlg

#endif
