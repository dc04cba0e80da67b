// Zip package: reads entries on demand from the bytes of the file, keeps
// replaced and added parts, and writes a complete new package.
#ifndef FIXDOC_PACKAGE_H
#define FIXDOC_PACKAGE_H

#include <fvbase/zipentry.h>
#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <memory>

class QuaZip;
struct QuaZipNewInfo;

namespace fixdoc {

class Package {
public:
    Package();
    ~Package();
    bool open(const QByteArray& bytes, QString* error);

    // Paths are package paths without a leading '/'; lookups fall back to case-insensitive.
    bool contains(const QString& path) const;
    QByteArray read(const QString& path, QString* error = nullptr) const;
    // At most `max` leading bytes of a part; *complete tells whether that is all of it.
    QByteArray readPrefix(const QString& path, int max, bool* complete) const;
    QStringList names() const;

    void write(const QString& path, const QByteArray& data);
    void remove(const QString& path);
    bool isModified() const { return !m_changed.isEmpty() || !m_removed.isEmpty(); }
    bool isChanged(const QString& path) const;
    const QByteArray& original() const { return m_bytes; }
    // The complete package: unchanged parts are copied compressed as they are, and
    // every name keeps the encoding it was read with.
    QByteArray build(QString* error) const;

    static QString normalize(const QString& path);
    static constexpr qint64 kMaxEntrySize = fvbase::kMaxZipEntrySize;

private:
    QString find(const QString& path) const;
    bool list(QString* error);
    bool seek(const QString& n) const;   // makes entry `n` the zip's current one
    bool copyRaw(QuaZip& zip, const QString& n, QuaZipNewInfo& info, QString* error) const;
    QByteArray readLocked(const QString& path, QString* error) const;
    QByteArray m_bytes;
    mutable QBuffer m_buffer;
    std::unique_ptr<QuaZip> m_zip;
    // Guards the lookups and the changed parts, and QuaZip's single reading position (the
    // zip's current entry) for reads that cannot go straight to the bytes.
    mutable QMutex m_mutex;
    QStringList m_order;                 // entry names as stored (normalised)
    QHash<QString, QString> m_rawName;   // normalised -> name in the zip
    mutable QHash<QString, QString> m_lower;   // lower-case -> normalised; made on the first miss
    QHash<QString, qint64> m_size;
    // Stored header fields and where the entry sits in the zip directory.
    struct Entry {
        quint16 flags = 0;
        quint32 crc = 0;
        quint32 dosDate = 0;
        quint16 internalAttr = 0;
        quint32 externalAttr = 0;
        quint64 dirPos = 0, index = 0;
        quint64 packedSize = 0;
        quint16 method = 0;
    };
    QHash<QString, Entry> m_entry;       // normalised -> stored header fields
    bool readDirect(const Entry& e, qint64 size, QByteArray* out) const;
    QMap<QString, QByteArray> m_changed;
    QSet<QString> m_removed;
};

} // namespace fixdoc

#endif
