#pragma once
#include "FVChildFrame.h"

#include <QFuture>
#include <QMutex>
#include <QPointer>

#include <QHash>
#include <QPointF>
#include <QVector>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class FVAnnotPanel;
struct stOESinterface;
struct stVerifySignData;
class FVSignVerifyResultDlg;
class QDockWidget;
class QMenu;
class QPixmap;
class FVDocument;
class FVDocViewScene;
class FVRibbonBar;
class FVFindDialog;
class UILoad;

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
    // Printing's view of the window: its document and pages, its print right; signatures
    // verified first when the frame's setting "CeckSignOnPrint" asks.
    FVDocument* printedDocument() const override;
    int printedCurrentPage() const override;
    int printedPageCount() const override;
    bool windowAllowsPrint() const override;
    void verifySignaturesBeforePrint() override;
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
    // Closes the window but not its document, which the caller takes over from the document
    // manager's list and closes there in its turn; null (the window stays) without a document,
    // with unsaved changes or while the window may not close.
    FVDocument* handOverDocument();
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
    // The find dialog that FindNext drives; the window takes it (a dialog it had before goes).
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
    // The last export's outcome: 1 done, 2 cancelled, 3 failed, 4 nothing to export (no image on
    // the pages); 0 before any.
    int getExportStatus() const { return m_exportStatus; }
    // Why the last export failed where it knows (a page image that could not be rendered); else
    // empty. Read once the export has ended.
    QString exportFailure() const { return m_exportFailure; }

#ifdef FV_HAVE_DOCUMENT_MODEL
    // The document link "ofdfile://" + Base64 of {"interface":"openFile","params":{"openUrl":…}};
    // a URL's user-info is left out.
    static QString documentLink(const QString& pathOrUrl);
    // Test seam: called on the worker of "从文件新建" after each converted page (pages done,
    // total), so that a test can hold the conversion in the middle; empty: none.
    static void setNewFromFileHook(std::function<void(int, int)> hook);
    // True when the host's "ToolEnabled" removes the ribbon node `id` (value 2 for the id, else
    // for "all"); the windows' ribbon loaders leave such nodes out.
    static bool ribbonToolRemoved(FVMainWindow* mainWindow, const QString& id);
    // The control ids that both OFD and PDF windows answer alike.
    static QStringList sharedRibbonCommandIds();

    // The window's mouse-tool number, shown by updateMouseBtn.
    int toolMode() const { return m_toolMode; }
    void setToolMode(int mode) { m_toolMode = mode; }
    // The annotation pen panel: the default widget of the pen menu's first entry; null when the
    // menu has no such entry.
    FVAnnotPanel* annotPanel() const;
    QMenu* annotPenMenu() const { return m_annotMenu; }
    // The colour button's icon in the pen colour; pixels with alpha above 100 are recoloured.
    void updateAnnotColorSettingBtn();
    // Also the pen colour of the annotation tab's colour button.
    void onRibbonPageBuilt(const QString& tabObjectName) override;
    // A copy of `pixmap` whose pixels with alpha above 100 take `color`.
    static QPixmap changeColor(QColor color, const QPixmap& pixmap);
#endif

public slots:
    // Asks a running export to stop before its next page.
    void onCancelExport();
    // The answer of the close prompt (its sender): "保存" saves and closes, "不保存" closes
    // without saving, "取消" keeps the window; a save that fails keeps it as "取消" does.
    void onCloseFile();

