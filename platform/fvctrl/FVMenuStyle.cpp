/*
 * Builds the style sheet text for a QMenu, scaling item height and paddings to pixels on the way
 * in, so callers pass rightPadding unscaled.
 */
#include "FVMenuStyle.h"
#include "FVUtil.h"

QString FVMenu_styleSheet(int rightPadding, bool greyDisabled)
{
    QString style = QStringLiteral("QMenu{background-color:rgb(245,245,245);border:1px solid rgb(125,125,125);"
                                   "border-radius:3px;padding:3px 3px;}"
                                   "QMenu::item{height:%1px;color:#000000;padding-left:%2px;padding-right:%3px;}"
                                   "QMenu::item:selected{color:#000000;background-color:#568FFF;}")
                        .arg(FVUtil_scalePixel(30))
                        .arg(FVUtil_scalePixel(20))
                        .arg(FVUtil_scalePixel(rightPadding));
    // Appended last, so a disabled item under the cursor keeps the grey look instead of the
    // selected colours.
    if (greyDisabled)
        style += QStringLiteral("QMenu::item:!enabled{color:grey;background-color:#E6E6E6;}");
    return style;
}
