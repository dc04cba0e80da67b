#pragma once

// Opens a file into a document model for a test; a failure is logged and the document
// stays empty (the test's own checks then fail).

#include "FVDocument.h"

#include <QDebug>
#include <memory>

inline std::unique_ptr<FVDocument> fvOpenDocument(const QString& path)
{
    std::unique_ptr<FVDocument> d(new FVDocument);
    QString err;
    if (!d->loadFile(path, &err))
        qWarning() << "load" << path << err;
    return d;
}
