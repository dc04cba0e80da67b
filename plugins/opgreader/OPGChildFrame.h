#ifndef OPGCHILDFRAME_H
#define OPGCHILDFRAME_H

#include "FVChildFrame.h"

#include <QPointF>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

class FVMainWindow;
class FVOPGPanel;
struct FVRibbonRow;
class OPGDocument;
struct OPGVerifyResult;
class OPGScene;
class QMenu;
class QPainter;
class QRectF;

// The window of one OPG package: its ribbon, page view and side panel; opens, creates,
// extends, signs and saves the package.
class OPGChildFrame : public FVChildFrame
{
    Q_OBJECT
public:
    explicit OPGChildFrame(FVMainWindow* mainWindow);
    ~OPGChildFrame() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // "ribbonBar", "updatePageBtn", "getFilePath", "getPageCount" and "WebPrint" (6 arguments);
    // others go to the base.
    QVariant dynamicCall(const QString& name, QList<QVariant> args) override;
    // Opens the package at path; false (and no document) when it cannot be opened.
    bool loadFile(const QString& path) override;
    // Why the last loadFile failed, in the user's words; empty when it did not fail.
    QString openError() const { return m_openError; }
    // Whether the last loadFile ended at the user's cancel.
    bool openCancelled() const { return m_openCancelled; }
    // Names the components of the opened package that could not be read, and why; nothing
    // when every component was read.
    void reportUnreadComponents();
    QString getTitle(int code) override;
    // Asks to save a modified package; false when the user cancels or saving fails.
    bool close() override;
    int titleSupportFlag() override;
    virtual void loadRibbonBar();

    // The print service's road: prints the pages of pageArea ("", "all", "*" or a list such as
    // "1,3-5") on the named printer at once; true once the queue holds the job. The package has
    // no print dialog, so showDlg or an empty printer name is refused.
    bool WebPrint(int copies, const QString& printerName, const QString& pageArea, bool showDlg, int signStatus,
                  bool duplex);

    // Starts a new, unsaved package under a working name.
    void createEmptyFile();

    OPGDocument* getDoc() const { return m_document; }
    OPGScene* getScene() const { return m_scene; }
    FVOPGPanel* getPanel() const { return m_panel; }
    // The private folder that opened attachments are written to; made on first use,
    // removed with the window. Null when it cannot be made.
    QTemporaryDir* attachmentFolder();

    // Ribbon state.
    void updateMouseBtn();
    void updateSaveBtn();

public slots:
    void on_appmenu_openmenu_local_clicked();
    void on_appmenu_save_clicked();
    void on_appmenu_saveAs_clicked();
    void on_appmenu_close_clicked();
    void on_appmenu_exit_clicked();
    void on_appmenu_docproperty_clicked();
    void on_change_item_index();
    void onAddFile();
    void onDocContentChanged(bool modified);

    void updatePageBtn();
    void updateZoom();
    void onScaleUp();
    void onScaleDown();
    void onScaleChange(QString objName);
    void triggeredShowRate(int mode);
    void triggeredHeadPage();
    void triggeredTailPage();
    void triggeredFrontPage();
    void triggeredNextPage();
    void onGotoAction();
    void triggeredNaviPanel();
    void switchFullScreenRead();
    void onMouseBtnaction(int tool);
    void onSignFinished();

    void triggeredSignStamp();
    void onAddSignatureSuccess(QString sealName);
    void onRightSignMenu(QPoint globalPos, QString providerName);
    void onRightSignMenuEvent();
    // Shows one signature's verdict in the result dialog; the caller keeps it.
    void onVerifySignData(const OPGVerifyResult& verdict, const QString& providerName);

private:
    // The ribbon's commands for control `id`.
    QList<FVRibbonRow> ribbonRows(const QString& id);
    void onDocLoadFinished();
    // Saves to target (empty: the package's own path); the new path on success.
    bool saveTo(const QString& target);
    void showSavedPath();
    void setZoomPercent(float percent);
    // Where 添加文件's picker starts: the folder last added from, else the package's own folder.
    QString addFileFolder();
    int printPageCount() const;
    // Draws one package page fitted and centred on the sheet; false when it cannot be rendered.
    bool printSheet(QPainter& painter, int page, const QRectF& sheet);

    OPGDocument* m_document = nullptr;
    OPGScene* m_scene = nullptr;
    FVOPGPanel* m_panel = nullptr;
    QMenu* m_signMenu = nullptr;
    int m_signPage = 0;
    bool m_newFile = false;
    QString m_openError;
    bool m_openCancelled = false;
    QString m_addFileDir;
    QPointF m_signPos;
    std::unique_ptr<QTemporaryDir> m_attachmentDir;
};

#endif
