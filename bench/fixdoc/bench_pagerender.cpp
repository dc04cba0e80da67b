// A whole-process page renderer for benchmarks, the counterpart of pdftoppm and mutool draw:
// it opens a file through the engine, renders the asked pages and writes each as a binary PPM,
// or only keeps it in memory. Not a user command.
//   bench_pagerender [-r dpi] [-f first] [-l last] [-j threads] [-g] [-H] [-o prefix] file
//       writes <prefix>-<page>.ppm for every page; without -o, each render is checked for ink instead;
//       with -j, that many threads take the pages in turn from one open document; with -g, text
//       is drawn from glyph outlines only (PDF: every glyph through poppler's own path); with -H,
//       the process gets no huge pages
//   bench_pagerender --open file      opens the file and prints its page count
//   bench_pagerender --ready          starts the program up to where it could open a file (its
//                                     application object made: a QCoreApplication)
//   bench_pagerender --linked         returns as soon as main runs (the dynamic linker's share)
// Exit status: 0 done, 2 bad arguments, 4 the file did not open, 5 a page rendered blank or failed.
#include "fixdoc/fixdocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// True when some pixel of the render is not white (every third row is looked at).
bool inked(const QImage& img)
{
    const QImage rgb = img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32_Premultiplied
                           ? img
                           : img.convertToFormat(QImage::Format_RGB32);
    // The sizes are read once: QImage::width() is an out-of-line call.
    const int w = rgb.width(), h = rgb.height();
    for (int y = 0; y < h; y += 3) {
        const QRgb* l = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if ((l[x] & 0xffffff) != 0xffffff)
                return true;
    }
    return false;
}

// Writes `img` as a binary PPM, what pdftoppm writes by default: the engine hands over three-byte
// pixels when asked, and the lines go out as they are in gathered writes, not through a 4 KB
// stdio buffer (a system call per two lines cost more than drawing them). False when the file
// cannot be written.
bool writePpm(const QImage& img, const QByteArray& path)
{
    if (img.format() != QImage::Format_RGB888)
        return writePpm(img.convertToFormat(QImage::Format_RGB888), path);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // The sizes are read once: QImage::width() is an out-of-line call.
    const int w = img.width(), h = img.height();
    const QByteArray header = "P6\n" + QByteArray::number(w) + ' ' + QByteArray::number(h) + "\n255\n";
    std::vector<iovec> parts;
    parts.push_back({const_cast<char*>(header.constData()), size_t(header.size())});
    for (int y = 0; y < h; ++y)
        parts.push_back({const_cast<uchar*>(img.constScanLine(y)), size_t(w) * 3});
    bool ok = true;
    for (size_t at = 0; ok && at < parts.size();) {
        const int count = int(std::min<size_t>(parts.size() - at, IOV_MAX));
        ssize_t n = ::writev(fd, parts.data() + at, count);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        // A short write: whole parts written are passed, the rest of a part goes next.
        while (ok && at < parts.size() && size_t(n) >= parts[at].iov_len)
            n -= ssize_t(parts[at++].iov_len);
        if (ok && n > 0) {
            parts[at].iov_base = static_cast<char*>(parts[at].iov_base) + n;
            parts[at].iov_len -= size_t(n);
        }
    }
    return ::close(fd) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    // BENCH_PHASES=1: the milliseconds from main to the application, the open, each page and
    // the exit, on stderr (where a cold page goes).
    const bool phases = qEnvironmentVariableIsSet("BENCH_PHASES");
    QElapsedTimer clock;
    clock.start();
    auto phase = [&](const char* what) {
        if (phases)
            std::fprintf(stderr, "%8.2f ms %s\n", clock.nsecsElapsed() / 1e6, what);
    };
    if (argc == 2 && std::strcmp(argv[1], "--linked") == 0)
        return 0;
    // -H: the kernel gives this process no huge pages, whatever the engine asks for, so that a
    // row shows what they save.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-H") == 0)
            prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    // The engine renders without a GUI application: its fonts come from FreeType and fontconfig.
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--ready") == 0)
        return 0;
    double dpi = 96;
    int first = 1, last = 1, threads = 1;
    bool openOnly = false, outlines = false;
    QByteArray prefix;
    QString file;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(a, "-r") == 0 && hasValue)
            dpi = std::atof(argv[++i]);
        else if (std::strcmp(a, "-f") == 0 && hasValue)
            first = std::atoi(argv[++i]);
        else if (std::strcmp(a, "-l") == 0 && hasValue)
            last = std::atoi(argv[++i]);
        else if (std::strcmp(a, "-j") == 0 && hasValue)
            threads = std::atoi(argv[++i]);
        else if (std::strcmp(a, "-o") == 0 && hasValue)
            prefix = argv[++i];
        else if (std::strcmp(a, "--open") == 0)
            openOnly = true;
        else if (std::strcmp(a, "-g") == 0)
            outlines = true;
        else if (std::strcmp(a, "-H") == 0)
            continue;
        else
            file = QString::fromLocal8Bit(a);
    }
    if (file.isEmpty() || dpi <= 0 || first < 1 || last < first || threads < 1) {
        std::fprintf(stderr,
                     "usage: bench_pagerender [-r dpi] [-f first] [-l last] [-j threads] [-g] [-H] [-o prefix] file\n");
        return 2;
    }
    phase("application made");
    QString error;
    auto doc = fixdoc::Document::open(file, &error);
    phase("opened");
    if (!doc) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 4;
    }
    if (openOnly) {
        std::printf("%d\n", doc->pageCount());
        return 0;
    }
    // Pages are taken in turn, so that every thread stays busy whatever its pages cost.
    const int end = qMin(last, doc->pageCount());
    std::atomic<int> next{first};
    std::atomic<int> failed{0};
    auto work = [&]() {
        for (int page = next++; page <= end && !failed; page = next++) {
            fixdoc::RenderRequest request;
            if (outlines)
                request.flags |= fixdoc::RenderGlyphOutlines;
            // Pages that are only written go out in the writer's three-byte pixels.
            if (!prefix.isEmpty())
                request.format = QImage::Format_RGB888;
            const QImage img = doc->render(page, dpi / 96.0, 0, QRectF(), request);
            // Written pages are checked by the benchmark, as the peers' are.
            const bool ok =
                prefix.isEmpty() ? inked(img) : writePpm(img, prefix + '-' + QByteArray::number(page) + ".ppm");
            if (img.isNull() || !ok)
                failed = page;
            if (threads == 1)
                phase("page rendered and written");
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    phase("pages done");
    if (failed) {
        std::fprintf(stderr, "page %d rendered blank or could not be written\n", int(failed));
        return 5;
    }
    return 0;
}
