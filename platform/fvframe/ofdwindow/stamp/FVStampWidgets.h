#pragma once
// Widgets the stamp library dialogs share: header row with small icon buttons, the grey preview
// square, the OK row.
#include <QString>

class FVFixedChildFrame;
class FVMainWindow;
class FVPushButton;
class QTreeWidget;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace stampwidgets {

// Applies the theme's dialog style to dialog and answers the main window's active child when it
// is a fixed-layout window (the stamp dialogs build their content only then), else null.
FVFixedChildFrame* prepareDialog(QWidget* dialog, FVMainWindow* mainWindow);

// The list index of the first selected row after the user confirmed the deletion: -2 when
// nothing is selected (noneText shown) or the question was not answered Yes.
int confirmDelete(QWidget* dialog, QTreeWidget* list, const QString& noneText, const QString& question);

// A 12 x 12 (scaled) icon button with a theme icon and a tool tip.
FVPushButton* iconButton(const QString& themeIcon, const QString& toolTip);
// title (stretch 2), stretch 1, the two buttons, stretch `trailing`.
QHBoxLayout* headerRow(const QString& title, FVPushButton* add, FVPushButton* remove, int trailing);
// A fixed grey square of `side` design pixels showing a centred picture.
QLabel* previewSquare(int side);
// A stretch and the button, named "dlgOK".
QHBoxLayout* okRow(QPushButton* ok);
// Only the dialog's "dlgOK" button answers Enter; the others never look like the default.
void settleDefaultButton(QWidget* dialog);
// Sets text in full in a field limited to 3 characters for typing; the limit comes back once
// the text fits it again.
void setFullText(QLineEdit* field, const QString& text);

} // namespace stampwidgets
