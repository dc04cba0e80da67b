// A PDF file as poppler reads it, with edits kept as an incremental update: changed and new
// objects are appended after the original bytes, which stay a byte prefix of the result.
// Objects are read through poppler (decrypted) and written by poppler's writer, which encrypts
// them as the file is.
#pragma once

#include "pdf/pdfobject.h"
#include "pdf/pdfpoppler.h"

#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

namespace fixdoc {
namespace pdf {

class File {
public:
    // Reads through `base`, poppler's parse of the bytes the update will follow (kept alive
    // here); drops every edit.
    void load(std::shared_ptr<PopplerFile> base);
    // The bytes read, from the file when they are not held; empty when they cannot be read or
    // are no longer the bytes read (another program wrote into the file).
    QByteArray original() const { return m_base->original(); }
    // Whether the bytes read are still there to read (see PopplerFile::intact).
    bool intact() const { return m_base->intact(); }
    // The table new dictionaries and arrays belong to.
    XRef* xref() const { return m_base->doc->getXRef(); }
    // The file's trailer dictionary (of the original).
    const Object& trailer() const { return *xref()->getTrailerDict(); }

    // Object `num` as it is now (edited or from the file), decrypted, a copy the caller may
    // change; null when absent. Safe from several threads while nothing is edited.
    Object object(int num) const;
    // The object `o` refers to, or a copy of `o` itself.
    Object resolve(const Object& o) const;
    int generation(int num) const;
    // A reference to object `num` with its generation.
    Object ref(int num) const { return Object(Ref{num, generation(num)}); }
    // The data of the file's stream `ref` (a reference) through its filters, at most `limit`
    // bytes; false when it is no stream of the file or its filters fail.
    bool streamData(const Object& ref, qint64 limit, QByteArray* out) const;
    // The node above `node` in the page tree (its /Parent), 0 for none.
    int parentOf(int node) const;

    // A new stream of `dict` holding `data`, kept as long as this file. A /Filter /FlateDecode
    // in `dict` asks for the data to be written compressed.
    Object stream(Object&& dict, const QByteArray& data);
    // A new object; its number.
    int add(Object&& o);
    // Replaces object `num` in the update.
    void put(int num, Object&& o);
    bool modified() const { return !m_changed.empty(); }
    // The edits made so far, to go back to when a larger edit fails half way.
    struct Snapshot {
        std::map<int, Object> changed;
        int size = 0;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& s);
    // What the bytes are for: a file to write leaves out what the edits cut off from the
    // document; a version to show writes every edit, which spares a walk over every object.
    enum class Use { Write, Show };
    // The original bytes followed by the update; the original alone when nothing changed; empty
    // when the original cannot be had. To write, a new object no longer reachable from the
    // trailer is left out and one of the file's own that the edits made unreachable is freed.
    QByteArray bytes(Use use = Use::Write) const;

private:
    // Objects the edits cut off from the trailer: new ones and the file's own.
    struct Unreached {
        std::set<int> added;
        std::set<int> freed;
    };
    Unreached unreached() const;
    // The numbers of the objects reachable from the trailer now.
    std::unordered_set<int> reachable() const;
    // Object `num` as it is now, shared with where it is kept: for reading only.
    Object current(int num) const;
    // Object `num` as the file has it, before the edits.
    Object stored(int num) const;
    // Object `num` is in use in the file read.
    bool inFile(int num) const;

    // Every object of `xref` at its place into `table`; true when some are in object streams.
    static bool listAll(XRef* xref, XRef* table);

    // `o` as poppler's writer is to take it: a new stream gets a dictionary of its own (the
    // writer changes it) and its data compressed where it asks for it, held by `files`.
    Object toWrite(const Object& o, std::vector<std::unique_ptr<GooFile>>* files) const;

    std::shared_ptr<PopplerFile> m_base;
    // New streams with the data they read; declared before the objects that refer to them.
    struct Made {
        Object stream;
        QByteArray data;
    };
    std::map<const Stream*, Made> m_made;
    qint64 m_startXref = 0;
    int m_size = 0;
    // The object numbers the file read uses, below which objects are the file's own.
    int m_loadedSize = 0;
    // Edits are kept here, not in poppler's table: its scan of a broken file's cross-reference
    // data rebuilds that table and drops them, and the pages shown read it from other threads.
    std::map<int, Object> m_changed;
};

} // namespace pdf
} // namespace fixdoc
