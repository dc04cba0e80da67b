#ifndef FIXDOC_IMAGEDECODE_H
#define FIXDOC_IMAGEDECODE_H

#include <QByteArray>
#include <QImage>
#include <QString>

namespace fixdoc {
// PNG, JPEG, BMP, TIFF, GIF through QImageReader, JBIG2 through jbig2dec. Null on failure.
QImage decodeImage(const QByteArray& data, const QString& formatHint = QString(),
                   const QByteArray& jbig2Globals = QByteArray());
// `globals`: embedded-format global segments (page association 0) the page's segments refer to.
QImage decodeJbig2(const QByteArray& data, const QByteArray& globals = QByteArray());
}

#endif
