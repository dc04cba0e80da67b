/*
 * Shares costly pictures between renders. `get` and `rows` each wrap their maker in one that also
 * counts the bytes, and both go through `keep`, where a key is found, waited for or made.
 * `m_mutex` guards the kept entries, the keys in the making, the clock and the byte total. Items
 * are kept without their type and cast back by the method asked, so a key's kind has to match that
 * method.
 */
#include "pdf/pdfpictures.h"

#include <splash/SplashBitmap.h>

#include <QMutexLocker>
#include <algorithm>

namespace fixdoc {

qint64 PdfScaledPictures::bytesOf(SplashBitmap* b)
{
    if (!b)
        return 0;
    return qint64(b->getRowSize()) * b->getHeight() + (b->getAlphaPtr() ? qint64(b->getWidth()) * b->getHeight() : 0);
}

PdfScaledPictures::Picture PdfScaledPictures::get(const Key& key, const std::function<Picture()>& make,
                                                  const std::function<bool()>& stopped)
{
    const auto made = keep(
        key,
        [&]() {
            Picture p = make();
            return Made{p, bytesOf(p.get())};
        },
        stopped);
    return std::const_pointer_cast<SplashBitmap>(std::static_pointer_cast<const SplashBitmap>(made));
}

PdfScaledPictures::Bytes PdfScaledPictures::rows(const Key& key, const std::function<Bytes()>& make,
                                                 const std::function<bool()>& stopped)
{
    const auto made = keep(
        key,
        [&]() {
            Bytes b = make();
            return Made{b, b ? qint64(b->size) : 0};
        },
        stopped);
    return std::static_pointer_cast<const Decoded>(made);
}

std::shared_ptr<const void> PdfScaledPictures::keep(const Key& key, const std::function<Made()>& make,
                                                    const std::function<bool()>& stopped)
{
    {
        QMutexLocker lock(&m_mutex);
        for (;;) {
            for (Entry& e : m_kept)
                if (e.key == key) {
                    e.used = ++m_clock;
                    return e.item;
                }
            if (std::find(m_making.begin(), m_making.end(), key) == m_making.end())
                break;
            // Another tile of the page is making it: waiting costs less than making it again.
            if (stopped())
                return nullptr;
            // Waits at most 20 ms at a time, so that `stopped` is asked again even when no picture
            // gets finished.
            m_made.wait(&m_mutex, 20);
        }
        m_making.push_back(key);
    }
    // Made outside the lock: other renders go on meanwhile.
    const Made made = make();
    QMutexLocker lock(&m_mutex);
    // The key leaves this list even when nothing was made: a waiting render then finds it neither
    // kept nor in the making, and makes it itself.
    m_making.erase(std::find(m_making.begin(), m_making.end(), key));
    m_made.wakeAll();
    if (made.item && made.bytes <= kMaxPictureBytes) {
        makeRoom(made.bytes);
        m_kept.push_back(Entry{key, made.item, made.bytes, ++m_clock});
        m_bytes += made.bytes;
    }
    return made.item;
}

void PdfScaledPictures::makeRoom(qint64 bytes)
{
    // A picture of 30 MiB is over `kMaxBytes` by itself: the loop then empties the list and the
    // picture is kept alone.
    while (!m_kept.empty() && m_bytes + bytes > kMaxBytes) {
        auto oldest = std::min_element(m_kept.begin(), m_kept.end(),
                                       [](const Entry& a, const Entry& b) { return a.used < b.used; });
        m_bytes -= oldest->bytes;
        m_kept.erase(oldest);
    }
}

void PdfScaledPictures::clear()
{
    // Declared outside the lock's block, so that the pictures are freed after the lock is
    // released.
    std::vector<Entry> gone;
    {
        QMutexLocker lock(&m_mutex);
        gone.swap(m_kept);
        m_bytes = 0;
    }
}

qint64 PdfScaledPictures::bytes()
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

} // namespace fixdoc
