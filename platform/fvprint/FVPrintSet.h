#pragma once
#include "FVAbstractPrintDialog.h"
#include "FVPrintWindow.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

class FVDocument;
class QDialog;
class QPainter;
class QImage;
class QPrinter;
class QProgressDialog;

// The print controller that the reader windows derive: the print right, the dialog openers and
// presets, and the print job on a QPrinter (three print methods, progress with "停止", manual
// duplex, and the check that CUPS really took the job). A derived class hands over its dialog
// and says how a page is rendered and which content its dialog chose.
class FVPrintSet : public QObject {
    Q_OBJECT
public:
    // How the last job ended.
    enum JobResult { JobNotRun, JobDone, JobCancelled, JobFailed };

    // A child of `window` (may be null); startPrint and endPrint are forwarded to the window.
    explicit FVPrintSet(FVPrintWindow* window);
    ~FVPrintSet() override;

    void setPrintCopies(int copies);
    void setPrinter(const QString& name);
    void setPrintArea(const QString& range);
    void setSignPrintStatus(int status);
    void setDoubleSidePrint(bool on);
    // Chooses the dialog's content by the caller's flag value; the base has no content choice.
    virtual void setContentFlg(int flags);
    // True when the queue has a duplex unit, or when CUPS cannot tell; false sends a duplex
    // job round twice (fronts, then backs after the user turns the sheets).
    virtual bool supportDuplex(const QString& printerName);
    // What supportDuplex answers by default, for callers without a controller.
    static bool queueHasDuplex(const QString& printerName);
    // The pages of one manual-duplex pass: odd page numbers for the fronts, even ones for the
    // backs, in list order. evenSeen (may be null) tells whether the list held any even page.
    static QList<int> manualDuplexPass(const QList<int>& pages, bool backs, bool* evenSeen);
    // Deletes the controller later, once no manual-duplex prompt waits to print the backs.
    void release();

    // Both answer true when the dialog is shown; false without a document or when refused.
    bool showPrintDialog();
    bool showPrintDialogWithParam(int copies, const QString& printer, const QString& range, int signStatus, bool duplex,
                                  int contentFlags);
    // Prints the whole document at path on the default printer without a dialog.
    bool printFile(const QString& path, bool grey);

    // The window verbs "WebPrint" and "PrintOut": through the dialog when asked or when no
    // printer is named, else at once; true when the dialog is shown or the job printed. The
    // options of "PrintOut" are JSON with "signsatus" and "doublesideprint". contentFlags -1:
    // the dialog's own choice; signStatus: the status when the options name none. The controller
    // releases itself after a direct job.
    bool webPrint(int copies, const QString& printer, const QString& range, bool showDialog, int signStatus,
                  bool duplex);
    bool printOut(const QString& printer, const QString& range, int contentFlags, int copies, const QString& options,
                  int signStatus = 1);

    // Runs the permission check; shows the refusal and answers false when printing is forbidden.
    bool checkPrintRight();
    // When the host asks for it, has the window verify the signatures first.
    void verifySignsIfAsked();

    FVAbstractPrintDialog* printDialog() const { return m_dialog; }
    // Gives the printer its sheet. A landscape sheet goes as a sheet of landscape shape: with
    // the portrait sheet and CUPS's "landscape" option, PDF queues shrink it onto portrait paper.
    static void setSheet(QPrinter& printer, int pageSizeId, bool landscape);
    JobResult lastResult() const { return m_result; }

    // What a job gave its printer; duplex is the mode asked for, whatever the queue supports.
    struct PrinterSettings {
        QString printer;
        QString docName;
        int copies = 0;
        bool duplex = false;
        bool manualDuplex = false; // sent round twice instead of the queue's own duplex
        int printerDuplex = 0;     // QPrinter::DuplexMode as the printer took it
        int resolution = 0;        // dots per inch
        int pageSize = 0;          // QPageSize::PageSizeId
        int orientation = 0;
        bool grey = false;
        int flags = 0; // content flags of the job
    };
    // Test seams: the settings of each job just before painting starts, and after each drawn
    // page (or tile) the number drawn so far with the progress dialog. Empty functions: off.
    static void setPrinterHook(std::function<void(const PrinterSettings&)> hook);
    static void setPageHook(std::function<void(int, QProgressDialog*)> hook);
    // Test seam: the size in device pixels of each image a job draws on a sheet. Empty: off.
    static void setImageHook(std::function<void(const QSize&)> hook);
    // The most device pixels one image a job draws may hold: larger pictures of a page are
    // rendered and sent in bands.
    static const qint64 kBandPixels;

