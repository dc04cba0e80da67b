/*
 * Vets a picked image through QImageReader and turns a refusal into a notice for the user.
 */
#include "FVEditPicture.h"
#include "FVMessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

namespace FVEditPicture {

QString refusal(const QString& path, QSize* size)
{
    QImageReader reader(path);
    // The content decides the format, so a misleading extension alone does not get a picture
    // refused.
    reader.setDecideFormatFromContent(true);
    const QSize s = reader.canRead() ? reader.size() : QSize();
    if (size)
        *size = s;
    if (!reader.canRead() || !s.isValid() || s.isEmpty())
        return QCoreApplication::translate("FVEditPicture", "不是可以读取的图片");
    // Widening comes first because 50000 × 50000 is 2500000000, too large for a 32-bit int.
    // Exactly 10000 × 10000 still passes.
    if (qint64(s.width()) * s.height() > kMaxPixels)
        return QCoreApplication::translate("FVEditPicture", "图片为 %1 × %2 像素，超过一亿像素的上限")
            .arg(s.width())
            .arg(s.height());
    return QString();
}

bool acceptOrTell(QWidget* parent, const QString& path, QSize* size)
{
    const QString why = refusal(path, size);
    if (why.isEmpty())
        return true;
    // The two-argument arg() fills both places in one pass, so a "%2" inside a file name stays as
    // it is.
    FVMessageBox::information(parent, QCoreApplication::translate("FVEditPicture", "提示"),
                              QCoreApplication::translate("FVEditPicture", "无法使用图片“%1”：%2。")
                                  .arg(QFileInfo(path).fileName(), why),
                              0x400, 1);
    return false;
}

} // namespace FVEditPicture
