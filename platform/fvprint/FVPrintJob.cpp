// The print job of the print controller: one pass over the dialog's page list onto a QPrinter,
// by one of the three print methods, with a progress dialog that can stop it.
#include "FVPrintSet.h"
#include "FVPrintQueue.h"

#include "FVAbstractPrintDialog.h"
#include "FVDocRecords.h"
#include "FVDocument.h"
#include "FVPrintRequest.h"
#include "FVMessageBox.h"

#include <QCoreApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QTransform>
#include <QtMath>

#include <memory>

namespace {

std::function<void(const FVPrintSet::PrinterSettings&)>& printerHook()
{
    static std::function<void(const FVPrintSet::PrinterSettings&)> hook;
    return hook;
}

std::function<void(int, QProgressDialog*)>& pageHook()
{
    static std::function<void(int, QProgressDialog*)> hook;
    return hook;
}

std::function<void(const QSize&)>& imageHook()
{
    static std::function<void(const QSize&)> hook;
    return hook;
}

bool isTurned(float rotation) { return qFuzzyCompare(rotation, 90.0f); }

const char kProgressStyle[] =
    "QProgressBar{height:30;background:white;text-align:center;color:rgb(0,0,0);border-radius:3px;}"
    "QProgressBar::chunk{border-radius:3px;background-color:rgb(190,190,190);}"
    "QPushButton::chunk{border-radius:3px;background-color:rgb(190,190,190);}"
    "QPushButton{border:0px solid transparent;color:#fff;background-color: #568FFF;font-size:13px;"
    "font-weight:400;min-height:28;min-width:75;margin-top:5px;border-radius:3px;}";

} // namespace

void FVPrintSet::setPrinterHook(std::function<void(const PrinterSettings&)> hook) { printerHook() = std::move(hook); }

void FVPrintSet::setPageHook(std::function<void(int, QProgressDialog*)> hook) { pageHook() = std::move(hook); }

void FVPrintSet::setImageHook(std::function<void(const QSize&)> hook) { imageHook() = std::move(hook); }

void FVPrintSet::drawOnSheet(QPainter& painter, const QPoint& at, const QImage& image)
{
    painter.drawImage(at, image);
    if (imageHook())
        imageHook()(image.size());
}

// 64 MB as 32-bit pixels: an A0 sheet at 600 dpi holds 34 of them.
const qint64 FVPrintSet::kBandPixels = 4096LL * 4096;

void FVPrintSet::setSheet(QPrinter& printer, int pageSizeId, bool landscape)
{
    const QPageSize paper{QPageSize::PageSizeId(pageSizeId)};
    printer.setPageOrientation(QPageLayout::Portrait);
    if (!landscape) {
        printer.setPageSize(paper);
        return;
    }
    printer.setPageSize(
        QPageSize(paper.size(QPageSize::Point).transposed(), QPageSize::Point, QString(), QPageSize::ExactMatch));
}

// One run of drawPages. Sheets are started only for images that are drawn, and the queue is
// asked before every sheet and at the end, because Qt's CUPS engine keeps a failed hand-over quiet.
class FVPrintSet::Job {
    Q_DECLARE_TR_FUNCTIONS(FVPrintSet)

public:
    Job(FVPrintSet* owner, FVAbstractPrintDialog* dialog, FVDocument* doc)
        : m_owner(owner), m_dialog(dialog), m_doc(doc)
    {}

    JobResult run(QWidget* parent);
    // True after a first manual-duplex pass that left even pages for the backs.
    bool backsLeft() const { return m_manualDuplex && m_backsLeft; }

private:
    bool setUpPrinter();
    // A double-sided request that the queue cannot honour is told; false when the user stops.
    bool oneSidedAgreed(QWidget* parent);
    void method0(const QList<int>& order);
    void method1(const QList<int>& order);
    void method2(const QList<int>& order);
    // Starts a sheet for the next drawn image; false (and the job failed) when the queue is gone.
    // The first sheet begins the print run, so a job that draws nothing hands the queue nothing.
    bool startSheet();
    // Draws one image on the current sheet, then tells the test seam.
    void draw(const QImage& image, const QPoint& at);
    // Draws the pieces of one page or tile, the first after starting a sheet when `start`;
    // *started tells whether it was. False once the queue is gone.
    DrawFunction piecesDrawer(bool start, bool* started);
    // Paints the page as vectors on the current sheet, `scale` device pixels per page unit,
    // turned a quarter counter-clockwise when `turned`, its top-left at `at`; false when
    // nothing was painted.
    bool paintPage(int page, float scale, bool turned, const QPointF& at);
    // Counts one page (or tile) as drawn, then tells the test seam.
    void counted();
    // Moves the bar to the page or tile about to be printed.
    void step(int value) { m_progress->setValue(value); }
    // True once the user asked to stop: asked after a page is drawn, so that the page the bar
    // showed when "停止" was pressed still goes to the printer.
    bool stopAsked();
    void log(int line, const QString& text) { m_owner->log("drawPages", line, text); }

