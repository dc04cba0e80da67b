// The print controller's settings, dialog openers, window verbs and direct printing; the job
// itself is in FVPrintJob.cpp.
#include "FVPrintSet.h"
#include "FVPrintQueue.h"

#include "FVAbstractPrintDialog.h"
#include "FVDocManager.h"
#include "FVDocRecords.h"
#include "FVDocSignatureManager.h"
#include "FVDocument.h"
#include "FVMessageBox.h"
#include "Log.h"

#include <QCoreApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("FVPrintSet", text); }

// The copy counts a printer is given as asked; any other count prints nothing rather than a
// different number of copies.
bool copiesAllowed(int copies)
{
    if (copies >= 1 && copies <= 999)
        return true;
    Log::instance()->info(1, QStringLiteral("FVPrintSet: %1 copies refused, 1 to 999 allowed").arg(copies));
    return false;
}

} // namespace

// The window's widget is both the QObject parent and the context of the two connections, so they
// end with it. The lambdas ask printWindow() again at each signal instead of keeping the window
// pointer.
FVPrintSet::FVPrintSet(FVPrintWindow* window)
    : QObject(window ? window->printWidget() : nullptr), m_window(window),
      m_widget(window ? window->printWidget() : nullptr)
{
    if (m_widget) {
        connect(this, &FVPrintSet::startPrint, m_widget, [this] {
            if (FVPrintWindow* w = printWindow())
                w->printStarted();
        });
        connect(this, &FVPrintSet::endPrint, m_widget, [this] {
            if (FVPrintWindow* w = printWindow())
                w->printEnded();
        });
    }
}

// The dialog belongs to the window, which keeps it hidden after the request.
FVPrintSet::~FVPrintSet() = default;

void FVPrintSet::setDialog(FVAbstractPrintDialog* dialog) { m_dialog = dialog; }

FVDocument* FVPrintSet::document() const
{
    FVPrintWindow* w = printWindow();
    return w ? w->printedDocument() : nullptr;
}

int FVPrintSet::currentPage() const
{
    FVPrintWindow* w = printWindow();
    return w ? w->printedCurrentPage() : 0;
}

int FVPrintSet::pageCount() const
{
    FVPrintWindow* w = printWindow();
    return w ? w->printedPageCount() : 0;
}

// Without a window there is no veto here; checkPrintRight still refuses, because document() is
// then null.
bool FVPrintSet::windowPrintRight() const
{
    FVPrintWindow* w = printWindow();
    return !w || w->windowAllowsPrint();
}

void FVPrintSet::log(const char*, int, const QString&) {}

// The dialog openers and printDocument test this before they touch m_dialog, so it stays false
// until setDialog has supplied one.
bool FVPrintSet::hasDocument() const { return m_widget && document() && m_dialog; }

void FVPrintSet::setPrintCopies(int copies) { m_dialog->setCopyCount(copies, false); }

void FVPrintSet::setPrinter(const QString& name) { m_dialog->setPrinerName(name, false); }

void FVPrintSet::setPrintArea(const QString& range) { m_dialog->setPageArea(range, true); }

void FVPrintSet::setSignPrintStatus(int status)
{
    if (!hasDocument())
        return;
    if (FVDocSignatureManager* signs = document()->getSignatureManager())
        signs->setPrintStatus(status);
}

void FVPrintSet::setDoubleSidePrint(bool on) { m_dialog->setDoublePrint(on, true); }

void FVPrintSet::setContentFlg(int) {}

bool FVPrintSet::supportDuplex(const QString& printerName) { return queueHasDuplex(printerName); }

bool FVPrintSet::queueHasDuplex(const QString& printerName)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    // A printer Qt does not know is reported as duplex-capable; only a known printer whose mode
    // list lacks all three duplex modes gives false.
    if (info.isNull())
        return true;
    const QList<QPrinter::DuplexMode> modes = info.supportedDuplexModes();
    return modes.contains(QPrinter::DuplexLongSide) || modes.contains(QPrinter::DuplexShortSide)
           || modes.contains(QPrinter::DuplexAuto);
}

// Needs both the document's own permission and the window's consent. A missing document counts as
// a refusal, and each refusal shows the message box, so callers just return.
bool FVPrintSet::checkPrintRight()
{
    FVDocument* doc = document();
    const bool allowed =
        doc && doc->getDocProperty(QStringLiteral("PermsPrint"), -1, true).toBool() && windowPrintRight();
    if (!allowed)
        FVMessageBox::information(m_widget, tr("打印失败"), tr("当前文档不允许打印"), FVMessageBox::Ok,
                                  FVMessageBox::Information);
    return allowed;
}

