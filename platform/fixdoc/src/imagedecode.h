#ifndef FIXDOC_IMAGEDECODE_H
#define FIXDOC_IMAGEDECODE_H

#include <QByteArray>
#include <QImage>
#include <QString>

namespace fixdoc {
// PNG, JPEG, BMP, TIFF, GIF through QImageReader, JBIG2 through jbig2dec. Null on failure.
QImage decodeImage(const QByteArray& data, const QString& formatHint = QString());
QImage decodeJbig2(const QByteArray& data);
}

#endif
