#ifndef ZIPMANAGER_H
#define ZIPMANAGER_H

#include "OPGCoreGlobal.h"
#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>

class QBuffer;
class QuaZip;
class ZipFileEntity;
class ZipFileEntityCallBack;

// One package archive: the source bytes held in memory and the entries that
// components registered; save writes the archive anew from both.
class FVOPGCORE_EXPORT ZipManager
{
public:
    ZipManager();
    virtual ~ZipManager();

    bool openFile(QString path);
    bool openFileByStream(QByteArray data);
    bool createFile(QString path);

    ZipFileEntity* readZipFile(QString path);
    ZipFileEntity* createZipFile(QString path);
    void pushEntity(QString path, ZipFileEntity* entity);
    void popEntity(ZipFileEntity* entity);
    void realseEntity(ZipFileEntity* entity);
    // readZipFile, then registers the entry with owner as its call-back; null when the
    // entry is missing or another owner already answers for it.
    ZipFileEntity* claimZipFile(QString path, ZipFileEntityCallBack* owner);

    QStringList getFileList(QString dir);
    QStringList getAllFileList(QString dir, bool nested);
    QByteArray getFileStream();

    int save(QString path);
    // The archive as save would write it, in memory; false (and errorString) when it cannot be made.
    bool writeArchive(QByteArray* bytes);
    bool saveDirWithNoChanged(QuaZip* target, QString dir);

    // Why the last open or save failed; empty after success.
    QString errorString() const;
    // The user's words for why the last open refused the archive (translated); empty after success.
    QString refusal() const;
    // Entries whose names could leave the folder they are extracted into (absolute,
    // "..", empty segments, '\\', drive letters, control characters), as read with the
    // package's name encoding. They are never offered, and a save copies them unchanged.
    QStringList unsafeEntryNames() const;

    // An entry name that cannot leave the folder it is extracted into.
    static bool isSafeEntryName(const QString& name);
    // A folder as entry names start with it: without leading or trailing slashes ("" for the root).
    static QString folderOf(const QString& dir);
    // Reads one entry whole, refusing entries larger than they claimed or than `limit` bytes,
    // either claimed or found while inflating; *tooLarge (when given) tells the second.
    static QByteArray readEntry(QuaZip* archive, const QString& name, bool* ok, qint64 limit = MaxEntrySize,
                                bool* tooLarge = nullptr);
    // How many entries readEntry has started to inflate in this process (for tests and benchmarks).
    static qint64 entriesInflated();

    static const qint64 MaxEntrySize;

    // While it lives, entry reads on this thread give up (not ok) once *stop turns true, and
    // add the bytes they inflate to *inflated: for a package opened off the window's thread.
    class FVOPGCORE_EXPORT ReadWatch {
    public:
        ReadWatch(const std::atomic<bool>* stop, std::atomic<qint64>* inflated);
        ~ReadWatch();
        ReadWatch(const ReadWatch&) = delete;
        ReadWatch& operator=(const ReadWatch&) = delete;

    private:
        friend class ZipManager;
        const std::atomic<bool>* m_stop;
        std::atomic<qint64>* m_inflated;
        ReadWatch* m_previous;
    };
    // Whether the ReadWatch on this thread was told to stop.
    static bool stopRequested();
    // The most a description, property or signature part may inflate to: each is parsed whole.
    static const qint64 MaxPartSize;
    // The most one component document may inflate to: the engine holds each one whole.
    static const qint64 MaxComponentSize;
    // The most the component documents of one package, nested packages included, may inflate to
    // in all while it is read: many components each under MaxComponentSize are bounded too.
    static const qint64 MaxPackageInflated;

    // While the first one made on a thread lives, the components read there share one budget of
    // MaxPackageInflated bytes; those made inside it (a nested package) join it.
    class FVOPGCORE_EXPORT InflateBudget {
    public:
        InflateBudget();
        ~InflateBudget();
        InflateBudget(const InflateBudget&) = delete;
        InflateBudget& operator=(const InflateBudget&) = delete;
        // Whether `bytes` more fit in the budget.
        bool allows(qint64 bytes) const;
        void spend(qint64 bytes);

    private:
        InflateBudget* m_shared; // the outermost budget of the thread: this one or the one it joined
        qint64 m_spent = 0;
    };
    // The size an entry claims inflated; -1 when the archive has no such entry.
    static qint64 claimedSize(QuaZip* archive, const QString& name);

private:
    bool hasEntry(const QString& name) const;
    bool folderExists(const QString& folder) const;
    QStringList subFolders(const QString& folder) const;
    void resetSource();
    bool writeEntry(QuaZip* target, const QString& name, const QByteArray& data);
    bool copyUnsafeEntries(QuaZip* target);
    bool copyCurrentRaw(QuaZip* target, const QByteArray& rawName);

    QBuffer* buffer;
    QuaZip* archive;
    QMap<QString, ZipFileEntity*> entities;
    bool m_bound;
    QStringList m_names;
    QSet<QString> m_nameSet;
    QList<int> m_unsafe;          // directory positions of the unsafe entries
    QStringList m_unsafeNames;
    QString m_error;
    QString m_refusal;
};

#endif
