/*
 * Loads shared libraries by file name from one folder and looks up single functions in them. The
 * folder is the one FV_MODULE_DIR names, or else the folder of the binary that contains this code.
 */
#include "fvbase/module.h"

#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

namespace fvbase {

QString libraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&libraryFolder), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

QString moduleFolder()
{
    const QString env = qEnvironmentVariable("FV_MODULE_DIR");
    return env.isEmpty() ? libraryFolder() : env;
}

QFunctionPointer moduleFunction(const QString& fileName, const char* symbol, QString* why)
{
    // A module already loaded is found again by the loader without reading it.
    QLibrary lib(moduleFolder() + QLatin1Char('/') + fileName);
    if (!lib.load()) {
        if (why)
            *why = lib.errorString();
        return nullptr;
    }
    // QLibrary's destructor does not unload the library, so the pointer stays usable after lib
    // goes out of scope.
    const QFunctionPointer fn = lib.resolve(symbol);
    if (!fn && why)
        *why = QStringLiteral("%1 has no function %2").arg(lib.fileName(), QString::fromLatin1(symbol));
    return fn;
}

} // namespace fvbase
