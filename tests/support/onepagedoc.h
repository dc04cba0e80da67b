// The smallest document of each kind the program opens at start.
#ifndef FV_TEST_ONEPAGEDOC_H
#define FV_TEST_ONEPAGEDOC_H

#include "handmadepdf.h"
#include "ofdbuilder.h"

#include <QString>

// A one-page document: "pdf" gives the Hello PDF, anything else a blank OFD page.
inline QByteArray onePageDocument(const QString& kind)
{
    if (kind == QLatin1String("pdf"))
        return helloPdf();
    OfdBuilder b;
    b.addPage(QString());
    return b.build();
}

#endif
