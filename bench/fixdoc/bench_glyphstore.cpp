// Memory of the glyph store shared by the render threads and documents: one page of text is opened,
// drawn as a thumbnail (glyphs of a few pixels) and closed again and again, each time at a slightly
// other size, so with glyphs the store has not met (documents share fonts and their glyphs). The heap in use (bytes of live allocations,
// after the free heap is handed back) is printed at checkpoints with the highest seen: the store
// is bounded at 64 MiB of masks, so the heap swings below about that and never climbs past it. The
// masks' pixels live in blocks the store maps itself, outside the heap: resident memory is printed too.
//   bench_glyphstore [documents]
#include "fixdoc/fixdocument.h"
#include "../support/benchdocs.h"
#include "../support/benchutil.h"

#include <QGuiApplication>
#include <cstdio>
#include <malloc.h>

static long heapInUseKb()
{
    malloc_trim(0);
    return long(mallinfo2().uordblks / 1024);
}

int main(int argc, char** argv)
{
    offscreenByDefault();
    QGuiApplication app(argc, argv);
    const int documents = argc > 1 ? qMax(4, atoi(argv[1])) : 6000;
    const QByteArray bytes = textLinesDocument(1, QStringLiteral("关于印发年度工作要点的通知"));
    std::printf("%d documents opened, drawn at about 20%% and closed in turn; heap in use at start %ld kB\n", documents,
                heapInUseKb());
    long highest = 0;
    for (int n = 1; n <= documents; ++n) {
        auto doc = fixdoc::Document::openData(bytes, QStringLiteral("g.ofd"));
        if (!doc || doc->render(1, 0.2 + n % 1000 * 0.0005).isNull()) {
            std::fprintf(stderr, "the document did not render\n");
            return 1;
        }
        doc.reset();
        const bool checkpoint = n % (documents / 4) == 0;
        if (n % 200 == 0 || checkpoint) {
            const long kb = heapInUseKb();
            highest = qMax(highest, kb);
            if (checkpoint)
                std::printf("after %6d documents: heap in use %7ld kB, highest so far %7ld kB; resident %7ld kB\n", n, kb,
                            highest, residentKb());
        }
    }
    return 0;
}
