/*
 * Runs printing for a document window, either through its print dialog or directly for a file. The
 * show methods check the right to print, fill and show the dialog and return at once; accepting it
 * calls printDocument, which checks again and passes the window to drawPages. printFile does
 * without the dialog: it draws every page it can render on the default printer and asks the print
 * queue whether the job arrived. The setters pass their values on to the dialog, except
 * setSignPrintStatus, which goes to the document's signature manager.
 */
#include "FVPrintSet_Ofd.h"
#include "FVPrintDialog_Ofd.h"
#include "FVPrintLog.h"
#include "FVPrintQueue.h"

#include "FVDocManager.h"
#include "FVDocRecords.h"
#include "FVDocSignatureManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "OfdChildFrame.h"

#include <QCheckBox>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

FVPrintSet_Ofd::FVPrintSet_Ofd(FVMainWindow* mainWindow, OfdChildFrame* window)
    : QObject(window), m_mainWindow(mainWindow), m_window(window)
{
    // The dialog is made here once and reused for each request, so its settings carry over from
    // one showing to the next.
    m_dialog = new FVPrintDialog_Ofd(window ? window->getDoc() : nullptr, window);
    if (window) {
        connect(this, &FVPrintSet_Ofd::startPrint, window, &FVChildFrame::OnPrintStart);
        connect(this, &FVPrintSet_Ofd::endPrint, window, &FVChildFrame::OnPrintEnd);
    }
}

// The dialog belongs to the window, which keeps it hidden after the request.
FVPrintSet_Ofd::~FVPrintSet_Ofd() = default;

bool FVPrintSet_Ofd::hasDocument() const
{
    return m_window && m_window->getDoc() && m_dialog;
}

void FVPrintSet_Ofd::setPrintCopies(int copies)
{
    m_dialog->setCopyCount(copies, false);
}

void FVPrintSet_Ofd::setPrinter(const QString& name)
{
    m_dialog->setPrinerName(name, false);
}

void FVPrintSet_Ofd::setPrintArea(const QString& range)
{
    m_dialog->setPageArea(range, true);
}

void FVPrintSet_Ofd::setSignPrintStatus(int status)
{
    if (!hasDocument())
        return;
    if (FVDocSignatureManager* signs = m_window->getDoc()->getSignatureManager())
        signs->setPrintStatus(status);
}

void FVPrintSet_Ofd::setDoubleSidePrint(bool on)
{
    m_dialog->setDoublePrint(on, true);
}

void FVPrintSet_Ofd::setContentFlg(int bits)
{
    // These bits are the caller's numbering, and the ticks they set are turned into render flags
    // by contentFlags. For example 0x25 ticks body, seal and template and clears annotations and
    // mask. Bits outside the table are ignored.
    const struct {
        QCheckBox* box;
        int bit;
    } rows[] = {{m_dialog->m_body, 0x1},  {m_dialog->m_annot, 0x2},     {m_dialog->m_seal, 0x4},
                {m_dialog->m_mask, 0x10}, {m_dialog->m_template, 0x20}};
    for (const auto& row : rows) {
        if (row.box)
            row.box->setChecked((bits & row.bit) != 0);
    }
}

bool FVPrintSet_Ofd::supportDuplex(const QString& printerName)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    // A printer that is not known counts as able to print on both sides; only a known one that
    // lists no duplex mode is refused.
    if (info.isNull())
        return true;
    const QList<QPrinter::DuplexMode> modes = info.supportedDuplexModes();
    return modes.contains(QPrinter::DuplexLongSide) || modes.contains(QPrinter::DuplexShortSide)
           || modes.contains(QPrinter::DuplexAuto);
}

bool FVPrintSet_Ofd::checkPrintRight()
{
    FVDocument* doc = m_window ? m_window->getDoc() : nullptr;
    // Both the document's own permission and the window's must agree. A doc that is not null
    // implies a window, so the last call is reached only with a valid m_window. A refusal is
    // reported here, so callers simply return.
    const bool allowed = doc && doc->getDocProperty(QStringLiteral("PermsPrint"), -1, true).toBool()
                         && m_window->PrintRight();
    if (!allowed)
        FVMessageBox::information(m_window, tr("打印失败"), tr("当前文档不允许打印"), FVMessageBox::Ok,
                                  FVMessageBox::Information);
    return allowed;
}

void FVPrintSet_Ofd::verifySignsIfAsked()
{
    if (!m_mainWindow || !m_window)
        return;
    if (m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("CeckSignOnPrint")}).toBool())
        m_window->autoVerifySign();
}

bool FVPrintSet_Ofd::showPrintDialog()
{
    if (!hasDocument() || !checkPrintRight())
        return false;
    // Comes after the permission check, so signatures are not verified for a print that is
    // refused.
    verifySignsIfAsked();
    m_dialog->setModal(true);
    m_dialog->setPageInfo(m_window->getCurPageNo(), m_window->getPageCount());
    m_dialog->setVisible(true);
    m_dialog->updatePreview();
    // The same dialog is shown again and again; without UniqueConnection every showing would add a
    // connection, and one accept would print several times.
    connect(m_dialog, &QDialog::accepted, this, &FVPrintSet_Ofd::printDocument, Qt::UniqueConnection);
    return true;
}

