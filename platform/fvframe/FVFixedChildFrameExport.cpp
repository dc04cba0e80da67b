// Export of the window's document to other formats and of its embedded images; both run on a
// pool thread while the window's dialog polls them.
#include "FVFixedChildFrame.h"
#include "Log.h"
#include "fvbase/cores.h"

#include <QtConcurrent/QtConcurrentRun>

#ifdef FV_HAVE_DOCUMENT_MODEL
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVSaveFile.h"

#include <fixdoc/fixdocument.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QBuffer>
#include <QSet>
#endif

// Runs a window's two exports, the pages to a file and the embedded images to a folder, as jobs on
// a thread pool. The start methods queue a job and keep its future; the job goes through
// runExport, which holds a mutex while it works and turns the result code into m_exportStatus and
// a bool. Cancelling just sets a flag that the running work checks for itself, so it ends at the
// next check rather than at once.
void FVFixedChildFrame::onCancelExport()
{
    m_exportCancel = true;
}

bool FVFixedChildFrame::runExport(const std::function<int()>& work)
{
    // Held for the whole job, so a second export of this window waits here and cannot overwrite
    // the failure text or status of the one still running.
    QMutexLocker running(&m_exportRunning);
    m_exportFailure.clear();
    const int rc = work();
    // Codes 0 done, 1 cancelled, 2 failed and 3 nothing there become 1, 2, 3 and 4, and an unknown
    // code counts as failed. The log line below uses status minus 1 as its index: code 3 gives
    // status 4 and logs "nothing to export".
    m_exportStatus = rc == 0 ? 1 : rc == 1 ? 2 : rc == 3 ? 4 : 3;
    // Cleared after the work and not before it, so a cancel that arrives before the work starts is
    // still seen.
    m_exportCancel = false;
    static const char* const outcome[] = {"done", "cancelled", "failed", "nothing to export"};
    Log::instance()->info(
        1, QStringLiteral("FVFixedChildFrame: export ended (%1)").arg(QLatin1String(outcome[m_exportStatus - 1])));
    return rc == 0;
}

QFuture<bool> FVFixedChildFrame::startExportFile(const QString& path, int flag, int dpi, const QString& range, int mask)
{
    // The arguments are copied into the job but the window goes in as a bare pointer, so it must
    // outlive the task. A later start replaces the stored future.
    m_exportTask =
        QtConcurrent::run(fvbase::longJobPool(), this, &FVFixedChildFrame::exportFile, path, flag, dpi, range, mask);
    return m_exportTask;
}

QFuture<bool> FVFixedChildFrame::startExportImgResource(const QString& folder, const QString& range)
{
    m_exportTask = QtConcurrent::run(fvbase::longJobPool(), this, &FVFixedChildFrame::exportImgResource, folder, range);
    return m_exportTask;
}

#ifdef FV_HAVE_DOCUMENT_MODEL
namespace {

// A stored image's file suffix: the resource's own when it is a plain one, else its format's.
QString imageSuffix(const QString& resourceFile, const QByteArray& bytes)
{
    // Lower-cased first, so "a.JPG" gives "jpg" without a look at the bytes. The bytes are
    // examined when the suffix is not in the set, and "bin" is used when no format is reported.
    const QString own = QFileInfo(resourceFile).suffix().toLower();
    static const QSet<QString> plain = {"jpg", "jpeg", "png", "bmp", "gif", "tif", "tiff", "jb2", "jbig2"};
    if (plain.contains(own))
        return own;
    QBuffer buffer;
    buffer.setData(bytes);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    return format.isEmpty() ? QStringLiteral("bin") : QString::fromLatin1(format);
}

// Writes the images of `pages` into `folder`; 0 done, 1 cancelled, 2 failed, 3 none there.
int writeImageResources(const fixdoc::Document& doc, const QList<int>& pages, const QString& folder,
                        const std::atomic<bool>& cancel)
{
    // The folder must already exist; it is not created here.
    if (!QFileInfo(folder).isDir() || !doc.supports(fixdoc::Feature::PageObjects))
        return 2;
    QHash<qint64, QString> files;
    for (const fixdoc::MediaResource& m : doc.mediaResources())
        files.insert(m.id, m.file);
    // Shared by all pages, so an image used on several of them is written once, under the first
    // page in the list that shows it.
    QSet<qint64> done;
    const QDir dir(folder);
    for (int page : pages) {
        // Checked between pages; files already written stay in the folder, as they do after a
        // failure.
        if (cancel)
            return 1;
        int n = 0;
        for (const fixdoc::PageObject& o : doc.pageObjects(page)) {
            if (o.kind != fixdoc::PageObjectKind::Image || done.contains(o.resourceId) || !files.contains(o.resourceId))
                continue;
            done.insert(o.resourceId);
            const QByteArray bytes = doc.resourceData(o.resourceId);
            if (bytes.isEmpty())
                return 2;
            // Names are ours: a resource's stored path never reaches the file system.
            const QString name = QStringLiteral("%1_%2.%3").arg(page).arg(++n).arg(imageSuffix(files.value(o.resourceId), bytes));
            if (!FVUtil_saveFile(dir.filePath(name), bytes))
                return 2;
        }
    }
    return done.isEmpty() ? 3 : 0;
}

} // namespace
#endif

// The second and last parameters are accepted but have no effect. A range that yields no pages
// fails with code 2 before anything is written.
bool FVFixedChildFrame::exportFile(const QString& path, int, int dpi, const QString& range, int)
{
    return runExport([&]() -> int {
#ifdef FV_HAVE_DOCUMENT_MODEL
        return FVDocManager::readEngine(m_document, [&](const fixdoc::Document& engine) {
            const QList<int> pages = FVDocManager::parseRange(range, engine.pageCount());
            if (pages.isEmpty()) {
                Log::instance()->info(1, QStringLiteral("FVFixedChildFrame::exportFile: bad range \"%1\"").arg(range));
                return 2;
            }
            return FVDocManager::exportPages(engine, pages, path, dpi, [this] { return m_exportCancel.load(); },
                                             &m_exportFailure);
        }, 2);
#else
        Q_UNUSED(path) Q_UNUSED(dpi) Q_UNUSED(range)
        return 2;
#endif
    });
}

bool FVFixedChildFrame::exportImgResource(const QString& folder, const QString& range)
{
    return runExport([&]() -> int {
#ifdef FV_HAVE_DOCUMENT_MODEL
        return FVDocManager::readEngine(m_document, [&](const fixdoc::Document& engine) {
            const QList<int> pages = FVDocManager::parseRange(range, engine.pageCount());
            return pages.isEmpty() ? 2 : writeImageResources(engine, pages, folder, m_exportCancel);
        }, 2);
#else
        Q_UNUSED(folder) Q_UNUSED(range)
        return 2;
#endif
    });
}
