#pragma once
#include <QString>

class QWidget;

// The question every window asks before a save writes over a file that another program
// changed, replaced or removed since the window read it.
namespace FVChangedFile {

enum Answer { SaveWhole, SaveAs, Cancel };

// Asks over `parent` what to do with the changed file `path`: write the whole document over
// it, save it under another name, or leave it (the edits stay in the window either way).
Answer ask(QWidget* parent, const QString& path);

} // namespace FVChangedFile
