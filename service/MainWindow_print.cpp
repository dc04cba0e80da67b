// A print request: the document opens in the hidden frame and its window prints it through "WebPrint".
#include "MainWindow.h"

#include "CLogger.h"
#include "FVChildFrame.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFrame.h"
#include "FVOfficeConverter.h"
#include "FVPrintSet.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QPrinterInfo>
#include <QTimer>
#include <QVector>

namespace {
const char kPrintOk[] = "打印成功";
// A download that has not ended by then is given up (seconds); the frame setting of this name
// shortens or lengthens the wait.
const int kDownloadLimitSeconds = 120;
const char kDownloadLimitKey[] = "PrintServiceDownloadTimeout";
// The frame's own limit for an office conversion (seconds); the service waits that long and a
// little more, for the conversion's own time-out report to arrive first.
const int kConvertLimitSeconds = 300;
const char kConvertLimitKey[] = "OfficeConvertTimeout";
const int kConvertGraceSeconds = 30;
// Pages one request may print: a longer run keeps the printer (and a job process) busy for hours.
// The frame setting of this name raises or lowers it.
const int kMaxPrintPages = 5000;
const char kMaxPrintPagesKey[] = "PrintServiceMaxPages";

QString tr(const char* text) { return QCoreApplication::translate("MainWindow", text); }

// While it lives, the temp folder is the print job's spool folder (when the service gave one):
// Qt's CUPS engine spools each print into a file there, which the service removes with the
// folder however the job ends.
class SpoolFolder {
public:
    SpoolFolder() : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_before(qgetenv("TMPDIR"))
    {
        const QByteArray spool = qgetenv("FV_PRINT_SPOOL");
        m_set = !spool.isEmpty();
        if (m_set)
            qputenv("TMPDIR", spool);
    }
    ~SpoolFolder()
    {
        if (!m_set)
            return;
        if (m_had)
            qputenv("TMPDIR", m_before);
        else
            qunsetenv("TMPDIR");
    }

private:
    bool m_set = false;
    bool m_had;
    QByteArray m_before;
};

QString openFailed(const QString& reason)
{
    return reason.isEmpty() ? tr("文档打开失败") : tr("文档打开失败：%1").arg(reason);
}

QString printFailed(const QString& reason) { return tr("打印失败：%1").arg(reason); }

// The frame's reason for a failed open on one line, without its own heading.
QString openReason(FVFrame* frame)
{
    QString text = frame->lastOpenError();
    const QString heading = QStringLiteral("文档打开失败!");
    if (text.startsWith(heading))
        text = text.mid(heading.size());
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QStringLiteral("文件不存在："), QStringLiteral("文件不存在 "));
    return text.trimmed();
}
} // namespace