void FVPrintSet::verifySignsIfAsked()
{
    if (FVPrintWindow* w = printWindow())
        w->verifySignaturesBeforePrint();
}

// Returns once the dialog is shown, so true means opened, not printed. Printing starts when the
// dialog's accepted signal reaches printDocument, which checks the right again.
bool FVPrintSet::showPrintDialog()
{
    if (!hasDocument() || !checkPrintRight())
        return false;
    verifySignsIfAsked();
    m_dialog->setModal(true);
    m_dialog->setPageInfo(currentPage(), pageCount());
    m_dialog->setVisible(true);
    m_dialog->updatePreview();
    // The dialog is reused between requests. Without UniqueConnection, accepting it after a third
    // opening would run printDocument three times.
    connect(m_dialog, &QDialog::accepted, this, &FVPrintSet::printDocument, Qt::UniqueConnection);
    return true;
}

bool FVPrintSet::showPrintDialogWithParam(int copies, const QString& printer, const QString& range, int signStatus,
                                          bool duplex, int contentFlags)
{
    if (!hasDocument() || !checkPrintRight())
        return false;
    verifySignsIfAsked();
    setSignPrintStatus(signStatus);
    m_dialog->setModal(true);
    m_dialog->setVisible(true);
    m_dialog->setCopyCount(copies, false);
    m_dialog->setPrinerName(printer, false);
    m_dialog->setPageArea(range, true);
    m_dialog->setDoublePrint(duplex, true);
    m_dialog->setPageInfo(currentPage(), pageCount());
    setContentFlg(contentFlags);
    // Comes after all the setters, so the preview is asked for once the requested values are in
    // place.
    m_dialog->updatePreview();
    connect(m_dialog, &QDialog::accepted, this, &FVPrintSet::printDocument, Qt::UniqueConnection);
    return true;
}

void FVPrintSet::printDocument()
{
    // Reset before the checks, so a refused run cannot leave an earlier JobDone for printAtOnce to
    // take as success.
    m_result = JobNotRun;
    if (!hasDocument() || !checkPrintRight())
        return;
    m_dialog->setPageInfo(currentPage(), pageCount());
    drawPages(m_widget);
}

void FVPrintSet::duplexPrintContinue()
{
    // The flag is up only while printDocument runs, so whatever depends on it must read it during
    // that call.
    m_secondPass = true;
    printDocument();
    m_secondPass = false;
}

bool FVPrintSet::printAtOnce(int copies, const QString& printer, const QString& range, int signStatus, bool duplex,
                             const int* contentFlags)
{
    bool printed = false;
    // The copy count is tested before the right, so 0 or 1000 copies are refused with a log entry
    // and no permission message. release() below runs after a refusal too.
    if (document() && copiesAllowed(copies) && checkPrintRight()) {
        verifySignsIfAsked();
        setPrintCopies(copies);
        setPrinter(printer);
        setPrintArea(range);
        if (contentFlags)
            setContentFlg(*contentFlags);
        setSignPrintStatus(signStatus);
        setDoubleSidePrint(duplex);
        printDocument();
        printed = lastResult() == JobDone;
    }
    release();
    return printed;
}

bool FVPrintSet::webPrint(int copies, const QString& printer, const QString& range, bool showDialog, int signStatus,
                          bool duplex)
{
    // An empty printer name opens the dialog even when showDialog is false. The result then means
    // the dialog was opened; from printAtOnce it means the job was done.
    if (showDialog || printer.isEmpty())
        return showPrintDialogWithParam(copies, printer, range, signStatus, duplex, -1);
    return printAtOnce(copies, printer, range, signStatus, duplex, nullptr);
}

bool FVPrintSet::printOut(const QString& printer, const QString& range, int contentFlags, int copies,
                          const QString& options, int signStatus)
{
    bool duplex = false;
    const QJsonDocument json = QJsonDocument::fromJson(options.toUtf8());
    if (json.isObject()) {
        // The key must stay spelled this way to match what callers send. A value in the JSON
        // overrides the argument: with signStatus 0, {"signsatus":2} gives 2. A missing or
        // non-numeric value, or options that are not a JSON object, keeps the argument.
        signStatus = json.object().value(QStringLiteral("signsatus")).toInt(signStatus);
        duplex = json.object().value(QStringLiteral("doublesideprint")).toBool(false);
    }
    if (printer.isEmpty())
        return showPrintDialogWithParam(copies, printer, range, signStatus, duplex, contentFlags);
    return printAtOnce(copies, printer, range, signStatus, duplex, &contentFlags);
}

