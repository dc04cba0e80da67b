#pragma once

#include "fvbase_global.h"

#include <QString>

#include <memory>

namespace fvbase {

// What a document was read from: the file's identity (device and inode), size, modification
// time and a digest of its bytes, so that a save can tell whether another program changed it.
class FVBASE_EXPORT FileStamp {
public:
    FileStamp();
    ~FileStamp();
    FileStamp(const FileStamp&) = default;
    FileStamp& operator=(const FileStamp&) = default;

    // The stamp of the file at `path` as it is now; null when it cannot be read. The digest is
    // taken on a worker, so that a large file does not hold up the caller.
    static FileStamp of(const QString& path);
    bool isNull() const { return !d; }
    QString path() const;
    // Whether the file at the stamped path is no longer the one stamped: gone, replaced by
    // another file, grown, shrunk, written since, or holding other bytes. False for a null stamp.
    bool changedOnDisk() const;

private:
    struct Data;
    std::shared_ptr<Data> d;
};

// A private, nameless copy of the first `size` bytes of the open file `fd` in the temporary
// folder (the kernel copies it): what reads from it see stays as it was whatever happens to the
// file. Its descriptor (the caller's to close), or -1 when no copy can be made.
FVBASE_EXPORT int privateFileCopy(int fd, qint64 size);

} // namespace fvbase
