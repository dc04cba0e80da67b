// A Splash device's page on white paper.
#pragma once

#include <QImage>
#include <functional>

class SplashOutputDev;

namespace fixdoc {

// The device's page on white: RGB32 from an XBGR8 device; from an RGB8 one, RGB888, or RGB32
// where `want` asks for it and `pageImage` gives the image. On an image `pageImage` gives when
// there is one, the device keeping its bitmap for the next page; otherwise on the bitmap's own
// pixels (no copy, in the device's own form), which the device then lets go. Null when none.
QImage takeImage(SplashOutputDev* dev, const std::function<QImage(int, int, QImage::Format)>* pageImage,
                 QImage::Format want);

} // namespace fixdoc
