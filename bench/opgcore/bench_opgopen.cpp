// Opening packages whose description names one failing entry many times: the median time
// of opening each, which should stay far below 100 ms.
#include "OPGDocument.h"
#include "benchutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    offscreenByDefault();
    QGuiApplication app(argc, argv);
    QStringList paths = app.arguments().mid(1);
    if (paths.isEmpty()) {
        for (const char* seed : {"many-components-bad-crc", "repeated-failing-components"})
            paths << QStringLiteral(FV_PACKAGE_SEEDS "/") + QLatin1String(seed);
    }
    for (const QString& path : paths) {
        std::vector<double> ms;
        bool opened = false;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            OPGDocument doc;
            opened = doc.open(path);
            doc.close();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%-60s opened %d  median %.1f ms  peak %ld MB\n", qPrintable(path), int(opened), median(ms),
                    peakMb());
    }
    return 0;
}
