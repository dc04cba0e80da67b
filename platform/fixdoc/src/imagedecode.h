#ifndef FIXDOC_IMAGEDECODE_H
#define FIXDOC_IMAGEDECODE_H

#include <QByteArray>
#include <QImage>
#include <QString>

namespace fixdoc {
// The most pixels one image may decode to; larger pictures are refused, not decoded.
constexpr qint64 kMaxImagePixels = 200LL * 1000 * 1000;
// PNG, JPEG, BMP, TIFF, GIF through QImageReader, JBIG2 through jbig2dec. Null on failure.
// With a valid `drawn` size (device pixels), JPEG decodes at the smallest of libjpeg's M/8
// steps that still covers it (the rest decode whole); *full tells whether the result has the
// picture's own size.
QImage decodeImage(const QByteArray& data, const QString& formatHint = QString(),
                   const QByteArray& jbig2Globals = QByteArray(), const QSize& drawn = QSize(),
                   bool* full = nullptr);
class Package;
// The package part `path` decoded as decodeImage does; JPEG parts are inflated and decoded piece
// by piece (the inflating on a thread of its own for large parts), and pictures larger than
// `drawn` are averaged down to it, so that neither the whole file nor a larger picture is held.
QImage decodeImagePart(const Package& pkg, const QString& path, const QString& formatHint = QString(),
                       const QByteArray& jbig2Globals = QByteArray(), const QSize& drawn = QSize(),
                       bool* full = nullptr);
// `globals`: embedded-format global segments (page association 0) the page's segments refer to.
QImage decodeJbig2(const QByteArray& data, const QByteArray& globals = QByteArray());
}

#endif
