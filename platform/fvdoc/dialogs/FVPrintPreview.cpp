/*
 * Draws a print preview into a label: a white sheet in the chosen paper's proportions on a grey
 * ground, with page images on top. The dialog supplies paper, direction and print method, which
 * selects a single page, one page cut into a grid of sheets, or several pages on one sheet. Page
 * images come from the caller's render function or, without one, from the document itself.
 */
#include "FVPrintPreview.h"

#include "FVAbstractPrintDialog.h"
#include "FVPrintRequest.h"
#include "FVDocument.h"
#include "FVUtil.h"

#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPixmap>
#include <QtMath>

#include <memory>

namespace {

const QColor kPreviewBackground(230, 230, 230);
const QColor kGridPen(200, 200, 200);

// The callers take ownership of the returned image and treat null as a failed rendering.
QImage* wholePage(FVDocument* doc, int page, float scale, float rotation, int dpiX, int dpiY, int flags)
{
    const QSize size = doc->getPageSize(page);
    return doc->printPage(page, fvPrintRequest(flags, scale, rotation, dpiX, dpiY, QRectF(QPointF(0, 0), size)));
}

float fit(const QSize& box, const QSize& page)
{
    // The smaller ratio wins so that the page fits both ways; the floor of 1 avoids dividing by an
    // empty page size.
    return float(qMin(double(box.width()) / qMax(1, page.width()), double(box.height()) / qMax(1, page.height())));
}

} // namespace

