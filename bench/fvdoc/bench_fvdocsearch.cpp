// The find dialog's search over a whole document as a whole process, the counterpart of pdftotext
// for bench_render's search section: it opens the file, searches every page for the word as the
// find dialog does (FVDocTextManager::searchDoc) and prints the hits. Not a user command.
// The search needs no widgets nor a display: it runs under a QCoreApplication, the least
// application its code runs under (the dialog's process holds a QApplication besides).
//   bench_fvdocsearch file word
// Exit status: 0 found, 2 bad arguments, 4 the file did not open, 5 nothing found.
#include "FVDocTextManager.h"
#include "FVDocument.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_fvdocsearch file word\n");
        return 2;
    }
    FVDocument doc;
    if (!doc.loadFile(QString::fromLocal8Bit(argv[1])))
        return 4;
    FVDocTextManager* tm = doc.getTextManager();
    const QList<FVTextInfo*> hits = tm ? tm->searchDoc(QString::fromLocal8Bit(argv[2]), 0, 0) : QList<FVTextInfo*>();
    std::printf("%d\n", int(hits.size()));
    for (FVTextInfo* h : hits)
        FVDocTextManager::freeChain(h);
    return hits.isEmpty() ? 5 : 0;
}