// Prints a file by path on the default printer, with no dialog. A document that was already open
// is used as it is and left open; one opened here is closed again on each later return.
bool FVPrintSet::printFile(const QString& path, bool grey)
{
    FVDocManager* manager = FVDocManager::instance();
    FVDocument* doc = manager->getDoc(path);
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
    // checkPrintRight looks at the window's document, so the permission of this one is read
    // directly.
    if (!doc->getDocProperty(QStringLiteral("PermsPrint"), -1, true).toBool()) {
        FVMessageBox::information(m_widget, tr("打印失败"), tr("当前文档不允许打印"), FVMessageBox::Ok,
                                  FVMessageBox::Information);
        closeIfOpenedHere();
        return false;
    }
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::PrinterResolution);
    if (printer.printerName().isEmpty() || path.isEmpty()) {
        closeIfOpenedHere();
        return false;
    }
    // From here on each return must emit endPrint, since the constructor ties the pair to the
    // window's printStarted and printEnded.
    emit startPrint();
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(path);
    printer.setColorMode(grey ? QPrinter::GrayScale : QPrinter::Color);
    // Raises low resolutions only: 300 becomes 600, 1200 stays. It has to precede the logicalDpi
    // reads below and painter.begin.
    if (printer.resolution() < 600)
        printer.setResolution(600);
    stPrintParam r;
    r.flags = directPrintFlags(grey);
    // Scale relative to 96 dpi: at 600 dpi it is 6.25.
    r.scale = printer.logicalDpiX() / 96.0f;
    r.dpiY = printer.logicalDpiY();
    r.dpiX = printer.logicalDpiX();
    const QString name = printer.printerName();
    // Built before painter.begin so that the job id it notes is older than this job; arrived()
    // relies on that.
    const FVPrintQueue::HandOver handOver(name);
    QPainter painter;
    if (!painter.begin(&printer)) {
        closeIfOpenedHere();
        emit endPrint();
        return false;
    }
    const QRect viewport = painter.viewport();
    bool sheetOpen = false, lost = false;
    for (int p = 1; p <= doc->getPageCount() && !lost; ++p) {
        r.pageRect = QRectF(doc->getPageBox(p, enBoxType(0)));
        // The unique_ptr takes ownership of the returned image. A page that yields none is skipped
        // without using a sheet.
        std::unique_ptr<QImage> img(doc->printPage(p, r));
        if (!img)
            continue;
        // A sheet is started only for a page that is drawn: no blank trailing sheet.
        if (!handOver.accepting() || (sheetOpen && !printer.newPage())) {
            lost = true;
            break;
        }
        // painter.begin already provides the first sheet, so newPage is called only from the
        // second drawn page on. If page 1 has no image and pages 2 and 3 do, it runs once, before
        // page 3.
        sheetOpen = true;
        // Centres the image: a width of 4000 in a 4960 viewport starts at x = 480. A larger image
        // gets a negative offset and is cut equally on both sides.
        painter.drawImage(QPoint((viewport.width() - img->width()) / 2, (viewport.height() - img->height()) / 2), *img);
    }
    // The check in the loop came before the last page was drawn, so the queue is asked once more.
    lost = lost || !handOver.accepting();
    painter.end();
    // Must follow painter.end(), which finishes the job. The title sought is the path given to
    // setDocName; the two have to stay the same or a good job would be reported as lost.
    lost = lost || !handOver.arrived(path);
    closeIfOpenedHere();
    emit endPrint();
    if (lost)
        reportLostPrinter(m_widget, name);
    return !lost;
}

// printFile calls this last, after the document is closed and endPrint is sent, so it works from
// the printer's name alone.
void FVPrintSet::reportLostPrinter(QWidget* parent, const QString& printer)
{
    log("drawPages", __LINE__, QStringLiteral("printer %1 lost, printing not finished").arg(printer));
    FVMessageBox::information(parent, tr("打印失败"), tr("打印机“%1”不可用，打印未完成").arg(printer), FVMessageBox::Ok,
                              FVMessageBox::Information);
}
