#pragma once

// Printing a document on the test command's CUPS queue (FV_TEST_PRINTER, a queue that writes
// PDF files into FV_TEST_PRINTER_OUT) and finding the PDF it wrote.

#include "FVDocRecords.h"
#include "FVDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QtTest>
#include <memory>

inline bool fvHaveTestPrinter()
{
    return !qEnvironmentVariableIsEmpty("FV_TEST_PRINTER");
}

// The page as the print path draws it, at `scale` pixels per page unit.
inline QImage fvPrintedPage(FVDocument& doc, int page, float scale)
{
    stPrintParam pr;
    pr.pageRect = QRectF(QPointF(0, 0), doc.getPageSizeF(page));
    pr.scale = scale;
    pr.flags = PRINT_BODY | PRINT_ANNOT | PRINT_SEAL;
    std::unique_ptr<QImage> img(doc.printPage(page, pr));
    return img ? *img : QImage();
}

// Prints every page at 150 dpi as job "fv-<tag>-<pid>"; the PDF the queue wrote, empty
// when none came within a minute.
inline QString fvPrintToQueue(FVDocument& doc, const QString& tag)
{
    const QString name = qEnvironmentVariable("FV_TEST_PRINTER");
    const QDir out(qEnvironmentVariable("FV_TEST_PRINTER_OUT"));
    const QString job = QStringLiteral("fv-%1-%2").arg(tag).arg(QCoreApplication::applicationPid());
    QPrinter printer(QPrinterInfo::printerInfo(name), QPrinter::ScreenResolution);
    printer.setDocName(job);
    printer.setFullPage(true);
    QPainter p;
    if (!p.begin(&printer))
        return QString();
    for (int page = 1; page <= doc.getPageCount(); ++page) {
        if (page > 1)
            printer.newPage();
        p.drawImage(printer.pageRect(QPrinter::DevicePixel), fvPrintedPage(doc, page, 150.0f / 96.0f));
    }
    p.end();
    QString written;
    // Complete once it ends with the end-of-file mark: the trailer is what the writer puts last.
    const bool whole = QTest::qWaitFor(
        [&] {
            const QStringList files = out.entryList({job + QStringLiteral("*.pdf")}, QDir::Files);
            if (files.isEmpty())
                return false;
            QFile f(out.filePath(files.first()));
            const qint64 size = f.size();
            if (size <= 0 || !f.open(QIODevice::ReadOnly) || !f.seek(qMax<qint64>(0, size - 32))
                || !f.read(32).contains("%%EOF"))
                return false;
            written = QFileInfo(f).absoluteFilePath();
            return true;
        },
        60000);
    return whole ? written : QString();
}
