#pragma once
#include "DiffLoc.h"

#include <QRectF>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class FVDocument;
struct FVTextInfo;

// The characters of one page: UTF-16 units in reading order, each with its rectangle and, when
// known, the number of its text line (empty `lines`: lines are told by the rectangles' tops).
struct PageChars {
    QString text;
    QVector<QRectF> rects;
    QVector<int> lines;
};

// Copies a page's character chain (null: no text). A character outside the BMP enters as its
// surrogate pair, both units with its rectangle, so that two such characters never match by half.
PageChars pageChars(const FVTextInfo* first);

// The characters of `page` of `doc` as the engine lays them out, with their lines; none for a
// document without text. Safe on any thread while the document stays open.
PageChars pageCharsOf(FVDocument* doc, int page);

// The characters of a page (as pageCharsOf) read on the renders' workers, started on the
// document's thread: the engine's read of a page waits while that page draws, which whoever
// needs the text may stop waiting for. The read holds the engine, not the document.
class PageTextRead {
public:
    PageTextRead(FVDocument* doc, int page);
    // The characters once read; empty when `stop` answered true first (asked every 20 ms).
    PageChars wait(const std::function<bool()>& stop) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m;
};

// Differences of one page's texts as rectangles: deleted text on the left, inserted text on the
// right, one record per changed line, replaced where text was deleted and inserted at one place,
// and a one-unit marker on the other side where text is only missing or only extra. White space
// is left out; short shared stretches inside a larger change do not split it; a change inside a
// Latin word or number takes the whole word. Both lists are sorted by sort_loc, stably.
void diffPageText(int page, const PageChars& left, const PageChars& right, QList<_diff_loc>& newLeft,
                  QList<_diff_loc>& newRight);
