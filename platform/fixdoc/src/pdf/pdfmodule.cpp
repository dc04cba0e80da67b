// The PDF backend lives in a module beside this library, so that poppler and the libraries it
// pulls in are loaded with the first PDF opened rather than with every program that links the engine.
#include "core/backend.h"
#include "fvbase/module.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QLibrary>

namespace fixdoc {

namespace {

using OpenPdf = Backend* (*)(const QByteArray&, const QString&, QString*);
using OpenPdfFile = Backend* (*)(const QString&, const QString&, QString*);
using PdfLocked = bool (*)(const QString&);

struct PdfModule {
    OpenPdf open = nullptr;
    OpenPdfFile openFile = nullptr;
    PdfLocked locked = nullptr;
    QString why; // the loader's reason when open is null
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIXDOC_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FIXDOC_ADDRESS_SANITIZER
#endif

// Loads module `file` with its own libraries looked up first: poppler's many references to
// itself then skip the program's libraries, half the module's load time. Not under
// AddressSanitizer, whose allocator every library must keep calling.
void loadOwnLibrariesFirst(const QString& file)
{
#ifndef FIXDOC_ADDRESS_SANITIZER
    QLibrary lib(fvbase::moduleFolder() + QLatin1Char('/') + file);
    lib.setLoadHints(QLibrary::DeepBindHint);
    lib.load(); // a failure is told by moduleFunction's own load
#else
    Q_UNUSED(file);
#endif
}

// Loaded once per process and never unloaded (backends made by it may live until exit).
const PdfModule& pdfModule()
{
    static const PdfModule module = []() {
        PdfModule m;
        const QString file = QStringLiteral("libBTDocFixPdf.so");
        loadOwnLibrariesFirst(file);
        m.open = reinterpret_cast<OpenPdf>(fvbase::moduleFunction(file, "fixdocOpenPdfWithPassword", &m.why));
        if (m.open)
            m.locked = reinterpret_cast<PdfLocked>(fvbase::moduleFunction(file, "fixdocPdfLocked", &m.why));
        if (m.locked)
            m.openFile = reinterpret_cast<OpenPdfFile>(fvbase::moduleFunction(file, "fixdocOpenPdfFile", &m.why));
        if (!m.open || !m.locked || !m.openFile) {
            m.open = nullptr;
            m.openFile = nullptr;
            m.locked = nullptr;
            qCWarning(lcFixdoc) << "PDF module not loaded:" << m.why;
        }
        return m;
    }();
    return module;
}

} // namespace

std::unique_ptr<Backend> openPdf(const QByteArray& data, const QString& password, QString* error)
{
    const PdfModule& m = pdfModule();
    if (!m.open) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "无法加载 PDF 组件：%1").arg(m.why);
        return nullptr;
    }
    return std::unique_ptr<Backend>(m.open(data, password, error));
}

std::unique_ptr<Backend> openPdfFile(const QString& path, const QString& password, QString* error)
{
    const PdfModule& m = pdfModule();
    if (!m.openFile) {
        if (error)
            *error = QCoreApplication::translate("fixdoc", "无法加载 PDF 组件：%1").arg(m.why);
        return nullptr;
    }
    return std::unique_ptr<Backend>(m.openFile(path, password, error));
}

bool pdfNeedsPassword(const QString& path)
{
    const PdfModule& m = pdfModule();
    return m.locked && m.locked(path);
}

} // namespace fixdoc
