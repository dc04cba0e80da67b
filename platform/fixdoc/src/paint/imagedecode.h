#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

namespace fixdoc {
// The most pixels a picture may declare; larger ones are refused before anything is decoded.
constexpr qint64 kMaxImagePixels = 200LL * 1000 * 1000;
// The most bytes one decoded picture may take (at four bytes a pixel): PNG and JPEG decode at
// most this large, averaged down; formats that only decode whole are refused above it.
constexpr qint64 kMaxDecodeBytes = 96LL * 1024 * 1024;
// PNG through libpng, JPEG through libjpeg, BMP, TIFF, GIF through QImageReader, JBIG2 through
// jbig2dec. Null on failure. With a valid `drawn` size (device pixels), PNG decodes row by row
// straight to it, JPEG at the smallest of libjpeg's M/8 steps that still covers it, both then
// averaged down (the rest decode whole); *full tells whether the result has the picture's own
// size.
QImage decodeImage(const QByteArray& data, const QString& formatHint = QString(),
                   const QByteArray& jbig2Globals = QByteArray(), const QSize& drawn = QSize(),
                   bool* full = nullptr);
// Whether the lengths a picture's file declares stay inside it: every PNG chunk (up to IEND)
// ends within the bytes, and none but the pixel data is larger than libpng's own cap on a chunk.
// Readers trust a chunk's length and read or allocate that much first, so no reader is handed a
// PNG for which this is false. Other formats are not checked here and answer true.
bool pictureLengthsBounded(const QByteArray& data);
class Package;
// The package part `path` decoded as decodeImage does; JPEG parts are inflated and decoded piece
// by piece (the inflating on a thread of its own for large parts), and pictures larger than
// `drawn` are averaged down to it, so that neither the whole file nor a larger picture is held.
QImage decodeImagePart(const Package& pkg, const QString& path, const QString& formatHint = QString(),
                       const QByteArray& jbig2Globals = QByteArray(), const QSize& drawn = QSize(),
                       bool* full = nullptr);
// While it lives, picture decodes on this thread give up (null) once `stop` answers true; scopes
// nest. `stop` is the caller's and outlives the scope.
class DecodeStopScope {
public:
    explicit DecodeStopScope(const std::function<bool()>* stop);
    ~DecodeStopScope();
    DecodeStopScope(const DecodeStopScope&) = delete;
    DecodeStopScope& operator=(const DecodeStopScope&) = delete;

private:
    const std::function<bool()>* m_previous;
};
// Whether the decode on this thread was told to stop.
bool decodeStopped();
// `globals`: embedded-format global segments (page association 0) the page's segments refer to.
QImage decodeJbig2(const QByteArray& data, const QByteArray& globals = QByteArray());
}
