// Just enough DER walking to find a seal's picture and the seal inside a signed value.
#ifndef FIXDOC_DER_H
#define FIXDOC_DER_H

#include <QByteArray>
#include <QList>

namespace fixdoc {

struct DerItem {
    int tag = 0;
    int headerStart = 0;
    int contentStart = 0;
    int length = 0;
    int end() const { return contentStart + length; }
};

// The items in data[from, to); empty on malformed input.
QList<DerItem> derChildren(const QByteArray& data, int from, int to);
// The first OCTET STRING anywhere inside that holds a picture or a zip package.
QByteArray derFindPicture(const QByteArray& data);
// The seal structure inside a signed value (second item of the signed part), else empty.
QByteArray derSealOfSignature(const QByteArray& data);

} // namespace fixdoc

#endif
