// Run: QT_QPA_PLATFORM=offscreen fuzz_fixdoc corpus/ <samples>/ofd/
#include "fixdoc/fixdocument.h"

#include <QGuiApplication>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    auto doc = fixdoc::Document::openData(bytes, QStringLiteral("f.ofd"));
    if (doc) {
        doc->render(1, 0.25);
        doc->pageText(1);
    }
    return 0;
}
