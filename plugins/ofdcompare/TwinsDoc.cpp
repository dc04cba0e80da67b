/*
 * Opens, unlocks and closes the two documents a comparison works on, and compares their files by
 * MD5. The document manager holds the documents; a side here is a borrowed pointer plus a flag
 * telling whether this pair has to close it. open() goes through openSide(), which passes a
 * replaced document to letGo(), and close() sends both sides through letGo() as well. Documents
 * unlocked ahead of time by unlockForCompare() wait in one static list until openSide() claims
 * them or releaseUnlocked() closes them.
 */
#include "TwinsDoc.h"

#include "FVDecryptDlg.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "fvbase/location.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPointer>

namespace {
// Status the document manager gives a document it opened locked.
constexpr int kEncrypted = 5;

// TwinsDoc is no QObject and has no tr() of its own; this helper looks texts up under the context
// "TwinsDoc", for the static methods too.
QString tr(const char* text) { return QCoreApplication::translate("TwinsDoc", text); }

// Documents unlocked before any window gave way to a comparison, waiting for its pair.
QList<QPointer<FVDocument>>& unlockedForCompare()
{
    // One list shared by all pairs. A QPointer turns null when its document is deleted elsewhere,
    // so an entry has to be tested before use.
    static QList<QPointer<FVDocument>> docs;
    return docs;
}
} // namespace

TwinsDoc::TwinsDoc(QObject* owner) : parent(owner) {}

int TwinsDoc::open(const QString& leftPath, const QString& rightPath)
{
    m_failedPath.clear();
    m_failure.clear();
    // An empty path leaves its side untouched. The left side goes first, and when it does not open
    // the right path is not tried.
    if (!leftPath.isEmpty()) {
        const SideResult r = openSide(leftDoc, leftOwned, rightDoc, rightOwned, leftPath);
        if (r != Opened)
            return r == Locked ? 1 : 3;
    }
    if (!rightPath.isEmpty()) {
        const SideResult r = openSide(rightDoc, rightOwned, leftDoc, leftOwned, rightPath);
        if (r != Opened)
            return r == Locked ? 2 : 3;
    }
    // With only one path given the other side may still be empty: open("a.ofd", "") on a fresh
    // pair opens the left document and returns 3, with failedPath() empty because no file failed.
    return (leftDoc && rightDoc) ? 0 : 3;
}

TwinsDoc::SideResult TwinsDoc::openSide(FVDocument*& slot, bool& owned, FVDocument* other, bool& otherOwned,
                                        const QString& path)
{
    FVDocManager* manager = FVDocManager::instance();
    // The lookup has to come before manager->open(): whether the manager held the document before
    // this call decides the ownership below.
    FVDocument* known = manager->getDoc(path.trimmed());
    if (known && known == slot)
        return Opened; // the side's own document again
    // Each open reports its own status: a stale one would take a plain file for a locked one.
    int status = 6;
    FVDocument* doc = manager->open(path, status);
    if (!doc) {
        m_failedPath = path;
        m_failure = causeOf(path, status);
        return Failed;
    }
    if (status == kEncrypted && !openEncryptDoc(doc, path)) {
        m_failedPath = path;
        m_failure = tr("文档未解锁");
        return Locked;
    }
    FVDocument* old = slot;
    bool oldOwned = owned;
    slot = doc;
    // Owned when this call brought the document into the manager, or when unlockForCompare() kept
    // it for a pair. removeAll() also takes it off the waiting list, so releaseUnlocked() will not
    // close it under the pair.
    owned = !known || unlockedForCompare().removeAll(doc) > 0;
    letGo(old, oldOwned, other, otherOwned);
    return Opened;
}

QString TwinsDoc::causeOf(const QString& path, int status)
{
    const QFileInfo info(path.trimmed());
    if (!fvbase::isRemoteLocation(path)) {
        // A missing file fails isFile() as well, so existence is tested first to give the right
        // text.
        if (!info.exists())
            return tr("文件不存在");
        if (!info.isFile())
            return tr("不是文件");
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return tr("文件无法读取");
        if (info.size() == 0)
            return tr("文件为空");
    }
    const QString engine = FVDocManager::instance()->lastOpenError();
    if (status == 2)
        return tr("不支持的文件格式");
    return engine.isEmpty() ? tr("文件已损坏或不是版式文档") : tr("文件已损坏或不是版式文档（%1）").arg(engine);
}

