// A PDF file as its cross-reference data describes it, with edits kept as an incremental
// update: changed and new objects are appended after the original bytes, which stay a byte
// prefix of the result. Objects of an encrypted file are read decrypted and written encrypted.
#ifndef FIXDOC_PDFFILE_H
#define FIXDOC_PDFFILE_H

#include "pdfcrypt.h"
#include "pdfobject.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <memory>

namespace fixdoc {
namespace pdf {

class File {
public:
    // Reads the cross-reference sections of `data` (repairing by a scan when they are broken);
    // `password` opens an encrypted file and is not kept. False with *error set.
    bool load(const QByteArray& data, const QByteArray& password, QString* error);
    const QByteArray& original() const { return m_data; }
    const Obj& trailer() const { return m_trailer; }
    bool encrypted() const { return m_crypt.active(); }

    // Object `num` as it is now (edited or from the file), decrypted; Null when absent.
    // Safe from several threads.
    Obj object(qint64 num) const;
    // `o` itself, or the object it refers to.
    Obj resolve(const Obj& o) const;
    int generation(qint64 num) const;

    // A new object; its number.
    qint64 add(const Obj& o);
    // Replaces object `num` in the update.
    void put(qint64 num, const Obj& o);
    bool modified() const { return !m_changed.isEmpty(); }
    // The edits made so far, to go back to when a larger edit fails half way.
    struct Snapshot {
        QMap<qint64, Obj> changed;
        qint64 size = 0;
    };
    Snapshot snapshot() const { return {m_changed, m_size}; }
    void restore(const Snapshot& s)
    {
        m_changed = s.changed;
        m_size = s.size;
    }
    // The original bytes followed by the update; the original alone when nothing changed.
    QByteArray bytes() const;
    // The page objects in page order, and for each its parent node; empty when the tree is broken.
    // Not to be called while another thread reads the file.
    QList<qint64> pages() const;
    qint64 parentOf(qint64 page) const { return m_parents.value(page, 0); }
    // Whether the page tree leads to a page, reading only the nodes on the way to the first one.
    bool hasPage() const;

private:
    bool readXref(qint64 offset, int depth, bool newest);
    bool readXrefStream(qint64 offset, int depth, bool newest);
    bool scanObjects();
    Obj readIndirect(qint64 num) const;
    Obj readFromObjectStream(qint64 stream, int index, qint64 num) const;
    void decryptStrings(Obj* o, qint64 num, int gen) const;
    Obj encrypted(const Obj& o, qint64 num, int gen) const;
    void walkPages(qint64 node, qint64 parent, int depth, QList<qint64>* out) const;
    bool leadsToPage(qint64 node, int depth, QSet<qint64>* seen) const;

    struct Entry {
        int type = 1;      // 1: at an offset; 2: in an object stream
        qint64 offset = 0; // type 1: byte offset; type 2: the object stream's number
        int gen = 0;       // type 1: generation; type 2: index in the stream
    };
    QByteArray m_data;
    QHash<qint64, Entry> m_entries;
    Obj m_trailer;
    qint64 m_startXref = 0;
    bool m_xrefStream = false;
    bool m_repaired = false; // the cross-reference data was rebuilt by a scan
    qint64 m_size = 0;
    qint64 m_encryptNum = 0;
    Crypt m_crypt;
    QMap<qint64, Obj> m_changed;
    mutable QMutex m_cacheMutex;
    mutable QHash<qint64, Obj> m_cache;
    mutable QHash<qint64, std::shared_ptr<QByteArray>> m_streams; // decoded object streams
    mutable QHash<qint64, qint64> m_parents;
};

} // namespace pdf
} // namespace fixdoc

#endif
