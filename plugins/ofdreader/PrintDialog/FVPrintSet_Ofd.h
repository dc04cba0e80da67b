#pragma once
#include <QObject>
#include <QPointer>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class FVMainWindow;
#include "FVPrintDialog_Ofd.h"
class OfdChildFrame;
class QPrinter;
class QProgressDialog;

// The controller of one print request of an OFD window: checks the print right, shows or
// presets the window's print dialog and runs the print job on a QPrinter.
class FVPrintSet_Ofd : public QObject
{
    Q_OBJECT
public:
    // How the last job ended.
    enum JobResult { JobNotRun, JobDone, JobCancelled, JobFailed };

    // A child of `window` (may be null); the dialog it creates is the window's child widget.
    FVPrintSet_Ofd(FVMainWindow* mainWindow, OfdChildFrame* window);
    ~FVPrintSet_Ofd() override;

    void setPrintCopies(int copies);
    void setPrinter(const QString& name);
    void setPrintArea(const QString& range);
    void setSignPrintStatus(int status);
    void setDoubleSidePrint(bool on);
    // Bits 0 body, 1 annotations, 2 seals, 4 masks, 5 background template; -1 ticks all five.
    void setContentFlg(int bits);
    // True when the queue has a duplex unit, or when CUPS cannot tell; false sends a duplex
    // job round twice (fronts, then backs after the user turns the sheets).
    bool supportDuplex(const QString& printerName);
    // The pages of one manual-duplex pass: odd page numbers for the fronts, even ones for the
    // backs, in list order. evenSeen (may be null) tells whether the list held any even page.
    static QList<int> manualDuplexPass(const QList<int>& pages, bool backs, bool* evenSeen);
    // Deletes the controller later, once no manual-duplex prompt waits to print the backs.
    void release();

    // Both answer true when the dialog is shown; false without a document or when refused.
    bool showPrintDialog();
    bool showPrintDialogWithParam(int copies, const QString& printer, const QString& range, int signStatus,
                                  bool duplex, int contentBits);
    // Prints the whole document at path on the default printer without a dialog.
    bool printFile(const QString& path, bool grey);

    // Runs the permission check; shows the refusal and answers false when printing is forbidden.
    bool checkPrintRight();
    // When the host asks for it, has the window verify the signatures first.
    void verifySignsIfAsked();

    FVPrintDialog_Ofd* dialog() const { return m_dialog; }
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
        int resolution = 0; // dots per inch
        int pageSize = 0;   // QPageSize::PageSizeId
        int orientation = 0;
        bool grey = false;
    };
    // Test seams: the settings of each job just before painting starts, and after each drawn
    // page (or tile) the number drawn so far with the progress dialog. Empty functions: off.
    static void setPrinterHook(std::function<void(const PrinterSettings&)> hook);
    static void setPageHook(std::function<void(int, QProgressDialog*)> hook);

public slots:
    void printDocument();
    void duplexPrintContinue();

signals:
    void startPrint();
    void endPrint();

private:
    class Job;
    bool hasDocument() const;
    void applyPresets(int copies, const QString& printer, const QString& range, bool duplex);
    void drawPages(QWidget* parent);
    void askForBacks(QWidget* parent);

    QPointer<FVPrintDialog_Ofd> m_dialog;
    FVMainWindow* m_mainWindow = nullptr;
    QPointer<OfdChildFrame> m_window;
    bool m_secondPass = false;
    QPointer<QDialog> m_backsPrompt;
    JobResult m_result = JobNotRun;
};