    FVPrintSet* m_owner;
    FVAbstractPrintDialog* m_dialog;
    FVDocument* m_doc;
    QPrinter m_printer{QPrinter::PrinterResolution};
    QPainter m_painter;
    std::unique_ptr<QProgressDialog> m_progress;
    std::unique_ptr<FVPrintQueue::HandOver> m_handOver;
    QString m_name;
    int m_dpiX = 0, m_dpiY = 0, m_vw = 0, m_vh = 0;
    int m_flags = 0;
    int m_sheets = 0;
    int m_drawn = 0;
    QList<int> m_missed; // pages that could not be drawn
    bool m_manualDuplex = false;
    bool m_backsLeft = false;
    bool m_failed = false;
    bool m_cancelled = false;
};

bool FVPrintSet::Job::setUpPrinter()
{
    const bool duplex = m_dialog->doublePrint();
    if (!duplex) {
        m_printer.setDuplex(QPrinter::DuplexNone);
        m_printer.setPrinterName(m_name);
    } else {
        m_printer.setPrinterName(m_name);
        // The manual road leaves the printer's own double-sided mode alone.
        if (!m_manualDuplex)
            m_printer.setDuplex(QPrinter::DuplexLongSide);
    }
    m_printer.setCopyCount(m_dialog->copyCount());
    QSizeF mm;
    const auto code = QPageSize::PageSizeId(m_dialog->paperSize(mm));
    setSheet(m_printer, code, m_dialog->printDirection() == QPrinter::Landscape);
    m_printer.setDocName(m_doc->isUrl() ? m_doc->cloudFileName() : m_doc->fileName());
    m_printer.setColorMode(m_dialog->grayPrint() ? QPrinter::GrayScale : QPrinter::Color);
    if (m_printer.resolution() < 600)
        m_printer.setResolution(600);
    m_dpiX = m_printer.logicalDpiX();
    m_dpiY = m_printer.logicalDpiY();
    m_flags = m_owner->contentFlags();
    if (printerHook()) {
        PrinterSettings s;
        s.printer = m_printer.printerName();
        s.docName = m_printer.docName();
        s.copies = m_printer.copyCount();
        s.duplex = duplex;
        s.manualDuplex = m_manualDuplex;
        s.printerDuplex = int(m_printer.duplex());
        s.resolution = m_printer.resolution();
        s.pageSize = int(code);
        s.orientation = int(m_dialog->printDirection());
        s.grey = m_printer.colorMode() == QPrinter::GrayScale;
        s.flags = m_flags;
        printerHook()(s);
    }
    // An unknown queue leaves Qt's printer without a device.
    return m_printer.printerName() == m_name && m_handOver->accepting();
}

bool FVPrintSet::Job::oneSidedAgreed(QWidget* parent)
{
    // Qt keeps a double-sided request only where the queue has a duplex unit.
    if (!m_dialog->doublePrint() || m_manualDuplex || m_printer.duplex() != QPrinter::DuplexNone
        || FVMessageBox::serviceMode())
        return true;
    log(__LINE__, QStringLiteral("drawPages: %1 has no duplex unit").arg(m_name));
    const int answer =
        FVMessageBox::information(parent, tr("打印"), tr("打印机“%1”不支持双面打印，将单面打印。").arg(m_name),
                                  FVMessageBox::Ok | FVMessageBox::Cancel, FVMessageBox::Information);
    return answer == FVMessageBox::Ok;
}

