/*
 * Detects changes to a stamped file, and copies open files privately. A stamp takes the file's
 * identity at once and leaves the digest to another thread; changedOnDisk compares identities
 * first and reads the file again only when they match. Copies of a stamp share one Data, and the
 * last to go raises the flag that the digest thread polls.
 */
#include "fvbase/filestamp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <future>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/sendfile.h>
#endif

namespace fvbase {

namespace {

struct Identity {
    bool exists = false;
    quint64 device = 0, inode = 0;
    qint64 size = -1, modifiedNs = 0;
    bool operator==(const Identity& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size
               && modifiedNs == o.modifiedNs;
    }
};

// Follows links, and anything but a regular file counts as not existing.
Identity identityOf(const QString& path)
{
    Identity id;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return id;
    id.exists = true;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#else
    // Device and inode stay zero here, so a replaced file shows by its size, time or bytes.
    const QFileInfo info(path);
    if (!info.isFile())
        return id;
    id.exists = true;
    id.size = info.size();
    id.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    return id;
}

// The digest of the file's bytes; empty when it cannot be read or `stop` was set.
QByteArray digestOf(const QString& path, const std::atomic<bool>* stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (stop && stop->load())
            return QByteArray();
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0)
            return QByteArray();
        if (n == 0)
            break;
        hash.addData(block.constData(), int(n));
    }
    return hash.result();
}

} // namespace

struct FileStamp::Data {
    QString path;
    Identity identity;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    // The last reference to a std::async result waits for its thread. The destructor's body runs
    // before members go, so that wait ends within about one block's reading.
    std::shared_future<QByteArray> digest;
    ~Data()
    {
        // A document closed before its digest was done does not wait for the whole file.
        stop->store(true);
    }
};

FileStamp::FileStamp() = default;
FileStamp::~FileStamp() = default;

FileStamp FileStamp::of(const QString& path)
{
    FileStamp stamp;
    // Taken before the digest starts, so that a write during the hashing can still show as a
    // different identity.
    const Identity id = identityOf(path);
    if (!id.exists)
        return stamp;
    auto d = std::make_shared<Data>();
    d->path = path;
    d->identity = id;
    // Holds the flag, not Data: a captured Data would stay alive until the digest was done, and
    // its destructor could not stop it.
    d->digest = std::async(std::launch::async, [path, stop = d->stop]() { return digestOf(path, stop.get()); }).share();
    stamp.d = std::move(d);
    return stamp;
}

QString FileStamp::path() const { return d ? d->path : QString(); }

bool FileStamp::changedOnDisk() const
{
    if (!d)
        return false;
    if (!(identityOf(d->path) == d->identity))
        return true;
    // Same file, size and time: a program may have kept the time, or the file system may keep it
    // coarsely; the bytes tell.
    const QByteArray then = d->digest.get();
    // An empty first digest leaves the verdict to the identity. A second read that fails gives an
    // empty one, which differs and counts as changed.
    return !then.isEmpty() && digestOf(d->path, nullptr) != then;
}

int privateFileCopy(int source, qint64 size)
{
#ifdef Q_OS_LINUX
    const int fd = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    qint64 left = size;
    loff_t in = 0, out = 0;
    while (left > 0) {
        ssize_t n = ::copy_file_range(source, &in, fd, &out, size_t(left), 0);
        // copy_file_range used `out` without moving the descriptor, but sendfile writes at the
        // descriptor's own position, so that is set first.
        if (n <= 0 && ::lseek(fd, out, SEEK_SET) == out) { // across file systems: sendfile copies
            off_t from = off_t(in);
            n = ::sendfile(fd, source, &from, size_t(qMin<qint64>(left, 1 << 30)));
            in = from;
            out += n > 0 ? n : 0;
        }
        if (n <= 0)
            break;
        left -= n;
    }
    // A source shorter than `size` ends the loop early; a partial copy is dropped.
    if (left != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    Q_UNUSED(source)
    Q_UNUSED(size)
    return -1;
#endif
}

} // namespace fvbase
