// The whole office road against the office program alone: a generated .docx (200 pages by
// default) converted by `soffice --convert-to pdf` with nothing else, then opened in the desktop
// frame as the user opens it, with the time each stage of our road took (the office program
// loading and exporting, the OFD step, the window showing the result).
// The office program runs once untimed before both. Target: the whole road under 1.3 times the
// office program alone.
// Usage: bench_officeroad [pages]
#include "FVFixedChildFrame.h"
#include "FVFrame.h"
#include "FVMessageBox.h"
#include "FVOfficeConverter.h"

#include "../support/benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    FVMessageBox::setServiceMode(true);
    const QStringList args = app.arguments();
    const int pages = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 200;

    QTemporaryDir dir;
    QProcess make;
    make.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(FV_SOURCE_DIR "/tests/wordreader/make_office_files.py"),
                                                    dir.path(), QString::number(pages)});
    if (!make.waitForFinished(300000) || make.exitCode() != 0) {
        std::fprintf(stderr, "bench_officeroad: could not write the .docx (python3-docx missing?)\n");
        return 1;
    }
    const QString docx = dir.filePath(QStringLiteral("three.docx"));
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        std::fprintf(stderr, "bench_officeroad: soffice not found (scripts/setup-deps installs LibreOffice)\n");
        return 1;
    }

    // The office program alone, with a fresh profile as our road has. `sub` names its profile
    // and output folders.
    auto officeAlone = [&](const QString& sub) {
        QProcess office;
        office.start(soffice, {QStringLiteral("--headless"),
                               QStringLiteral("-env:UserInstallation=")
                                   + QUrl::fromLocalFile(dir.filePath(sub + QStringLiteral("-profile"))).toString(),
                               QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                               dir.filePath(sub), docx});
        return office.waitForFinished(600000) && office.exitCode() == 0;
    };
    // Untimed first: on a busy machine the office program's first start in a run took up to five
    // times a later one, and only the road timed first paid it.
    if (!officeAlone(QStringLiteral("warm-up"))) {
        std::fprintf(stderr, "bench_officeroad: the office program failed alone\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    if (!officeAlone(QStringLiteral("alone"))) {
        std::fprintf(stderr, "bench_officeroad: the office program failed alone\n");
        return 1;
    }
    const double alone = t.nsecsElapsed() / 1e9;

    FVFrame frame(nullptr, false);
    frame.resize(1200, 900);
    frame.show();
    QEventLoop loop;
    double exporting = 0, officeDone = 0, result = 0, shown = 0;
    bool ok = false;
    FVOfficeConverter* converter = frame.officeConverter();
    QObject::connect(converter, &FVOfficeConverter::stageChanged, [&](const QString& stage) {
        if (stage.contains(QStringLiteral("PDF")) && exporting == 0)
            exporting = t.nsecsElapsed() / 1e9;
        if (stage.contains(QStringLiteral("OFD")) && officeDone == 0)
            officeDone = t.nsecsElapsed() / 1e9;
    });
    QObject::connect(&frame, &FVMainWindow::wps2OfdResult, &loop, [&](bool success, const QString&) {
        result = t.nsecsElapsed() / 1e9;
        ok = success;
    });
    // Shown: the window has the converted document and has drawn once.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<FVFixedChildFrame*>(frame.activeMdiChild());
        if (result > 0 && (!ok || (w && w->getDoc()))) {
            shown = t.nsecsElapsed() / 1e9;
            loop.quit();
        }
    });
    poll.start(10);
    QTimer::singleShot(900000, &loop, &QEventLoop::quit);
    t.restart();
    if (!frame.openFileByPath(docx)) {
        std::fprintf(stderr, "bench_officeroad: the frame refused the .docx\n");
        return 1;
    }
    loop.exec();
    if (!ok) {
        std::fprintf(stderr, "bench_officeroad: the conversion failed\n");
        return 1;
    }
    const double ratio = shown / alone;
    std::printf("pages %d\n", pages);
    std::printf("soffice --convert-to pdf alone  %.1f s\n", alone);
    std::printf("our road                        %.1f s (%.2fx, target < 1.3x)\n", shown, ratio);
    std::printf("  office program loading        %.1f s\n", exporting);
    std::printf("  office program exporting      %.1f s\n", officeDone - exporting);
    std::printf("  OFD step                      %.1f s\n", result - officeDone);
    std::printf("  window showing the result     %.1f s\n", shown - result);
    std::printf("peak memory                     %ld MB\n", peakMb());
    return ratio < 1.3 ? 0 : 2;
}
