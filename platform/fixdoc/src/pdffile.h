// A PDF file as poppler reads it, with edits kept as an incremental update: changed and new
// objects are appended after the original bytes, which stay a byte prefix of the result.
// Objects are read through poppler (decrypted) and written by poppler's writer, which encrypts
// them as the file is.
#ifndef FIXDOC_PDFFILE_H
#define FIXDOC_PDFFILE_H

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
    // Every object of `xref` at its place into `table`; true when some are in object streams.
    static bool listAll(XRef* xref, XRef* table);

    std::shared_ptr<PopplerFile> m_base;
    Obj m_trailer;
    qint64 m_startXref = 0;
    qint64 m_size = 0;
    QMap<qint64, Obj> m_changed;
};

} // namespace pdf
} // namespace fixdoc

#endif
