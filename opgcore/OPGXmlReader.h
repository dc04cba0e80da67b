#ifndef OPGXMLREADER_H
#define OPGXMLREADER_H

#include "OPGCoreGlobal.h"
#include <QByteArray>
#include <QString>

class QDomDocument;

// Reads the package's XML files into a DOM, refusing those whose declared entities would
// expand them beyond what any package description holds (an XML bomb).
class FVOPGCORE_EXPORT OPGXmlReader {
public:
    // Text and attribute characters a document may hold once its entities are expanded: a
    // description of thousands of components is a few million.
    static const qint64 MaxExpandedCharacters;

    // QDomDocument::setContent without namespace processing; false with the reason in error.
    static bool read(QDomDocument* document, const QByteArray& bytes, QString* error = nullptr);
};

#endif
