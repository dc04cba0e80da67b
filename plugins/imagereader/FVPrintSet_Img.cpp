#include "FVPrintSet_Img.h"

#include "FVDocRecords.h"
#include "FVDocument.h"
#include "FVPrintDialog_Img.h"
#include "ImageChildFrame.h"

#include <QImage>

FVPrintSet_Img::FVPrintSet_Img(FVMainWindow* mainWindow, ImageChildFrame* frame)
    : QObject(frame), m_mainWindow(mainWindow), m_window(frame)
{
    m_dialog = new FVPrintDialog_Img(frame ? frame->getDoc() : nullptr, frame);
    if (frame) {
        connect(this, &FVPrintSet_Img::startPrint, frame, &FVChildFrame::OnPrintStart);
        connect(this, &FVPrintSet_Img::endPrint, frame, &FVChildFrame::OnPrintEnd);
    }
}

// The dialog belongs to the window.
FVPrintSet_Img::~FVPrintSet_Img() = default;

bool FVPrintSet_Img::hasDocument() const { return m_window && m_window->getDoc() && m_dialog; }

void FVPrintSet_Img::showPrintDialog()
{
    if (!hasDocument())
        return;
    m_dialog->setModal(true);
    m_dialog->setPageInfo(m_window->getCurPageNo(), m_window->getPageCount());
    m_dialog->setVisible(true);
    m_dialog->updatePreview();
    connect(m_dialog.data(), &QDialog::accepted, this, &FVPrintSet_Img::printDocument);
}

void FVPrintSet_Img::showPrintDialogWithParam(int copies, const QString& printer, const QString& pageRange, int,
                                              bool duplex, int)
{
    if (!hasDocument())
        return;
    m_dialog->setModal(true);
    m_dialog->setVisible(true);
    m_dialog->setCopyCount(copies, false);
    m_dialog->setPrinerName(printer, false);
    m_dialog->setPageArea(pageRange, true);
    m_dialog->setDoublePrint(duplex, true);
    m_dialog->setPageInfo(m_window->getCurPageNo(), m_window->getPageCount());
    m_dialog->updatePreview();
    connect(m_dialog.data(), &QDialog::accepted, this, &FVPrintSet_Img::printDocument);
}

void FVPrintSet_Img::setPrintCopies(int copies) { m_dialog->setCopyCount(copies, false); }

void FVPrintSet_Img::setPrinter(const QString& name) { m_dialog->setPrinerName(name, false); }

void FVPrintSet_Img::setPrintArea(const QString& range) { m_dialog->setPageArea(range, true); }

void FVPrintSet_Img::setDoubleSidePrint(bool on) { m_dialog->setDoublePrint(on, true); }

bool FVPrintSet_Img::supportDuplex(const QString&) { return true; }

QImage* FVPrintSet_Img::getPageImageByArea(long page, float scale, float rotation, int dpiX, int dpiY, int flags)
{
    if (!hasDocument())
        return nullptr;
    FVDocument* doc = m_window->getDoc();
    const QSize size = doc->getPageSize(int(page));
    stPrintParam r;
    r.flags = flags;
    r.scale = scale;
    r.rotation = rotation;
    r.dpiY = dpiY;
    r.dpiX = dpiX;
    r.pageRect = QRectF(0, 0, size.width(), size.height());
    return doc->printPage(int(page), r);
}

void FVPrintSet_Img::printDocument()
{
    if (hasDocument())
        m_dialog->setPageInfo(m_window->getCurPageNo(), m_window->getPageCount());
    drawPages(m_window);
}

void FVPrintSet_Img::drawPages(QWidget*) { m_result = JobNotRun; }

bool FVPrintSet_Img::printFile(const QString&, bool) { return false; }