#ifdef FV_HAVE_DOCUMENT_MODEL
    // Navigation: the view keeps page numbers outside the document inside it. Previous goes two
    // pages back in reading modes 2 and 3, next two pages on in modes 2 to 5.
    void triggeredHeadPage();
    void triggeredTailPage();
    void triggeredFrontPage();
    void triggeredNextPage();
    // Goes to the number typed in "ribbon_button_goto" (at least 1).
    void onGotoAction();
    void triggeredShowMode(int mode);
    // Document rotation by a quarter turn, kept within (-360, 360).
    void triggeredLeftTurn();
    void triggeredRightTurn();
    // 2 actual size (scale 1.0), 3 fit width, 4 zoom mode 2, 5 zoom mode 3; 1 nothing.
    void triggeredShowRate(int rate);
    // Ten percentage points up or down, within 10 % and 6400 %.
    void onScaleUp();
    void onScaleDown();
    // Applies the percentage typed in the zoom box `controlId`.
    void onScaleChange(QString controlId);
    // Shows the find dialog at the right edge of a window centred on the window's screen.
    void triggeredTextFind();
    // Full-screen reading in the mode of the setting "FullScreen".
    void onFullScreenRead();
    // The ribbon's page, zoom and reading-mode state.
    virtual void updatePageBtn();
    // The ribbon's tool, save-entry and permission state; each window has its own rows.
    virtual void updateMouseBtn() {}
    // The save entries: "保存" for unsaved changes, "另存为" where the document may be exported,
    // both only where the host's "SaveEnable" and the window allow saving.
    virtual void updateSaveBtn();
    virtual void updatePermsBtn() {}
    virtual void updateZoom();
    virtual void updateReadModeBtn();

    // Failed loading: "错误" with "文件打开失败" (the window's document closes) or "文件下载失败"
    // (the frame hears of the failed download; the tab goes).
    void onOpenError();
    void onOpenURLError();

    // Application-menu forwards.
    void on_appmenu_openmenu_local_clicked();
    void on_appmenu_openmenu_cloud_clicked();
    void on_appmenu_openmenu_blankfile_clicked();
    void on_appmenu_openmenu_fromfile_clicked();
    void on_appmenu_openmenu_fromfiles_clicked();
    void on_appmenu_historyfile_clicked(QString const& path);
    void on_appmenu_save_clicked();
    void on_appmenu_saveas_clicked();
    void on_appmenu_close_clicked();
    void on_appmenu_setting_clicked();
    void on_appmenu_about_clicked();
    void on_appmenu_thanks_clicked();
    void on_appmenu_fileAssoc_clicked();
    void on_appmenu_update_clicked();
    void on_appmenu_exit_clicked();
    void on_change_item_index();
    void triggeredFavorites();
    // The page view's context-menu entries: 1 zoom in, 2 zoom out, 3 single page, 4 single pages
    // continuous, 5 actual size, 6 fit width, 7 and 8 quarter turns, 9 and 10 full-screen reading,
    // 11 clearing the annotations (onClearAnnotEntry), 12 favourites, 13 the document link; any
    // other number does nothing.
    virtual void onRightContextMenu(int index);
    // Each window prints, helps and runs its tools its own way; the base does nothing.
    virtual void on_appmenu_print_clicked() {}
    virtual void on_appmenu_helpmenu_manual_clicked();
    // Arms the annotation tool `kind` (0 to 26: its view tool and mouse-tool number, the pen
    // record handed to the document's annotation manager), or pops the pen panel's line (35) or
    // colour (36) page up below its button; other numbers refresh the view only.
    virtual void triggeredAnnotPanel(int kind);
    // The move tool; each window has its own.
    virtual void onMoveaction() {}
    // The signature manager's and the view's notices, alike in both windows: a failure is shown,
    // a verdict or a removal reaches the frame as the seal's position in the current component's
    // list; a finished placement returns to the move tool and ends the component's log-in.
    void onVeritySignatureFail(QString message);
    void onAddSignatureFail(QString message);
    void onVeritySignatureSuccess(QString signName, bool valid);
    void onDeleteSignatureSuccess(QString signName);
    void onSignFinished();
    // The view's link area (page units on `page`): the link dialog asks for the target, and the
    // document gets a link annotation over the area; a choice that names nothing is said so.
    void onAddLinkAnnot(QVector<QPoint> points, int page);
#endif

