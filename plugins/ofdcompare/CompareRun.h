#pragma once
#include <atomic>

class CentralWidget;
class QWidget;

// How a comparison run over all pages ended.
enum class CompareRunEnd {
    Complete,  // every page compared
    Stopped,   // a layout run reached the difference limit with pages left
    Abandoned, // the stop request came; the results are incomplete
};

// A layout run stops after the page at which the compared pane's list holds more records.
constexpr int kCompareDiffLimit = 100;

// Compares pages 1 to `pageCount` by layout on the calling thread, the panes' page-loaded signals
// cut meanwhile; stops after the page that brings the compared list past the limit, and gives up
// the page in hand, without waiting for its renders, once `abort` is set (signals then stay cut:
// the window is closing).
CompareRunEnd compareAllPagesByLayout(CentralWidget& central, int pageCount, const std::atomic_bool& abort);
// Compares every page 1 to `pageCount` by text, whatever the number of differences.
void compareAllPagesByText(CentralWidget& central, int pageCount);

// Takes the lists away from the panes before a run on the worker thread, which appends to them
// while the panes paint; finishCompareRun gives them back.
void withdrawDiffAreas(CentralWidget& central);
// The end of a run on the GUI thread: the panes get the lists and show page 1; after a run that
// could not compare, or one that stopped at the limit, a box under `messageParent` tells the user.
void finishCompareRun(CentralWidget& central, CompareRunEnd end, QWidget* messageParent);
