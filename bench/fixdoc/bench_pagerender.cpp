// A whole-process page renderer for benchmarks, the counterpart of pdftoppm and mutool draw:
// it opens a file through the engine, renders the asked pages and writes each as a binary PPM,
// or only keeps it in memory. Not a user command.
//   bench_pagerender [-r dpi] [-f first] [-l last] [-j threads] [-g] [-o prefix] file
//       writes <prefix>-<page>.ppm for every page; without -o, each render is checked for ink instead;
//       with -j, that many threads take the pages in turn from one open document; with -g, text
//       is drawn from glyph outlines only (PDF: every glyph through poppler's own path)
//   bench_pagerender --open file      opens the file and prints its page count
//   bench_pagerender --ready          starts the program up to where it could open a file (its
//                                     application object made: a QCoreApplication)
//   bench_pagerender --linked         returns as soon as main runs (the dynamic linker's share)
// Exit status: 0 done, 2 bad arguments, 4 the file did not open, 5 a page rendered blank or failed.
#include "fixdoc/fixdocument.h"

#include <QCoreApplication>
#include <QImage>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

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
// pixels when asked, so each line is written as it is, as pdftoppm writes its own. False when
// the file cannot be written.
bool writePpm(const QImage& img, const QByteArray& path)
{
    if (img.format() != QImage::Format_RGB888)
        return writePpm(img.convertToFormat(QImage::Format_RGB888), path);
    FILE* f = std::fopen(path.constData(), "wb");
    if (!f)
        return false;
    // The sizes are read once: QImage::width() is an out-of-line call.
    const int w = img.width(), h = img.height();
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    const size_t bytes = size_t(w) * 3;
    bool ok = true;
    for (int y = 0; y < h && ok; ++y)
        ok = std::fwrite(img.constScanLine(y), 1, bytes, f) == bytes;
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--linked") == 0)
        return 0;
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
        else
            file = QString::fromLocal8Bit(a);
    }
    if (file.isEmpty() || dpi <= 0 || first < 1 || last < first || threads < 1) {
        std::fprintf(stderr,
                     "usage: bench_pagerender [-r dpi] [-f first] [-l last] [-j threads] [-g] [-o prefix] file\n");
        return 2;
    }
    QString error;
    auto doc = fixdoc::Document::open(file, &error);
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
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    if (failed) {
        std::fprintf(stderr, "page %d rendered blank or could not be written\n", int(failed));
        return 5;
    }
    return 0;
}