bool FVPrintSet::Job::startSheet()
{
    const bool started = m_sheets > 0 ? m_printer.newPage() : m_painter.begin(&m_printer);
    if (!m_handOver->accepting() || !started) {
        m_failed = true;
        return false;
    }
    ++m_sheets;
    return true;
}

void FVPrintSet::Job::draw(const QImage& image, const QPoint& at)
{
    drawOnSheet(m_painter, at, image);
    counted();
}

FVPrintSet::DrawFunction FVPrintSet::Job::piecesDrawer(bool start, bool* started)
{
    *started = false;
    return [this, start, started](const QImage& img, const QPoint& at) {
        if (!*started && start && !startSheet())
            return false;
        *started = true;
        drawOnSheet(m_painter, at, img);
        return true;
    };
}

bool FVPrintSet::Job::paintPage(int page, float scale, bool turned, const QPointF& at)
{
    // The region printPage renders: the page in whole units.
    const QSize size = m_doc->getPageSize(page);
    // The raster road's quarter turn: (x, y) of a page W wide goes to (y, W - x).
    QTransform place = turned ? QTransform(0, -1, 1, 0, 0, size.width()) : QTransform();
    place = place * QTransform::fromScale(scale, scale) * QTransform::fromTranslate(at.x(), at.y());
    stPrintParam req;
    req.flags = m_flags;
    m_painter.save();
    m_painter.setTransform(place);
    m_painter.setClipRect(QRectF(0, 0, size.width(), size.height()));
    const bool painted = m_doc->paintPrintPage(&m_painter, page, req);
    m_painter.restore();
    return painted;
}

void FVPrintSet::Job::counted()
{
    ++m_drawn;
    if (pageHook())
        pageHook()(m_drawn, m_progress.get());
}

bool FVPrintSet::Job::stopAsked()
{
    if (m_progress->wasCanceled())
        m_cancelled = true;
    return m_cancelled;
}

FVPrintSet::JobResult FVPrintSet::Job::run(QWidget* parent)
{
    m_name = m_dialog->printerName();
    if (m_name.isEmpty())
        return JobNotRun;
    QList<int> pages = m_dialog->pageArea();
    // Qt would still hand the queue one blank sheet for a job that draws nothing.
    if (pages.isEmpty()) {
        log(__LINE__, QStringLiteral("drawPages: the range names no page, nothing printed"));
        FVMessageBox::information(parent, tr("打印失败"), tr("没有可打印的页面！"), FVMessageBox::Ok,
                                  FVMessageBox::Information);
        return JobFailed;
    }
    emit m_owner->startPrint();
    log(__LINE__, QStringLiteral("drawPages print start"));
    // Without a duplex unit the sheets go round twice, and only someone at the printer can turn them.
    m_manualDuplex = m_dialog->doublePrint() && !m_owner->supportDuplex(m_name) && !FVMessageBox::serviceMode();
    if (m_manualDuplex)
        pages = manualDuplexPass(pages, m_owner->m_secondPass, &m_backsLeft);
    // Shown and painted before the queue is asked and the first page rendered: both can take seconds.
    m_progress.reset(new QProgressDialog(tr("正在打印......"), tr("停止"), 0, pages.size(), parent));
    m_progress->setWindowTitle(tr("打印"));
    m_progress->setStyleSheet(QString::fromLatin1(kProgressStyle));
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setMinimumDuration(1);
    m_progress->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_handOver.reset(new FVPrintQueue::HandOver(m_name));
    if (!setUpPrinter()) {
        log(__LINE__, QStringLiteral("drawPages: printer %1 cannot start").arg(m_name));
        m_progress->close();
        emit m_owner->endPrint();
        return JobFailed;
    }
    if (!oneSidedAgreed(parent)) {
        log(__LINE__, QStringLiteral("drawPages: %1 prints one-sided only, stopped").arg(m_name));
        m_progress->close();
        emit m_owner->endPrint();
        return JobCancelled;
    }
    // The painter's viewport once it begins: the whole printable area in device pixels.
    m_vw = m_printer.width();
    m_vh = m_printer.height();

    if (m_dialog->reversePrint())
        std::reverse(pages.begin(), pages.end());
    switch (m_dialog->printMethod()) {
    case 0: method0(pages); break;
    case 1: method1(pages); break;
    case 2: method2(pages); break;
    default: break;
    }

    // End: the sheets drawn so far go to the printer, then CUPS must hold the job.
    if (!m_failed && !m_handOver->accepting())
        m_failed = true;
    if (m_painter.isActive())
        m_painter.end();
    if (!m_failed && m_sheets > 0 && !m_handOver->arrived(m_printer.docName()))
        m_failed = true;
    m_progress->close();
    emit m_owner->endPrint();
    if (m_failed) {
        m_owner->reportLostPrinter(parent, m_name);
        return JobFailed;
    }
    if (m_cancelled)
        return JobCancelled;
    // A page left out is no success: the user is told which ones did not print.
    if (!m_missed.isEmpty()) {
        QStringList numbers;
        for (int p : qAsConst(m_missed))
            numbers << QString::number(p);
        log(__LINE__, QStringLiteral("drawPages: pages %1 could not be drawn").arg(numbers.join(QLatin1Char(','))));
        FVMessageBox::information(parent, tr("打印失败"),
                                  tr("第%1页无法绘制，未能打印").arg(numbers.join(QStringLiteral("、"))),
                                  FVMessageBox::Ok, FVMessageBox::Information);
        return JobFailed;
    }
    return JobDone;
}

