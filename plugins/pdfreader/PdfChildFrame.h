#pragma once
#include "FVDocRecords.h"
#include "FVFixedChildFrame.h"

#include <QPointF>

class FVBusyMark;
class FVNaviPanel_Pdf;
class FVPDFDocViewScene;
class QAction;
class QMenu;
class QShortcut;

// A new NUL-terminated copy of the UTF-8 bytes of `text` (free with free()); null for an empty text.
char* bt_relloc_memory(QString text);

// The window of one open PDF document. Most commands are FVFixedChildFrame's; this class holds
// what the PDF window does differently.
class PdfChildFrame : public FVFixedChildFrame
{
    Q_OBJECT
public:
    PdfChildFrame(FVMainWindow* mainWindow, bool flag);
    ~PdfChildFrame() override;

    // Call by name: the window's verbs with their exact argument counts; a wrong count answers
    // an invalid QVariant and runs nothing. Other names go to the base.
    QVariant dynamicCall(const QString& name, QList<QVariant> args) override;
    static QStringList automationVerbs();
    bool loadFile(const QString& path) override;
    bool loadFile(FVDocument* doc) override;
    void showNaviPanel(bool open) override;
    // Saving and closing as the OFD window does; a save-as of a remote document writes a local
    // copy that opens in a window of its own.
    bool saveFile(const QString& path, bool flag) override;
    bool close() override;
    void loadRibbonBar() override;
    // Bits: 0x01 tools, 0x02 save entries, 0x04 zoom, 0x08 pages, 0x10 reading modes,
    // 0x20 permissions, 0x40 signing switches; low 16 bits all set: everything.
    void updateRibbons(int flags) override;
    void autoVerifySign() override;

    void updatePermsBtn() override;
    void updateMouseBtn() override;
    // The page buttons, and the thumbnail selection follows the page.
    void updatePageBtn() override;
    // Sets "enabled_enableTool" of each ";"-separated id (1 enables, anything else disables)
    // and hands the view the updated map; the stored setting stays. Always true.
    bool EnableTools(const QString& toolNames, int enabled);
    // 0 and codes outside 1..19 the move tool, 1 nothing, 2..19 an annotation tool. Always true.
    bool SetSelectState(int state);
    // The annotation pen colour from a colour chooser; kept when the chooser is cancelled.
    QMenu* annotMenu() const { return annotPenMenu(); }
    void SetPostilPenColor();
    bool WebPrint(int copies, const QString& printerName, const QString& pageArea, bool showDlg, int signstatus,
                  bool doubleSidePrint);
    bool PrintOut(const QString& printerName, const QString& pageArea, int contentFlags, int copies,
                  const QString& options);

    static QStringList ribbonCommandIds();
    FVPDFDocViewScene* pdfView() const;
    FVNaviPanel_Pdf* naviPanel() const;
    FVBusyMark* busyMark() const { return m_busyMark; }
    QMenu* signMenu() const { return m_signMenu; }
    QMenu* annotContextMenu() const { return m_annotCtxMenu; }
    QAction* revokeSignAction() const { return m_revokeSignAction; }
    bool isPanelOpen() const { return m_bPanelOpen; }
    // The page and page point (page units) of the latest right click on an annotation or a signature.
    int contextPage() const { return m_ctxPage; }
    QPointF contextPoint() const { return m_ctxPoint; }

public slots:
    void selectRibbinPage(const QString& pageId);
    void onDocLoadFinished();
    void onRibbonControlEvent(QObject* control, const QString& signature, QList<void*> args);
    void onRibbonControlAction(const QString& action);
    void triggeredPrint();
    void on_appmenu_print_clicked() override;
    void on_appmenu_docproperty_clicked();
    void onMoveaction() override;
    void onSelectaction();
    void onRightAnnotMenu(QPoint pos, enAnnotType type);
    // "删除" of the annotation menu: removes the annotation at the context page and point.
    void onDelAnnotMenuEvent();
    void triggeredNaviPanel();
    void onDocContentChanged(bool changed);
    // Export dialog of the window, modal.
    void on_appmenu_export_clicked();
    // Batch conversion from format `source` to `target` (0 OFD, 4 PDF, 5 PNG, 6 JPG), modal.
    void onConvertDlg(int source, int target);
    void onRightSignMenu(QPoint pos, QString providerName, bool isLast);
    void onRightSignMenuEvent();
    // The seal commands: the electronic seal, the key and the scan command. Each prepares one
    // seal for the view's next click, through the remote-signing client when one is installed,
    // else (not the scan command) through the seal chooser.
    void triggeredSign();
    void triggeredUKeySign();
    void triggeredScanSign();
    // A placed seal: a document from elsewhere goes back where it is uploaded to; the frame hears
    // the seal's position in the current component's list.
    void onAddSignatureSuccess(QString signName);
    // Verifies every signature with all installed components and shows the results.
    void triggeredBatchVerify();

protected:
    void resizeEvent(QResizeEvent* event) override;
    QString documentKind() const override { return QStringLiteral("pdf"); }
    bool saveAsOpensCopy() const override { return true; }

private:
    static const RibbonTable<PdfChildFrame>& ribbonCommands();
    // The rows of updateRibbons(0xFFFF) after the parts.
    void fullRefresh();
    void createDockWindows();
    void createRightMenu();
    void connectDocument(FVDocument* doc);
    // After the base opened (ok) or failed: the error notice, or the connections and the set-up
    // (at once, or when a remote document has downloaded).
    bool finishLoading(bool ok, bool remote);
    void setTool(int viewTool, int toolMode);
    struct SignCommand;
    void runSignCommand(const SignCommand& command);
    // Prepares the seal through the remote-signing client; false when it answered nothing.
    bool remoteSign(const SignCommand& command);
    // The native id of the window's top-level window.
    long topLevelWindowId();
    void shapeVerifyDialog(FVSignVerifyResultDlg* dlg, bool batch) const override;
    // Asks, then removes the signature at the remembered page and point `at` (page units).
    void revokeSignAt(const QString& provider, const QPoint& at);

    FVNaviPanel_Pdf* m_naviPanel = nullptr;
    bool m_bPanelOpen = false;
    FVBusyMark* m_busyMark = nullptr;
    QMenu* m_signMenu = nullptr;
    QMenu* m_annotCtxMenu = nullptr; // "删除" over an annotation
    QAction* m_revokeSignAction = nullptr;
    int m_ctxPage = 0;
    QPointF m_ctxPoint;
};
