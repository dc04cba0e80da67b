#ifndef FVPRINTSET_IMG_H
#define FVPRINTSET_IMG_H

#include <QObject>
#include <QPointer>
#include <QString>

class FVMainWindow;
#include "FVPrintDialog_Img.h"
class ImageChildFrame;
class QImage;

// The controller of one print request of an image window: shows or presets the window's
// print dialog and prints the chosen pages, one page a sheet, one page over several sheets or
// several pages a sheet.
class FVPrintSet_Img : public QObject {
    Q_OBJECT
public:
    // How the last print run ended.
    enum JobResult { JobNotRun, JobDone, JobCancelled, JobFailed };

    // A child of `frame` (may be null); the dialog it creates is the window's child widget.
    FVPrintSet_Img(FVMainWindow* mainWindow, ImageChildFrame* frame);
    ~FVPrintSet_Img() override;

    // Opens the dialog for the window's current page; nothing without a document.
    void showPrintDialog();
    // The same, preset with copies, printer, page range and duplex; the other two are unused.
    void showPrintDialogWithParam(int copies, const QString& printer, const QString& pageRange, int signStatus,
                                  bool duplex, int contentFlags);
    void setPrintCopies(int copies);
    void setPrinter(const QString& name);
    void setPrintArea(const QString& range);
    void setDoubleSidePrint(bool on);
    // Every printer is taken to print on both sides.
    bool supportDuplex(const QString& printerName);
    // Page `page` (from 1) whole at `scale` turned `rotation` (0 or 90) as a new image the
    // caller deletes; null without a document or when it cannot be rendered.
    QImage* getPageImageByArea(long page, float scale, float rotation, int dpiX, int dpiY, int flags);
    // Prints every page of the document at `path` on the default printer; false when nothing ran.
    bool printFile(const QString& path, bool grey);
    // The print run on the dialog's settings; `parent` parents the progress dialog.
    void drawPages(QWidget* parent);

    FVPrintDialog_Img* dialog() const { return m_dialog; }
    JobResult lastResult() const { return m_result; }

public slots:
    // Prints with the dialog's settings.
    void printDocument();

signals:
    void startPrint();
    void endPrint();

private:
    bool hasDocument() const;

    QPointer<FVPrintDialog_Img> m_dialog;
    FVMainWindow* m_mainWindow = nullptr;
    QPointer<ImageChildFrame> m_window;
    JobResult m_result = JobNotRun;
};

#endif
