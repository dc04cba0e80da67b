#pragma once

#include "FVChildFrame.h"
#include "LayoutCompare.h"

#include <QList>
#include <QSet>
#include <QString>
#include <atomic>

class CentralWidget;
class FVBusyMark;
class FVNaviPanel_Compare;
class QThread;
class TwinsDoc;
struct FVRibbonRow;

// The window of one comparison: the two documents side by side in the workspace, the
// comparison ribbon, a busy overlay, a worker thread for layout runs and a hidden result dock.
// The members are read by the worker (CompareThread) and the comparison runs.
class compareChildFrame : public FVChildFrame {
    Q_OBJECT
public:
    explicit compareChildFrame(FVMainWindow* mainWindow);
    ~compareChildFrame() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // "ribbonBar": the ribbon as a void* (null before it is built); other names go to the base.
    QVariant dynamicCall(const QString& name, QList<QVariant> args) override;
    // Codes 0 to 4 with a pair: the pair's name; otherwise "文件对比器".
    QString getTitle(int code) override;
    // Stops the worker, lets the panes go of the documents and closes the pair; never refuses.
    bool close() override;
    int titleSupportFlag() override;

    using FVChildFrame::loadFile;
    // Opens both documents and starts the first comparison of `kind` (1 layout, 2 text);
    // false, with no pair left, when they cannot be opened (loadFailure() then says which and why).
    virtual bool loadFile(const QString& source, const QString& compared, int kind);
    // The message of a failed loadFile naming the file and the cause; empty when none is known.
    QString loadFailure() const { return m_loadFailure; }
    // Builds the ribbon once; the window works on without one.
    virtual void loadRibbonBar();
    // The pair's name, or "文件比较工具" without a pair.
    virtual QString currentFile();

    // Whole-document runs (compareChildFrameRun.cpp): layout over every page, on the worker
    // after loading, and text over every page, on the calling thread.
    void compareWholeFile();
    void compareWholeFileText();
    // Sets the stop request and ends the worker thread, waiting for the page in hand.
    void exitCompareThread();

    TwinsDoc* twinsDoc = nullptr;
    CentralWidget* central = nullptr;
    FVBusyMark* busyMark = nullptr;
    QThread* compareThread = nullptr;
    FVNaviPanel_Compare* resultPanel = nullptr;
    // Stop request of a layout run; written on the GUI thread, read by the worker after every page.
    std::atomic<bool> abortCompare{false};
    // The last run was a layout run that stopped at the difference limit with pages left; written
    // by the run, read at its end on the GUI thread.
    bool runStopped = false;
    // 1 layout, 2 text.
    int compareType = 1;
    // A layout run is on the worker: the panes have let go of the lists, which it fills.
    bool runInProgress = false;

signals:
    // Starts a layout run of all pages on the worker thread.
    void doCompare();
    // Asks the worker to compare one page pair, rendering already, by layout; onPageCompared
    // takes the result.
    void comparePageWanted(const LayoutPageRenders& renders);

public slots:
    // End of a run, on the GUI thread.
    void on_compare_done();
    // A page compared on the worker at the user's request: its records join the lists and the
    // panes and dock show them.
    void onPageCompared(const LayoutPageResult& result);
    // Replaces one side's document (`isSource`: the left one) and compares again; false when
    // the new document cannot be opened.
    bool soltChangeCompareFile(QString path, bool isSource);
    void on_button_diff_image_clicked();
    void on_button_diff_text_clicked();
    // Saves the comparison report.
    void on_button_diff_export_clicked();
    // Shows or hides the result dock.
    void triggeredNaviPanel();
    void on_appmenu_close_clicked();
    void on_appmenu_exit_clicked();
    void on_appmenu_openmenu_local_clicked();
    void on_change_item_index();

    // View controls (compareChildFrameControls.cpp).
    void onMouseBtnaction(int tool);
    void triggeredHeadPage();
    void triggeredTailPage();
    void triggeredFrontPage();
    void triggeredNextPage();
    void triggeredShowRate(int mode);
    void onScaleUp();
    void onScaleDown();
    void onScaleChange(QString id);
    void updatePageBtn();
    void onGotoAction();
    void updateZoom();
    void updateCompareModeBtn();
    void updateMouseBtn();
    void on_button_diff_up_clicked();
    void on_button_diff_next_clicked();

private:
    // The ribbon's commands for control `id`.
    QList<FVRibbonRow> ribbonRows(const QString& id);
    // Finishes the set-up once both documents are open: ribbon, workspace, controls.
    void onDocLoadFinished();
    void createDockWindows();
    // A worker object on the worker thread, started; the stop request is cleared.
    void startCompareThread();
    void showBusyMark();
    // Compares all pages again by the window's kind after a document change.
    void compareAgain();
    // Goes to `page` in both panes, comparing it by layout first when no run reached it.
    void turnToPage(int page);
    // Sets a free zoom of `percent` in both panes.
    void setZoomPercent(float percent);
    // Removes the window's tab, which closes the window; false when the tab stayed.
    bool removeOwnTab();
    // Records the kind of a run over all pages that starts; false, with the outcome set, when the
    // pair gives it nothing to compare (identical files, or a side without pages).
    bool beginRun(int kind);
    // Compares `page` by layout when the user reaches it and no run did; the dock follows.
    void comparePageOnDemand(int page);

    QString m_loadFailure;
    // Pages sent to the worker whose results have not come back.
    QSet<int> pagesAsked;
};