// One page a sheet, turned to the paper's shape when asked, fitted or scaled.
void FVPrintSet::Job::method0(const QList<int>& order)
{
    const bool portrait = m_dialog->printDirection() == QPrinter::Portrait;
    QSizeF paper;
    m_dialog->paperSize(paper);
    for (int n = 1; n <= order.size() && !m_failed; ++n) {
        step(n);
        const int p = order.at(n - 1);
        if (p < 1 || p > m_doc->getPageCount())
            continue;
        log(__LINE__, tr("drawPages print page(%1) start").arg(p));
        QSize size = m_doc->getPageSize(p);
        float rotation = 0;
        const double ratio = size.height() > 0 ? double(size.width()) / size.height() : 1.0;
        if (m_dialog->autoRevolve() && ((portrait && ratio > 1.0) || (!portrait && ratio < 1.0))) {
            rotation = 90;
            size.transpose();
        }
        float factor = 1.0f;
        const float scale =
            m_dialog->pageScale(factor)
                ? float(qMin(double(m_vw) / qMax(1, size.width()), double(m_vh) / qMax(1, size.height())))
                : m_printer.resolution() * factor / 96.0f;
        // The sheet starts with the first piece of the page that is drawn.
        bool sheetStarted = false;
        const DrawFunction put = piecesDrawer(true, &sheetStarted);
        bool painted = false;
        if (m_owner->paintsAsVectors(p, m_flags)) {
            // Where the raster road puts its image of the (turned) page.
            QPointF at;
            if (m_dialog->autoVAlign())
                at = QPointF((m_vw - int(size.width() * scale)) / 2, (m_vh - int(size.height() * scale)) / 2);
            if (!startSheet())
                return;
            sheetStarted = true;
            painted = paintPage(p, scale, rotation != 0, at);
            if (!painted)
                log(__LINE__, QStringLiteral("drawPages: page %1 not painted as vectors, rendered").arg(p));
        }
        const bool rendered =
            painted || m_owner->printWholePage(p, scale, rotation, QSize(m_vw, m_vh), m_dpiX, m_dpiY, m_flags, put);
        if (sheetStarted)
            counted();
        if (!rendered)
            m_missed << p;
        if (stopAsked())
            return;
        if (!rendered)
            continue;
        log(__LINE__, tr("drawPages drawImage(%3,%4) end").arg(paper.width()).arg(paper.height()));
    }
}

