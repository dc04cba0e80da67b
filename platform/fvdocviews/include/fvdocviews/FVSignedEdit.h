#pragma once
#include <QStringList>

class FVDocument;
class QWidget;

// Warnings before edits that change a signed document's bytes, after which its signatures no
// longer verify.
namespace FVSignedEdit {

// True when `doc` may be changed: it holds no signature, or the user agreed now or earlier for
// this document (asked once; a "no" is asked again at the next edit).
bool confirm(QWidget* parent, FVDocument* doc);
// Before `doc` is written: true when the write breaks none of its signatures (only changes to
// files a signature protects do), or the user agreed as for confirm().
bool confirmSave(QWidget* parent, FVDocument* doc);
// The same for merging `files` into a new document: asks once when any of them is signed.
bool confirmMerge(QWidget* parent, const QStringList& files);

} // namespace FVSignedEdit
