// How much of a grabbed picture of a window or page view is drawn.
#pragma once
#include <QImage>

// Pixels darker than grey level `below` in `img`, every second one of every second row.
inline int fvInkPixels(const QImage& img, int below)
{
    int ink = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (qGray(img.pixel(x, y)) < below)
                ++ink;
    return ink;
}
