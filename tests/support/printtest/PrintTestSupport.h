// Helpers of the printing tests: the test queue, the PDFs it writes, and the engine's renders
// of the same pages for comparison.
#pragma once
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class FVDocument;
struct stPrintParam;

namespace printtest {

// The queue and output folder from the test command; empty when there is none.
QString printer();
QString printerOut();
// Both were given.
bool havePrinter();
// What the queue's output file of a job printed from `path` is named after: its base name.
QString jobToken(const QString& path);
// `path` loaded into `into`, or opened through the document manager without it; null when it
// does not load.
FVDocument* openDocument(const QString& path, FVDocument* into = nullptr);

// The PDF whose file name holds token, once cups-pdf has finished writing it; empty on timeout.
// The queue takes one job at a time, and tests running beside each other share it: the wait is
// only a ceiling, long enough for a big job of another test to go first on a loaded machine.
QString waitForPdf(const QString& token, int timeoutMs = 240000);
// True when no PDF with token shows up within waitMs.
bool noPdf(const QString& token, int waitMs = 3000);

// The "sides" that CUPS holds for the newest job on `queue` whose title contains token (finished
// jobs included); empty when there is none.
QString jobSides(const QString& queue, const QString& token);

// A queue of the test scheduler with a duplex unit: the test queue's PPD with a Duplex option,
// written into dir. Removed when it goes; name is empty when lpadmin refused it.
struct DuplexQueue {
    QString name;
    explicit DuplexQueue(const QString& dir);
    ~DuplexQueue();
    DuplexQueue(const DuplexQueue&) = delete;
    DuplexQueue& operator=(const DuplexQueue&) = delete;
};

struct PdfPage {
    QSizeF sizePt;
    QImage image; // at 72 dpi, RGB32
};
QList<PdfPage> readPdf(const QString& path);

// The printable part of an A4 sheet of the test queue, in points.
QRectF paintRectPt(bool landscape);
// The page rendered by the engine with flags at 72 dpi, fitted into and centred on the printable
// part of a white A4 sheet; rotation 90 turns it as the print job does.
QImage engineSheet(FVDocument* doc, int page, bool landscape, int flags, float rotation = 0);
// A part of a page, fitted and centred the same way.
QImage engineRect(FVDocument* doc, int page, const QRectF& rect, bool landscape, int flags);
// Mean absolute difference per channel, 0..255, over the common size.
double meanDiff(const QImage& a, const QImage& b);
// The bounding box of pixels darker than 200 grey; null when there is none.
QRect inkBox(const QImage& img);

} // namespace printtest

// Skips the test function when the test command gave no queue.
#define REQUIRE_PRINTER()                                                                                              \
    if (!printtest::havePrinter())                                                                                     \
        QSKIP("no test printer: run through scripts/test (FV_TEST_PRINTER, FV_TEST_PRINTER_OUT)");
