// Peak memory of pictures near and past the pixel cap, each measured in a process of its own:
// a 14000x14000 PNG (under 1 MB as a file) and a PNG whose header alone claims 30000x30000,
// converted to PDF by the converter the conversion dialog uses, and drawn as a 1,400-pixel
// thumbnail. Targets: under 300 MB for the first, under 50 MB for the second.
// Usage: bench_bigimage   (bench_bigimage <png> convert|thumbnail runs one measurement)
#include "FVDocManager.h"
#include "bigpng.h"

#include "../support/benchutil.h"

#include <fixdoc/fixdocument.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>

// A real 64x64 PNG whose header then claims `w` x `h` pixels.
static QByteArray pngClaiming(int w, int h)
{
    QByteArray png = writePng(64, 64, 2, [](int) { return QByteArray(64 * 3, '\x80'); });
    QByteArray ihdr = png.mid(16, 13);
    qToBigEndian<quint32>(quint32(w), ihdr.data());
    qToBigEndian<quint32>(quint32(h), ihdr.data() + 4);
    return png.left(8) + pngChunk("IHDR", ihdr) + png.mid(8 + 25);
}

// One measurement in this process: prints "<ok> <seconds> <peak MB>".
static int measure(const QString& png, const QString& task)
{
    QElapsedTimer t;
    t.start();
    bool ok = false;
    if (task == QLatin1String("convert")) {
        QTemporaryDir dir;
        ok = FVDocManager::documentConvert(png, dir.filePath(QStringLiteral("out.pdf")), QStringLiteral("png"),
                                           QStringLiteral("pdf"))
             == 0;
    } else {
        auto doc = fixdoc::Document::open(png);
        if (doc) {
            const QSizeF ps = doc->pageSize(1);
            ok = !doc->render(1, 1400.0 / qMax(ps.width(), ps.height())).isNull();
        }
    }
    std::printf("%d %.2f %ld\n", ok ? 1 : 0, t.nsecsElapsed() / 1e9, peakMb());
    return 0;
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QApplication app(argc, argv);
    if (argc == 3)
        return measure(QString::fromLocal8Bit(argv[1]), QString::fromLatin1(argv[2]));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QTemporaryDir dir;
    const QByteArray row = QByteArray("\xc8\x28\x28").repeated(7000) + QByteArray("\x28\x28\xc8").repeated(7000);
    const struct {
        const char* name;
        QByteArray bytes;
        long target;
    } inputs[] = {{"14000x14000 PNG", writePng(14000, 14000, 2, [&](int) { return row; }), 300},
                  {"header-only 30000x30000 PNG", pngClaiming(30000, 30000), 50}};
    for (const auto& in : inputs) {
        const QString path = dir.filePath(QStringLiteral("%1.png").arg(in.bytes.size()));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(in.bytes) != in.bytes.size())
            return 1;
        f.close();
        for (const char* task : {"convert", "thumbnail"}) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {path, QString::fromLatin1(task)});
            if (!p.waitForFinished(-1))
                return 2;
            const QList<QByteArray> r = p.readAllStandardOutput().trimmed().split(' ');
            std::printf("%s (%d KB), %s: %s in %s s, peak %s MB (target < %ld)\n", in.name, in.bytes.size() / 1024, task,
                        r.value(0) == "1" ? "done" : "refused", r.value(1).constData(), r.value(2).constData(),
                        in.target);
        }
    }
    return 0;
}
