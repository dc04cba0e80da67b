#pragma once

#include "DiffLoc.h"

#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QWidget>
#include <functional>

class CompareScene;
struct LayoutPageResult;
class FVDocument;
class QLabel;
class QPushButton;

// What the last run over all pages did; the dock and the report tell it.
struct CompareRunInfo {
    enum Outcome {
        None,        // no run yet
        Compared,    // pages were compared (a layout run may have stopped at the limit)
        Identical,   // the files' bytes are the same: nothing to compare
        Unavailable, // the run could not compare: `reason` says why
    };
    Outcome outcome = None;
    int kind = 0; // the kind that ran: 1 layout, 2 text
    QString reason;
};

// The comparison window's centre: the source document on the left, the compared one on the
// right, each under a file bar, kept in step; it holds the differences found for each pane.
class CentralWidget : public QWidget {
    Q_OBJECT
public:
    explicit CentralWidget(QWidget* parent = nullptr);

    // Shows both documents (not owned); a null one leaves its pane empty.
    void loadDoc(FVDocument* left, FVDocument* right);
    // Puts the shown documents' file names back into the file bars.
    void showFileNames();
    // 1 empties the left pane, 2 the right one; the documents stay open.
    void close(int side);

    void gotoPage(int page, QPoint pos);
    int curPageNo() const;
    void changeZoomMode(int mode);
    int zoomMode() const;
    void setScale(float scale);
    float getScale() const;
    QRect getPageArea(int page) const;
    int getPageNoByPos(QPoint pos) const;
    QPointF viewPagePosTophysicalPagePos(int page, QPointF pos) const;
    QPointF physicalPagePosToviewPagePos(int page, QPointF pos) const;
    virtual void setTool(int tool);
    int tool() const;
    void updateView(int page);

    // Compare one page pair by text or by rendered layout; filled by the comparison engine.
    void compareCurrentText(int page);
    // The layout comparison waits for the renders on the calling thread (not the GUI's), asking
    // `stop` meanwhile.
    void compareCurrentImage(int page, const std::function<bool()>& stop = {});
    // True when `page` is in both documents and no layout comparison has compared it or found it
    // unrenderable.
    bool needsLayoutCompare(int page) const;
    // Takes a page's layout result in, unless it is stopped, of other documents or the page is
    // done; true when the lists or the unrenderable pages changed.
    bool applyLayoutPage(const LayoutPageResult& result);
    // Appends one page's records to `list`, ordered by y; equal y keep their order.
    static void appendPageDiffs(QList<_diff_loc>& list, QList<_diff_loc> records);

    // Forgets every difference, the kind of comparison and the last run; no current difference
    // is shown.
    void clearCompareResult();
    // The kind the results come from: the last run's, else the last page comparison's (0 none).
    int shownKind() const;
    // Pages of either document that no comparison has reached since the last run compared: those
    // after a layout run stopped at the limit (a run records the pages beyond the shorter document).
    QList<int> uncomparedPages() const;
    // One record per difference of the shown kind, for totals: after a text comparison the source's
    // list (each change has its record there, a marker where text was inserted); after a layout
    // one the compared list, whose markers stand for the source's strips.
    QList<_diff_loc> shownRecords() const;
    // A record on both lists for each page only one document has (page added: the compared
    // document's, page removed: the source's), once per page.
    void markPagesOfOneDocument();
    // What the totals say when nothing differs and every page was compared: "文档完全相同", but
    // "文本相同；图片未对比" after a text comparison of files whose bytes differ, as text
    // comparison does not see pictures; empty when a difference was found or pages were not compared.
    QString sameWords() const;
    // Lets the panes mark the lists: right list on the right pane, left list on the left.
    void shareDiffArea();
    void next_diff();
    void up_diff();
    void disconnectPageLoaded();
    void reconnectPageLoaded();
    // Writes the comparison report to `path`; false, after telling the user unless a document is
    // missing or has no pages or the last run could not compare, when it could not be written whole.
    bool exportCompare(const QString& path);

    QList<_diff_loc> rightDiffArea;
    QList<_diff_loc> leftDiffArea;
    int curDiffIndex = 0;
    QLabel* leftFileLabel = nullptr;
    QLabel* rightFileLabel = nullptr;
    CompareScene* leftScene = nullptr;
    CompareScene* rightScene = nullptr;
    FVDocument* leftDoc = nullptr;
    FVDocument* rightDoc = nullptr;
    QPushButton* leftBrowseButton = nullptr;
    QPushButton* rightBrowseButton = nullptr;
    QMap<int, quint8> comparedPages;
    // Pages a layout comparison could not render, with the words that say why.
    QMap<int, QString> unrenderedPages;
    // 0 none, 1 layout, 2 text.
    int compareMode = 0;
    // Written by the window's runs, on the worker for a layout run after loading.
    CompareRunInfo lastRun;

signals:
    void currentPageChanged(int page);
    void scaleChanged(float scale);
    void changeCompareFile(QString path, bool isSource);

public slots:
    void leftimport();
    void rightimport();
    void verticalChanged(int value);
    void horizontalChanged(int value);
    void slotscaleChanged(float scale);

private:
    // Steps `delta` (+1 or -1) through the active list and shows that record.
    void showDiff(int delta);
    // Where the source pane shows layout record `r`: the source's strip that an edge marker stands
    // for, else the same place.
    _diff_loc sourcePlaceOf(const _diff_loc& r) const;
    // A file bar over a new pane; sets the label, button and scene.
    QWidget* buildPane(const QString& caption, QLabel** label, QPushButton** button, CompareScene** scene);

    // Set while gotoPage places each pane on its own page: the panes do not follow each other.
    bool m_placing = false;
};
