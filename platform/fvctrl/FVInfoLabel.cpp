/*
 * A caption label that sets its own bold, dark style with a scaled font size.
 */
#include "FVInfoLabel.h"

#include "FVUtil.h"

FVInfoLabel::FVInfoLabel(const QString& caption, QLabel*)
    : QLabel(caption)
{
    setObjectName(QStringLiteral("FVInfoLabel"));
    setStyleSheet(QStringLiteral("color: #333333; font-weight: bold; font-size: %1px;").arg(FVUtil_scalePixel(13)));
}
