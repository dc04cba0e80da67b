// Printing from the PDF window on a large document (written here, 1,000 pages by default): the
// first 20 and the first 200 pages printed at 600 dpi to the queue $FV_TEST_PRINTER (default
// "PDF"), each run in a process of its own, the PDFs read back from $FV_TEST_PRINTER_OUT
// (default ~/PDF). Targets: 200 pages under 4 min; peak under 600 MB and within 50 MB of 20 pages.
//   bench_pdfprint [pages] [runs]
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPDFRead.h"
#include "FVPrintSet_Pdf.h"
#include "FVTestSeams.h"
#include "Log.h"
#include "PdfChildFrame.h"
#include "benchpdfwrite.h"
#include "benchprint.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void quietSettings()
{
    FVMessageBox::setServiceMode(true);
    Log::instance()->setEchoToStderr(false);
    FVMainWindow::setTestSettings({{"ZoomPercent", 100}, {"ZoomMode", 1}, {"PageLayout", 0}, {"PrintEnable", true}});
}

// Child: prints pages 1 to `pages` of `source` in the PDF window straight to the test queue.
int printOnce(const QString& source, int pages)
{
    FVTestSeams::reset();
    quietSettings();
    QTemporaryDir tmp;
    const QString token = QStringLiteral("benchpdf%1x%2").arg(QCoreApplication::applicationPid()).arg(pages);
    const QString path = tmp.filePath(token + QStringLiteral(".pdf"));
    if (!QFile::copy(source, path))
        return 1;
    FVMainWindow mw;
    FVPDFRead plugin(&mw);
    int status = 0;
    FVDocument* doc = FVDocManager::instance()->open(path, status);
    if (!doc || !plugin.openFile(doc, true))
        return 1;
    auto* w = qobject_cast<PdfChildFrame*>(mw.activeMdiChild());
    if (!w)
        return 1;
    FVPrintSet_Pdf c(&mw, w);
    return benchPrintOnce(&c, pages, token);
}

} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    if (argc > 3 && QByteArray(argv[1]) == "--print")
        return printOnce(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    const int pages = argc > 1 ? qMax(200, std::atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? qMax(1, std::atoi(argv[2])) : 3;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.pdf"));
    if (!benchWritePdf(path, pages)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("pages %d, runs %d\n", pages, runs);
    const bool whole = benchPrintRows(
        runs,
        [&](int n) {
            return benchPrintChild({QStringLiteral("--print"), path, QString::number(n)});
        },
        "< 240");
    return whole ? 0 : 2;
}
