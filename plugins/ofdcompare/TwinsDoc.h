#pragma once
#include <QByteArray>
#include <QString>

class FVDocument;
class QObject;
class QWidget;

// The two documents of one comparison: the source on the left, the compared one on the right.
// The documents belong to the document manager; the owner calls close() before deleting the pair.
// The pair closes only what it opened itself: a document another window already shows, or the
// same file on both sides, stays open for whoever still holds it.
class TwinsDoc {
public:
    explicit TwinsDoc(QObject* parent);

    // Opens the sides whose path is not empty; a side's old document is let go only once its new
    // one is open, so a failed replacement keeps it. 0 both open; 1 or 2 the left or right
    // document stayed locked (closed again); 3 a side holds no document or its file did not open
    // (failedPath() and failure() say which and why).
    int open(const QString& leftPath, const QString& rightPath);
    // The file of the last open() that failed, and the cause in the user's words.
    QString failedPath() const { return m_failedPath; }
    QString failure() const { return m_failure; }
    // Why `path` cannot be opened as a document, in the user's words; empty when it can. A file
    // the manager does not hold yet is opened and closed again to find out.
    static QString whyUnopenable(const QString& path);
    // As whyUnopenable, but a locked document is unlocked now (asking `parent`'s user) and kept
    // open for the next open() of the pair, which then owns it; "文档未解锁" when it stays locked.
    static QString unlockForCompare(const QString& path, QWidget* parent);
    // Closes the documents unlockForCompare kept that no pair took.
    static void releaseUnlocked();
    // The message that a document could not be opened: the file, then the cause.
    static QString openFailureText(const QString& path, const QString& cause);
    // Unlocks a document the manager handed back locked; on false it has been closed.
    bool openEncryptDoc(FVDocument* doc, const QString& path);
    // The pair takes over `doc`, which a window showed and gave up: it is closed with the pair.
    void adopt(FVDocument* doc);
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
    enum SideResult { Opened, Locked, Failed };
    // Opens one side into `slot` (`owned`: the pair opened it), letting go of its old document
    // once the new one is open. `other`/`otherOwned` are the other side's.
    SideResult openSide(FVDocument*& slot, bool& owned, FVDocument* other, bool& otherOwned, const QString& path);
    // The cause of a failed open of `path`: what the file system says, else the manager's status.
    static QString causeOf(const QString& path, int status);
    // Empties one side; its document is closed only when the pair opened it and the other side
    // does not show it too (then the other side takes it over).
    void letGo(FVDocument*& slot, bool& owned, FVDocument* other, bool& otherOwned);

    bool leftOwned = false;
    bool rightOwned = false;
    QString m_failedPath;
    QString m_failure;
};