QString MainWindow::normalizedPageArea(const QString& pageArea, int pageCount, bool* ok)
{
    *ok = true;
    const QString t = pageArea.trimmed();
    if (t.isEmpty() || t == QLatin1String("*") || t.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return t;
    *ok = false;
    if (pageCount <= 0)
        return QString();
    QString list = t;
    list.replace(QChar(0xFF0C), QLatin1Char(','));
    const QStringList items = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Each item names at least one page: more items than pages can only repeat them.
    if (items.isEmpty() || items.size() > pageCount)
        return QString();
    QVector<bool> seen(pageCount + 1, false);
    QStringList pages;
    for (const QString& item : items) {
        const QList<int> range = FVDocManager::parseRange(item, pageCount);
        if (range.isEmpty())
            return QString();
        for (int p : range) {
            if (seen[p])
                continue;
            seen[p] = true;
            pages << QString::number(p);
        }
    }
    *ok = true;
    return pages.join(QLatin1Char(','));
}

QString MainWindow::printFile(QString fileUri, int copies, QString printerName, QString pageArea, bool showDlg,
                              int signstatus, bool doubleSidePrint)
{
    m_printedCopies = 0;
    // Without a printer the window would open its print dialog, which nobody sees in the service.
    if (printerName.isEmpty() && !showDlg)
        return printFailed(tr("未指定打印机"));
    if (!printerName.isEmpty() && !QPrinterInfo::availablePrinterNames().contains(printerName))
        return printFailed(tr("打印机不存在 %1").arg(printerName));
    if (FVChildFrame* previous = m_frame->activeMdiChild())
        previous->closeFile();
    if (!m_frame->openFile(fileUri))
        return openFailed(openReason(m_frame));
    FVDocument* doc = FVDocManager::instance()->getDoc(fileUri);
    FVChildFrame* window = m_frame->activeMdiChild();
    if (!doc && window) {
        // Office files open by path and are converted first; the window prints the result.
        const QString converted = waitForConversion(window);
        if (!converted.isEmpty())
            return openFailed(converted);
        window = m_frame->activeMdiChild();
        if (window)
            doc = FVDocManager::instance()->getDoc(window->getTitle(3));
    }
    // A package window opens its file itself and has no frame document; it tells its page count.
    const int windowPages = !doc && window ? windowPageCount(window) : 0;
    if (!doc && windowPages <= 0)
        return openFailed(tr("没有可打印的文档"));
    if (doc && doc->isUrl() && !waitForDownload(fileUri))
        return tr("下载失败");
    window = m_frame->activeMdiChild();
    if (!window)
        return printFailed(tr("没有文档窗口"));
    doc = FVDocManager::instance()->getDoc(fileUri) ? FVDocManager::instance()->getDoc(fileUri) : doc;
    const int pageCount = doc ? doc->getPageCount() : windowPages;
    bool fits = false;
    const QString pages = normalizedPageArea(pageArea, pageCount, &fits);
    if (!fits)
        return printFailed(tr("页码范围无效 %1").arg(pageArea.left(100)));
    bool set = false;
    int maxPages = m_frame->settingValue(QString::fromLatin1(kMaxPrintPagesKey)).toInt(&set);
    if (!set || maxPages <= 0)
        maxPages = kMaxPrintPages;
    const int count =
        pages.isEmpty() || pages == QLatin1String("*") || pages.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0
            ? pageCount
            : pages.count(QLatin1Char(',')) + 1;
    if (count > maxPages)
        return printFailed(tr("页数 %1 超过一次可打印的上限 %2").arg(count).arg(maxPages));
    // The queue would print the sheets one-sided and nobody would know: the caller decides instead.
    // One page prints the same either way.
    if (doubleSidePrint && count > 1 && !FVPrintSet::queueHasDuplex(printerName)) {
        LogLogA(1, "MainWindow printer %s has no duplex unit, two-sided print refused",
                printerName.toUtf8().constData());
        return printFailed(tr("打印机 %1 不支持双面打印，未打印").arg(printerName));
    }
    QVariant printed;
    {
        const SpoolFolder spool;
        printed = window->dynamicCall(QStringLiteral("WebPrint"),
                                      {copies, printerName, pages, showDlg, signstatus, doubleSidePrint});
    }
    if (!printed.isValid())
        return printFailed(tr("此类文档不能打印"));
    if (!printed.toBool())
        return printFailed(tr("文档不允许打印或打印任务未完成"));
    m_printedCopies = showDlg ? 0 : copies;
    return QString::fromUtf8(kPrintOk);
}

int MainWindow::windowPageCount(FVChildFrame* window)
{
    bool ok = false;
    const int count = window->dynamicCall(QStringLiteral("getPageCount"), {}).toInt(&ok);
    return ok ? count : 0;
}

QString MainWindow::waitForConversion(FVChildFrame* window)
{
    QPointer<FVChildFrame> watched = window;
    // Nothing converts: the window has whatever document it will have.
    FVOfficeConverter* converter = m_frame->officeConverter();
    if (!converter || !converter->isBusy())
        return QString();
    bool ok = false;
    int seconds = m_frame->settingValue(QString::fromLatin1(kConvertLimitKey)).toInt(&ok);
    if (!ok || seconds <= 0)
        seconds = kConvertLimitSeconds;
    QEventLoop loop;
    bool ended = false;
    bool success = false;
    QString message;
    // Queued: the window takes the result (and loads the OFD file) before the wait ends.
    connect(m_frame, &FVMainWindow::wps2OfdResult, &loop, [&](bool good, const QString& text) {
        ended = true;
        success = good;
        message = text;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot((seconds + kConvertGraceSeconds) * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!ended) {
        if (watched)
            watched->closeFile();
        return watched ? tr("文档转换超时") : tr("文档转换已取消");
    }
    if (!success)
        return message.isEmpty() ? tr("文档转换失败") : tr("文档转换失败 %1").arg(message.simplified());
    return QString();
}

bool MainWindow::waitForDownload(const QString& fileUri)
{
    QPointer<FVDocument> doc = FVDocManager::instance()->getDoc(fileUri);
    if (doc && !doc->isDownloadCloudFileFinished()) {
        QEventLoop loop;
        connect(doc, &FVDocument::downloadCloudFileFinished, &loop, &QEventLoop::quit);
        connect(doc, &FVDocument::openURLError, &loop, &QEventLoop::quit);
        connect(doc, &QObject::destroyed, &loop, &QEventLoop::quit);
        bool ok = false;
        int seconds = m_frame->settingValue(QString::fromLatin1(kDownloadLimitKey)).toInt(&ok);
        if (!ok || seconds <= 0)
            seconds = kDownloadLimitSeconds;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    FVDocument* now = FVDocManager::instance()->getDoc(fileUri);
    return now && now->isDownloadCloudFileFinished();
}
