// Renders one page in a process with only a QCoreApplication, as a renderer without a display
// does, and writes it as a PNG. A test helper.
//   fixdoc_corerender <file> <page> <scale> <out.png>
// Exit status: 0 written, 2 bad arguments, 4 the file did not open, 5 the render failed.
#include "fixdoc/fixdocument.h"

#include <QCoreApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return 2;
    QString error;
    auto doc = fixdoc::Document::open(QString::fromLocal8Bit(argv[1]), &error);
    if (!doc) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 4;
    }
    const QImage img = doc->render(std::atoi(argv[2]), std::atof(argv[3]));
    return !img.isNull() && img.save(QString::fromLocal8Bit(argv[4]), "PNG") ? 0 : 5;
}
