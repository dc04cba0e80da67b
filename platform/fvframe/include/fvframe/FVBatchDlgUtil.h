#pragma once
#include <QString>

class QComboBox;
class QLabel;
class QWidget;

// What the batch conversion and split dialogs share: format filters, the output-folder choice
// and the status labels with their links.
namespace FVBatchDlgUtil {

// File-chooser filter of a format code: 0 OFD, 4 PDF, 5 PNG, 6 JPG; empty for any other code.
QString filterOf(int formatCode);

// The combo style of both dialogs, `px` design pixels wide, with a delegate so the item height applies.
void styleCombo(QComboBox* combo, int px);

// Output-folder choice: index 1 asks for a folder ("选择目录"); a cancel or index 0 returns to
// each source's own folder (combo at 0, label and tooltip empty).
void chooseOutputFolder(QWidget* dialog, QComboBox* combo, QLabel* outDirLabel, int index);

// The folder, ending with "/", that a source's results go to: the label's tooltip when the label
// shows a folder, otherwise the source's own folder.
QString outputFolderFor(const QLabel* outDirLabel, const QString& source);

// Status text: msg alone, or msg followed by " (" link ")" whose href names `path`, encoded so
// that any character of a file name survives the trip through the label.
QString statusText(const QString& msg, const QString& linkText, const QString& path);
// The local path a link from statusText names.
QString linkPath(const QString& link);

// A centred rich-text status label for a table cell.
QLabel* statusLabel(QWidget* parent, const QString& text);

} // namespace FVBatchDlgUtil
