// Printing a package: its pages in package order, each fitted on one sheet with its footer and the
// package's signature marks; the blank pages before a separated component print as blank sheets.
#include "OPGChildFrame.h"
#include "OPGScenePrivate.h"

#include "FVDocManager.h"
#include "FVPrintQueue.h"
#include "FVPrintSet.h"
#include "FVThemeManager.h"
#include "Log.h"
#include "OPGDocument.h"
#include "OPGSignManager.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Printer dots per inch for the rendered pages: sharp text, a page image of a few megabytes.
const int kPrintDpi = 300;
// Height of the footer band, in page units (the view's band at 100 %).
const double kFooterUnits = 30;

void logPrint(const QString& text) { Log::instance()->info(1, QStringLiteral("OPGChildFrame print: ") + text); }

// The part `area` (page units) of the page rendered at `scale` pixels per page unit, as a new
// image the caller deletes; null when the engine gives nothing.
QImage* renderArea(OPGDocument* doc, int page, const QRectF& area, float scale)
{
    // The engine's own rounding of the region it renders.
    const QSize pixels(int(std::round(area.width() * double(scale))), int(std::round(area.height() * double(scale))));
    const QByteArray bytes = doc->getPixmap(page, area, scale, 0.0f);
    std::unique_ptr<QImage> image(new QImage(pixels, QImage::Format_RGB32));
    if (image->isNull() || bytes.size() != image->sizeInBytes())
        return nullptr;
    std::memcpy(image->bits(), bytes.constData(), size_t(bytes.size()));
    return image.release();
}

// The package signatures that appear on `page`, drawn as the view draws them; `toSheet` maps
// page units to sheet pixels.
void drawSignMarks(QPainter& painter, OPGDocument* doc, int page, const QTransform& toSheet)
{
    OPGSignManager* signs = doc->signManager();
    for (int i = 0; signs && i < signs->signCount(); ++i) {
        const OPGCore::FVSignInfo* info = signs->getSignInfo(i);
        for (int j = 0; info && j < info->boundaries.size(); ++j) {
            bool ok = false;
            if (j >= info->pages.size() || info->pages.at(j).toInt(&ok) != page || !ok)
                continue;
            const QRect& b = info->boundaries.at(j);
            const auto at = [&](double xMm, double yMm) {
                return toSheet.map(QPointF(doc->mmConvertToPx(float(xMm)), doc->mmConvertToPx(float(yMm))));
            };
            const QRectF mark(at(b.x(), b.y()), at(b.x() + b.width(), b.y() + b.height()));
            QPixmap picture;
            if (!picture.loadFromData(signs->getSignPixmap(i)))
                continue;
            QImage image = picture.toImage();
            if (!signs->getSignValid(i))
                image = OPGScenePrivate::toGray(image);
            painter.save();
            if (j < info->clips.size()) {
                const QRect& c = info->clips.at(j);
                if (c.right() >= c.left() && c.bottom() >= c.top())
                    painter.setClipRect(QRectF(at(b.x() + c.x(), b.y() + c.y()),
                                               at(b.x() + c.x() + c.width(), b.y() + c.y() + c.height())));
            }
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(mark, image);
            if (!signs->getSignValid(i)) {
                const double bar = mark.height() * 0.1;
                painter.fillRect(QRectF(mark.left(), mark.top() + mark.height() * 0.35, mark.width(), bar), Qt::black);
                painter.fillRect(QRectF(mark.left(), mark.top() + mark.height() * 0.65, mark.width(), bar), Qt::black);
            }
            painter.restore();
        }
    }
}

} // namespace

int OPGChildFrame::printPageCount() const { return m_document ? m_document->pageCount() : 0; }

bool OPGChildFrame::WebPrint(int copies, const QString& printerName, const QString& pageArea, bool showDlg,
                             int signStatus, bool duplex)
{
    Q_UNUSED(signStatus);
    // The package window has no print dialog: it prints only what a caller names in full.
    if (!m_document || showDlg || printerName.isEmpty() || copies < 1 || copies > 999)
        return false;
    // A document that forbids printing is not printed as part of a package either.
    const QStringList refused = m_document->unprintableDocuments();
    if (!refused.isEmpty()) {
        logPrint(QStringLiteral("refused, printing forbidden by %1").arg(refused.join(QStringLiteral(", "))));
        return false;
    }
    const int count = m_document->pageCount();
    const QString range = pageArea.trimmed().isEmpty() ? QStringLiteral("all") : pageArea.trimmed();
    const QList<int> pages = FVDocManager::parseRange(range, count);
    if (pages.isEmpty()) {
        logPrint(QStringLiteral("range %1 names no page of %2").arg(range).arg(count));
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(printerName);
    if (printer.printerName() != printerName)
        return false;
    printer.setResolution(kPrintDpi);
    printer.setCopyCount(copies);
    printer.setDuplex(duplex ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);
    printer.setDocName(QFileInfo(getTitle(3)).fileName());
    FVPrintQueue::HandOver handOver(printerName);
    if (!handOver.accepting())
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF sheet(0, 0, printer.width(), printer.height());
    bool good = true;
    for (int n = 0; n < pages.size() && good; ++n) {
        if (n > 0 && !printer.newPage()) {
            good = false;
            break;
        }
        good = printSheet(painter, pages.at(n), sheet);
    }
    painter.end();
    good = good && handOver.arrived(printer.docName());
    logPrint(QStringLiteral("%1 pages to %2: %3").arg(pages.size()).arg(printerName, good ? "done" : "failed"));
    return good;
}

bool OPGChildFrame::printSheet(QPainter& painter, int page, const QRectF& sheet)
{
    // A blank page before a separated component stays a blank sheet.
    if (m_document->isSectionPage(page))
        return true;
    const QSizeF size = m_document->getPageSize(page);
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const float scale = float(qMin(sheet.width() / size.width(), sheet.height() / size.height()));
    // A large page goes to the printer in bands, each rendered as it is drawn.
    const QRectF whole(QPointF(0, 0), size);
    const QSize image(int(std::round(size.width() * double(scale))), int(std::round(size.height() * double(scale))));
    const FVPrintSet::PlaceFunction centred = [&sheet](const QSize& s) {
        return QPoint(int((sheet.width() - s.width()) / 2), int((sheet.height() - s.height()) / 2));
    };
    const bool drawn = FVPrintSet::drawPicture(
        whole, scale, false, sheet.size().toSize(), centred, [&] { return renderArea(m_document, page, whole, scale); },
        [&](const QRectF& area) { return renderArea(m_document, page, area, scale); },
        [&painter](const QImage& img, const QPoint& at) {
            FVPrintSet::drawOnSheet(painter, at, img);
            return true;
        });
    if (!drawn) {
        logPrint(QStringLiteral("page %1 could not be rendered").arg(page));
        return false;
    }
    const QPointF at((sheet.width() - image.width()) / 2, (sheet.height() - image.height()) / 2);
    const QTransform toSheet = QTransform::fromScale(scale, scale) * QTransform::fromTranslate(at.x(), at.y());
    drawSignMarks(painter, m_document, page, toSheet);
    const QString footer = m_document->getPageFooter(page);
    if (!footer.isEmpty()) {
        const FVTheme* theme = FVThemeManager::instance()->theme();
        QFont font(theme ? theme->fontName() : QString());
        font.setPixelSize(qMax(1, int(12 * scale)));
        painter.setFont(font);
        painter.setPen(Qt::black);
        const double band = kFooterUnits * scale;
        painter.drawText(QRectF(at.x(), at.y() + image.height() - band, image.width(), band), Qt::AlignCenter, footer);
    }
    return true;
}
