#pragma once

// A program test's twin: a window of the same size in the test process takes the same steps as
// the program, so that what the program shows on the screen can be held against the twin's
// widgets in known states.

#include "xinput.h"

#include <QImage>
#include <QRect>
#include <QWidget>

namespace twinlook {

// The whole test display as the X server shows it, also saved to `file`; null on failure.
inline QImage rootShot(const QString& file)
{
    return fvXRun(QStringLiteral("import"), {"-window", "root", file})
               ? QImage(file).convertToFormat(QImage::Format_RGB32)
               : QImage();
}

// Mean difference of grey levels of two images of one size; large when the sizes differ.
inline double meanDiff(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (a.width() * a.height());
}

inline QImage grabOf(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A widget of the twin window as it shows now, and where it sits on the screen.
struct Look {
    QImage image;
    QRect rect;
};

inline Look lookOf(QWidget* w) { return {grabOf(w), QRect(w->mapToGlobal(QPoint(0, 0)), w->size())}; }

// True when the region of `shot` that `now` covers is nearer to `now` than to `other`.
inline bool showsRather(const QImage& shot, const Look& now, const Look& other)
{
    const QImage region = shot.copy(now.rect);
    return meanDiff(region, now.image) < meanDiff(region, other.image);
}

} // namespace twinlook
