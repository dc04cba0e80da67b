// The document's page changes and its persistence.
#include "FVDocument.h"
#include "FVDocument_p.h"
#include "Log.h"
#include "FVSaveFile.h"
#include "FVDocManager.h"
#include "FVPrivatePath.h"
#include "FVDocument_Img.h"
#include "FVDocument_Ofd.h"
#include "FVDocument_Pdf.h"
#include "FVHttpClient.h"
#include "OESCrypto.h"

#include <fixdoc/fixdocument.h>
#include <fvbase/filestamp.h>
#include <fvbase/location.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QTransform>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <QTemporaryFile>
#include <QUrlQuery>
#include <atomic>
#include <cmath>

#include "FVDocAnnotManager.h"
#include "FVDocSignatureManager.h"
#include "FVDocEncryptManager.h"
#include "FVDocTextManager.h"
#include "FVDocBookmarkManager.h"
#include "FVDocOutlineManager.h"
#include "FVDocCustomTagManager.h"
#include "FVDocAttachedManager.h"
#include "FVDocWatermarkManager.h"
#include "FVDocObjectManager_Ofd.h"
#include <QRegularExpression>

// Edits pages through the engine and writes the result to a file, a server or memory. The page
// edits hand a callback to changeEngine, which runs it under the engine's write lock, marks the
// document modified on success and reports the failure text otherwise; the callers then emit their
// own signal. Saving goes through writeDocument, then refreshes the file stamp and clears the
// modified state, but only where the document's own file now holds the changes. An upload sends
// the bytes of getFileStream and leaves the modified state as it is.
bool FVDocument::changeEngine(const std::function<bool(fixdoc::Document&)>& change, const QString& failure)
{
    fixdoc::Document* e = engine();
    bool ok;
    {
        QWriteLocker lock(&d->engineLock);
        // With no engine the callback is never called, and the edit fails like one the engine
        // refused.
        ok = e && change(*e);
    }
    if (!ok) {
        if (!failure.isEmpty())
            setLastError(failure);
        return false;
    }
    // Runs after the write lock is released, as do the callers' signals: a directly connected slot
    // that calls getThumbnail takes the read lock, and would block forever on its own thread's
    // write lock.
    changeDocStatus(true);
    return true;
}

bool FVDocument::deletePage(int page)
{
    const auto remove = [this, page](fixdoc::Document& e) {
        if (!e.deletePage(page))
            return false;
        // Hidden pages are stored by number, and a deletion renumbers the pages behind it. The set
        // is emptied rather than shifted, so pages hidden before become visible again.
        d->hiddenPages.clear();
        return true;
    };
    if (!changeEngine(remove, tr("无法删除页面")))
        return false;
    emit removePageFinished(page);
    return true;
}

bool FVDocument::insertPage(int at, const QSizeF& sizeMM)
{
    const auto insert = [at, &sizeMM](fixdoc::Document& e) { return e.insertBlankPage(at, sizeMM); };
    if (!changeEngine(insert, tr("无法插入页面")))
        return false;
    emit insertPageFinished(at);
    return true;
}

// Opens the source file and turns the page text into a list of page numbers counted from 1. Order
// and duplicates are kept, so "3,1,3" gives 3, 1, 3. On success the caller owns the opened source
// and must keep it alive while its pages are being copied.
bool FVDocument::pagesFromFile(const QString& file, const QString& pages, QVector<int>* list,
                               std::unique_ptr<fixdoc::Document>* src)
{
    QString err;
    *src = fixdoc::Document::open(file, &err);
    if (!*src) {
        setLastError(err);
        return false;
    }
    const int count = (*src)->pageCount();
    const QString r = pages.trimmed();
    list->clear();
    if (r.isEmpty() || r == QLatin1String("*") || r.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        for (int i = 1; i <= count; ++i)
            *list << i;
    } else {
        for (const QString& part : r.split(QRegularExpression(QStringLiteral("[,，]")), Qt::SkipEmptyParts)) {
            const QStringList ab = part.split(QLatin1Char('-'));
            bool ok1 = false, ok2 = true;
            const int a = ab.value(0).trimmed().toInt(&ok1);
            const int b = ab.size() > 1 ? ab.value(1).trimmed().toInt(&ok2) : a;
            // With 8 pages, "2-4,7" gives 2, 3, 4, 7. An open range such as "3-" fails because its
            // empty end is no number, "1-2-3" has too many parts, "4-2" runs backwards and "7-9"
            // passes the end. One bad part rejects the whole text.
            if (!ok1 || !ok2 || ab.size() > 2 || a < 1 || b < a || b > count) {
                setLastError(tr("页码范围无效：%1").arg(pages));
                return false;
            }
            for (int i = a; i <= b; ++i)
                *list << i;
        }
    }
    return !list->isEmpty();
}