protected:
#ifdef FV_HAVE_DOCUMENT_MODEL
    // A host setting through the main window's "getSettingValue"; invalid without a main window.
    QVariant setting(const QString& key) const;
    // Builds the window's ribbon once from the setting "RibbonXml"[kind], else from the resource
    // "ribbon/ribbon_<kind>.xml", through `loader` (a child of the window). A second call keeps the
    // ribbon there is and frees the loader; false when no ribbon could be built.
    bool installRibbon(UILoad* loader, const QString& kind);
    // Has the page view ask for its first screen's tiles, then builds the ribbon with `build`
    // and fills it with `refresh` while they render.
    void firstScreenThenRibbon(const std::function<void()>& build, const std::function<void()>& refresh);
    // The start of every window's updateRibbons: false without a document or while a remote one
    // still downloads (the call is dropped: the set-up refreshes everything when it ends); else
    // true after the parts `flags` names, in this order: 0x04 zoom, 0x08 pages, 0x10 reading
    // modes, 0x02 save entries, 0x01 tools, 0x20 permissions.
    bool refreshRibbonParts(int flags);
    // The full refresh's rows both windows share: the page count and the page field's range,
    // the host's "ToolEnabled" switches, and the navigation button checked by `panelOpen`.
    void refreshPagesToolsAndNavi(bool panelOpen);
    // The document's permissions and the host's export and import switches.
    struct PermState {
        bool edit = false, annot = false, signature = false, watermark = false, exportPerm = false;
        bool exportEnable = false, importEnable = false;
    };
    PermState permState() const;
    // Sets "enabled_perms" of the ribbon controls `ids`.
    void enablePerms(std::initializer_list<const char*> ids, const QVariant& value);
    // The permission rows both windows share: watermark tools (edit and watermark), annotation
    // and review tools (edit and annotate), page editing (edit) and the system menu's export
    // entries (`exportOn`).
    void updateSharedPermsRows(const PermState& p, bool exportOn);
    // A tool button and the mouse-tool number it stands for.
    struct ToolButton {
        const char* id;
        int mode;
    };
    // Makes the tool buttons checkable and checks the current tool's only: the move, select,
    // annotation and stamp tools both windows have, then the window's `own`.
    void checkToolButtons(std::initializer_list<ToolButton> own);
    // Paints the splitter beside the navigation panel in the host's "PageBG", 3 px wide; a
    // second call takes the setting again.
    void setSeparatorColor();
    // The system menu's file-association entry is never shown.
    void hideFileAssocEntry();
    // Hides the ribbon buttons and system-menu entries named `ids`, then the groups and tabs left
    // without a shown control. The hidden controls keep the state the window gives them.
    void hideRibbonButtons(const QStringList& ids);
    // The pen menu with its panel, made once; the document's annotation manager gets its record.
    void createAnnotMenu();
    // The view tool and mouse-tool number of annotation number `kind`; false for no tool.
    virtual bool annotToolOf(int kind, int* viewTool, int* mode) const;
    // A usage event with the main window's user name.
    void sendUsageEvent(const QString& event);
    // The pen colour (and first colour) from a colour chooser; a cancelled chooser keeps it.
    void choosePenColor();
    // Shows the pen menu at `globalPos` and returns when it closes.
    void popupAnnotMenu(const QPoint& globalPos);
    // Entry 11 of the view's context menu; the base has no annotations to clear.
    virtual void onClearAnnotEntry() {}
    // Window-context shortcuts, each running its command directly.
    using Command = void (FVFixedChildFrame::*)();
    void addShortcuts(std::initializer_list<std::pair<const char*, Command>> keys);
    // The page field "ribbon_button_goto" accepts 1 to pageCount.
    void setPageFieldRange(int pageCount);
    // Makes the find dialog when the window has none; it goes with the window.
    void ensureFindDialog();
    // F11 and the page view's full-screen keys lead to onFullScreenRead(); wired once.
    void connectFullScreenKeys();
    // Copies documentLink(getTitle(3)) to the clipboard.
    void copyDocumentLink();
    // Opens the setting "WebSite" in the desktop's browser; only a web address is opened.
    void openWebSite();
    // The read mode a layout button ("page_button_continuity", "_single", "_double", "_right")
    // leads to from mode m, and the button's command.
    static int readModeAfter(const QString& id, int m);
    void applyReadModeButton(const QString& id);

    // The table-driven ribbon dispatcher: one row per control id, the events it takes (bits)
    // and its command.
    enum RibbonEvent { RibbonClicked = 1, RibbonEditingFinished = 2, RibbonIndexChanged = 4 };
    static int ribbonEventOf(const QString& signature);
    template <class W>
    struct RibbonRow
    {
        int events;
        void (*run)(W*, const QList<void*>&);
    };
    template <class W>
    using RibbonTable = QHash<QString, RibbonRow<W>>;
    static const RibbonTable<FVFixedChildFrame>& sharedRibbonCommands();
    // Every command runs only when this answers true (an open edit written back, for example).
    virtual bool readyForCommand() { return true; }
    // Runs the row of the control's id in `own`, else in the shared table, when the row takes
    // the event; an id in no table or an event its row does not take does nothing.
    template <class W>
    void dispatchRibbon(W* w, const RibbonTable<W>& own, QObject* control, const QString& signature,
                        const QList<void*>& args)
    {
        if (!control)
            return;
        const QString id = control->objectName();
        const int event = ribbonEventOf(signature);
        if (!event)
            return;
        const auto it = own.constFind(id);
        if (it != own.constEnd()) {
            if ((it->events & event) && readyForCommand())
                it->run(w, args);
            return;
        }
        const auto& shared = sharedRibbonCommands();
        const auto jt = shared.constFind(id);
        if (jt != shared.constEnd() && (jt->events & event) && readyForCommand())
            jt->run(this, args);
    }
