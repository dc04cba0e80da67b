// The test command provides a CUPS queue that prints to PDF; printing tests rely on it.
#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QtTest>

class TestPrinter : public QObject
{
    Q_OBJECT
private slots:
    void queuePrintsToPdf()
    {
        const QString name = qEnvironmentVariable("FV_TEST_PRINTER");
        const QString out = qEnvironmentVariable("FV_TEST_PRINTER_OUT");
        // Both names come from the environment; with no printer name the test is skipped rather
        // than failed.
        if (name.isEmpty())
            QSKIP("no test printer (run through scripts/test as root)");
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        QVERIFY2(!info.isNull(), qPrintable("printer not found by name: " + name));

        QDir outDir(out);
        // Taken before the job is sent, so PDFs left by earlier runs do not count as success.
        const QStringList before = outDir.entryList({"*.pdf"}, QDir::Files);

        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("fv-print-check"));
        QPainter p;
        QVERIFY(p.begin(&printer));
        p.drawText(QPointF(200, 200), QStringLiteral("打印测试"));
        p.end();

        // The queue writes its file some time after end() returns, so this polls for up to 60
        // seconds. With two PDFs beforehand, it passes once a third appears.
        QTRY_VERIFY_WITH_TIMEOUT(outDir.entryList({"*.pdf"}, QDir::Files).size() > before.size(), 60000);
    }
};

QTEST_MAIN(TestPrinter)
#include "tst_testprinter.moc"
