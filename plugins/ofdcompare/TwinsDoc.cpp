#include "TwinsDoc.h"

#include "FVDecryptDlg.h"
#include "FVDocManager.h"
#include "FVDocument.h"

#include <QCryptographicHash>
#include <QFile>

namespace {
// Status the document manager gives a document it opened locked.
constexpr int kEncrypted = 5;
} // namespace

TwinsDoc::TwinsDoc(QObject* owner) : parent(owner) {}

int TwinsDoc::open(const QString& leftPath, const QString& rightPath)
{
    if (!leftPath.isEmpty() && !openSide(leftDoc, leftOwned, rightDoc, rightOwned, leftPath))
        return 1;
    if (!rightPath.isEmpty() && !openSide(rightDoc, rightOwned, leftDoc, leftOwned, rightPath))
        return 2;
    return (leftDoc && rightDoc) ? 0 : 3;
}

bool TwinsDoc::openSide(FVDocument*& slot, bool& owned, FVDocument* other, bool& otherOwned, const QString& path)
{
    letGo(slot, owned, other, otherOwned);
    FVDocManager* manager = FVDocManager::instance();
    const bool wasOpen = manager->getDoc(path.trimmed()) != nullptr;
    // Each open reports its own status: a stale one would take a plain file for a locked one.
    int status = 6;
    slot = manager->open(path, status);
    owned = slot && !wasOpen;
    if (slot && status == kEncrypted && !openEncryptDoc(slot, path)) {
        slot = nullptr;
        owned = false;
        return false;
    }
    return true;
}

void TwinsDoc::letGo(FVDocument*& slot, bool& owned, FVDocument* other, bool& otherOwned)
{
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
    return !left.isEmpty() && left == getFileMd5(rightDoc->fileName());
}
