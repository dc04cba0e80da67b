/*
 * Gives one open document a window in which ribbon controls, menu entries and automation calls
 * become commands on the page view, the page grid or a dialog. A ribbon event arrives in
 * onRibbonControlEvent, where the control's object name picks the command. A tab change arrives in
 * onRibbinPageChanged, which shows either the grid in m_pageEdit or the normal view. The loading
 * flag, panel flag and tool number are plain state that other code reads through the inline
 * getters.
 */
#pragma once
#include "FVFixedChildFrame.h"

#include <QPointF>
#include <QPointer>
#include <QVector>

// The class handles these types through pointers alone, so declaring their names is enough; an
// inline body that calls into one of them would need its full header.
class FVBusyMark;
class FVDocument;
class FVMainWindow;
class FVNaviPanel;
class FixedFrameUILoad;
class PageEditScene;
class QAction;
class QDialog;
class QMenu;
class QShortcut;
class QTimer;
struct stVerifySignData;

// The window of one open OFD document.
class OfdChildFrame : public FVFixedChildFrame
{
    Q_OBJECT
public:
    OfdChildFrame(FVMainWindow* mainWindow, bool flag);
    ~OfdChildFrame() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool loadFile(const QString& path) override;
    void setMenuBarVisible(bool visible) override;
    bool loadFile(FVDocument* doc) override;
    void showNaviPanel(bool open) override;
    void LockScreen() override;
    void UnLockScreen() override;
    void loadRibbonBar() override;
    // Verifies every signature with every seal component (on opening, before printing).
    void autoVerifySign() override;
    // Bit groups: 0x80 separator colour, 0x01 tools, 0x04 zoom, 0x08 pages, 0x10 read modes,
    // 0x02 save entries, 0x20 permissions, 0x40 signing switches; low 16 bits all set: everything.
    void updateRibbons(int flags) override;

    void updatePermsBtn();
    void updateSaveBtn();
    void updateMouseBtn();
    void updateReadModeBtn();
    // Automation verbs.
    bool EnableTools(const QString& toolNames, int enabled);
    void setExportEnabled(bool enabled);
    void setImportEnabled(bool enabled);
    void FullSize();
    void SmallSize();

    // The document's own viewer preferences, applied after the host's settings.
    void doVPerferences();

    int toolMode() const { return m_toolMode; }
    // Stores the number and nothing else: no button or view follows from this call.
    void setToolMode(int mode) { m_toolMode = mode; }
    bool isPanelOpen() const { return m_bPanelOpen; }
    bool isLoading() const { return m_bLoading; }
    FVBusyMark* busyMark() const { return m_busyMark; }
    FixedFrameUILoad* uiLoad() const { return m_uiLoad; }
    PageEditScene* pageEditScene() const { return m_pageEdit; }
    FVNaviPanel* naviPanel() const;

public slots:
    void onDocContentChanged(bool changed);
    void onOpenURLError();
    void onOpenError();
    void onDocLoadFinished();
    void delayInit();

    void triggeredNaviPanel();
    void onFullScreenRead();

    // `args` holds untyped pointers to the event's arguments. For ribbon_start_action_recentFile
    // the first one is read as a `const QString*`, so the sender must pass exactly that type.
    void onRibbonControlEvent(QObject* control, const QString& signature, QList<void*> args);
    void onRibbinPageChanged(int index);

    void updateZoom();
    void triggeredTextFind();

    void updatePageBtn();

    // Verifies every signature and shows the results; one result of the signature menu.
    void triggeredBatchVerify();
    void onVerifySignData(void* data);

    void on_appmenu_openmenu_local_clicked();
    void on_appmenu_helpmenu_manual_clicked();
    void on_change_item_index();
    void on_appmenu_print_clicked();
    void on_appmenu_save_clicked();
    void on_appmenu_saveas_clicked();
    void on_appmenu_close_clicked();

private:
    void createConnect();
    void createDockWindows();
    void connectDocument(FVDocument* doc);
    bool finishLoading(bool baseResult, bool local);
    void showValidityNotice(const QDate& start, const QDate& end);
    void sendUsageEvent(const QString& event);
    QVariant setting(const QString& key) const;
    void fullRefresh();
    void setSeparatorColor();
    void showVerifyResults(QVector<stVerifySignData*>& results, bool batch);
    void repaintAfterVerify();

    bool m_bPanelOpen = false;
    // Set from construction on, so isLoading() already answers true before any file has been asked
    // for.
    bool m_bLoading = true;
    FVBusyMark* m_busyMark = nullptr;
    int m_ctxPage = 0;
    QPointF m_ctxPoint;
    int m_toolMode = 0;
    // Has to exist before the first ribbon command or tab change, because the grid commands call
    // straight through it.
    PageEditScene* m_pageEdit = nullptr;
    FixedFrameUILoad* m_uiLoad = nullptr;
    QDialog* m_findDlg = nullptr;
    QMenu* m_annotMenu = nullptr;
    QMenu* m_signMenu = nullptr;
    QAction* m_revokeSignAction = nullptr;
    QMenu* m_annotCtxMenu = nullptr;
    QMenu* m_applySignMenu = nullptr;
    QMenu* m_deleteAnnotMenu = nullptr;

    QWidget* m_central = nullptr;
    QList<QShortcut*> m_shortcuts;
};
