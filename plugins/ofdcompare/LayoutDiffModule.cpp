// The image work of the layout comparison, in a module of its own: OpenCV and the numeric
// libraries it pulls in are loaded with the first layout comparison, not with the plug-in.
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

// A matrix over the image's own pixel rows (no copy): 8-bit, one channel for indexed and grey
// images, four (blue, green, red, alpha as stored) for 32-bit ones, three for RGB888, which is
// turned to blue-green-red order in place; empty for any other format.
cv::Mat QImage2cvMat(QImage& image)
{
    const auto over = [&image](int type) {
        return cv::Mat(image.height(), image.width(), type, image.bits(), size_t(image.bytesPerLine()));
    };
    switch (image.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: return over(CV_8UC1);
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return over(CV_8UC4);
    case QImage::Format_RGB888: {
        cv::Mat mat = over(CV_8UC3);
        cv::cvtColor(mat, mat, cv::COLOR_RGB2BGR);
        return mat;
    }
    default: return cv::Mat();
    }
}

// One channel is already grey.
cv::Mat grey(const cv::Mat& mat)
{
    if (mat.channels() == 1)
        return mat;
    cv::Mat out;
    cv::cvtColor(mat, out, cv::COLOR_BGR2GRAY);
    return out;
}

// Scales one matrix to the other's size when they differ: the taller one down to the other, or
// with equal heights the source to the compared size.
void equaliseSizes(cv::Mat& source, cv::Mat& compared)
{
    if (source.size() == compared.size())
        return;
    if (compared.rows < source.rows || compared.rows == source.rows)
        cv::resize(source, source, compared.size(), 0, 0, cv::INTER_LINEAR);
    else
        cv::resize(compared, compared, source.size(), 0, 0, cv::INTER_LINEAR);
}

// Pixels whose grey values differ by more than 100, single specks removed and small gaps closed.
cv::Mat differenceMask(const cv::Mat& source, const cv::Mat& compared)
{
    cv::Mat mask;
    cv::absdiff(grey(source), grey(compared), mask);
    cv::threshold(mask, mask, 100, 255, cv::THRESH_BINARY);
    cv::medianBlur(mask, mask, 3);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3), cv::Point(-1, -1));
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 2, cv::BORDER_REPLICATE);
    return mask;
}

// The boxes of the mask's outer contours, each grown by 4 pixels on every side.
QList<QRect> grownBoxes(cv::Mat& mask)
{
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
    QList<QRect> boxes;
    for (const std::vector<cv::Point>& contour : contours) {
        std::vector<cv::Point> polygon;
        cv::approxPolyDP(contour, polygon, 3.0, true);
        const cv::Rect r = cv::boundingRect(polygon);
        boxes.append(QRect(r.x - 4, r.y - 4, r.width + 8, r.height + 8));
    }
    return boxes;
}

} // namespace

// The grown boxes of the areas where the two images differ (see LayoutCompare.h); false with
// `error` set when OpenCV refused the pair. The images are worked on in place.
extern "C" __attribute__((visibility("default"))) bool fvLayoutDiffBoxes(QImage* source, QImage* compared,
                                                                         QList<QRect>* boxes, QString* error)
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
        equaliseSizes(matL, matR);
        cv::Mat mask = differenceMask(matL, matR);
        *boxes = grownBoxes(mask);
    } catch (const std::exception& e) {
        *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}
