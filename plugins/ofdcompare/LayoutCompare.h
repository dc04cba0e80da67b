#pragma once
#include "DiffLoc.h"
#include "TextCompare.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class FVDocPageRender;
class FVDocument;

// What the layout comparison of one page pair came to.
struct LayoutPageResult {
    enum State {
        Stopped,    // asked to stop before the end: nothing is known
        Unrendered, // a page could not be rendered: `failure` says why
        Compared,   // the records are the page's (none when the image library refused the pair)
    };
    int page = 0;
    State state = Stopped;
    // The documents compared, not owned: null once closed, so that a late result never passes
    // for one of a document opened since.
    QPointer<FVDocument> source;
    QPointer<FVDocument> compared;
    QList<_diff_loc> records;       // on the compared page
    QList<_diff_loc> sourceRecords; // on the source page
    QString failure;                // the page view's words for the page that could not be shown
};

// Both pages of a pair rendering for the layout comparison. The renders hold what they draw
// from, not the documents: the pair may be waited for on any thread, after the documents closed.
struct LayoutPageRenders {
    int page = 0;
    double scale = 1.0; // pixels per page unit
    QPointer<FVDocument> source;
    QPointer<FVDocument> compared;
    std::shared_ptr<FVDocPageRender> left;
    std::shared_ptr<FVDocPageRender> right;
    std::shared_ptr<PageTextRead> sourceText; // read beside the renders
    std::shared_ptr<PageTextRead> comparedText;
};

// Starts rendering `page` of both documents at once, on the page view's workers and within its
// budget; on a thread where both documents stay open meanwhile.
LayoutPageRenders startLayoutPage(FVDocument* source, FVDocument* compared, int page);
// Waits for the renders and compares them (diffPageImages); never on the GUI thread, which the
// wait would block. `stop` is asked while waiting.
LayoutPageResult finishLayoutPage(const LayoutPageRenders& renders, const std::function<bool()>& stop);
// Both steps on the calling thread.
LayoutPageResult compareLayoutPage(FVDocument* source, FVDocument* compared, int page,
                                   const std::function<bool()>& stop);

// Areas where two renderings of one page differ, as layout records (type 4) of `page` in page
// units (the images have `pixelsPerUnit` pixels per unit), sorted by sort_loc, stably. The pages
// are laid over each other at their top-left corners (same physical place); on that common part
// a pixel differs when it is ink (darker than mid-grey) with no ink of the other image within a
// pixel, or more than 100 grey levels from every pixel of the other image within a pixel, so
// anti-aliasing and sub-pixel placement do not count; specks (and, at 2 pixels per unit or more,
// one-pixel slivers) are dropped, each area's box grown by 4 units and near boxes merged (see
// mergeNearBoxes). Where one page reaches beyond the other by more than 2 units, the strip it
// adds below or at the right is one record: on the compared page when it is the larger one, else
// in `sourceRecords` (source page) with a thin marker along the compared page's edge.
// With the pages' text, its changes (diffPageText) count as areas too, and areas on text lines
// are recorded line by line, never across lines and no taller than the line: one record per run
// of changed characters (more than one unchanged character between two areas parts them; one is
// a chance match inside a change); areas off the text merge as above.
// False, with no records, when the image library refused the pair. The images are worked on in
// place: pass them moved in.
bool diffPageImages(int page, QImage source, QImage compared, QList<_diff_loc>* records,
                    QList<_diff_loc>* sourceRecords = nullptr, double pixelsPerUnit = 1.0,
                    const PageChars& sourceText = PageChars(), const PageChars& comparedText = PageChars());

// Merges boxes until no two are near: overlapping; on one line and apart by less than 1.2 of
// the lower one's height, and less than 2 `cap` pixels, or less than `cap` (words of a line); one above the other, or aslant, and
// apart by less than 0.6 of that height and `cap` (lines of a block). diffPageImages takes 16
// units for `cap`. Grid-bucketed, so dense pages cost about n log n, not n squared. Ordered by
// top, then left.
QList<QRect> mergeNearBoxes(QList<QRect> boxes, int cap);

// Why the image module of the layout comparison cannot be used, in the loader's words; empty
// when it can.
QString layoutDiffUnavailable();

Q_DECLARE_METATYPE(LayoutPageRenders)
