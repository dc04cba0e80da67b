// Watermark timings: a tiled text watermark added to a long document and saved, and what a
// tiled running watermark adds to one page's paint (median of several runs, peers in the
// same run). Usage: bench_watermark [pages]
#include "FVDocWatermarkManager.h"
#include "FVDocument.h"
#include "ofdbuilder.h"

#include "../support/benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

static QByteArray generated(int pages)
{
    OfdBuilder b;
    b.addFont(1, QStringLiteral("宋体"));
    for (int i = 0; i < pages; ++i)
        b.addPage(QStringLiteral("<ofd:TextObject ID=\"1000\" Boundary=\"20 20 170 8\" Font=\"1\" Size=\"4.2\">"
                                 "<ofd:TextCode X=\"0\" Y=\"5\" DeltaX=\"g 7 4.2\">第%1页水印测试</ofd:TextCode></ofd:TextObject>")
                      .arg(i + 1));
    return b.build();
}

// Both halves of the benchmark take their parameters from here, so the saved watermark and the
// painted one are the same tiled text.
static stWatermarkParam tiledText()
{
    stWatermarkParam p;
    p.text = QStringLiteral("内部资料");
    p.size = 40;
    p.colour = Qt::red;
    p.opacity = 0.5f;
    p.angle = -45;
    p.tile = true;
    p.pages = QStringLiteral("all");
    return p;
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int pages = argc > 1 ? atoi(argv[1]) : 1000;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.ofd"));
    {
        // The enclosing block destroys the QFile, which flushes and closes it before the first
        // loadFile reads the path.
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(generated(pages)) < 0)
            return 1;
    }
    std::printf("peak before: %ld MB\n", peakMb());

    std::vector<double> addSave;
    // Each run loads the source afresh and saves to a name of its own, out0.ofd to out2.ofd, so no
    // run starts from a document that an earlier one has marked.
    for (int run = 0; run < 3; ++run) {
        FVDocument doc;
        if (!doc.loadFile(source))
            return 1;
        QElapsedTimer t;
        t.start();
        stWatermarkParam p = tiledText();
        // The second argument is 0 for the document watermark timed here and 1 for the running
        // watermark further down. Exit status 2 means that adding failed, 3 that saving did.
        if (!doc.getWatermarkManager()->addWatermark(p, 0))
            return 2;
        if (!doc.saveAs(dir.filePath(QStringLiteral("out%1.ofd").arg(run))))
            return 3;
        addSave.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("document watermark on %d pages, add + save: median %.0f ms; peak %ld MB\n", pages, median(addSave),
                peakMb());

    FVDocument doc;
    if (!doc.loadFile(source))
        return 1;
    const QSizeF ps = doc.getPageSizeF(1);
    // Times a painter on a blank image of page 1's size, with or without the watermark. The
    // unmarked figure is the cost of the painter alone, so subtracting it at the end leaves the
    // watermark's share.
    const auto paintMs = [&](bool marked) {
        std::vector<double> v;
        stWatermarkParam p = tiledText();
        for (int run = 0; run < 21; ++run) {
            // Allocated and filled before the clock starts, so neither step is timed.
            QImage img(ps.toSize(), QImage::Format_RGB32);
            img.fill(Qt::white);
            QElapsedTimer t;
            t.start();
            QPainter painter(&img);
            doc.engine();
            if (marked)
                FVDocWatermarkManager::paintWatermark(&painter, p, ps);
            painter.end();
            v.push_back(t.nsecsElapsed() / 1e6);
        }
        return median(v);
    };
    std::vector<double> plain, marked;
    // The plain paints have to come before addWatermark below, because both loops use the same
    // document.
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer t;
        t.start();
        // The unique_ptr frees the image at the end of the turn, after the time has been read.
        std::unique_ptr<QImage> a(doc.getThumbnail(1, 1.0f));
        plain.push_back(t.nsecsElapsed() / 1e6);
    }
    stWatermarkParam p = tiledText();
    doc.getWatermarkManager()->addWatermark(p, 1);
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<QImage> a(doc.getThumbnail(1, 1.0f));
        marked.push_back(t.nsecsElapsed() / 1e6);
    }
    // The increase is a difference of two medians, not a median of paired differences: 10 ms plain
    // and 14 ms marked print as +4 ms. Noise can make a small difference negative.
    std::printf("page paint at 100%%: plain %.2f ms, with a tiled running watermark %.2f ms (+%.2f ms); "
                "the watermark alone %.2f ms\n",
                median(plain), median(marked), median(marked) - median(plain), paintMs(true) - paintMs(false));
    return 0;
}
