// Large pictures of a PDF document as Splash scaled them for a page, or as decoded from their
// streams, kept for the other tiles of that page: a scanned page's tile otherwise decodes (and
// scales) its whole picture again.
#pragma once

#include <Object.h>
#include <splash/SplashTypes.h>

#include <QMutex>
#include <QWaitCondition>
#include <functional>
#include <memory>
#include <vector>

class SplashBitmap;

namespace fixdoc {

// The pictures of one document, each under its object and the size in device pixels it was
// scaled to, or its decoded bytes. Thread-safe.
class PdfScaledPictures {
public:
    // What is kept of a picture: scaled to `width` x `height` pixels of `mode`, or the bytes its
    // stream (or its mask's) decodes to, `width` bytes a row and `height` rows.
    enum Kind { Scaled, Rows, MaskRows };
    struct Key {
        Ref ref;
        int width;
        int height;
        SplashColorMode mode;
        Kind kind = Scaled;
        bool operator==(const Key& o) const
        {
            return ref == o.ref && width == o.width && height == o.height && mode == o.mode && kind == o.kind;
        }
    };
    using Picture = std::shared_ptr<SplashBitmap>;
    // Decoded bytes, left uninitialised until written: a scan's are tens of megabytes.
    struct Decoded {
        std::unique_ptr<unsigned char[]> data;
        size_t size = 0;
    };
    using Bytes = std::shared_ptr<const Decoded>;

    // The picture of `key`: kept, or made by the render making it now (waited for while `stopped`
    // answers false), or else made by `make`. Null when stopped or when `make` gives null.
    Picture get(const Key& key, const std::function<Picture()>& make, const std::function<bool()>& stopped);
    // The decoded bytes of `key` (kind Rows or MaskRows), likewise.
    Bytes rows(const Key& key, const std::function<Bytes()>& make, const std::function<bool()>& stopped);
    // Lets every kept picture go.
    void clear();
    // Bytes of the kept pictures.
    qint64 bytes();

    // Pictures kept together take at most this (two pages at fit width on a common screen), but
    // for the one made last, which is kept up to kMaxPictureBytes.
    static const qint64 kMaxBytes = 24LL * 1024 * 1024;
    static const qint64 kMaxPictureBytes = 64LL * 1024 * 1024;
    static qint64 bytesOf(SplashBitmap* b);

private:
    struct Entry {
        Key key;
        std::shared_ptr<const void> item;
        qint64 bytes;
        quint64 used;
    };
    struct Made {
        std::shared_ptr<const void> item;
        qint64 bytes;
    };
    std::shared_ptr<const void> keep(const Key& key, const std::function<Made()>& make,
                                     const std::function<bool()>& stopped);
    // Under m_mutex: room for `bytes` more, the pictures used longest ago let go first.
    void makeRoom(qint64 bytes);

    QMutex m_mutex;
    QWaitCondition m_made;
    std::vector<Entry> m_kept;
    std::vector<Key> m_making;
    quint64 m_clock = 0;
    qint64 m_bytes = 0;
};

} // namespace fixdoc
