// Finding a seal's picture and the seal inside a signed value, over the shared DER reader.
#pragma once

#include <QByteArray>

namespace fixdoc {

// The first OCTET STRING anywhere inside that holds a picture or a zip package.
QByteArray derFindPicture(const QByteArray& data);
// The seal structure inside a signed value (second item of the signed part), else empty.
QByteArray derSealOfSignature(const QByteArray& data);

} // namespace fixdoc
