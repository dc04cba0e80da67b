// GUI responsiveness during an office conversion: a generated .docx (3 pages by default) is
// opened in the desktop frame as the user opens it; a 50 ms timer on the GUI thread records how
// late it fires from the request to the conversion's result. Median of the worst lag over runs.
// Target: the worst lag under 250 ms. Usage: bench_officelag [pages] [runs]
#include "FVFrame.h"
#include "FVMessageBox.h"

#include "../support/benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

// The worst lag in ms of one conversion of `docx`, or -1 when it failed.
static qint64 worstLagOfOneRun(const QString& docx)
{
    FVFrame frame(nullptr, false);
    QElapsedTimer clock;
    qint64 last = 0, worst = 0;
    bool converting = false, ok = false;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (converting)
            worst = qMax(worst, clock.elapsed() - last - 50);
        last = clock.elapsed();
    });
    QObject::connect(&frame, &FVMainWindow::wps2OfdResult, &loop, [&](bool success, const QString&) {
        converting = false;
        ok = success;
        loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    clock.start();
    tick.start();
    converting = true;
    if (!frame.openFileByPath(docx))
        return -1;
    loop.exec();
    return ok ? worst : -1;
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    FVMessageBox::setServiceMode(true);
    const QStringList args = app.arguments();
    const int pages = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 3;
    const int runs = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 5;

    QTemporaryDir dir;
    QProcess make;
    make.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(FV_SOURCE_DIR "/tests/wordreader/make_office_files.py"), dir.path(), QString::number(pages)});
    if (!make.waitForFinished(300000) || make.exitCode() != 0) {
        std::fprintf(stderr, "bench_officelag: could not write the .docx (python3-docx missing?)\n");
        return 1;
    }
    std::vector<qint64> lags;
    for (int i = 0; i < runs; ++i) {
        const qint64 lag = worstLagOfOneRun(dir.filePath(QStringLiteral("three.docx")));
        if (lag < 0) {
            std::fprintf(stderr, "bench_officelag: the conversion failed (is soffice installed?)\n");
            return 1;
        }
        std::printf("run %d: worst GUI lag %lld ms\n", i + 1, static_cast<long long>(lag));
        lags.push_back(lag);
    }
    const double m = median(lags);
    std::printf("median worst GUI lag %.0f ms (target < 250)\n", m);
    return m < 250 ? 0 : 2;
}
