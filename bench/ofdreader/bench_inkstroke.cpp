// Size of handwriting: signature-like strokes replayed through the window's "insertHandWriting"
// verb onto a blank page, then saved. Prints the path text and the file bytes each stroke adds;
// a typical signature stroke should cost a few KB.
#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVOFDRead.h"
#include "OfdChildFrame.h"
#include "fixdoc/fixdocument.h"
#include "ofdbuilder.h"

#include "../support/benchutil.h"
#include "../support/benchwindow.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

// A stroke as a mouse gives it: `points` samples 2 pixels apart along a looping line, with
// pressure between 0.5 and 0.8 ("x,y,p;" items, p in hundredths).
static QString signatureStroke(int points, int seed)
{
    QString text;
    for (int i = 0; i < points; ++i) {
        const double t = i / 12.0 + seed;
        const int x = 40 + i * 2 + int(18 * std::cos(t * 1.7));
        const int y = 120 + int(40 * std::sin(t) + 12 * std::sin(t * 3.1));
        text += QStringLiteral("%1,%2,%3;").arg(x).arg(y).arg(50 + int(15 + 15 * std::sin(t * 0.7)));
    }
    return text;
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    const int strokes = argc > 1 ? atoi(argv[1]) : 10;
    const int points = argc > 2 ? atoi(argv[2]) : 250;
    quietWindowSettings();
    FVMainWindow mw;
    mw.resize(1400, 1000);
    mw.show();
    FVOFDRead plugin(&mw);
    QTemporaryDir tmp;
    OfdBuilder b;
    b.addPage(QString());
    const QString path = tmp.filePath(QStringLiteral("ink.ofd"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(b.build()) < 0)
        return 1;
    f.close();
    OfdChildFrame* w = openBenchWindow(&plugin, &mw, path, QSize(1300, 900));
    if (!w)
        return 1;
    QApplication::processEvents();
    // The package's parts unzipped, and the file as saved.
    auto unzipped = [w] {
        qint64 n = 0;
        fixdoc::Document* e = w->getDoc()->engine();
        for (const QString& part : e->partNames())
            n += e->partData(part).size();
        return n;
    };
    const qint64 before = QFileInfo(path).size(), plainBefore = unzipped();
    int done = 0;
    for (int i = 0; i < strokes; ++i)
        if (w->dynamicCall(QStringLiteral("insertHandWriting"), {1, 0, 0, 0, 0, 0, 0, 3, signatureStroke(points, i)})
                .toBool())
            ++done;
    if (!done || !w->getDoc()->save()) {
        std::fprintf(stderr, "no stroke written or not saved\n");
        return 1;
    }
    const qint64 after = QFileInfo(path).size(), plainAfter = unzipped();

    std::printf("%d strokes of %d points: %.1f KB per stroke in the package, %.1f KB per stroke in the file (zipped)\n",
                done, points, (plainAfter - plainBefore) / 1024.0 / done, (after - before) / 1024.0 / done);
    return 0;
}
