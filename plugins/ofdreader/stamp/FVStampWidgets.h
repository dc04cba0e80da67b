#pragma once
// Widgets the stamp library dialogs share: header row with small icon buttons, the grey preview
// square, the OK row.
#include <QString>

class FVPushButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace stampwidgets {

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
