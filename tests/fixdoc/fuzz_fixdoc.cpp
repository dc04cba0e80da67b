// Run: QT_QPA_PLATFORM=offscreen fuzz_fixdoc corpus/ <samples>/ofd/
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
    }
    return 0;
}
