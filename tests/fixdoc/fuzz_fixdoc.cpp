// Run: QT_QPA_PLATFORM=offscreen fuzz_fixdoc corpus/ <samples>/ofd/ <samples>/pdf/
// A PDF input is also read as the editor reads it: annotations, signatures and their values.
#include "fixdoc/fixdocument.h"
#include "fuzzapp.h"

#include <cstdint>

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
    }
    return 0;
}
