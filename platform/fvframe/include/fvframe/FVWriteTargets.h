#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// The check every command that writes files the user named makes before it writes: a file
// that a document open in the program lives in is never a target, and an existing file is
// replaced only after the user agreed.
namespace FVWriteTargets {

// True when `path` names the file of a document open in the program (any spelling, links
// resolved; query items of a local name ignored).
bool isOpenDocument(const QString& path);

// False, after a notice over `parent`, when `path` is an open document's file; else true.
bool notOpenDocument(QWidget* parent, const QString& path);

// Asks before `targets` (local paths) are written, with `parent` over the boxes. A target
// that is an open document: the notice, false. Targets that exist: one question listing them,
// true only on "是" (a target the save picker's user already agreed to replace is not asked
// again). None exists: true, nothing shown.
bool mayWrite(QWidget* parent, const QStringList& targets);

} // namespace FVWriteTargets
