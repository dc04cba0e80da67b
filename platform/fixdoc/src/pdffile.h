// A PDF file as poppler reads it, with edits kept as an incremental update: changed and new
// objects are appended after the original bytes, which stay a byte prefix of the result.
// Objects are read through poppler (decrypted); new ones are written encrypted with the key
// poppler derived.
#ifndef FIXDOC_PDFFILE_H
#define FIXDOC_PDFFILE_H

#include "pdfcrypt.h"
#include "pdfobject.h"
#include "pdfpoppler.h"

#include <QMap>
#include <memory>

namespace fixdoc {
namespace pdf {

// Object `o` of poppler in the writer's model, references kept as references; nesting deeper
// than the writer follows becomes null.
Obj fromPoppler(const Object& o);

class File {
public:
    // Reads through `base`, poppler's parse of the bytes the update will follow (kept alive
    // here); drops every edit.
    void load(std::shared_ptr<PopplerFile> base);
    // The bytes read, from the file when they are not held.
    QByteArray original() const { return m_base->original(); }
    const Obj& trailer() const { return m_trailer; }
    bool encrypted() const { return m_crypt.active(); }

    // Object `num` as it is now (edited or from the file), decrypted; Null when absent.
    // Safe from several threads while nothing is edited.
    Obj object(qint64 num) const;
    // `o` itself, or the object it refers to.
    Obj resolve(const Obj& o) const;
    int generation(qint64 num) const;
    // The data of the file's stream `ref` (a reference) through its filters, at most `limit`
    // bytes; false when it is no stream of the file or its filters fail.
    bool streamData(const Obj& ref, qint64 limit, QByteArray* out) const;
    // The node above `node` in the page tree (its /Parent), 0 for none.
    qint64 parentOf(qint64 node) const;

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

private:
    Obj encrypted(const Obj& o, qint64 num, int gen) const;
    // The cross-reference entries of the update: the changed objects at `offsets`, and when
    // poppler rebuilt the original's by a scan, every object it found, so that no reader
    // depends on the broken section.
    struct Row {
        int type;      // 1: at an offset; 2: in an object stream
        qint64 field2; // offset, or the object stream's number
        int field3;    // generation, or the index in the stream
    };
    QMap<qint64, Row> rows(const QMap<qint64, qint64>& offsets, bool* compressed) const;

    std::shared_ptr<PopplerFile> m_base;
    Obj m_trailer;
    qint64 m_startXref = 0;
    qint64 m_size = 0;
    Crypt m_crypt;
    QMap<qint64, Obj> m_changed;
};

} // namespace pdf
} // namespace fixdoc

#endif
