// Renders in a process with only a QCoreApplication, as a renderer without a display does, and
// writes PNGs. A test helper; every run starts with the process's font caches cold.
//   fixdoc_corerender <file> <page> <scale> <out.png>
//   fixdoc_corerender -j <threads> <file> <scale> <prefix>
//       every page, on that many threads at once taking pages in turn, as <prefix>-<page>.png
//   fixdoc_corerender --annotations <file> <page> <scale> <out.png>
//       the same render, then reads the page's annotations as the annotation panel does
//   fixdoc_corerender --resources <file>
//       lists the document's resources and returns at once, while what that started may still run
// Exit status: 0 written, 2 bad arguments, 4 the file did not open, 5 a render failed.
#include "fixdoc/fixdocument.h"

#include <QCoreApplication>
#include <QImage>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<fixdoc::Document> openOrSay(const char* path)
{
    QString error;
    auto doc = fixdoc::Document::open(QString::fromLocal8Bit(path), &error);
    if (!doc)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return doc;
}

// Every page of `doc` at `scale` on `threads` threads; false when one failed.
bool renderOnThreads(const fixdoc::Document& doc, int threads, double scale, const QString& prefix)
{
    std::atomic<int> next{1};
    std::atomic<bool> failed{false};
    auto work = [&]() {
        for (int page = next++; page <= doc.pageCount(); page = next++) {
            const QImage img = doc.render(page, scale);
            if (img.isNull() || !img.save(QStringLiteral("%1-%2.png").arg(prefix).arg(page), "PNG"))
                failed = true;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
    return !failed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--resources") == 0) {
        auto doc = openOrSay(argv[2]);
        if (!doc)
            return 4;
        return doc->fontResources().isEmpty() ? 5 : 0;
    }
    if (argc == 6 && std::strcmp(argv[1], "-j") == 0) {
        auto doc = openOrSay(argv[3]);
        if (!doc)
            return 4;
        const int threads = std::atoi(argv[2]);
        if (threads < 1)
            return 2;
        return renderOnThreads(*doc, threads, std::atof(argv[4]), QString::fromLocal8Bit(argv[5])) ? 0 : 5;
    }
    const bool annotations = argc == 6 && std::strcmp(argv[1], "--annotations") == 0;
    if (argc != 5 && !annotations)
        return 2;
    char** args = annotations ? argv + 1 : argv;
    auto doc = openOrSay(args[1]);
    if (!doc)
        return 4;
    const int page = std::atoi(args[2]);
    const QImage img = doc->render(page, std::atof(args[3]));
    if (img.isNull() || !img.save(QString::fromLocal8Bit(args[4]), "PNG"))
        return 5;
    if (annotations)
        std::printf("%d annotations\n", int(doc->annotations(page).size()));
    return 0;
}
