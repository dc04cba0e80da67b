#include "FVPrintDialog_Img.h"

#include "FVDocRecords.h"
#include "FVDocument.h"
#include "FVUtil.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QtMath>

#include <memory>

namespace {
const QColor kGround(230, 230, 230);
const QColor kGrid(200, 200, 200);

// A whole-page render request of the image road.
stPrintParam request(int flags, float scale, float rotation, int dpiX, int dpiY, const QSize& page)
{
    stPrintParam r;
    r.flags = flags;
    r.scale = scale;
    r.rotation = rotation;
    r.dpiY = dpiY;
    r.dpiX = dpiX;
    r.pageRect = QRectF(0, 0, page.width(), page.height());
    return r;
}

float fit(const QSize& box, const QSize& page)
{
    return float(qMin(double(box.width()) / qMax(1, page.width()), double(box.height()) / qMax(1, page.height())));
}
} // namespace

FVPrintDialog_Img::FVPrintDialog_Img(FVDocument* document, QWidget* parent)
    : FVAbstractPrintDialog(parent), m_document(document)
{
    initPrintContent(contentGroupLayout());
}

FVPrintDialog_Img::~FVPrintDialog_Img() = default;

void FVPrintDialog_Img::initPrintContent(QLayout* layout) { FVAbstractPrintDialog::initPrintContent(layout); }

void FVPrintDialog_Img::updatePreviewImg(int page, QLabel* label)
{
    if (!m_document || !label)
        return;
    QPixmap pixmap(qMax(1, label->width()), qMax(1, label->height()));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const int dpiX = logicalDpiX(), dpiY = logicalDpiY();
    painter.fillRect(pixmap.rect(), kGround);
    const int m = FVUtil_scalePixel(4);
    const QRectF inner = QRectF(pixmap.rect()).adjusted(m, m, -m, -m);

    // The paper on screen: the printer's page in device pixels at the dialog's resolution.
    QSizeF mm;
    QPrinter printer(QPrinter::PrinterResolution);
    printer.setPageSize(QPageSize(QPageSize::PageSizeId(paperSize(mm))));
    printer.setPageOrientation(printDirection() == QPrinter::Landscape ? QPageLayout::Landscape
                                                                       : QPageLayout::Portrait);
    const QSizeF paper(double(dpiX) * printer.paperRect(QPrinter::DevicePixel).width() / printer.resolution(),
                       double(dpiX) * printer.paperRect(QPrinter::DevicePixel).height() / printer.resolution());
    const float k = float(qMin(inner.width() / paper.width(), inner.height() / paper.height()));
    const QRect sheet(int((label->width() - k * paper.width()) / 2), int((label->height() - k * paper.height()) / 2),
                      qRound(k * paper.width()), qRound(k * paper.height()));
    const float previewScale = float(qMin(sheet.width() / paper.width(), sheet.height() / paper.height()));
    painter.fillRect(sheet, Qt::white);
    painter.setClipRect(sheet);

    const auto finish = [&] {
        painter.end();
        label->setPixmap(pixmap);
    };
    if (page < 1 || page > m_document->getPageCount())
        return finish();
    const int flags = contentFlags();
    const auto centred = [&](const QImage& img) {
        return QPoint((label->width() - img.width()) / 2, (label->height() - img.height()) / 2);
    };
    switch (printMethod()) {
    case 0: {
        QSize size = m_document->getPageSize(page);
        float turn = 0;
        const double ratio = size.height() > 0 ? double(size.width()) / size.height() : 1.0;
        const bool portrait = printDirection() == QPrinter::Portrait;
        if (autoRevolve() && ((portrait && ratio > 1.0) || (!portrait && ratio < 1.0))) {
            turn = 90;
            size.transpose();
        }
        float factor = 1.0f;
        const float scale = pageScale(factor) ? fit(sheet.size(), size) : previewScale * factor;
        const QSize unturned = turn != 0 ? size.transposed() : size;
        std::unique_ptr<QImage> img(m_document->printPage(page, request(flags, scale, turn, dpiX, dpiY, unturned)));
        if (img)
            painter.drawImage(autoVAlign() ? centred(*img) : sheet.topLeft(), *img);
        break;
    }
    case 1: {
        const int n = qMax(1, int(std::sqrt(double(qMax(1, paperNumber())))));
        const QSize size = m_document->getPageSize(page);
        std::unique_ptr<QImage> img(
            m_document->printPage(page, request(flags, fit(sheet.size(), size), 0, dpiX, dpiY, size)));
        if (!img)
            return finish();
        painter.drawImage(centred(*img), *img);
        // Whole-pixel lines, crisp in the grid's own grey.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(kGrid);
        for (int i = 1; i < n; ++i) {
            painter.drawLine(sheet.left(), sheet.top() + sheet.height() / n * i, sheet.left() + sheet.width(),
                             sheet.top() + sheet.height() / n * i);
            painter.drawLine(sheet.left() + sheet.width() / n * i, sheet.top(), sheet.left() + sheet.width() / n * i,
                             sheet.top() + sheet.height());
        }
        break;
    }
    case 2: {
        int rows = 1, columns = 1;
        pageNumber(rows, columns);
        rows = qMax(1, rows);
        columns = qMax(1, columns);
        const int margin = qMax(0, pageMargin());
        const int cw = qMax(1, sheet.width() / columns - 2 * margin), ch = qMax(1, sheet.height() / rows - 2 * margin);
        const QList<int> list = pageArea();
        const int first = list.indexOf(page);
        if (first < 0)
            return finish();
        for (int i = first; i < first + rows * columns && i < list.size(); ++i) {
            const QSize size = m_document->getPageSize(list.at(i));
            std::unique_ptr<QImage> img(
                m_document->printPage(list.at(i), request(flags, fit(QSize(cw, ch), size), 0, dpiX, dpiY, size)));
            if (!img)
                return finish();
            const int column = columns == 1 ? 0 : (i % columns) * cw;
            const int row = rows == 1 ? 0 : ((i / columns) % rows) * ch;
            painter.drawImage(QPoint((label->width() - columns * cw) / 2 + column + (cw - img->width()) / 2,
                                     (label->height() - rows * ch) / 2 + row + (ch - img->height()) / 2),
                              *img);
        }
        break;
    }
    default: break;
    }
    finish();
}
