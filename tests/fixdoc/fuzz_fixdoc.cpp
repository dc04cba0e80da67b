// Run: QT_QPA_PLATFORM=offscreen fuzz_fixdoc corpus/ <samples>/ofd/ <samples>/pdf/
// A PDF input is also read as the editor reads it: annotations, signatures and their values,
// and converted into OFD as 从文件新建 does, whose first page is then drawn.
#include "fixdoc/fixdocument.h"
#include "fuzzapp.h"

#include <cstdint>

namespace {

// The first pages only: a hostile file's cost is in one page, and short runs keep the fuzzer fast.
void convert(const fixdoc::Document& pdf)
{
    QList<int> pages;
    for (int p = 1; p <= qMin(pdf.pageCount(), 3); ++p)
        pages << p;
    if (pages.isEmpty())
        return;
    auto ofd = fixdoc::Document::convertToOfd(pdf, pages);
    if (ofd) {
        ofd->render(1, 0.25);
        ofd->pageText(1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fvFuzzApp();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    auto doc = fixdoc::Document::openData(bytes, QStringLiteral("f.ofd"));
    if (doc) {
        doc->render(1, 0.25);
        doc->pageText(1);
        doc->annotations(1);
        const int signatures = doc->signatures().size();
        for (int i = 0; i < qMin(signatures, 4); ++i) {
            doc->signedValue(i);
            doc->sealImage(i);
        }
        if (doc->format() == fixdoc::Format::Pdf)
            convert(*doc);
    }
    return 0;
}
