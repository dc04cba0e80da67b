#pragma once
#include <QObject>
#include <QPointer>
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
    bool supportDuplex(const QString& printerName);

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

    QPointer<FVPrintDialog_Ofd> m_dialog;
    FVMainWindow* m_mainWindow = nullptr;
    QPointer<OfdChildFrame> m_window;
    bool m_secondPass = false;
    JobResult m_result = JobNotRun;
};
