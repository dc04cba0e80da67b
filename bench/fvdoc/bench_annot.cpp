// Annotation timings on a long document: one annotation added to a document that already holds
// 5,000 (1,000 pages) and saved, then the file reopened and its annotations listed (median of
// several runs; a 10-page document with 50 annotations as the peer in the same run).
// Usage: bench_annot [pages] [annotations per page]
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "ofdbuilder.h"

#include "../support/benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// A document of `pages` pages with `perPage` rectangles each, written to `path`.
bool prepare(const QString& path, int pages, int perPage)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    for (int i = 0; i < pages; ++i)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"1000\" Boundary=\"20 20 170 8\" Font=\"1\" Size=\"4.2\">"
                                 "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 4 4.2\">第%1页批注</ofd:TextCode></ofd:TextObject>")
                      .arg(i + 1));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(b.build()) < 0)
        return false;
    // Closed here so that the buffered bytes are on disk before loadFile opens the same path.
    f.close();
    FVDocument doc;
    if (!doc.loadFile(path))
        return false;
    FVDocAnnotManager* am = doc.getAnnotManager();
    // Pages are numbered from 1. The rectangles sit 60 apart and are 50 wide, so they never
    // overlap: k = 0 spans x 40 to 90 and k = 1 spans 100 to 150.
    for (int page = 1; page <= pages; ++page)
        for (int k = 0; k < perPage; ++k)
            if (!am->addAnnot(page, ANNOT_RANGE, QRectF(40 + k * 60, 200, 50, 40)))
                return false;
    return doc.save();
}

// The zero defaults double as the failure value: measure returns {} when a load, add or save
// fails, and main turns a zero count for the large file into exit status 2.
struct Result
{
    double addSave = 0, reopenList = 0;
    int listed = 0;
};

// Each run saves its circle back into the file at path, so the file grows by one annotation a run:
// 5,000 become 5,005 after five runs. The count returned is the last run's.
Result measure(const QString& path, int runs)
{
    std::vector<double> addSave, reopen;
    int listed = 0;
    for (int run = 0; run < runs; ++run) {
        {
            // The inner scope destroys this document before the reopening below is timed, so its
            // teardown falls in neither figure.
            FVDocument doc;
            if (!doc.loadFile(path))
                return {};
            // Started after the load, so only the add and the save are counted.
            QElapsedTimer t;
            t.start();
            if (!doc.getAnnotManager()->addAnnot(1, ANNOT_CIRCLE, QRectF(300, 400, 80, 60)) || !doc.save())
                return {};
            addSave.push_back(t.nsecsElapsed() / 1e6);
        }
        // Here the load belongs to the measure, so the clock starts before the document is even
        // constructed.
        QElapsedTimer t;
        t.start();
        FVDocument doc;
        if (!doc.loadFile(path))
            return {};
        doc.getAnnotManager()->refreshAnnotList();
        listed = doc.getAnnotManager()->annotCount();
        reopen.push_back(t.nsecsElapsed() / 1e6);
    }
    return {median(addSave), median(reopen), listed};
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before QApplication, whose constructor picks the platform plugin.
    offscreenByDefault();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? atoi(argv[1]) : 1000;
    const int perPage = argc > 2 ? atoi(argv[2]) : 5;
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.ofd"));
    const QString small = dir.filePath(QStringLiteral("small.ofd"));
    if (!prepare(big, pages, perPage) || !prepare(small, 10, perPage))
        return 1;
    std::printf("prepared: %d pages x %d annotations, peak %ld MB\n", pages, perPage, peakMb());
    const Result peer = measure(small, 5);
    const Result r = measure(big, 5);
    std::printf("10 pages:   add one + save %.1f ms, reopen + list %.1f ms (%d listed)\n", peer.addSave,
                peer.reopenList, peer.listed);
    std::printf("%d pages: add one + save %.1f ms (target < 2000), reopen + list %.1f ms (target < 1000), "
                "%d listed\n",
                pages, r.addSave, r.reopenList, r.listed);
    // The files were prepared in this same process, so that work counts towards the peak too.
    std::printf("peak memory: %ld MB (target < 300)\n", peakMb());
    return r.listed > 0 ? 0 : 2;
}
