/*
 * Shows in a label how one or more pages will lie on the printer's paper. paint draws the empty
 * sheet at once, then gives a PreviewRun the render jobs and a compose function suited to the
 * dialog's print method. The run polls its renders on a timer and, when the last is in, composes
 * them on its copy of the sheet, replaces the label's pixmap and removes itself. The run is a
 * named child of the label, which is how cancel and isPending find it, and a failure text travels
 * back as a property of the label.
 */
#include "FVPrintPreview.h"

#include "FVAbstractPrintDialog.h"
#include "FVDocRenderQueue.h"
#include "FVPrintRequest.h"
#include "FVDocument.h"
#include "FVUtil.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPixmap>
#include <QTimer>
#include <QtMath>

#include <memory>
#include <vector>

namespace {

const QColor kPreviewBackground(230, 230, 230);
const QColor kGridPen(200, 200, 200);

const char kRunName[] = "fvPrintPreviewRun";
const char kFailureProperty[] = "fvPreviewFailure";
const int kPollMsecs = 30;

// The whole page as printJob renders it for a worker.
FVDocument::TileJob wholePageJob(FVDocument* doc, int page, float scale, float rotation, int dpiX, int dpiY, int flags)
{
    const QSize size = doc->getPageSize(page);
    return doc->printJob(page, fvPrintRequest(flags, scale, rotation, dpiX, dpiY, QRectF(QPointF(0, 0), size)));
}

// The pages of one preview: rendered on the page view's workers with its budget, laid on the
// sheet once all are in. A child of the label; going (a new preview, the label or the dialog
// gone) tells the renders still running to stop.
class PreviewRun : public QObject {
public:
    using Compose = std::function<void(QPainter&, const QList<QImage>&)>;

    PreviewRun(QLabel* label, const QPixmap& sheet, const QRect& clip, Compose compose)
        : QObject(label), m_label(label), m_sheet(sheet), m_clip(clip), m_compose(std::move(compose))
    {
        setObjectName(QLatin1String(kRunName));
        connect(&m_timer, &QTimer::timeout, this, &PreviewRun::poll);
    }
    // An empty job: nothing on that page.
    void add(const FVDocument::TileJob& job)
    {
        if (job) {
            m_renders.emplace_back(new FVDocPageRender(job));
            return;
        }
        // The empty slot keeps renders and images at the same index, and the null image marks it
        // finished, so poll never dereferences the null pointer.
        m_renders.emplace_back();
        m_ready.insert(int(m_renders.size()) - 1, QImage());
    }
    void start()
    {
        // The timer starts first because poll may finish at once and stop it; the other way round
        // it would keep ticking on a finished run.
        m_timer.start(kPollMsecs);
        poll();
    }

private:
    void poll()
    {
        QString reason;
        for (size_t i = 0; i < m_renders.size(); ++i) {
            QImage img;
            if (m_ready.contains(int(i)))
                continue;
            // Waits at the first unfinished render; images already in m_ready are kept, so the
            // next tick resumes here.
            if (!m_renders[i]->poll(&img, &reason))
                return;
            m_ready.insert(int(i), img);
            if (img.isNull() && !reason.isEmpty())
                m_failure = reason;
        }
        m_timer.stop();
        QList<QImage> images;
        // A QHash has no order, so the images are gathered by index: compose gets them in the
        // order of the add calls, with a null image for an empty job.
        for (size_t i = 0; i < m_renders.size(); ++i)
            images << m_ready.value(int(i));
        QPainter painter(&m_sheet);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(m_clip);
        m_compose(painter, images);
        if (!m_failure.isEmpty()) {
            painter.setPen(Qt::darkGray);
            painter.drawText(m_clip, Qt::AlignCenter | Qt::TextWordWrap, m_failure);
        }
        painter.end();
        m_label->setProperty(kFailureProperty, m_failure);
        m_label->setPixmap(m_sheet);
        // poll can be running from this object's own timer, so deletion waits for the event loop.
        // Until then the object still exists; clearing its name makes isPending answer false
        // already.
        deleteLater();
        setObjectName(QString());
    }

