#pragma once
// The document's private state, shared by the parts of FVDocument.
#include "FVDocument.h"

#include <fvbase/filestamp.h>

#include <QMutex>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <QTemporaryFile>

#include <atomic>
#include <functional>
#include <memory>

namespace fixdoc {
class Document;
}

struct FVDocument::Private {
    QString password; // the user password of a locked PDF, only while its one open runs
    std::unique_ptr<QTemporaryFile> download;  // a remote document's bytes; outlives the engine
    // Shared with tile jobs, which take it under the lock and then render on their own hold.
    std::shared_ptr<fixdoc::Document> engine;
    // Renders on workers share the engine; swapping it (reload) or changing its pages
    // takes it alone. A waiting writer holds back new renders, so it waits for the
    // renders already running and no longer.
    mutable QReadWriteLock engineLock;
    // The document while it lives; a tile job reaches it only under the mutex.
    QMutex selfMutex;
    FVDocument* self = nullptr;
    QString fileName, originFileName, cloudName;
    QString scratchFile; // the temporary file a new document was made in; goes with the document
    QString sourceFile;  // what a new document was made from
    QString docQuery;  // a local file's query items ("docIndex", "docVersion") as opened
    fvbase::FileStamp stamp; // the local file as read or last saved
    bool isUrl = false, isNew = false, downloaded = true, modified = false;
    bool infoEdited = false;         // the information was changed since the last save
    std::atomic<float> scale{1.0f};  // read by render workers
    std::atomic<int> rotate{0};
    mutable QString lastError;
    bool premsDecrypt = false;
    QString premsPassword;
    QSet<int> hiddenPages;
    std::atomic<bool> printMasks{false}, displayMasks{true};  // as a new page view starts
    QSet<int> loadedPages;
    QMutex loadedMutex;
    std::atomic<bool> closing{false};  // set first thing when the document goes: renders stop

    // `abort` joined with the document's going away.
    std::function<bool()> stopWhen(const std::function<bool()>& abort)
    {
        return [this, abort]() { return closing.load() || (abort && abort()); };
    }

    // The engine as it is now, held by the caller (a worker keeps it, not the lock).
    std::shared_ptr<fixdoc::Document> heldEngine() const
    {
        QReadLocker lock(&engineLock);
        return engine;
    }

    // A worker's finished image gets the document's watermarks; false (drop the image) when the
    // document went meanwhile, as watermarks belong to it.
    bool watermarkWhileAlive(QImage& img, int page, const QRectF& region, double scale, double rotation,
                             bool forPrint);
    // Tells the document a worker loaded `page`, unless the document went meanwhile.
    void noteLoadedWhileAlive(int page);

    QPointer<QObject> gateOwner;
    std::function<bool()> writeGate;

    QObject* annot = nullptr;
    QObject* sign = nullptr;
    QObject* encrypt = nullptr;
    QObject* text = nullptr;
    QObject* bookmark = nullptr;
    QObject* outline = nullptr;
    QObject* action = nullptr;
    QObject* customTag = nullptr;
    QObject* attached = nullptr;
    QObject* watermark = nullptr;
    QObject* object = nullptr;
};
