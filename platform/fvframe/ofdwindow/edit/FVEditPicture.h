#pragma once
#include <QSize>
#include <QString>

class QWidget;

// Pictures the user picks for placing or replacing, checked from their header alone.
namespace FVEditPicture {

// Largest picture taken, in pixels (width × height).
constexpr qint64 kMaxPixels = 100000000;

// Empty when `path` is a picture of at most kMaxPixels; otherwise why not, for the user.
// `size` receives the header's size (invalid when unknown). Nothing is decoded.
QString refusal(const QString& path, QSize* size = nullptr);

// True when the picture may be used; otherwise a "提示" notice names the file and the reason.
bool acceptOrTell(QWidget* parent, const QString& path, QSize* size = nullptr);

} // namespace FVEditPicture
