#pragma once
// The body and the OK/Cancel row that the kit's small dialogs are built from.
class FVDialog;
class QMargins;
class QPushButton;
class QVBoxLayout;

namespace FVDialogParts {

// A dialog body: a column with `margins` (unscaled pixels) laid out in a new, not yet hosted widget.
QVBoxLayout* newBody(const QMargins& margins);
// Ends a body from newBody: 确定 ("dlgOK") and, with `withCancel`, 取消 ("dlgCancel") at its bottom
// right, OK accepting `dlg` and Cancel rejecting it; then `dlg` hosts the body. Returns OK.
QPushButton* endBody(FVDialog* dlg, QVBoxLayout* body, bool withCancel = true);

} // namespace FVDialogParts