    QLabel* m_label;
    QPixmap m_sheet;
    QRect m_clip;
    Compose m_compose;
    std::vector<std::unique_ptr<FVDocPageRender>> m_renders;
    QHash<int, QImage> m_ready;
    QString m_failure;
    QTimer m_timer;
};

// The largest scale at which the page fits the box both ways: a box of 400 x 600 and a page of 800
// x 1000 give min(0.5, 0.6) = 0.5. qMax guards the division against an empty page size.
float fit(const QSize& box, const QSize& page)
{
    return float(qMin(double(box.width()) / qMax(1, page.width()), double(box.height()) / qMax(1, page.height())));
}

} // namespace

namespace FVPrintPreview {

void cancel(QLabel* label)
{
    if (!label)
        return;
    // Deleted at once, not later, so no timer tick of an old run can replace the new sheet.
    for (QObject* run : label->findChildren<QObject*>(QLatin1String(kRunName), Qt::FindDirectChildrenOnly))
        delete run;
}

bool isPending(const QLabel* label)
{
    return label && label->findChild<QObject*>(QLatin1String(kRunName), Qt::FindDirectChildrenOnly);
}

QString failure(const QLabel* label) { return label ? label->property(kFailureProperty).toString() : QString(); }

void paint(const FVAbstractPrintDialog& dialog, FVDocument* doc, int page, QLabel* label, int flags,
           const Render& render, Uncentred uncentred)
{
    if (!doc || !label)
        return;
    cancel(label);
    label->setProperty(kFailureProperty, QString());
    const int dpiX = dialog.logicalDpiX(), dpiY = dialog.logicalDpiY();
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
    // Printer pixels become screen pixels: 6000 at 600 dpi on a 96 dpi dialog are 6000 * 96 / 600
    // = 960.
    const QSizeF sheet = printer.paperRect(QPrinter::DevicePixel).size() * dpiX / printer.resolution();
    const float k = float(qMin(avail.width() / sheet.width(), avail.height() / sheet.height()));
    const int rw = qRound(sheet.width() * k), rh = qRound(sheet.height() * k);
    const QRect R(int((label->width() - sheet.width() * k) / 2), int((label->height() - sheet.height() * k) / 2), rw,
                  rh);
    // Taken again from the rounded R, so page scales match the rectangle really drawn.
    const float f = float(qMin(R.width() / sheet.width(), R.height() / sheet.height()));
    painter.fillRect(R, Qt::white);
    painter.end();
    // The empty sheet shows at once; the pages follow when their renders are in.
    label->setPixmap(pixmap);
    if (page < 1 || page > doc->getPageCount())
        return;
    const QSize labelSize = label->size();
    const auto centred = [labelSize](const QImage& img) {
        return QPoint((labelSize.width() - img.width()) / 2, (labelSize.height() - img.height()) / 2);
    };
    // A page of methods 0 and 2: the dialog's own job, else the whole page.
    const auto addPage = [&](PreviewRun* run, int p, float scale, float turn) {
        run->add(render ? render(p, scale, turn, dpiX, dpiY) : wholePageJob(doc, p, scale, turn, dpiX, dpiY, flags));
    };

    PreviewRun* run = nullptr;
    switch (dialog.printMethod()) {
    case 0: {
        QSize size = doc->getPageSize(page);
        float turn = 0;
        const double ratio = size.height() > 0 ? double(size.width()) / size.height() : 1.0;
        const bool portrait = dialog.printDirection() == QPrinter::Portrait;
        // A page lying across the paper is turned; a square one is not. With 300 x 200 on portrait
        // paper the ratio is 1.5, so the size becomes 200 x 300 before the fit is computed.
        if (dialog.autoRevolve() && ((portrait && ratio > 1.0) || (!portrait && ratio < 1.0))) {
            turn = 90;
            size.transpose();
        }
        float factor = 1.0f;
        // The user's factor applies to the page at its real size on the paper.
        const float scale = dialog.pageScale(factor) ? fit(R.size(), size) : f * factor * float(dpiX) / 96.0f;
        const QPoint corner = uncentred == Uncentred::AtPaperCorner ? R.topLeft() : QPoint(m, m);
        const bool centre = dialog.autoVAlign();
        // The lambda captures by value because it may run after paint has returned.
        run = new PreviewRun(label, pixmap, R, [centred, corner, centre](QPainter& p, const QList<QImage>& images) {
            if (!images.value(0).isNull())
                p.drawImage(centre ? centred(images[0]) : corner, images[0]);
        });
        addPage(run, page, scale, turn);
        break;
    }
    case 1: {
        // Sheets per side, rounded down to a square: 4 gives 2, 9 gives 3, 5 gives 2, and 0 gives
        // 1, which draws no cuts.
        const int g = qMax(1, int(std::sqrt(double(qMax(0, dialog.paperNumber())))));
        const float scale = fit(R.size(), doc->getPageSize(page));
        run = new PreviewRun(label, pixmap, R, [centred, g, R](QPainter& p, const QList<QImage>& images) {
            if (images.value(0).isNull())
                return;
            p.drawImage(centred(images[0]), images[0]);
            // The cuts are drawn on the paper, where the sheets will meet.
            if (g >= 2) {
                // Whole-pixel lines in the grid's own grey, not smeared over two rows.
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setPen(kGridPen);
                const int ch = R.height() / g, cw = R.width() / g;
                for (int i = 1; i < g; ++i) {
                    p.drawLine(R.left(), R.top() + i * ch, R.left() + R.width(), R.top() + i * ch);
                    p.drawLine(R.left() + i * cw, R.top(), R.left() + i * cw, R.top() + R.height());
                }
            }
        });
        run->add(wholePageJob(doc, page, scale, 0, dpiX, dpiY, flags));
        break;
    }
    case 2: {
        int rows = 1, columns = 1;
        dialog.pageNumber(rows, columns);
        rows = qMax(1, rows);
        columns = qMax(1, columns);
        const int margin = qMax(0, dialog.pageMargin());
        // A sheet 400 pixels wide with 2 columns and margin 10 leaves 400 / 2 - 20 = 180 per cell;
        // large margins stop at 1 pixel.
        const int iw = qMax(1, R.width() / columns - 2 * margin), ih = qMax(1, R.height() / rows - 2 * margin);
        const QList<int> list = dialog.pageArea();
        const int i0 = list.indexOf(page);
        if (i0 < 0)
            return;
        run = new PreviewRun(
            label, pixmap, R, [i0, rows, columns, iw, ih, labelSize](QPainter& p, const QList<QImage>& images) {
                for (int j = 0; j < images.size(); ++j) {
                    const QImage& img = images[j];
                    if (img.isNull())
                        return;
                    // The cell follows the position in the whole page list: with 2 x 2 cells, i0 4
                    // and j 1, i is 5, so column 1 and row 2 % 2 = 0.
                    const int i = i0 + j;
                    const int column = i % columns, row = (i / columns) % rows;
                    const int x = (labelSize.width() - columns * iw) / 2 + column * iw + (iw - img.width()) / 2;
                    const int y = (labelSize.height() - rows * ih) / 2 + row * ih + (ih - img.height()) / 2;
                    p.drawImage(QPoint(x, y), img);
                }
            });
        for (int i = i0; i < i0 + rows * columns && i < list.size(); ++i) {
            const int p = list.at(i);
            addPage(run, p, fit(QSize(iw, ih), doc->getPageSize(p)), 0);
        }
        break;
    }
    default: break;
    }
    // Started only after the jobs are added, as a run without renders would finish on its first
    // poll.
    if (run)
        run->start();
}

} // namespace FVPrintPreview
