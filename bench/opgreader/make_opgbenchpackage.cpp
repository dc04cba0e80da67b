// Writes the reader's timing package: make_opgbenchpackage <out.opg> [pages per component]
#include "opgbenchpackage.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Drawing the PDF components needs a platform, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_opgbenchpackage <out.opg> [pages per component]\n");
        return 2;
    }
    OpgBench::PackageShape shape;
    if (argc > 2)
        shape.pagesPerComponent = qMax(1, QString::fromLocal8Bit(argv[2]).toInt());
    const QByteArray bytes = OpgBench::benchPackage(shape);
    if (bytes.isEmpty() || !OpgTest::writeFile(QString::fromLocal8Bit(argv[1]), bytes)) {
        std::fprintf(stderr, "make_opgbenchpackage: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %lld bytes\n", argv[1], static_cast<long long>(bytes.size()));
    return 0;
}
