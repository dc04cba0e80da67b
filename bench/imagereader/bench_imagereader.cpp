// The image window over a 200-page A4 scan (200 dpi, bilevel G4) and a 12000x9000 photo:
// open to first page, "最后一页", paging through every page, the photo's first screen, and
// with the argument "print" the first 20 and all 200 pages printed at 600 dpi to the queue
// $FV_TEST_PRINTER (default "PDF"), each run in a process of its own, the PDFs read back from
// $FV_TEST_PRINTER_OUT (default ~/PDF). Prints the median of each measure with its target.
//     bench_imagereader [runs] [print]
#include "FVFrame.h"
#include "FVPrintSet_Img.h"
#include "FVPrintDialog_Img.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVTestSeams.h"
#include "ImageChildFrame.h"
#include "ImageViewScene.h"
#include "benchprint.h"
#include "benchutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

bool makeImages(const QString& folder)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(FV_BENCH_DIR "/make_bench_images.py"), folder});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

void click(ImageChildFrame* w, const char* id)
{
    auto* c = w->ribbonBar()->findChild<FVRibbonControl*>(QString::fromLatin1(id));
    if (auto* b = c ? qobject_cast<QAbstractButton*>(c->contentWidget()) : nullptr)
        b->click();
}

// The shown page is not blank: its label holds a picture.
bool shown(ImageChildFrame* w)
{
    const QPixmap* p = w->getScene()->imageLabel()->pixmap();
    return p && !p->isNull();
}

void report(const char* what, double value, const char* unit, const char* target)
{
    std::printf("%-44s %10.1f %-3s (target %s)\n", what, value, unit, target);
}

// Child: prints pages 1 to `pages` of `scan` in the image window straight to the test queue.
int printOnce(const QString& scan, int pages)
{
    FVTestSeams::reset();
    QTemporaryDir tmp;
    const QString token = QStringLiteral("benchimg%1x%2").arg(QCoreApplication::applicationPid()).arg(pages);
    const QString path = tmp.filePath(token + QStringLiteral(".tif"));
    if (!QFile::copy(scan, path))
        return 1;
    FVFrame frame(nullptr, false);
    if (!frame.openFileByPath(path))
        return 1;
    auto* w = qobject_cast<ImageChildFrame*>(frame.activeMdiChild());
    if (!w)
        return 1;
    return benchPrintOnce(new FVPrintSet_Img(&frame, w), pages, token);
}

} // namespace

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    if (argc > 3 && QByteArray(argv[1]) == "--print")
        return printOnce(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
    if (argc > 2 && QByteArray(argv[1]) == "--photo") {
        FVFrame frame(nullptr, false);
        frame.resize(1280, 900);
        frame.show();
        QElapsedTimer t;
        t.start();
        if (!frame.openFileByPath(QString::fromLocal8Bit(argv[2])))
            return 1;
        auto* w = qobject_cast<ImageChildFrame*>(frame.activeMdiChild());
        if (!w || !shown(w))
            return 1;
        std::printf("%lld %ld\n", static_cast<long long>(t.elapsed()), peakMb());
        return 0;
    }
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const bool print = argc > 2 && QByteArray(argv[2]) == "print";
    QTemporaryDir dir;
    if (!dir.isValid() || !makeImages(dir.path())) {
        std::fprintf(stderr, "cannot make the pictures (python3-pil)\n");
        return 1;
    }
    const QString scan = dir.filePath(QStringLiteral("scan200.tif"));
    std::vector<double> open, last, paging, photo, photoPeak;
    for (int r = 0; r < runs; ++r) {
        FVFrame frame(nullptr, false);
        frame.resize(1280, 900);
        frame.show();
        QElapsedTimer t;
        t.start();
        if (!frame.openFileByPath(scan))
            return 1;
        auto* w = qobject_cast<ImageChildFrame*>(frame.activeMdiChild());
        if (!w || !shown(w))
            return 1;
        open.push_back(t.elapsed());
        t.restart();
        click(w, "ribbon_button_zuihouyiye");
        QApplication::processEvents();
        if (w->getScene()->curPageNo() != 200 || !shown(w))
            return 1;
        last.push_back(t.elapsed());
        click(w, "ribbon_button_diyiye");
        const long base = residentKb();
        long top = base;
        for (int p = 2; p <= 200; ++p) {
            click(w, "ribbon_button_xiayiye");
            QApplication::processEvents();
            top = qMax(top, residentKb());
        }
        paging.push_back((top - base) / 1024.0);
        w->close();
    }
    for (int r = 0; r < runs; ++r) {
        QProcess child; // a process of its own: the peak is the photo's alone
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--photo"), dir.filePath(QStringLiteral("photo.jpg"))});
        if (!child.waitForFinished(120000))
            return 1;
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        if (out.size() != 2)
            return 1;
        photo.push_back(out[0].toDouble());
        photoPeak.push_back(out[1].toDouble());
    }
    report("open to first page (ms)", median(open), "ms", "< 300");
    report("最后一页 (ms)", median(last), "ms", "< 150");
    report("paging 200 pages, above page 1 (MB)", median(paging), "MB", "<= 50");
    report("12000x9000 photo, first screen (ms)", median(photo), "ms", "< 1000");
    report("12000x9000 photo, peak (MB)", median(photoPeak), "MB", "< 300");
    if (print) {
        const bool whole = benchPrintRows(
            runs, [&](int pages) { return benchPrintChild({QStringLiteral("--print"), scan, QString::number(pages)}); },
            "< 300");
        if (!whole)
            return 2;
    }
    return 0;
}
