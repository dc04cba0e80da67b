#pragma once
#include <QString>

// Files and folders the suite removes by itself (a new document's scratch file, private copies,
// conversion folders): whatever is saved there is lost. Paths below a registered folder count too.
// The document model registers them; the file pickers refuse them.
void FVAddPrivatePath(const QString& path);
void FVRemovePrivatePath(const QString& path);
bool FVIsPrivatePath(const QString& path);