// One page enlarged over g x g sheets, one tile a sheet, row by row.
void FVPrintSet::Job::method1(const QList<int>& order)
{
    const int g = qMax(1, int(std::sqrt(double(qMax(0, m_dialog->paperNumber())))));
    m_progress->setMaximum(order.size() * g * g);
    for (int k = 0; k < order.size() && !m_failed; ++k) {
        const int p = order.at(k);
        if (p < 1 || p > m_doc->getPageCount())
            continue;
        const QSize size = m_doc->getPageSize(p);
        const int tw = qMax(1, size.width() / g), th = qMax(1, size.height() / g);
        for (int r = 0; r < g && !m_failed; ++r) {
            for (int c = 0; c < g && !m_failed; ++c) {
                step(k * g * g + r * g + c + 1);
                const QRectF tile(c * tw, r * th, tw, th);
                const float scale = float(qMin(double(m_vw) / tw, double(m_vh) / th));
                const auto whole = [&] {
                    return m_doc->printPage(p, fvPrintRequest(m_flags, scale, 0, m_dpiX, m_dpiY, tile));
                };
                const PlaceFunction centred = [this](const QSize& s) {
                    return QPoint((m_vw - s.width()) / 2, (m_vh - s.height()) / 2);
                };
                bool started = false;
                const bool drawn = m_owner->printPlaced(p, tile, scale, 0, QSize(m_vw, m_vh), centred, m_dpiX, m_dpiY,
                                                        m_flags, whole, piecesDrawer(true, &started));
                if (!drawn && !m_missed.contains(p))
                    m_missed << p;
                if (!started)
                    continue;
                counted();
                if (stopAsked())
                    return;
            }
        }
    }
}

// Rows by columns of pages on each sheet; cells and sheet breaks follow the pages drawn.
void FVPrintSet::Job::method2(const QList<int>& order)
{
    int rows = 1, columns = 1;
    m_dialog->pageNumber(rows, columns);
    rows = qMax(1, rows);
    columns = qMax(1, columns);
    const int m = qMax(0, m_dialog->pageMargin());
    const int cw = qMax(1, m_vw / columns - 2 * m), ch = qMax(1, m_vh / rows - 2 * m);
    const int perSheet = rows * columns;
    for (int n = 1; n <= order.size() && !m_failed; ++n) {
        step(n);
        const int p = order.at(n - 1);
        if (p < 1 || p > m_doc->getPageCount())
            continue;
        const QSize size = m_doc->getPageSize(p);
        const float scale = float(qMin(double(cw) / qMax(1, size.width()), double(ch) / qMax(1, size.height())));
        if (m_owner->paintsAsVectors(p, m_flags)) {
            const int cell = m_drawn % perSheet;
            if (cell == 0 && !startSheet())
                continue;
            const int column = cell % columns, row = cell / columns;
            const int x = (m_vw - columns * cw) / 2 + column * cw + (cw - int(size.width() * scale)) / 2;
            const int y = (m_vh - rows * ch) / 2 + row * ch + (ch - int(size.height() * scale)) / 2;
            if (!paintPage(p, scale, false, QPointF(x, y)))
                m_missed << p;
            counted();
            if (stopAsked())
                return;
            continue;
        }
        const int cell = m_drawn % perSheet;
        const int column = cell % columns, row = cell / columns;
        const PlaceFunction place = [=](const QSize& s) {
            return QPoint((m_vw - columns * cw) / 2 + column * cw + (cw - s.width()) / 2,
                          (m_vh - rows * ch) / 2 + row * ch + (ch - s.height()) / 2);
        };
        const auto whole = [&] { return m_owner->renderPage(p, scale, 0, m_dpiX, m_dpiY, m_flags); };
        bool started = false;
        const bool drawn =
            m_owner->printPlaced(p, QRectF(QPointF(0, 0), QSizeF(size)), scale, 0, QSize(m_vw, m_vh), place, m_dpiX,
                                 m_dpiY, m_flags, whole, piecesDrawer(cell == 0, &started));
        if (!drawn)
            m_missed << p;
        if (!started)
            continue;
        counted();
        if (stopAsked())
            return;
    }
}

QList<int> FVPrintSet::manualDuplexPass(const QList<int>& pages, bool backs, bool* evenSeen)
{
    QList<int> pass;
    bool even = false;
    for (int p : pages) {
        even = even || p % 2 == 0;
        if ((p % 2 == 0) == backs)
            pass << p;
    }
    if (evenSeen)
        *evenSeen = even;
    return pass;
}

void FVPrintSet::drawPages(QWidget* parent)
{
    FVDocument* doc = m_widget ? document() : nullptr;
    if (!doc || !m_dialog)
        return;
    Job job(this, m_dialog, doc);
    m_result = job.run(parent);
    // Asked once the fronts are out, so the second pass never starts inside the first.
    if (m_result == JobDone && !m_secondPass && job.backsLeft())
        askForBacks(parent);
}

