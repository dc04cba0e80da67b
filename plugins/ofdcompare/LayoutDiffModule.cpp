// The image work of the layout comparison, in a module of its own: OpenCV and the numeric
// libraries it pulls in are loaded with the first layout comparison, not with the plug-in.
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A matrix over the image's own pixel rows (no copy): 8-bit, one channel for indexed and grey
// images, four (blue, green, red, alpha as stored) for 32-bit ones, three (red, green, blue) for
// RGB888; empty for any other format.
cv::Mat QImage2cvMat(const QImage& image)
{
    // Read-only formats go through constBits: bits() would copy an image the renderer still shares.
    const auto over = [&image](int type) {
        return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                       size_t(image.bytesPerLine()));
    };
    switch (image.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: return over(CV_8UC1);
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return over(CV_8UC4);
    case QImage::Format_RGB888: return over(CV_8UC3);
    default: return cv::Mat();
    }
}

// Working images of one thread, kept from page to page: fresh page-sized buffers for every
// page cost more in page faults than the comparison itself.
struct Workspace {
    cv::Mat greySource, greyCompared, darkest, lightest, other, mask, inkSource, inkCompared, labels, stats, centroids;
    std::vector<cv::Mat> channelsSource, channelsCompared;
};

Workspace& workspace()
{
    thread_local Workspace w;
    return w;
}

// One channel is already grey; other images (of `image`'s format) are turned grey into `out`.
const cv::Mat& grey(const cv::Mat& mat, const QImage& image, cv::Mat& out)
{
    if (mat.channels() == 1)
        return mat;
    cv::cvtColor(mat, out, image.format() == QImage::Format_RGB888 ? cv::COLOR_RGB2GRAY : cv::COLOR_BGR2GRAY);
    return out;
}

// Sets `out` to the pixels of `a` that no pixel of `b` within the kernel's reach matches to more
// than `levels` grey levels: anti-aliased edges and placement a pixel off count as matched.
void unmatched(const cv::Mat& a, const cv::Mat& b, const cv::Mat& kernel, int levels, cv::Mat& out)
{
    Workspace& w = workspace();
    cv::erode(b, w.darkest, kernel);
    cv::dilate(b, w.lightest, kernel);
    cv::subtract(w.darkest, a, w.darkest); // saturating: 0 where `a` is not darker
    cv::subtract(a, w.lightest, w.lightest);
    cv::max(w.darkest, w.lightest, out);
    cv::threshold(out, out, levels, 255, cv::THRESH_BINARY);
}

// Ink of `a` with no ink of `b` within the kernel's reach, added to `out`: a stroke that moved
// by less than the reach is the same stroke.
void unmatchedInk(const cv::Mat& a, const cv::Mat& b, const cv::Mat& kernel, cv::Mat& out)
{
    Workspace& w = workspace();
    cv::dilate(b, w.other, kernel);
    cv::bitwise_not(w.other, w.other);
    cv::bitwise_and(a, w.other, w.other);
    cv::bitwise_or(out, w.other, out);
}

// Adds to `out` the pixels where one colour channel of the two images differs by more than 100
// levels beyond what a neighbour explains: black text turned red keeps its grey nearly dark.
void unmatchedColour(const cv::Mat& source, const cv::Mat& compared, const cv::Mat& kernel, cv::Mat& out)
{
    if (source.channels() < 3 || source.type() != compared.type())
        return;
    Workspace& w = workspace();
    cv::split(source, w.channelsSource);
    cv::split(compared, w.channelsCompared);
    for (int c = 0; c < 3; ++c) {
        unmatched(w.channelsSource[size_t(c)], w.channelsCompared[size_t(c)], kernel, 100, w.other);
        cv::bitwise_or(out, w.other, out);
        unmatched(w.channelsCompared[size_t(c)], w.channelsSource[size_t(c)], kernel, 100, w.other);
        cv::bitwise_or(out, w.other, out);
    }
}

// Pixels where the two images differ in shape (ink, darker than mid-grey, that the other side
// lacks within `radius` pixels) or by more than 100 grey or colour levels beyond what a neighbour
// within `radius` explains; in the workspace. `source` and `compared` are the images themselves,
// `greySource` and `greyCompared` their grey forms.
cv::Mat& differenceMask(const cv::Mat& source, const cv::Mat& compared, const cv::Mat& greySource,
                        const cv::Mat& greyCompared, int radius)
{
    Workspace& w = workspace();
    const cv::Mat reach = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1));
    unmatched(greySource, greyCompared, reach, 100, w.mask);
    unmatched(greyCompared, greySource, reach, 100, w.other);
    cv::bitwise_or(w.mask, w.other, w.mask);
    unmatchedColour(source, compared, reach, w.mask);
    cv::threshold(greySource, w.inkSource, 127, 255, cv::THRESH_BINARY_INV);
    cv::threshold(greyCompared, w.inkCompared, 127, 255, cv::THRESH_BINARY_INV);
    unmatchedInk(w.inkSource, w.inkCompared, reach, w.mask);
    unmatchedInk(w.inkCompared, w.inkSource, reach, w.mask);
    return w.mask;
}

