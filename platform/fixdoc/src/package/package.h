// Zip package: reads entries on demand from the bytes of the file, keeps
// replaced and added parts, and writes a complete new package.
#pragma once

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
#include <thread>
#include <vector>

class QFile;
class QuaZip;
struct QuaZipNewInfo;

namespace fixdoc {

// One part's bytes front to back in pieces, so that a large part is never held whole; the
// size and checksum are checked as the last piece is read. Keeps the package bytes or file it
// reads alive itself, so it may outlive the package.
class PartStream {
public:
    PartStream() = default;
    ~PartStream();
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;
    // Up to `max` bytes into `out`: how many, 0 at the end, -1 once the part turned out damaged.
    qint64 read(char* out, qint64 max);
    // The part's whole size (as the directory declares it), in bytes.
    qint64 size() const { return m_size; }

private:
    friend class Package;
    qint64 fail();
    bool morePacked();
    QByteArray m_source;             // the whole part, or the package bytes its packed data sits in
    const uchar* m_packed = nullptr; // packed data inside m_source; null: m_source is the part
    std::shared_ptr<QFile> m_file;   // or the file the packed data is read from, piece by piece
    QByteArray m_piece;              // the packed piece read last
    qint64 m_packedAt = 0;           // where the packed data starts in m_file
    qint64 m_packedRead = 0;         // packed bytes handed to zlib so far
    qint64 m_packedSize = 0, m_size = 0, m_done = 0;
    quint32 m_crc = 0, m_wantCrc = 0;
    bool m_checked = true;   // false: only a head is read, so no checksum is kept
    bool m_deflated = false, m_zOpen = false, m_ended = false, m_damaged = false;
    void* m_z = nullptr; // z_stream, kept out of this header
};

class Package {
public:
    Package();
    ~Package();
    bool open(const QByteArray& bytes, QString* error);
    // The package file at `path`, read part by part as parts are asked for, from a private
    // copy of the file as it was now (or, where no copy can be made, from memory). Until
    // settle() the parts are read from the file itself while the copy is made.
    bool openFile(const QString& path, QString* error);
    // Waits for the copy openFile started and reads from it from now on; false when neither it
    // nor the file's bytes in memory could be had. Call before the package is shared.
    bool settle();

    // Paths are package paths without a leading '/'; lookups fall back to case-insensitive.
    bool contains(const QString& path) const;
    QByteArray read(const QString& path, QString* error = nullptr) const;
    // At most `max` leading bytes of a part; *complete tells whether that is all of it.
    QByteArray readPrefix(const QString& path, int max, bool* complete) const;
    QStringList names() const;
    // The part as a stream (inflated piece by piece where it is read straight from the
    // package); null with *error set when it cannot be read.
    std::unique_ptr<PartStream> stream(const QString& path, QString* error = nullptr) const;

    void write(const QString& path, const QByteArray& data);
    // zlib's level (-1: its default) for written parts deflated from now on, kept or saved.
    void setPackLevel(int level) { m_packLevel = level; }
    void remove(const QString& path);
    bool isModified() const { return !m_changed.isEmpty() || !m_removed.isEmpty(); }
    bool isChanged(const QString& path) const;
    // Whether a part of the package as opened was removed since.
    bool isRemoved(const QString& path) const;
    // The package's bytes as opened (read from the file now where it was opened from one).
    QByteArray original() const;
    // The parts as they stand now are what the package's file holds (it was saved).
    void markSaved();
    // A part as the file holds it: as opened, or as it stood at the last markSaved(); empty
    // with *present false when the file has no such part.
    QByteArray readSaved(const QString& path, bool* present) const;
    // The complete package: unchanged parts are copied compressed as they are, and
    // every name keeps the encoding it was read with.
    QByteArray build(QString* error) const;
    // As build(), written into `out` (open for writing, seekable; left open) as it is made, so
    // that the package is never held whole; false with *error set when it failed part-way.
    bool writeTo(QIODevice* out, QString* error) const;

    // The entry names of the zip file at `path`, read from its directory where it lies (no copy,
    // no part read); false with *error set when it is not a readable zip.
    static bool listFile(const QString& path, QStringList* names, QString* error = nullptr);

