#pragma once
// Modules: parts of the suite kept out of the libraries a program links, so that what they pull
// in (OpenCV, for one) is loaded with their first use rather than at start.

#include "fvbase_global.h"

#include <QString>
#include <QtGlobal>

namespace fvbase {

// The function `symbol` of the module `fileName` (e.g. "libFVLayoutDiff.so") in moduleFolder();
// the module stays loaded for the rest of the process.
// Null, with the loader's reason in `why` when given, if the module or the symbol is missing.
FVBASE_EXPORT QFunctionPointer moduleFunction(const QString& fileName, const char* symbol, QString* why = nullptr);

// The folder this library was loaded from; empty when the loader cannot say.
FVBASE_EXPORT QString libraryFolder();

// Where modules are looked up: the folder named by FV_MODULE_DIR when set (an installation that
// keeps them apart, or a test that takes them away), else libraryFolder().
FVBASE_EXPORT QString moduleFolder();

} // namespace fvbase
