#ifndef OPGXMLWRITER_H
#define OPGXMLWRITER_H

#include "OPGCoreGlobal.h"
#include <QByteArray>

class QDomDocument;

// Serialises the package's XML files byte-stably: UTF-8, the standard declaration,
// one space per level, attributes in the format's order and unknown ones by name.
// The DOM's own attribute order depends on the process's hash seed.
class FVOPGCORE_EXPORT OPGXmlWriter
{
public:
    static QByteArray toBytes(const QDomDocument& document, int indent = 1);
};

#endif
