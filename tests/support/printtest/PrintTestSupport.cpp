/*
 * Puts the PDF a print job wrote beside the engine's own drawing of the same page. A job is
 * recognised by a token in its file name: waitForPdf polls the output folder until that file is
 * whole, and readPdf turns it into pictures at 72 dpi, where one pixel is one point. engineSheet
 * and engineRect draw at the same resolution and go through onSheet, so that meanDiff and inkBox
 * can work on both sides alike. Queue and folder are read from the environment at each call, and a
 * second queue with duplex options lives as long as its DuplexQueue object.
 */
#include "PrintTestSupport.h"
#include "FVDocManager.h"
#include "FVDocRecords.h"
#include "FVDocument.h"
#include "FVPrintSet.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTest>
#include <QCoreApplication>
#include <QProcess>
#include <cups/cups.h>
#include <poppler-qt5.h>

#include <memory>

namespace printtest {

QString printer()
{
    return qEnvironmentVariable("FV_TEST_PRINTER");
}

QString printerOut()
{
    return qEnvironmentVariable("FV_TEST_PRINTER_OUT");
}

bool havePrinter() { return !printer().isEmpty() && !printerOut().isEmpty(); }

// Asks the scheduler over IPP and walks the flat attribute list of the answer, keeping the match
// with the highest job-id. The result is also empty when no response comes or that job carries no
// "sides".
QString jobSides(const QString& queue, const QString& token)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    const QByteArray uri = "ipp://localhost/printers/" + queue.toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    // A job's name is told only to its owner.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // The count of 3 in the next call has to follow this array.
    static const char* const wanted[] = {"job-id", "job-name", "sides"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    // cupsDoRequest frees the request itself, so only the response is deleted below.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return QString();
    int newest = 0;
    QString found;
    // One group of attributes per job, each opened by its job-id.
    int id = 0;
    QString name, sides;
    // Settles the group read so far. Matching jobs 12, 15 and 14 leave the sides of 15; a group
    // without a job-id keeps id 0 and never beats `newest`, which starts at 0.
    auto take = [&] {
        if (id > newest && name.contains(token)) {
            newest = id;
            found = sides;
        }
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* attr = ippGetName(a);
        // A nameless attribute separates two groups. The fields are cleared so that a job without
        // "sides" does not inherit those of the job before it.
        if (!attr) {
            take();
            id = 0;
            name.clear();
            sides.clear();
            continue;
        }
        const QByteArray key(attr);
        if (key == "job-id")
            id = ippGetInteger(a, 0);
        else if (key == "job-name")
            name = QString::fromUtf8(ippGetString(a, 0, nullptr));
        else if (key == "sides")
            sides = QString::fromUtf8(ippGetString(a, 0, nullptr));
    }
    // No separator follows the last group, so it is settled here.
    take();
    ippDelete(response);
    return found;
}

// Every early return leaves `name` empty, which also tells the destructor that there is no queue
// to remove. `dir` must exist and be writable.
DuplexQueue::DuplexQueue(const QString& dir)
{
    QFile base(QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"));
    QFile ppd(dir + QStringLiteral("/duplex.ppd"));
    if (!base.open(QIODevice::ReadOnly) || !ppd.open(QIODevice::WriteOnly))
        return;
    ppd.write(base.readAll());
    ppd.write("\n*OpenUI *Duplex/2-Sided Printing: PickOne\n*OrderDependency: 10 AnySetup *Duplex\n"
              "*DefaultDuplex: None\n*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
              "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true/Tumble false>>setpagedevice\"\n"
              "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>setpagedevice\"\n"
              "*CloseUI: *Duplex\n");
    // Closing flushes the text to disk, where lpadmin reads the file by its name.
    ppd.close();
    // The test queue's own device, so that the PDFs land where its PDFs do.
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-v"), printer()});
    if (!lpstat.waitForFinished(30000))
        return;
    const QString line = QString::fromUtf8(lpstat.readAllStandardOutput()).trimmed();
    const int colon = line.indexOf(QStringLiteral(": "));
    // lpstat answers "device for QUEUE: URI", so what follows the first ": " is the device;
    // without one the plain cups-pdf device is used.
    const QString device = colon < 0 ? QStringLiteral("cups-pdf:/") : line.mid(colon + 2).trimmed();
    // The process id keeps test programs running side by side from sharing one queue.
    const QString queue = QStringLiteral("fvduplex%1").arg(QCoreApplication::applicationPid());
    // After -p, -E enables the queue and lets it accept jobs; placed before it, the same option
    // would ask for encryption.
    if (QProcess::execute(QStringLiteral("lpadmin"), {"-p", queue, "-E", "-v", device, "-P", ppd.fileName()}) == 0)
        name = queue;
}

DuplexQueue::~DuplexQueue()
{
    if (!name.isEmpty())
        QProcess::execute(QStringLiteral("lpadmin"), {"-x", name});
}

// Only the last suffix goes: "a.b.ofd" gives "a.b".
QString jobToken(const QString& path) { return QFileInfo(path).completeBaseName(); }

FVDocument* openDocument(const QString& path, FVDocument* into)
{
    if (into)
        return into->loadFile(path) ? into : nullptr;
    int status = -1;
    return FVDocManager::instance()->open(path, status);
}

// The token may stand anywhere in the name, so it has to differ from the other jobs' names: "form"
// also finds "form2.pdf".
static QString findPdf(const QString& token)
{
    const QFileInfoList files = QDir(printerOut()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
    for (const QFileInfo& f : files) {
        if (f.fileName().contains(token))
            return f.absoluteFilePath();
    }
    return QString();
}

QString waitForPdf(const QString& token, int timeoutMs)
{
    QString path;
    // Whole once it ends with the end-of-file mark, the trailer the writer puts last, and reads.
    const bool whole = QTest::qWaitFor(
        [&] {
            // Looked up anew on each try, since the file may appear only later.
            path = findPdf(token);
            QFile f(path);
            // Only the last 32 bytes are read; qMax starts a shorter file at 0.
            const qint64 size = f.size();
            if (path.isEmpty() || size <= 0 || !f.open(QIODevice::ReadOnly) || !f.seek(qMax<qint64>(0, size - 32))
                || !f.read(32).contains("%%EOF"))
                return false;
            std::unique_ptr<Poppler::Document> doc(Poppler::Document::load(path));
            return doc && doc->numPages() > 0;
        },
        timeoutMs);
    // After a timeout `path` may still name a half-written file, so it is handed out only when
    // whole.
    return whole ? path : QString();
}

bool noPdf(const QString& token, int waitMs)
{
    // Nothing printed is no state to wait on: the time a print would take is what is looked at.
    QTest::qWait(waitMs);
    // One look after the full wait; a file with this token from an earlier job counts too,
    // finished or not.
    return findPdf(token).isEmpty();
}

QList<PdfPage> readPdf(const QString& path)
{
    QList<PdfPage> pages;
    std::unique_ptr<Poppler::Document> doc(Poppler::Document::load(path));
    if (!doc)
        return pages;
    doc->setRenderHint(Poppler::Document::Antialiasing, true);
    for (int i = 0; i < doc->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page(doc->page(i));
        PdfPage p;
        p.sizePt = page->pageSizeF();
        p.image = page->renderToImage(72, 72).convertToFormat(QImage::Format_RGB32);
        pages << p;
    }
    return pages;
}

// Only the page layout is asked for; nothing is printed.
QRectF paintRectPt(bool landscape)
{
    QPrinter p(QPrinterInfo::printerInfo(printer()), QPrinter::PrinterResolution);
    FVPrintSet::setSheet(p, QPageSize::A4, landscape);
    return p.pageLayout().paintRect(QPageLayout::Point);
}

static QImage onSheet(const QImage& img, bool landscape)
{
    const QSizeF sheetPt = QPageSize(QPageSize::A4).size(QPageSize::Point);
    const QRectF paint = paintRectPt(landscape);
    // QPageSize gives the upright size, so landscape swaps the sides by hand: 595 x 842 becomes
    // 842 x 595.
    QImage sheet(qRound(landscape ? sheetPt.height() : sheetPt.width()),
                 qRound(landscape ? sheetPt.width() : sheetPt.height()), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    // Points serve as pixels here. An image 500 wide in a printable part 559 wide from x 18 starts
    // at 18 + 29.5 = 47.5.
    p.drawImage(QPointF(paint.x() + (paint.width() - img.width()) / 2, paint.y() + (paint.height() - img.height()) / 2), img);
    return sheet;
}

QImage engineRect(FVDocument* doc, int page, const QRectF& rect, bool landscape, int flags)
{
    const QRectF paint = paintRectPt(landscape);
    stPrintParam r;
    r.flags = flags;
    // The smaller ratio lets the whole part fit: 200 x 100 into 500 x 700 gives min(2.5, 7) = 2.5.
    r.scale = float(qMin(paint.width() / rect.width(), paint.height() / rect.height()));
    r.dpiX = r.dpiY = 72;
    r.pageRect = rect;
    std::unique_ptr<QImage> img(doc->printPage(page, r));
    return img ? onSheet(*img, landscape) : QImage();
}

QImage engineSheet(FVDocument* doc, int page, bool landscape, int flags, float rotation)
{
    const QRectF paint = paintRectPt(landscape);
    QSizeF size = doc->getPageSize(page);
    // A turned page lies with its height across the sheet, so 600 x 800 is fitted as 800 x 600.
    // Any angle above 0.1 is treated as such a turn.
    if (rotation > 0.1f)
        size.transpose();
    stPrintParam r;
    r.flags = flags;
    r.scale = float(qMin(paint.width() / size.width(), paint.height() / size.height()));
    r.rotation = rotation;
    r.dpiX = r.dpiY = 72;
    // The rectangle stays in the unturned page's coordinates, so the transposed size cannot be
    // used for it.
    const QSize ps = doc->getPageSize(page);
    r.pageRect = QRectF(0, 0, ps.width(), ps.height());
    std::unique_ptr<QImage> img(doc->printPage(page, r));
    return img ? onSheet(*img, landscape) : QImage();
}

double meanDiff(const QImage& a0, const QImage& b0)
{
    // Both become 32-bit pixels, which the QRgb row pointers below rely on.
    const QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
    const int w = qMin(a.width(), b.width()), h = qMin(a.height(), b.height());
    // Without a common pixel the greatest difference is returned, so a null picture never passes
    // for an equal one.
    if (w <= 0 || h <= 0)
        return 255;
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < w; ++x)
            sum += qAbs(qRed(pa[x]) - qRed(pb[x])) + qAbs(qGreen(pa[x]) - qGreen(pb[x])) + qAbs(qBlue(pa[x]) - qBlue(pb[x]));
    }
    // Three channels per pixel: red off by 30 everywhere, the others equal, gives 10.
    return sum / (3.0 * w * h);
}

QRect inkBox(const QImage& img)
{
    QRect box;
    // Uniting with a null box yields the other box. Dark pixels at (10,20) and (30,25) give x 10
    // to 30 and y 20 to 25, a box of 21 x 6.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 200)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace printtest
