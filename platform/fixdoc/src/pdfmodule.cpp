// The PDF backend lives in a module beside this library, so that poppler and the libraries it
// pulls in are loaded with the first PDF opened rather than with every program that links the engine.
#include "backend.h"
#include "log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

namespace fixdoc {

namespace {

using OpenPdf = Backend* (*)(const QByteArray&, const QString&, QString*);
using PdfLocked = bool (*)(const QString&);

// The folder of the library this code is in; empty when the loader cannot say.
QString ownFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ownFolder), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

struct PdfModule {
    OpenPdf open = nullptr;
    PdfLocked locked = nullptr;
    QString why;   // the loader's reason when open is null
};

// Loaded once per process and never unloaded (backends made by it may live until exit).
const PdfModule& pdfModule()
{
    static const PdfModule module = []() {
        PdfModule m;
        QLibrary lib(ownFolder() + QStringLiteral("/libBTDocFixPdf.so"));
        if (lib.load()) {
            m.open = reinterpret_cast<OpenPdf>(lib.resolve("fixdocOpenPdfWithPassword"));
            m.locked = reinterpret_cast<PdfLocked>(lib.resolve("fixdocPdfLocked"));
        }
        if (!m.open || !m.locked) {
            m.open = nullptr;
            m.locked = nullptr;
            m.why = lib.errorString();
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

bool pdfNeedsPassword(const QString& path)
{
    const PdfModule& m = pdfModule();
    return m.locked && m.locked(path);
}

} // namespace fixdoc
