// A one-page OFD document for in-place editing tests.
#ifndef FV_EDITFIXTURE_H
#define FV_EDITFIXTURE_H

#include <QByteArray>
#include <QColor>

// Page 1 (A4) holds, in content order:
//   0: text "Invoice 2026" in an embedded Latin-only font (family "DejaVu Sans", 5 mm),
//   1: two lines "合同编号甲方" / "乙方签字" in the system font "宋体" (12 pt, navy),
//   2, 3: two pictures drawn from one shared image resource (editFixtureColor()),
//   4: a path line nobody edits.
// With `storedParts`, also outlines, bookmarks, an annotation and custom tags (addStoredNavigation).
QByteArray editFixture(bool storedParts = false);
QColor editFixtureColor();
// The embedded font's program; empty when the system lacks it (the fixture then embeds nothing).
QByteArray editFixtureFontProgram();

#endif
