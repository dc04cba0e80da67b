#pragma once
#include "FVDocRecords.h"
#include "FVFixedChildFrame.h"
#include "OESRecords.h"

#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QVector>

#include <memory>

class FVAnnotPanel;
class FVBusyMark;
class FVFindDialog;
class FVDocument;
class FVDocument_Ofd;
class FVMainWindow;
class FVNaviPanel;
class FixedFrameUILoad;
class OfdFileCommands;
class OfdMarks;
class OfdSignVerbs;
class OfdViewVerbs;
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
    // The window's parts act on its document and view.
    friend class OfdViewVerbs;
    friend class OfdSignVerbs;
    friend class OfdMarks;
    friend class OfdFileCommands;

public:
    OfdChildFrame(FVMainWindow* mainWindow, bool flag);
    ~OfdChildFrame() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool loadFile(const QString& path) override;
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
    // Saves in place, to a new path (the save-as flag set) or to the document's server;
    // a failed local write shows "保存失败！" and answers false, the old file untouched.
    bool saveFile(const QString& path, bool flag) override;
    // True once the document is closed; false while a close prompt waits for its answer,
    // under the close lock, or when the save before closing failed.
    bool close() override;

    void updatePermsBtn() override;
    void updateMouseBtn() override;
    void updateReadModeBtn() override;
    // Automation verbs.
    bool EnableTools(const QString& toolNames, int enabled);
    void setExportEnabled(bool enabled);
    void setImportEnabled(bool enabled);
    void FullSize();
    void SmallSize();

    // The document's own viewer preferences, applied after the host's settings.
    void doVPerferences();

    bool isPanelOpen() const { return m_bPanelOpen; }
    bool isLoading() const { return m_bLoading; }
    FVBusyMark* busyMark() const { return m_busyMark; }
    FixedFrameUILoad* uiLoad() const { return m_uiLoad; }
    PageEditScene* pageEditScene() const { return m_pageEdit; }
    FVNaviPanel* naviPanel() const;
    FVFindDialog* findDialogIfMade() const { return findDialog(); }
    QMenu* signMenu() const { return m_signMenu; }
    QMenu* annotCtxMenu() const { return m_annotCtxMenu; }
    QMenu* deleteAnnotMenu() const { return m_deleteAnnotMenu; }
    QMenu* applySignMenu() const { return m_applySignMenu; }
    QAction* revokeSignAction() const { return m_revokeSignAction; }
    // The page and page point (page units) the annotation and signature menus act on.
    int contextPage() const { return m_ctxPage; }
    QPointF contextPoint() const { return m_ctxPoint; }
    void setContextPoint(int page, const QPointF& point)
    {
        m_ctxPage = page;
        m_ctxPoint = point;
    }

    // The control ids the ribbon dispatcher answers.
    static QStringList ribbonCommandIds();

    // Call by name: the window's verbs, each with its exact argument count (any for "getUILoad"
    // and "onMoveaction"); a refused call and a verb without result both answer an invalid
    // QVariant. Other names go to the base.
    QVariant dynamicCall(const QString& name, QList<QVariant> args) override;
    static QStringList automationVerbs();

    // The verbs of the view, text, bookmarks and coordinates, and the signing verbs.
    OfdViewVerbs* viewVerbs() const { return m_viewVerbs.get(); }
    OfdSignVerbs* signVerbs() const { return m_signVerbs.get(); }
    // Page marks and stamps.
    OfdMarks* marks() const { return m_marks.get(); }
    // Export, conversion, merge, split and the compliance check.
    OfdFileCommands* fileCommands() const { return m_fileCommands.get(); }

    // Verbs of printing, signing, page marks and the pen. The print verbs (OfdChildFrame_print.cpp)
    // answer true once the job is printed or with the print dialog; false without a document,
    // when printing is refused, or when the direct road does not print to the end.
    bool WebPrint(int copies, const QString& printerName, const QString& pageArea, bool showDlg, int signstatus,
                  bool doubleSidePrint);
    bool PrintOut(const QString& printerName, const QString& pageArea, int contentFlags, int copies,
                  const QString& options);
    bool ShowSignDlg(int kind);
    // The pen colour from a colour dialog (kept when it is cancelled) and the pen width.
    void SetPostilPenColor();
    void SetPostilPenWidth(int width);

    // Adds an image object to a page; takes the image (deleted here, also without a document).
    void onAddImageObject(QPointF pos, int page, QPixmap* image, QString path);