namespace FVPrintPreview {

void paint(const FVAbstractPrintDialog& dialog, FVDocument* doc, int page, QLabel* label, int flags,
           const Render& render, Uncentred uncentred)
{
    if (!doc || !label)
        return;
    const int dpiX = dialog.logicalDpiX(), dpiY = dialog.logicalDpiY();
    const Render pageImage = render ? render : [doc, flags](int p, float s, float rot, int dx, int dy) {
        return wholePage(doc, p, s, rot, dx, dy, flags);
    };
    QPixmap pixmap(qMax(1, label->width()), qMax(1, label->height()));
    pixmap.fill(kPreviewBackground);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const int m = FVUtil_scalePixel(4);
    const QRectF avail = QRectF(pixmap.rect()).adjusted(m, m, -m, -m);

    // The sheet on screen: the printer's paper in device pixels, at the dialog's horizontal
    // resolution in both directions.
    QSizeF mm;
    QPrinter printer(QPrinter::PrinterResolution);
    printer.setPageSize(QPageSize(QPageSize::PageSizeId(dialog.paperSize(mm))));
    printer.setPageOrientation(dialog.printDirection() == QPrinter::Landscape ? QPageLayout::Landscape
                                                                              : QPageLayout::Portrait);
    // Dividing by the printer's resolution gives inches, so 4960 dots at 600 dpi become 793.6
    // pixels at 96 dpi.
    const QSizeF sheet = printer.paperRect(QPrinter::DevicePixel).size() * dpiX / printer.resolution();
    const float k = float(qMin(avail.width() / sheet.width(), avail.height() / sheet.height()));
    const int rw = qRound(sheet.width() * k), rh = qRound(sheet.height() * k);
    const QRect R(int((label->width() - sheet.width() * k) / 2), int((label->height() - sheet.height() * k) / 2), rw,
                  rh);
    // Taken again from the rounded rectangle, so that pages are scaled to the sheet as drawn.
    const float f = float(qMin(R.width() / sheet.width(), R.height() / sheet.height()));
    painter.fillRect(R, Qt::white);
    painter.setClipRect(R);

    // The painter has to end before its pixmap is handed over. Later exits all go through here, so
    // a bad page number or a failed image still shows the sheet.
    const auto finish = [&] {
        painter.end();
        label->setPixmap(pixmap);
    };
    if (page < 1 || page > doc->getPageCount())
        return finish();
    const auto centred = [&](const QImage& img) {
        return QPoint((label->width() - img.width()) / 2, (label->height() - img.height()) / 2);
    };

    switch (dialog.printMethod()) {
    case 0: {
        QSize size = doc->getPageSize(page);
        float turn = 0;
        const double ratio = size.height() > 0 ? double(size.width()) / size.height() : 1.0;
        const bool portrait = dialog.printDirection() == QPrinter::Portrait;
        // The page is turned only when its shape disagrees with the paper direction. Its size is
        // swapped as well, since fit must measure the turned page.
        if (dialog.autoRevolve() && ((portrait && ratio > 1.0) || (!portrait && ratio < 1.0))) {
            turn = 90;
            size.transpose();
        }
        float factor = 1.0f;
        // The user's factor applies to the page at its real size on the paper.
        const float scale = dialog.pageScale(factor) ? fit(R.size(), size) : f * factor * float(dpiX) / 96.0f;
        std::unique_ptr<QImage> img(pageImage(page, scale, turn, dpiX, dpiY));
        if (!img)
            return finish();
        const QPoint corner = uncentred == Uncentred::AtPaperCorner ? R.topLeft() : QPoint(m, m);
        painter.drawImage(dialog.autoVAlign() ? centred(*img) : corner, *img);
        break;
    }
    case 1: {
        // The root is rounded down: 9 sheets give a 3 by 3 grid, 8 give 2 by 2, and fewer than 4
        // give no cuts.
        const int g = qMax(1, int(std::sqrt(double(qMax(0, dialog.paperNumber())))));
        const float scale = fit(R.size(), doc->getPageSize(page));
        std::unique_ptr<QImage> img(wholePage(doc, page, scale, 0, dpiX, dpiY, flags));
        if (!img)
            return finish();
        painter.drawImage(centred(*img), *img);
        // The cuts are drawn on the paper, where the sheets will meet.
        if (g >= 2) {
            // Whole-pixel lines in the grid's own grey, not smeared over two rows.
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(kGridPen);
            const int ch = R.height() / g, cw = R.width() / g;
            for (int i = 1; i < g; ++i) {
                painter.drawLine(R.left(), R.top() + i * ch, R.left() + R.width(), R.top() + i * ch);
                painter.drawLine(R.left() + i * cw, R.top(), R.left() + i * cw, R.top() + R.height());
            }
        }
        break;
    }
    case 2: {
        int rows = 1, columns = 1;
        dialog.pageNumber(rows, columns);
        rows = qMax(1, rows);
        columns = qMax(1, columns);
        const int margin = qMax(0, dialog.pageMargin());
        // The margin is taken off both sides of a cell. A sheet 400 wide with 2 columns and margin
        // 10 gives cells of 180.
        const int iw = qMax(1, R.width() / columns - 2 * margin), ih = qMax(1, R.height() / rows - 2 * margin);
        const QList<int> list = dialog.pageArea();
        const int i0 = list.indexOf(page);
        // A page outside the print range leaves the sheet blank.
        if (i0 < 0)
            return finish();
        for (int i = i0; i < i0 + rows * columns && i < list.size(); ++i) {
            const int p = list.at(i);
            std::unique_ptr<QImage> img(pageImage(p, fit(QSize(iw, ih), doc->getPageSize(p)), 0, dpiX, dpiY));
            if (!img)
                return finish();
            // The cell follows from the index in the whole list, not from the first page drawn: in
            // a 2 by 2 layout index 5 goes to column 1, row 0.
            const int column = i % columns, row = (i / columns) % rows;
            // The block of cells is centred in the label and each image in its cell. With two 180
            // wide cells in a 420 wide label, the columns start at 30 and 210.
            const int x = (label->width() - columns * iw) / 2 + column * iw + (iw - img->width()) / 2;
            const int y = (label->height() - rows * ih) / 2 + row * ih + (ih - img->height()) / 2;
            painter.drawImage(QPoint(x, y), *img);
        }
        break;
    }
    default: break;
    }
    finish();
}

} // namespace FVPrintPreview
