// A print request: the document opens in the hidden frame and its window prints it through "WebPrint".
#include "MainWindow.h"

#include "FVChildFrame.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFrame.h"

#include <QEventLoop>
#include <QPointer>
#include <QPrinterInfo>
#include <QTimer>

namespace {
const char kPrintOk[] = "打印成功";
const char kPrintFailed[] = "打印失败";
const char kOpenFailed[] = "文档打开失败";
const char kDownloadFailed[] = "下载失败";
// A download that has not ended by then is given up (seconds); the frame setting of this name
// shortens or lengthens the wait.
const int kDownloadLimitSeconds = 120;
const char kDownloadLimitKey[] = "PrintServiceDownloadTimeout";

// Empty, "all" or a range of existing pages.
bool pageRangeFits(const QString& range, int pageCount)
{
    const QString t = range.trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return true;
    return !FVDocManager::parseRange(t, pageCount).isEmpty();
}
} // namespace

QString MainWindow::printFile(QString fileUri, int copies, QString printerName, QString pageArea, bool showDlg,
                              int signstatus, bool doubleSidePrint)
{
    const QString failed = QString::fromUtf8(kPrintFailed);
    // Without a printer the window would open its print dialog, which nobody sees in the service.
    if (printerName.isEmpty() && !showDlg)
        return failed;
    if (!printerName.isEmpty() && !QPrinterInfo::availablePrinterNames().contains(printerName))
        return failed;
    if (FVChildFrame* previous = m_frame->activeMdiChild())
        previous->closeFile();
    if (!m_frame->openFile(fileUri))
        return QString::fromUtf8(kOpenFailed);
    FVDocument* doc = FVDocManager::instance()->getDoc(fileUri);
    if (!doc)
        return QString::fromUtf8(kOpenFailed);
    if (doc->isUrl() && !waitForDownload(fileUri))
        return QString::fromUtf8(kDownloadFailed);
    FVChildFrame* window = m_frame->activeMdiChild();
    if (!window)
        return failed;
    doc = FVDocManager::instance()->getDoc(fileUri);
    if (doc && !pageRangeFits(pageArea, doc->getPageCount()))
        return failed;
    const QVariant printed = window->dynamicCall(QStringLiteral("WebPrint"),
                                                 {copies, printerName, pageArea, showDlg, signstatus, doubleSidePrint});
    return printed.toBool() ? QString::fromUtf8(kPrintOk) : failed;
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