// The boxes of the mask's connected areas of `minArea` pixels or more, moved by `offset` and
// each grown by `grow` pixels on every side.
QList<QRect> grownBoxes(cv::Mat& mask, int minArea, int grow, const cv::Point& offset)
{
    Workspace& w = workspace();
    const int n = cv::connectedComponentsWithStats(mask, w.labels, w.stats, w.centroids, 8, CV_32S);
    QList<QRect> boxes;
    for (int i = 1; i < n; ++i) {
        const int* s = w.stats.ptr<int>(i);
        const int width = s[cv::CC_STAT_WIDTH], height = s[cv::CC_STAT_HEIGHT], area = s[cv::CC_STAT_AREA];
        if (area < minArea)
            continue;
        boxes.append(QRect(s[cv::CC_STAT_LEFT] + offset.x - grow, s[cv::CC_STAT_TOP] + offset.y - grow,
                           width + 2 * grow, height + 2 * grow));
    }
    return boxes;
}

// The smallest rectangle holding every pixel whose stored bytes differ between `a` and `b` (same
// size and type); empty when none.
cv::Rect changedArea(const cv::Mat& a, const cv::Mat& b)
{
    const size_t pixel = a.elemSize(), row = size_t(a.cols) * pixel;
    int top = -1, bottom = -1, left = a.cols, right = -1;
    for (int y = 0; y < a.rows; ++y) {
        const uchar* pa = a.ptr(y);
        const uchar* pb = b.ptr(y);
        if (std::memcmp(pa, pb, row) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int x = 0;
        while (x < left && std::memcmp(pa + size_t(x) * pixel, pb + size_t(x) * pixel, pixel) == 0)
            ++x;
        left = std::min(left, x);
        x = a.cols - 1;
        while (x > right && std::memcmp(pa + size_t(x) * pixel, pb + size_t(x) * pixel, pixel) == 0)
            --x;
        right = std::max(right, x);
    }
    return top < 0 ? cv::Rect() : cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

} // namespace

// The grown boxes of the areas where the two images differ on their common top-left part, in
// its pixels (see LayoutCompare.h); box growth scales with `pixelsPerUnit` (pixels per 1/96 inch).
// False with `error` set when OpenCV refused the pair. The images are worked on in place.
extern "C" __attribute__((visibility("default"))) bool
fvLayoutDiffBoxes(QImage* source, QImage* compared, double pixelsPerUnit, QList<QRect>* boxes, QString* error)
{
    try {
        cv::Mat matL = QImage2cvMat(*source);
        cv::Mat matR = QImage2cvMat(*compared);
        if (matL.empty() || matR.empty()) {
            *error = QStringLiteral("image format %1 / %2 not handled")
                         .arg(int(source->format()))
                         .arg(int(compared->format()));
            return false;
        }
        // Same physical place on both pages: what lies beyond the smaller page is the caller's.
        const cv::Rect common(0, 0, std::min(matL.cols, matR.cols), std::min(matL.rows, matR.rows));
        // At 96 dpi a stroke is a pixel or two wide; finer, an edge two pixels off is placement.
        const int radius = pixelsPerUnit >= 1.9 ? 2 : 1;
        // Equal pixels never count, whatever their neighbours: the mask is worked out only around
        // the pixels that differ, with room for the speck filter and the gap closing. Most of a
        // page seldom changes, and the whole-page passes cost more than its render.
        cv::Rect work = common;
        if (matL.type() == matR.type()) {
            const cv::Rect changed = changedArea(matL(common), matR(common));
            if (changed.empty()) {
                boxes->clear();
                return true;
            }
            const int margin = 3;
            work = cv::Rect(changed.x - margin, changed.y - margin, changed.width + 2 * margin,
                            changed.height + 2 * margin)
                   & common;
        }
        Workspace& w = workspace();
        const cv::Mat partL = matL(work), partR = matR(work);
        cv::Mat& mask = differenceMask(partL, partR, grey(partL, *source, w.greySource),
                                       grey(partR, *compared, w.greyCompared), radius);
        // Four page units at any resolution, not only at whole pixels per unit.
        *boxes = grownBoxes(mask, 3, std::max(1, int(std::lround(4 * pixelsPerUnit))), work.tl());
    } catch (const std::exception& e) {
        *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}
