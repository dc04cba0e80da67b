// Checks every signature of an OFD file with the software seal component in a process of its own,
// so that a test can run it against another library folder. A test helper.
//   fixdoc_verify <file>
// Prints one line per signature: the status number, a tab, then the changed file for Modified or
// the message otherwise, in UTF-8.
// Exit status: 0 checked, 2 bad arguments, 4 the file did not open.
#include "fixdoc/fixdocument.h"

#include "OESFunctionTable.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QString error;
    auto doc = fixdoc::Document::open(QString::fromLocal8Bit(argv[1]), &error);
    if (!doc) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 4;
    }
    for (int i = 0; i < doc->signatures().size(); ++i) {
        const fixdoc::SignatureCheck c = doc->checkSignature(i, FVOES_functionTable());
        const QString what = c.status == fixdoc::SignatureCheck::Modified ? c.file : c.message;
        std::printf("%d\t%s\n", int(c.status), what.toUtf8().constData());
    }
    return 0;
}
