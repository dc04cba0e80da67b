#pragma once
#include "FVChildFrame.h"

#include <QFuture>
#include <QMutex>
#include <QPointer>

#include <atomic>
#include <functional>

class QDockWidget;
class FVDocument;
class FVDocViewScene;
class FVRibbonBar;
class FVFindDialog;

// Base of the OFD and PDF windows.
//
// The document model (FVDocument, FVDocViewScene) is not part of the framework yet: the members
// that need a document answer as a window without one (0, false, null) until it arrives.
class FVFixedChildFrame : public FVChildFrame
{
    Q_OBJECT
public:
    FVFixedChildFrame(FVMainWindow* mainWindow, bool flag);
    ~FVFixedChildFrame() override;

    virtual void setMenuBarVisible(bool visible);
    virtual void autoVerifySign();
    // Takes a document opened by the frame; false for null (and, without the model, always).
    virtual bool loadFile(FVDocument* doc);
    // Opens the path or URL through the document manager and takes it as this base's
    // loadFile(FVDocument*) does (not the window's override, which the caller runs around it).
    bool loadFile(const QString& pathOrUrl) override;
    virtual bool saveFile(const QString& path, bool flag);
    virtual void showNaviPanel(bool visible);
    virtual QString currentFileName();
    virtual QString currentFile();
    // Runs the find dialog's next search, when the window has one.
    virtual void FindNext();
    // Covers the window so that it takes no input, and uncovers it.
    virtual void LockScreen();
    virtual void UnLockScreen();
    virtual void loadRibbonBar();
    virtual void updateRibbons(int flags);

    // Base verbs: "getPageCount"(), "updateRibbons"(flags), "saveFile"(); other names go to
    // FVChildFrame.
    QVariant dynamicCall(const QString& name, QList<QVariant> args) override;
    // save(): saveFile(current file) with the save-as flag clear; saveAs(""): asks for a path.
    bool save() override;
    bool saveAs(const QString& path) override;
    // Drops the view, asks the document manager to close the document, then tells the frame.
    bool close() override;

    FVDocument* getDoc() const;
    FVDocViewScene* getView() const { return m_viewScene; }
    int getCurPageNo() const;
    int getPageCount() const;
    // Host policy "PrintEnable"; true when the host says nothing.
    bool PrintRight() const;
    bool getDocChanged() const { return m_bModified; }

    // Full-screen reading is the page view's; nothing happens without a view.
    void switchFullScreenRead(int kind);
    bool isScreenLocked() const;
    // New documents in windows of their own: the pages of one chosen file, of several chosen
    // files, or one blank A4 page; unsaved until the user saves them. A picker left empty: nothing.
    void newFromFile();
    void newFromFiles();
    void newBlankFile();
    // The find dialog that FindNext drives; the window that creates it keeps it.
    void setFindDialog(FVFindDialog* dialog);
    FVFindDialog* findDialog() const;

    // Exports the range ("all", a page number, "1,3,5-8") of the document to `path` in the format
    // of its suffix (ofd, pdf, txt, jpg, png, bmp, tiff; images at `dpi`, one "<page>.<suffix>" each
    // in path's folder). Runs on a pool thread and touches no widget; `flag` and `mask` are the
    // callers' constants and change nothing. The outcome is in getExportStatus().
    bool exportFile(const QString& path, int flag, int dpi, const QString& range, int mask);
    // Writes the images shown on the range's pages into `folder`, each with its stored bytes,
    // as "<page>_<n>.<suffix>"; an image shown on several pages is written once. As exportFile.
    bool exportImgResource(const QString& folder, const QString& range);
    // The two exports started on a pool thread. The window keeps the task: closing it or
    // dropping its document cancels the task and waits for it, also when it has not started yet.
    QFuture<bool> startExportFile(const QString& path, int flag, int dpi, const QString& range, int mask);
    QFuture<bool> startExportImgResource(const QString& folder, const QString& range);
    // The last export's outcome: 1 done, 2 cancelled, 3 failed; 0 before any.
    int getExportStatus() const { return m_exportStatus; }

public slots:
    // Asks a running export to stop before its next page.
    void onCancelExport();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The view goes before the document it renders from; both are gone afterwards. The document
    // manager closes it under `managerName`, the document's file name when empty.
    void releaseDocument(const QString& managerName = QString());

    QPointer<FVDocument> m_document;        // [name chosen] owned by the document manager
    FVDocViewScene* m_viewScene = nullptr;  // [name chosen] a child of the window
    QDockWidget* m_naviDock = nullptr;      // [name chosen] the navigation dock
    QPointer<QObject> m_findDialog;         // an FVFindDialog, child of the main window, kept

private:
    void openNewDocument(const QStringList& files);
    // The document went while the window still showed it: the window goes too.
    void onDocumentGone();

    QWidget* m_lockCover = nullptr;
    std::atomic<int> m_exportStatus{0};
    std::atomic<bool> m_exportCancel{false};
    QMutex m_exportRunning; // held while an export runs, so that the document outlives it
    QFuture<bool> m_exportTask; // the last export started on the pool; may still be queued
    // Runs `work` (0 done, 1 cancelled, 2 failed) under the export lock and records its status.
    bool runExport(const std::function<int()>& work);
    struct {
        bool wasFullScreen = false, ribbon = false, dock = false, tabs = false;
    } m_fullScreen; // what full-screen reading hid, to bring it back
};