#endif

#ifdef FV_HAVE_DOCUMENT_MODEL
    // The document windows' saveFile: into the document's own file, another local file (an
    // existing one replaced only once the new one is whole), a remote address, or the user's
    // cloud storage. A failed write says "保存失败！" with its reason and answers false.
    bool saveDocument(const QString& path, bool flag);
    // The document windows' close() once the lock and the document are checked: closes at once
    // unless unsaved changes may be saved; then saves first ("SaveDocBeforeClose") or asks
    // without waiting (false; the answer reaches onCloseFile).
    bool closeDocument();
    // The recent-file type of the window's documents ("ofd", "pdf").
    virtual QString documentKind() const { return QString(); }
    // A save-as of a remote document into a local file writes a copy and opens it; the window
    // keeps its document. Otherwise the document moves into the file.
    virtual bool saveAsOpensCopy() const { return false; }
    // The folder the save picker starts in: the document's own, but never a new document's
    // scratch folder; then the last folder saved to, or the user's documents.
    virtual QString saveAsFolder();
    // The last folder saved to while it exists, else the user's documents.
    static QString userSaveFolder();
    // The name the save picker proposes: the document's, or for a new document the name of the
    // file it was made from, else "新建文档".
    QString saveAsName();
    // The text of the window's tab in the main window's title bar; empty without one.
    QString tabText() const;
    // A failed write says so with its reason (`reason`, else the document's last error).
    bool reportWrite(bool ok, const QString& reason = QString());

    // What both windows' seal commands share (FVFixedChildFrameSeal.cpp).
    // New interface records of the installed components (the caller deletes them with
    // qDeleteAll); the default component put in front, at the end or not at all.
    enum DefaultComponent { NoDefault, DefaultFirst, DefaultLast };
    static QVector<stOESinterface*> componentList(DefaultComponent withDefault);
    // The position of `signName` in the current component's seal list, -1 when absent, -2
    // without a current component.
    int sealIndexOf(const QString& signName) const;
    // Saving goes to an upload address or the user's cloud storage.
    bool savesToRemote() const;
    // True, after the notice, while the document has unsaved changes that a signature would
    // write along.
    bool refusedForUnsavedChanges();
    // The page under the global position `globalPos` and the point on it in page units at
    // scale 1; false (page set to 0 or less) off every page or without a view.
    bool pagePointAt(const QPoint& globalPos, int* page, QPointF* point) const;
    // After a seal was added or removed: a document from elsewhere is saved back where it is
    // uploaded to, else only marked modified; false for a local document, which is left alone.
    bool storeRemoteAfterSeal();
    // Shows verification results in the result dialog without blocking the window; the dialog
    // keeps copies. `batch`: the batch verification's list, else one signature's result.
    void showVerifyResults(const QVector<stVerifySignData*>& results, bool batch);
    void showVerifyResult(const stVerifySignData& result);
    // The window's own choice of the result dialog's fields, made before it shows.
    virtual void shapeVerifyDialog(FVSignVerifyResultDlg* dlg, bool batch) const;
