// Annotating a long PDF through the engine: 20 annotations added and saved one after another
// (each add followed by a save, on pages spread over the document), then one page's annotations
// read. Medians over the steps, totals, the file's growth and the process's peak memory.
//   bench_pdfannotsave [pages] [pdf file to copy instead of a generated one]
#include "../support/benchpdfwrite.h"
#include "../support/benchutil.h"

#include <fixdoc/fixdocument.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainterPath>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

// An ink mark with its drawn path, as the pen tool adds it.
fixdoc::Annotation inkOn(int page)
{
    fixdoc::Annotation a;
    a.page = page;
    a.type = QStringLiteral("Path");
    a.subtype = QStringLiteral("Ink");
    a.creator = QStringLiteral("bench");
    a.boundary = QRectF(100, 120, 180, 60);
    QPainterPath path;
    path.moveTo(5, 5);
    path.cubicTo(40, 55, 120, 0, 175, 50);
    a.appearance.paths << path;
    a.appearance.strokeColor = Qt::red;
    a.appearance.lineWidth = 2;
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    QGuiApplication app(argc, argv);
    const int pages = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.pdf"));
    if (argc > 2 ? !QFile::copy(QString::fromLocal8Bit(argv[2]), path) : !benchWritePdf(path, pages)) {
        std::fprintf(stderr, "cannot make the PDF\n");
        return 1;
    }
    const qint64 baseSize = QFileInfo(path).size();
    QString error;
    QElapsedTimer total;
    total.start();
    std::unique_ptr<fixdoc::Document> doc = fixdoc::Document::open(path, &error);
    if (!doc) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
        return 1;
    }
    const int count = doc->pageCount();
    std::vector<double> addMs, saveMs;
    for (int i = 0; i < 20; ++i) {
        const int page = 1 + (i * (count - 1)) / 19;
        QElapsedTimer t;
        t.start();
        if (!doc->addAnnotation(inkOn(page))) {
            std::fprintf(stderr, "annotation %d refused\n", i + 1);
            return 1;
        }
        addMs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        if (!doc->save(&error)) {
            std::fprintf(stderr, "save %d failed: %s\n", i + 1, qPrintable(error));
            return 1;
        }
        saveMs.push_back(t.nsecsElapsed() / 1e6);
    }
    QElapsedTimer t;
    t.start();
    const int read = doc->annotations(count).size();
    const double readMs = t.nsecsElapsed() / 1e6;
    const double totalMs = total.nsecsElapsed() / 1e6;
    doc.reset();
    const bool reopened = fixdoc::Document::open(path, &error) != nullptr;
    std::printf("pages %d, file %.1f MB\n", count, baseSize / 1048576.0);
    std::printf("add: median %.1f ms, max %.1f ms\n", median(addMs), *std::max_element(addMs.begin(), addMs.end()));
    std::printf("save: median %.1f ms, max %.1f ms\n", median(saveMs), *std::max_element(saveMs.begin(), saveMs.end()));
    std::printf("open + 20 x (add + save): %.1f ms; last page's %d annotations read in %.1f ms\n", totalMs, read,
                readMs);
    std::printf("file growth %lld bytes, reopens: %s\n", QFileInfo(path).size() - baseSize, reopened ? "yes" : "no");
    std::printf("peak memory: %ld MB\n", peakMb());
    return reopened ? 0 : 1;
}
