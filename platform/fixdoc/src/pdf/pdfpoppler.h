// poppler's parse of one version of a PDF file's bytes, shared by the view that shows its pages
// and the editor that reads its objects (pdfedit.cpp): the file is parsed once, by poppler.
#pragma once

#include "core/backend.h"

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <goo/gfile.h>

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace fixdoc {

struct PopplerFile {
    PopplerFile();
    ~PopplerFile();
    GlobalParamsIniter params;     // made before and gone after the document
    QByteArray bytes;              // poppler reads them in place, when not read from `file`
    std::unique_ptr<GooFile> file; // the open file poppler reads; a file saved over it leaves it as it was
    // What `file` was when opened: another program writing into it makes its bytes others.
    struct Opened {
        qint64 size = 0, modifiedNs = 0;
        quint64 device = 0, inode = 0;
        bool operator==(const Opened& o) const;
    } opened;
    int fd = -1;                   // the descriptor `file` reads; switched to a private copy once one is made
    std::atomic<bool> kept{false}; // `fd` reads the private copy of the bytes as opened
    // Held over the switch to the copy and `kept`'s setting, and by intact(): between the two, the
    // descriptor is no longer the file opened and the copy is not yet marked as kept.
    mutable QMutex keepTurn;
    std::thread keeping; // makes that copy
    // doc's cross-reference table once it is parsed: a copy of it is made under its lock (see pdf.cpp).
    std::atomic<XRef*> table{nullptr};
    // A page read's copy of the table had to be rebuilt. poppler rebuilds a copy by a scan of the
    // whole file, and every later copy would need it again: the reads take turns on doc's own
    // table instead, which poppler rebuilds at most once.
    std::atomic<bool> copyRebuilt{false};
    std::unique_ptr<PDFDoc> doc;
    // poppler rebuilt the cross-reference data by a scan (at open or at a later read).
    std::atomic<bool> repaired{false};
    // A page read (a render, its text, its content) copies poppler's cross-reference table, so
    // that reads on several threads do not share its parse state; a table too big to copy per
    // page in flight (a sparse one with a huge /Size) is not copied, and the reads take turns on
    // doc's own table under this lock. Either way a rebuild of a damaged file's table, which
    // poppler may start in any read, never overlaps a copy: both hold the table's own lock.
    QMutex xrefTurn;

    // Bytes of the original from `pos` into `out` (at most `n`); the count read.
    qint64 read(qint64 pos, char* out, qint64 n) const;
    qint64 size() const;
    // The whole original, read from the file when it is not held; empty when it cannot be read
    // or the file's bytes are no longer the ones read (*changed then set, when given).
    QByteArray original(bool* changed = nullptr) const;
    // Whether the bytes poppler reads are still the ones it read at open.
    bool intact() const;
};

// `data` parsed by poppler, opened with `password` (the owner's or the user's) when it is encrypted;
// null with *error set when poppler cannot open it or it has no page.
std::shared_ptr<PopplerFile> openPopplerFile(const QByteArray& data, const QString& password, QString* error);
// The file at `path` parsed by poppler as it reads it, never held whole; as openPopplerFile.
std::shared_ptr<PopplerFile> openPopplerPath(const QString& path, const QString& password, QString* error);

// A view of `file`'s pages that the caller owns; it keeps `file` alive.
Backend* popplerView(std::shared_ptr<PopplerFile> file);

} // namespace fixdoc