QString TwinsDoc::whyUnopenable(const QString& path)
{
    FVDocManager* manager = FVDocManager::instance();
    if (path.trimmed().isEmpty())
        return tr("未指定文件");
    // A held document counts as openable without a try, which also keeps the close() below from
    // taking it away from its holder. A remote location is not tried either.
    if (manager->getDoc(path.trimmed()) || fvbase::isRemoteLocation(path))
        return QString();
    int status = 6;
    FVDocument* doc = manager->open(path, status);
    if (!doc)
        return causeOf(path, status);
    // A locked document is unlocked when the comparison opens it.
    manager->close(doc->fileName());
    return QString();
}

QString TwinsDoc::unlockForCompare(const QString& path, QWidget* parent)
{
    FVDocManager* manager = FVDocManager::instance();
    // Nothing is unlocked in these cases: whyUnopenable() reports the empty path and returns an
    // empty text for the other two.
    if (path.trimmed().isEmpty() || manager->getDoc(path.trimmed()) || fvbase::isRemoteLocation(path))
        return whyUnopenable(path);
    int status = 6;
    FVDocument* doc = manager->open(path, status);
    if (!doc)
        return causeOf(path, status);
    if (status != kEncrypted) {
        manager->close(doc->fileName());
        return QString();
    }
    if (!FVDecryptDlg::unlockOpened(parent, doc, path)) {
        manager->close(path);
        return tr("文档未解锁");
    }
    // When the pair opens this document later, the manager already holds it; the entry in this
    // list is what makes the pair its owner.
    unlockedForCompare().append(doc);
    return QString();
}

void TwinsDoc::releaseUnlocked()
{
    for (const QPointer<FVDocument>& doc : unlockedForCompare()) {
        if (doc)
            FVDocManager::instance()->close(doc->fileName());
    }
    unlockedForCompare().clear();
}

QString TwinsDoc::openFailureText(const QString& path, const QString& cause)
{
    return tr("文档打开失败：%1\n原因：%2").arg(path, cause);
}

void TwinsDoc::letGo(FVDocument*& slot, bool& owned, FVDocument* other, bool& otherOwned)
{
    // With the same file on both sides, opened by the pair, leftOwned is true and rightOwned
    // false. close() empties the left side first, which moves the flag to the right, and the right
    // side then closes the document once.
    if (slot == other)
        otherOwned = otherOwned || owned;
    else if (slot && owned)
        FVDocManager::instance()->close(slot->fileName());
    slot = nullptr;
    owned = false;
}

bool TwinsDoc::openEncryptDoc(FVDocument* doc, const QString& path)
{
    if (FVDecryptDlg::unlockOpened(nullptr, doc, path))
        return true;
    FVDocManager::instance()->close(path);
    return false;
}

void TwinsDoc::adopt(FVDocument* doc)
{
    // A null document, or one on neither side, changes nothing. If both sides show it both flags
    // are set, and letGo() still closes it only once.
    leftOwned = leftOwned || (doc && doc == leftDoc);
    rightOwned = rightOwned || (doc && doc == rightDoc);
}

void TwinsDoc::close()
{
    letGo(leftDoc, leftOwned, rightDoc, rightOwned);
    letGo(rightDoc, rightOwned, leftDoc, leftOwned);
}

int TwinsDoc::getPageCount() const
{
    // A side whose replacement failed holds no document; the other side still counts.
    return qMax(leftDoc ? leftDoc->getPageCount() : 0, rightDoc ? rightDoc->getPageCount() : 0);
}

QString TwinsDoc::getDocName() const
{
    return (leftDoc ? leftDoc->fileName() : QString()) + QLatin1Char('_')
           + (rightDoc ? rightDoc->fileName() : QString());
}

QByteArray TwinsDoc::getFileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // The size is taken once: 10000 bytes are read as 4096, 4096 and 1808, and bytes appended
    // meanwhile are left out. An empty file skips the loop and gives the MD5 of no data, which is
    // not an empty array.
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 done = 0;
    while (done < size) {
        const QByteArray chunk = file.read(qMin<qint64>(4096, size - done));
        if (chunk.isEmpty())
            break; // the file shrank while being read
        hash.addData(chunk);
        done += chunk.size();
    }
    return hash.result();
}

bool TwinsDoc::hashSame() const
{
    if (!leftDoc || !rightDoc)
        return false;
    const QByteArray left = getFileMd5(leftDoc->fileName());
    // The empty check keeps two unreadable files from counting as equal.
    return !left.isEmpty() && left == getFileMd5(rightDoc->fileName());
}
