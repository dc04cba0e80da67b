// An OFD package's stored parts read and written raw, for the compliance check, which
// validates each XML part against the schema its root element names and lets the user mend
// a part's text in place.
#pragma once

#include "fixdoc/fixdocument.h"

namespace fixdoc {

// One stored file of a package.
struct PackagePart {
    QString name;          // path inside the package, without a leading '/'
    QByteArray data;       // the bytes as stored (inflated)
    QString rootElement;   // local name of the root element; empty when not well-formed XML or not XML
};

// Reads every file of the package at `path` in stored order; false and *error set when it is
// not a readable zip, a part is larger than the engine reads, or it has no "OFD.xml".
FIXDOC_EXPORT bool readPackageParts(const QString& path, QList<PackagePart>* parts, QString* error = nullptr);
// The parts as a package (zip bytes, deflated, in the given order); empty and *error set when
// it cannot be written.
FIXDOC_EXPORT QByteArray packagePartsBytes(const QList<PackagePart>& parts, QString* error = nullptr);

// The stored file names of the package (zip) at `path`, read from its directory alone, without
// reading any part; false and *error set when it is not a readable zip.
FIXDOC_EXPORT bool packageEntryNames(const QString& path, QStringList* names, QString* error = nullptr);

} // namespace fixdoc