void FVPrintSet::askForBacks(QWidget* parent)
{
    auto* box = new FVMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setStandardButtons(FVMessageBox::Yes | FVMessageBox::Cancel);
    box->setButtonText(FVMessageBox::Yes, tr("继续"));
    box->setIcon(FVMessageBox::Information);
    box->setText(tr("手动双面打印"), tr("纸张正面打印完成后，请翻转纸张，再点击\"继续\"打印反面。"));
    connect(box, &QDialog::accepted, this, &FVPrintSet::duplexPrintContinue);
    m_backsPrompt = box;
    box->setVisible(true);
}

void FVPrintSet::release()
{
    if (m_backsPrompt)
        connect(m_backsPrompt.data(), &QObject::destroyed, this, &QObject::deleteLater);
    else
        deleteLater();
}

bool FVPrintSet::paintsAsVectors(int, int) const { return false; }

bool FVPrintSet::printWholePage(int page, float scale, float rotation, const QSize& viewport, int dpiX, int dpiY,
                                int flags, const DrawFunction& draw)
{
    FVDocument* doc = document();
    if (!doc)
        return false;
    const bool centred = m_dialog->autoVAlign();
    const PlaceFunction place = [centred, viewport](const QSize& image) {
        return centred ? QPoint((viewport.width() - image.width()) / 2, (viewport.height() - image.height()) / 2)
                       : QPoint();
    };
    const auto whole = [=] { return renderPage(page, scale, rotation, dpiX, dpiY, flags); };
    return printPlaced(page, QRectF(QPointF(0, 0), QSizeF(doc->getPageSize(page))), scale, rotation, viewport, place,
                       dpiX, dpiY, flags, whole, draw);
}

QImage* FVPrintSet::renderArea(int page, const QRectF& area, float scale, float rotation, int dpiX, int dpiY, int flags)
{
    FVDocument* doc = document();
    return doc ? doc->printPage(page, fvPrintRequest(flags, scale, rotation, dpiX, dpiY, area)) : nullptr;
}

bool FVPrintSet::printPlaced(int page, const QRectF& area, float scale, float rotation, const QSize& viewport,
                             const PlaceFunction& place, int dpiX, int dpiY, int flags,
                             const std::function<QImage*()>& whole, const DrawFunction& draw)
{
    const AreaFunction part = [=](const QRectF& r) { return renderArea(page, r, scale, rotation, dpiX, dpiY, flags); };
    return drawPicture(area, scale, isTurned(rotation), viewport, place, whole, part, draw);
}

bool FVPrintSet::drawPicture(const QRectF& area, float scale, bool turned, const QSize& viewport,
                             const PlaceFunction& place, const std::function<QImage*()>& whole,
                             const AreaFunction& part, const DrawFunction& draw)
{
    const QSizeF pixels = (turned ? area.size().transposed() : area.size()) * double(scale);
    if (pixels.width() * pixels.height() <= double(kBandPixels)) {
        std::unique_ptr<QImage> img(whole());
        return img && draw(*img, place(img->size()));
    }
    // Only what lands on the sheet is rendered, a band of whole rows at a time.
    const QSize size(qRound(pixels.width()), qRound(pixels.height()));
    const QPoint at = place(size);
    const QRect shown = QRect(at, size) & QRect(QPoint(0, 0), viewport);
    if (shown.isEmpty())
        return true;
    const int rows = int(qMax<qint64>(1, kBandPixels / shown.width()));
    const double s = double(scale);
    for (int y = shown.top(); y <= shown.bottom(); y += rows) {
        const QRect band(shown.left(), y, shown.width(), qMin(rows, shown.bottom() + 1 - y));
        const QRect in = band.translated(-at);
        // A quarter turn puts (x, y) of the area at (y, width - x) of its picture.
        const QRectF piece =
            turned ? QRectF(area.x() + area.width() - (in.y() + in.height()) / s, area.y() + in.x() / s,
                            in.height() / s, in.width() / s)
                   : QRectF(area.x() + in.x() / s, area.y() + in.y() / s, in.width() / s, in.height() / s);
        std::unique_ptr<QImage> img(part(piece));
        // A page with a band missing is not printed whole.
        if (!img || !draw(*img, band.topLeft()))
            return false;
    }
    return true;
}