    // Draws an image on a sheet at a position in device pixels (starting the sheet first where
    // the caller needs one). False when the queue is gone: the caller stops drawing.
    using DrawFunction = std::function<bool(const QImage&, const QPoint&)>;
    // Where an image of the given size goes on the sheet.
    using PlaceFunction = std::function<QPoint(const QSize&)>;
    // The part `area` (page units) of a page rendered, as a new image the caller deletes, or null.
    using AreaFunction = std::function<QImage*(const QRectF& area)>;
    // Puts the picture of `area` of a page at `scale` (turned a quarter when `turned`) where
    // `place` puts it: from `whole` in one piece when it holds at most kBandPixels, else only its
    // part on a sheet of `viewport` pixels, in bands from `part`. False when any of it could not
    // be rendered or drawn.
    static bool drawPicture(const QRectF& area, float scale, bool turned, const QSize& viewport,
                            const PlaceFunction& place, const std::function<QImage*()>& whole, const AreaFunction& part,
                            const DrawFunction& draw);
    // Draws `image` with `painter` at `at`, as every print job does (the image seam sees it).
    static void drawOnSheet(QPainter& painter, const QPoint& at, const QImage& image);

public slots:
    void printDocument();
    void duplexPrintContinue();

signals:
    void startPrint();
    void endPrint();

protected:
    // The derived constructor hands over its dialog, a child of the window.
    void setDialog(FVAbstractPrintDialog* dialog);
    // The window printed for, as a widget; null once it is gone.
    QWidget* window() const { return m_widget; }

    // The window's document, current page and page count; the defaults ask the window.
    virtual FVDocument* document() const;
    virtual int currentPage() const;
    virtual int pageCount() const;
    // The window's own print policy beside the document's "PermsPrint".
    virtual bool windowPrintRight() const;
    // The render flags of the dialog's content choice, greys included.
    virtual int contentFlags() const = 0;
    // One page (from 1) as a new image the caller deletes, or null; scale in image pixels per
    // page unit, rotation 0 or 90 degrees.
    virtual QImage* renderPage(int page, float scale, float rotation, int dpiX, int dpiY, int flags) = 0;
    // Prints one page of method 0 onto a sheet of `viewport` device pixels; false when nothing of
    // it could be rendered. The base draws renderPage's image, centred when the dialog asks, or
    // where that is large its part on the sheet in bands (drawPicture).
    virtual bool printWholePage(int page, float scale, float rotation, const QSize& viewport, int dpiX, int dpiY,
                                int flags, const DrawFunction& draw);
    // The part `area` (page units) of a page as renderPage would show it there, as a new image the
    // caller deletes, or null; the base asks the document for that area.
    virtual QImage* renderArea(int page, const QRectF& area, float scale, float rotation, int dpiX, int dpiY,
                               int flags);
    // drawPicture of one page of this document, its bands from renderArea.
    bool printPlaced(int page, const QRectF& area, float scale, float rotation, const QSize& viewport,
                     const PlaceFunction& place, int dpiX, int dpiY, int flags, const std::function<QImage*()>& whole,
                     const DrawFunction& draw);
    // Whether the job paints page `page` with render flags `flags` as vectors rather than
    // drawing renderPage's image; the base answers false.
    virtual bool paintsAsVectors(int page, int flags) const;
    // The render flags of printFile.
    virtual int directPrintFlags(bool grey) const = 0;
    // One step of a job for the log; the base writes nothing.
    virtual void log(const char* function, int line, const QString& text);

private:
    class Job;
    bool hasDocument() const;
    bool printAtOnce(int copies, const QString& printer, const QString& range, int signStatus, bool duplex,
                     const int* contentFlags);
    void drawPages(QWidget* parent);
    void askForBacks(QWidget* parent);
    // Tells the user that the queue lost the job ("打印失败").
    void reportLostPrinter(QWidget* parent, const QString& printer);

    QPointer<FVAbstractPrintDialog> m_dialog;
    // The window's interface, valid while its widget lives.
    FVPrintWindow* printWindow() const { return m_widget ? m_window : nullptr; }

    FVPrintWindow* m_window = nullptr;
    QPointer<QWidget> m_widget;
    bool m_secondPass = false;
    QPointer<QDialog> m_backsPrompt;
    JobResult m_result = JobNotRun;
};