bool FVPrintSet_Ofd::showPrintDialogWithParam(int copies, const QString& printer, const QString& range,
                                              int signStatus, bool duplex, int contentBits)
{
    if (!hasDocument() || !checkPrintRight())
        return false;
    verifySignsIfAsked();
    // The status is kept by the document's signature manager, not by the dialog, so it is set
    // apart from the values below.
    setSignPrintStatus(signStatus);
    m_dialog->setModal(true);
    m_dialog->setVisible(true);
    m_dialog->setCopyCount(copies, false);
    m_dialog->setPrinerName(printer, false);
    m_dialog->setPageArea(range, true);
    m_dialog->setDoublePrint(duplex, true);
    m_dialog->setPageInfo(m_window->getCurPageNo(), m_window->getPageCount());
    setContentFlg(contentBits);
    m_dialog->updatePreview();
    connect(m_dialog, &QDialog::accepted, this, &FVPrintSet_Ofd::printDocument, Qt::UniqueConnection);
    return true;
}

void FVPrintSet_Ofd::printDocument()
{
    // Reset before the checks, so that a refused run does not leave the result of the one before.
    m_result = JobNotRun;
    if (!hasDocument() || !checkPrintRight())
        return;
    // The window may have moved to another page since the dialog was filled, so the page
    // information is taken anew.
    m_dialog->setPageInfo(m_window->getCurPageNo(), m_window->getPageCount());
    drawPages(m_window);
}

void FVPrintSet_Ofd::duplexPrintContinue()
{
    // The flag is up only while printDocument runs. Work that is put off until after this call
    // would find it down again.
    m_secondPass = true;
    printDocument();
    m_secondPass = false;
}

bool FVPrintSet_Ofd::printFile(const QString& path, bool grey)
{
    FVDocManager* manager = FVDocManager::instance();
    FVDocument* doc = manager->getDoc(path);
    // A document that was already open belongs to someone else and must stay open; only one opened
    // here is closed, on each way out from here on.
    const bool openedHere = !doc;
    if (!doc) {
        int status = 6;
        doc = manager->open(path, status);
        if (!doc)
            return false;
    }
    const auto closeIfOpenedHere = [&] {
        if (openedHere)
            manager->close(path);
    };
    // checkPrintRight looks at the window's document, which need not be this file, so the
    // permission is read from doc itself.
    if (!doc->getDocProperty(QStringLiteral("PermsPrint"), -1, true).toBool()) {
        FVMessageBox::information(m_window, tr("打印失败"), tr("当前文档不允许打印"), FVMessageBox::Ok,
                                  FVMessageBox::Information);
        closeIfOpenedHere();
        return false;
    }
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::PrinterResolution);
    if (printer.printerName().isEmpty() || path.isEmpty()) {
        closeIfOpenedHere();
        return false;
    }
    emit startPrint();
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(path);
    printer.setColorMode(grey ? QPrinter::GrayScale : QPrinter::Color);
    // Has to come before the scale is worked out from the dpi and before painting begins. A
    // printer at 300 dpi is raised to 600, one at 1200 stays as it is.
    if (printer.resolution() < 600)
        printer.setResolution(600);
    stPrintParam r;
    r.flags = grey ? 0x117 : 0x107;
    // At 600 dpi the scale is 600 / 96 = 6.25, so a page 794 units wide becomes about 4962 pixels.
    r.scale = printer.logicalDpiX() / 96.0f;
    r.dpiY = printer.logicalDpiY();
    r.dpiX = printer.logicalDpiX();
    const QString name = printer.printerName();
    // Read before painting begins: the check at the end looks for a job newer than this one, and a
    // later reading could already include the job itself.
    const int lastJob = FVPrintQueue::lastJobId(name);
    QPainter painter;
    if (!painter.begin(&printer)) {
        closeIfOpenedHere();
        return false;
    }
    const QRect viewport = painter.viewport();
    bool sheetOpen = false, lost = false;
    for (int p = 1; p <= doc->getPageCount() && !lost; ++p) {
        // The request is reused from page to page; only the rectangle changes, as pages may differ
        // in size.
        r.pageRect = QRectF(doc->getPageBox(p, enBoxType(0)));
        std::unique_ptr<QImage> img(doc->printPage(p, r));
        if (!img)
            continue;
        // A sheet is started only for a page that is drawn: no blank trailing sheet.
        if (!FVPrintQueue::isAccepting(name) || (sheetOpen && !printer.newPage())) {
            lost = true;
            break;
        }
        // begin has already opened the first sheet, so newPage is called only from the second
        // drawn page on. If page 2 of 3 yields no image, newPage runs once, before page 3.
        sheetOpen = true;
        // Centred on the printable area. An image larger than that gets a negative offset and is
        // cut by the same amount on opposite sides.
        painter.drawImage(QPoint((viewport.width() - img->width()) / 2, (viewport.height() - img->height()) / 2), *img);
    }
    lost = lost || !FVPrintQueue::isAccepting(name);
    painter.end();
    // Asked only after end, which hands the job over, and by the title set with setDocName. If the
    // printer is already known to be lost, the queue is not searched.
    lost = lost || !FVPrintQueue::hasJobSince(name, lastJob, path);
    closeIfOpenedHere();
    emit endPrint();
    if (lost) {
        FV_PRINT_LOG("printFile", QStringLiteral("printer %1 lost, printing not finished").arg(name));
        FVMessageBox::information(m_window, tr("打印失败"), tr("打印机“%1”不可用，打印未完成").arg(name),
                                  FVMessageBox::Ok, FVMessageBox::Information);
    }
    // False also when some pages were drawn before the printer was lost; the user has been told by
    // then.
    return !lost;
}