#endif

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The view goes before the document it renders from; both are gone afterwards. The document
    // manager closes it under `managerName`, the document's file name when empty.
    void releaseDocument(const QString& managerName = QString());
    // releaseDocument's first half: the view and any export let go of the document, which stays
    // open; the window's document, or null.
    FVDocument* detachDocument();

    QPointer<FVDocument> m_document;        // [name chosen] owned by the document manager
    FVDocViewScene* m_viewScene = nullptr;  // [name chosen] a child of the window
    QDockWidget* m_naviDock = nullptr;      // [name chosen] the navigation dock
    QPointer<QObject> m_findDialog;         // an FVFindDialog, child of the main window, freed with the window
    QMenu* m_annotMenu = nullptr;           // the pen menu, a child of the window
    int m_toolMode = 0;                     // the mouse-tool number

private:
    void openNewDocument(const QStringList& files);
    // Converts `file` into a new document away from the GUI thread, under the busy overlay.
    void convertNewDocument(const QStringList& files);
    void pollNewDocument();
    void showNewDocument(FVDocument* doc, const QString& error, const QString& note);
    struct NewFromFile;
    std::unique_ptr<NewFromFile> m_newFrom; // the running "从文件新建" conversion, if any
#ifdef FV_HAVE_DOCUMENT_MODEL
    bool saveRoad(const QString& path, bool flag);
    bool saveAsRoad(const QString& path, bool flag);
    bool saveCopyAndOpen(const QString& target, bool flag);
    // Saves the document into its own local file; when another program changed that file since,
    // asks first whether to write the whole document over it or save it under another name.
    bool saveOwnFile();
    // Writes the document into `target`, which takes the permissions of `origin`; `why` gets the
    // reason of a failure the document does not report itself.
    bool saveCopy(const QString& origin, const QString& target, bool flag, QString* why);
    QString closePromptName() const;
    void dropDocument(const QString& managerName);
    void addSavedToRecent(const QString& path);
    QString m_savedAsPath;       // the local file of the last save-as
    bool m_saveCopyOnly = false; // the save-as writes a copy; the document stays where it is
#endif
    // The document went while the window still showed it: the window goes too.
    void onDocumentGone();

    QWidget* m_lockCover = nullptr;
    std::atomic<int> m_exportStatus{0};
    std::atomic<bool> m_exportCancel{false};
    QString m_exportFailure; // written by the export's thread before it ends
    QMutex m_exportRunning; // held while an export runs, so that the document outlives it
    QFuture<bool> m_exportTask; // the last export started on the pool; may still be queued
    // Runs `work` (0 done, 1 cancelled, 2 failed) under the export lock and records its status.
    bool runExport(const std::function<int()>& work);
    struct {
        bool wasFullScreen = false, ribbon = false, dock = false, tabs = false;
    } m_fullScreen; // what full-screen reading hid, to bring it back
};