bool FVDocument::insertPage(int at, const QString& file, const QString& pages, const QSizeF&,
                            fixdoc::ConvertReport* report)
{
    if (!engine())
        return false;
    QVector<int> list;
    std::unique_ptr<fixdoc::Document> src;
    // The source is opened and the range checked before changeEngine takes the write lock, so
    // readers are not held up by loading the file.
    if (!pagesFromFile(file, pages, &list, &src))
        return false;
    const auto insert = [&](fixdoc::Document& doc) {
        if (!doc.insertPages(at, *src, list.toList(), report))
            return false;
        // Filled in only after the pages went in. The flags are or-ed, so losses already noted in
        // the report stay set.
        if (report) {
            report->signaturesDropped |= !src->signatures().isEmpty();
            report->outlineDropped |= !src->outline().isEmpty();
            report->attachmentsDropped |= !src->attachments().isEmpty();
        }
        return true;
    };
    if (!changeEngine(insert, tr("无法插入页面")))
        return false;
    emit insertPageFinished(at);
    return true;
}

bool FVDocument::movePage(int from, int to)
{
    // Moving a page onto itself returns false without marking the document modified or emitting a
    // signal.
    if (from == to || !changeEngine([from, to](fixdoc::Document& e) { return e.movePage(from, to); }))
        return false;
    emit movePageFinished(from, to);
    return true;
}

bool FVDocument::copyPage(int from, int to)
{
    if (!changeEngine([from, to](fixdoc::Document& e) { return e.copyPage(from, to); }))
        return false;
    emit insertPageFinished(to);
    return true;
}

bool FVDocument::clipPage(int page, const QRectF& margins, const QSizeF& newSizeMM)
{
    return clipPages({fixdoc::PageClip{page, margins, newSizeMM}});
}

bool FVDocument::clipPages(const QList<fixdoc::PageClip>& clips)
{
    return changeEngine([&clips](fixdoc::Document& e) { return e.clipPages(clips); }, tr("无法裁剪页面"));
}

// ---- persistence ------------------------------------------------------------

bool FVDocument::save()
{
    fixdoc::Document* e = engine();
    if (!e || d->isUrl || d->fileName.isEmpty()) {
        setLastError(tr("文档没有本地文件，请使用另存为"));
        return false;
    }
    QString err;
    if (!writeDocument(d->fileName, &err)) {
        setLastError(err);
        return false;
    }
    // The new stamp must follow the write; with the old one, changedOnDisk would compare the file
    // against its state before this save.
    d->stamp = fvbase::FileStamp::of(d->fileName);
    // Signatures are checked against the file as saved.
    e->markSaved();
    changeDocStatus(false);
    emit documentSave();
    return true;
}

bool FVDocument::changedOnDisk() const { return !d->isUrl && !d->isNew && d->stamp.changedOnDisk(); }

bool FVDocument::saveAs(const QString& path, bool, bool adopt)
{
    fixdoc::Document* e = engine();
    if (!e || path.isEmpty()) {
        setLastError(!e ? tr("文档未打开，无法保存") : tr("没有指定保存路径"));
        return false;
    }
    QString err;
    if (!writeDocument(path, &err)) {
        setLastError(err);
        return false;
    }
    // A remote path cannot be adopted, since adoptFile binds the document to a local file; it
    // takes the plain route below.
    if (adopt && !fvbase::isRemoteLocation(path)) {
        e->markSaved();
        adoptFile(path);
        emit documentSave();
        return true;
    }
    // A local document saved into another file stays bound to its own file, which still lacks
    // the changes: it stays modified, so closing still offers to save them.
    const bool ownFile = d->isNew || d->isUrl
                         || QFileInfo(path).absoluteFilePath() == QFileInfo(d->fileName).absoluteFilePath();
    // A never-saved document now lives in the file it was saved as.
    if (d->isNew) {
        d->isNew = false;
        d->fileName = QFileInfo(path).absoluteFilePath();
    }
    // A document opened from a URL counts as saved too, but gets no stamp because it has no local
    // file of its own to watch.
    if (ownFile && !d->isUrl)
        d->stamp = fvbase::FileStamp::of(d->fileName);
    if (ownFile) {
        e->markSaved();
        changeDocStatus(false);
    }
    emit documentSave();
    return true;
}

// A never-saved document keeps its temporary origin, which its window removes when it closes.
void FVDocument::adoptFile(const QString& path)
{
    // Stored as an absolute path, so a later change of the working directory does not alter which
    // file the document is bound to.
    const QString file = QFileInfo(fvbase::localPathOf(path)).absoluteFilePath();
    if (!d->isNew)
        d->originFileName = file;
    d->fileName = file;
    d->isNew = false;
    d->isUrl = false;
    d->downloaded = true;
    d->cloudName.clear();
    d->stamp = fvbase::FileStamp::of(file);
    changeDocStatus(false);
    emit fileMoved();
}

bool FVDocument::uploadFile(const QString& url)
{
    QString err;
    const QByteArray bytes = getFileStream();
    if (bytes.isEmpty()) {
        emit uploadURLError();
        return false;
    }
    QString name = d->cloudName.isEmpty() ? QFileInfo(d->fileName).fileName() : d->cloudName;
    if (!FVHttpClient::postAndWait(url, bytes, name, &err)) {
        setLastError(err);
        emit uploadURLError();
        return false;
    }
    return true;
}

QByteArray FVDocument::getFileStream() const
{
    fixdoc::Document* e = engine();
    // Empty bytes stand for both no open document and a closed write gate; uploadFile treats
    // either as a failed upload.
    return e && passWriteGate() ? e->content() : QByteArray();
}
