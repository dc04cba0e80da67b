// Office conversion speed: a generated .docx of many pages (100 by default) turned into PDF by
// the office program, then into OFD by our converter, each step timed apart, with our step's
// pages per second and peak memory (measured in a process of its own).
// Targets on 2 cores: under 90 s in all, our step at least 5 pages/s, peak under 400 MB.
// Usage: bench_office [pages]   (bench_office --ofd <pdf> <ofd> runs our step alone)
#include "FVDocManager.h"

#include "../support/benchutil.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

// Our step in this process: prints "<rc> <seconds> <peak MB>".
static int ourStep(const QString& pdf, const QString& ofd)
{
    QElapsedTimer t;
    t.start();
    const int rc = FVDocManager::documentConvert(pdf, ofd, QStringLiteral("pdf"), QStringLiteral("ofd"), 1,
                                                 QStringLiteral("*"), 0.0f);
    std::printf("%d %.2f %ld\n", rc, t.nsecsElapsed() / 1e9, peakMb());
    return rc;
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--ofd"))
        return ourStep(args.at(2), args.at(3));
    const int pages = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 100;

    QTemporaryDir dir;
    QProcess make;
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(FV_SOURCE_DIR "/tests/wordreader/make_office_files.py"), dir.path(), QString::number(pages)});
    if (!make.waitForFinished(300000) || make.exitCode() != 0) {
        std::fprintf(stderr, "bench_office: could not write the .docx (python3-docx missing?)\n");
        return 1;
    }
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        std::fprintf(stderr, "bench_office: soffice not found (scripts/setup-deps installs LibreOffice)\n");
        return 1;
    }

    QElapsedTimer t;
    t.start();
    QProcess office;
    office.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                           QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                           QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(),
                           dir.filePath(QStringLiteral("three.docx"))});
    if (!office.waitForFinished(600000) || office.exitCode() != 0) {
        std::fprintf(stderr, "bench_office: the office step failed\n");
        return 1;
    }
    const double officeSeconds = t.nsecsElapsed() / 1e9;
    const QString pdf = dir.filePath(QStringLiteral("three.pdf"));
    auto doc = fixdoc::Document::open(pdf);
    const int pdfPages = doc ? doc->pageCount() : 0;
    doc.reset();

    QProcess ours;
    ours.start(app.applicationFilePath(), {QStringLiteral("--ofd"), pdf, dir.filePath(QStringLiteral("three.ofd"))});
    if (!ours.waitForFinished(600000) || ours.exitCode() != 0) {
        std::fprintf(stderr, "bench_office: our step failed: %s\n", ours.readAll().constData());
        return 1;
    }
    const QList<QByteArray> r = ours.readAllStandardOutput().trimmed().split(' ');
    const double ourSeconds = r.value(1).toDouble();
    const long peak = r.value(2).toLong();
    const double perSecond = ourSeconds > 0 ? pdfPages / ourSeconds : 0;
    const double total = officeSeconds + ourSeconds;
    std::printf("pages %d (PDF %d)\n", pages, pdfPages);
    std::printf("office step  %.1f s\n", officeSeconds);
    std::printf("our step     %.1f s, %.1f pages/s (target >= 5)\n", ourSeconds, perSecond);
    std::printf("peak memory  %ld MB (target < 400)\n", peak);
    std::printf("total        %.1f s (target < 90)\n", total);
    return total < 90 && perSecond >= 5 && peak < 400 ? 0 : 2;
}
