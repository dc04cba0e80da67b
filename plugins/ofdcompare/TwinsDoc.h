#pragma once
#include <QByteArray>
#include <QString>

class FVDocument;
class QObject;

// The two documents of one comparison: the source on the left, the compared one on the right.
// The documents belong to the document manager; the owner calls close() before deleting the pair.
// The pair closes only what it opened itself: a document another window already shows, or the
// same file on both sides, stays open for whoever still holds it.
class TwinsDoc {
public:
    explicit TwinsDoc(QObject* parent);

    // Opens the sides whose path is not empty, closing that side's old document first.
    // 0 both open; 1 or 2 the left or right document stayed locked (closed again, side empty);
    // 3 a side holds no document.
    int open(const QString& leftPath, const QString& rightPath);
    // Unlocks a document the manager handed back locked; on false it has been closed.
    bool openEncryptDoc(FVDocument* doc, const QString& path);
    // Asks the manager to close the left, then the right document; empty sides are skipped.
    void close();
    // The larger page count of the two; a side without a document counts 0.
    int getPageCount() const;
    // "<left file name>_<right file name>"; a side without a document gives an empty name.
    QString getDocName() const;
    // Raw 16-byte MD5 of the file's bytes; empty when the file cannot be read.
    static QByteArray getFileMd5(const QString& path);
    // True when both files could be read and their bytes are the same.
    bool hashSame() const;

    FVDocument* leftDoc = nullptr;
    FVDocument* rightDoc = nullptr;
    QObject* parent = nullptr;

private:
    // Opens one side into `slot` (`owned`: the pair opened it), letting go of its old document
    // first; false when it stayed locked. `other`/`otherOwned` are the other side's.
    bool openSide(FVDocument*& slot, bool& owned, FVDocument* other, bool& otherOwned, const QString& path);
    // Empties one side; its document is closed only when the pair opened it and the other side
    // does not show it too (then the other side takes it over).
    void letGo(FVDocument*& slot, bool& owned, FVDocument* other, bool& otherOwned);

    bool leftOwned = false;
    bool rightOwned = false;
};