public slots:
    void onDocContentChanged(bool changed);
    void onDocLoadFinished();
    void delayInit();

    void triggeredNaviPanel();

    void onRibbonControlEvent(QObject* control, const QString& signature, QList<void*> args);
    void onRibbinPageChanged(int index);

    // Ribbon commands without a control, and tab selection by short name ("tab_page" ...).
    void onRibbonControlAction(const QString& action);
    void selectRibbinPage(const QString& name);

    void triggeredPageLeftTurn();
    void triggeredPageRightTurn();

    // The view's context menu and the basic tools.
    void onMoveaction() override;
    void onSelectaction();
    void onClearAnnotEntry() override { triggeredClearAnnot(); }
    void triggeredClearAnnot();
    void triggeredObject(int kind);
    void onObjectFinished();

    // Seal placing, signature verification and signature menus.
    void triggeredSignStamp();
    void triggeredCrossSignStamp();
    void onUsedSignMenuEvent();
    void onStartUseSign(int pageno, QPoint pos, void* annot, stMakeSealData sealData);
    void onRightSignMenuEvent();
    void onRightSignMenu(QPoint pos, QString providerName, bool isLast);
    void onAddSignatureSuccess(QString sealName);
    // Document properties and encryption. After "保存" in the properties dialog the validity
    // period is checked again.
    void on_appmenu_docproperty_clicked();
    void on_appmenu_docEncrypt_clicked();
    // Annotations.
    void onDelAnnotMenuEvent();
    void onAnnotPropSettingMenuEvent();
    void onRightAnnotMenu(QPoint pos, enAnnotType type);

    void updatePageBtn() override;
    void on_appmenu_print_clicked() override;

    // Verifies every signature and shows the results.
    void triggeredBatchVerify();


private:
    // Annotations (OfdChildFrame_Annot.cpp).
    bool canAnnotate() const;
    // The print-area tool (33) besides the shared ones.
    bool annotToolOf(int kind, int* viewTool, int* mode) const override;

    // The user name of every encryption call (setting "EncryptUserName").
    QString encryptUserName() const;
    // One question before `command` writes the document's file at once, naming the unsaved
    // changes it writes too; true on "是".
    bool agreeToWriteNow(const QString& command);

    QString documentKind() const override { return QStringLiteral("ofd"); }

    // Every command and verb calls this first: the page view's open in-place edit ends and is
    // written back; false (the user told) when it could not be, and the command must not run.
    bool finishEdit();
    bool readyForCommand() override { return finishEdit(); }
    static const RibbonTable<OfdChildFrame>& ribbonCommands();

    void createConnect();
    void createRightMenu();
    // The pen settings of the annotation pen panel; null while the window has no pen panel.
    stAnnotation* annotPenSettings();
    void setTool(int tool, int mode);
    // 编辑文本: enters content editing, or leaves it for the move tool when it is on.
    void toggleEditText();
    void clearRevisions();
    void showRevise(bool next);
    void setPageDrag(int op);
    void compareOfd();
    // The "enabled_perms" conditions of the ribbon.
    bool permitted(const char* key) const;
    bool canEditWatermarks() const;
    bool canEditPages() const;
    bool canExport() const;
    void createDockWindows();
    void connectDocument(FVDocument* doc);
    bool finishLoading(bool baseResult, bool local);
    void showValidityNotice(const QDate& start, const QDate& end);
    void fullRefresh();
    // Shows or hides the navigation panel as the settings and the document ask.
    void placeNaviPanel(FVDocument_Ofd* doc);
    void repaintAfterVerify();
    // Seal placing (OfdChildFrameSeal.cpp).
    static int roundHalfUp(double v);
    bool readyToSign();
    bool chooseSealForTool(bool crossPage);
    // Signature menu and notifications (OfdChildFrameVerify.cpp).
    OES::stOESInfo* verifyingComponent(const QString& provider);

    bool m_bPanelOpen = false;
    bool m_bLoading = true;
    FVBusyMark* m_busyMark = nullptr;
    int m_ctxPage = 0;
    QPointF m_ctxPoint;
    PageEditScene* m_pageEdit = nullptr;
    FixedFrameUILoad* m_uiLoad = nullptr;
    QMenu* m_signMenu = nullptr;
    QAction* m_revokeSignAction = nullptr;
    QMenu* m_annotCtxMenu = nullptr;
    QMenu* m_applySignMenu = nullptr;
    QMenu* m_deleteAnnotMenu = nullptr;

    QWidget* m_central = nullptr;
    std::unique_ptr<OfdViewVerbs> m_viewVerbs;
    std::unique_ptr<OfdSignVerbs> m_signVerbs;
    std::unique_ptr<OfdMarks> m_marks;
    std::unique_ptr<OfdFileCommands> m_fileCommands;
};