    static QString normalize(const QString& input);
    static constexpr qint64 kMaxEntrySize = fvbase::kMaxZipEntrySize;

private:
    // Stored header fields of one entry, and where its normalised name sits in m_names.
    struct Entry {
        quint16 flags = 0;
        quint16 method = 0;
        quint16 internalAttr = 0;
        bool wideName = false; // the name is kept as UTF-8, else it is ASCII
        quint32 crc = 0;
        quint32 dosDate = 0;
        quint32 externalAttr = 0;
        quint32 hash = 0;              // of the normalised name
        int nameAt = 0, nameLen = 0;   // in m_names
        quint64 dirPos = 0, index = 0; // where the entry sits in the zip directory
        quint64 packedSize = 0;
        qint64 size = 0;               // inflated, as declared
    };
    QString find(const QString& path) const;
    // The entry stored under the normalised name `n`; null when there is none.
    const Entry* entry(QStringView n) const;
    const Entry* entry(QStringView n, quint32 hash) const;
    QString nameOf(const Entry& e) const;
    // Whether entry `e` is named `n` (normalised).
    bool named(const Entry& e, QStringView n) const;
    // Lists the entries of the package just opened (m_bytes, or m_file through m_zipDevice).
    // Opens the file at `path` for reading where it lies; false with *error set when it cannot.
    bool attachFile(const QString& path, QString* error);
    // Whether the package's bytes start as a zip's; false with *error set when not.
    bool startsAsZip(QString* error) const;
    bool openZip(QString* error);
    // Whether the package is a zip cut short; *error then says so.
    bool cutShort(QString* error) const;
    // QuaZip over the package, opened on first use: the direct reads need none. Null when it
    // cannot read the package; m_mutex held.
    QuaZip* zip(QString* error = nullptr) const;
    bool list(QString* error);
    bool readDirectory();
    bool walkDirectory();
    // Adds the entry named by the `len` bytes at `raw` as stored (UTF-8 where `utf8`, else GBK,
    // ASCII alike in both); directories and repeated names are left out, the first of a name wins.
    void addEntry(const char* raw, int len, bool utf8, Entry e);
    void clearEntries();
    void growSlots();
    // `n` bytes at `pos` of the package; false where they are not all there.
    bool readAt(qint64 pos, char* out, qint64 n) const;
    qint64 total() const { return m_file ? m_fileSize : m_bytes.size(); }
    bool seek(const QString& n) const;   // makes entry `n` the zip's current one
    bool copyRaw(QuaZip& zip, const QString& n, QuaZipNewInfo& info, QString* error) const;
    bool copyPacked(QuaZip& zip, const QString& n, QuaZipNewInfo& info, QString* error) const;
    QByteArray readLocked(const QString& path, QString* error) const;
    bool readDirect(const Entry& e, qint64 size, QByteArray* out) const;
    // Where an entry's packed data starts in the package; -1 where it cannot be placed with certainty.
    qint64 dataOffset(const Entry& e, qint64 size) const;
    QByteArray m_bytes;                     // the package, or empty when read from m_file
    std::shared_ptr<QFile> m_file;          // read by position only, from any thread
    mutable std::unique_ptr<QIODevice> m_zipDevice; // QuaZip's view of m_file, moved by it under m_mutex
    qint64 m_fileSize = 0;
    mutable QBuffer m_buffer;
    std::thread m_copying; // makes the private copy of an opened file
    int m_copyFd = -1;     // the copy, until settle() takes it
    bool m_copied = false; // settle() ran
    mutable std::unique_ptr<QuaZip> m_zip;
    mutable bool m_zipTried = false; // zip() was asked once: m_zip is what it gives
    // Guards the lookups and the changed parts, and QuaZip's single reading position (the
    // zip's current entry) for reads that cannot go straight to the bytes.
    mutable QMutex m_mutex;
    // The zip directory as one flat table, so that a package of thousands of parts opens with
    // a few allocations: the entries in stored order, their names end to end in one byte string,
    // and an open-addressing index over the names (entry + 1; 0 is a free slot).
    std::vector<Entry> m_entries;
    QByteArray m_names;
    std::vector<quint32> m_slots;
    mutable QHash<QString, int> m_lower;   // lower-case name -> entry; made on the first miss
    // A part written since opening: as written, or once the parts kept as written grew past a
    // budget, as the raw deflate stream the package will hold (a long conversion's pages
    // then take what they take in the file, not their text's full size).
    struct Changed {
        QByteArray data;
        qint64 size = 0; // inflated
        quint32 crc = 0; // set where deflated
        bool deflated = false;
        bool settled = false; // deflated, or tried and left as written (it would not shrink)
        int level = -1;       // zlib's level it was deflated at
    };
    // The part's bytes as written; m_mutex held.
    static QByteArray inflated(const Changed& c);
    // Deflates the parts kept as written once they outgrow the budget; m_mutex held.
    void packChanged();
    QMap<QString, Changed> m_changed;
    // The changed and removed parts at the last markSaved().
    QMap<QString, Changed> m_savedChanged;
    QSet<QString> m_savedRemoved;
    qint64 m_unpacked = 0; // bytes of the changed parts not settled
    int m_packLevel = -1;
    QSet<QString> m_removed;
};

} // namespace fixdoc
