#ifndef IMAGECHILDFRAME_H
#define IMAGECHILDFRAME_H

#include "FVChildFrame.h"

#include <QList>
#include <QPointer>

class FVBusyMark;
#include "FVDocument.h"
class FVMainWindow;
class ImageViewScene;
struct FVRibbonRow;

// The window of one open image (PNG, JPEG, BMP, TIFF, GIF): the image ribbon, the image view,
// zoom, page and rotation commands, printing and three call-by-name verbs.
class ImageChildFrame : public FVChildFrame {
    Q_OBJECT
public:
    // `flag` goes to the base unchanged.
    ImageChildFrame(FVMainWindow* mainWindow, bool flag);
    ~ImageChildFrame() override;

    // "getFilePath", "setZoomMode" (1 argument), "WebPrint" (6) and "PrintOut" (5); others go to
    // the base.
    QVariant dynamicCall(const QString& name, QList<QVariant> args) override;
    // Opens the path through the document manager and shows it; false when it cannot be opened.
    bool loadFile(const QString& path) override;
    // Shows a document the frame already opened (not owned); false only for a null document.
    bool loadFile(FVDocument* doc);
    QString getTitle(int code) override;
    // Asks the document manager to close the document and forgets it; always true.
    bool close() override;
    // 0 without a document, 60 for a local one, 8 or 24 for a remote one.
    int titleSupportFlag() override;

    FVDocument* getDoc() const { return m_doc; }
    ImageViewScene* getScene() const { return m_scene; }
    // The document's page count, 0 without a document.
    int getPageCount() const;
    // The page shown, from 1.
    int getCurPageNo() const;
    // Prints directly to `printer`, or with an empty name opens the print dialog with these
    // presets; false without a document, or when the direct print did not finish.
    bool PrintOut(const QString& printer, const QString& area, int flags, int copies, const QString& options);
    // The print service's verb, as the OFD window's: direct to a named printer unless showDialog;
    // true when the job printed or the dialog is shown.
    bool WebPrint(int copies, const QString& printer, const QString& area, bool showDialog, int signStatus,
                  bool duplex);

public slots:
    void onDownloadError();
    void onDocLoadFinished();
    void loadRibbonBar();
    void onScaleUp();
    void onScaleDown();
    void onScaleChange(QString objName);
    void triggeredLeftTurn();
    void triggeredRightTurn();
    void updateZoom();
    void triggeredShowRate(int rate);
    void updatePageBtn();
    void onGotoAction();
    void triggeredHeadPage();
    void triggeredTailPage();
    void triggeredFrontPage();
    void triggeredNextPage();
    void on_appmenu_print_clicked();
    void on_appmenu_close_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The ribbon's commands for control `id`.
    QList<FVRibbonRow> ribbonRows(const QString& id);
    // Sets the document's scale to `percent` / 100 in free zoom and refreshes the zoom controls.
    void setFreeZoom(float percent);

    QPointer<FVDocument> m_doc;
    ImageViewScene* m_scene = nullptr;
    FVBusyMark* m_busyMark = nullptr;
};

#endif
