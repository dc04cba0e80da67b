/*
 * Builds a menu style sheet whose row height and side paddings follow the screen scale, while the
 * border, corner radius and outer padding stay in fixed pixels.
 */
#ifndef OPGMENUSTYLE_H
#define OPGMENUSTYLE_H

#include "FVUtil.h"

#include <QCoreApplication>
#include <QString>

// The style sheet of the package window's context menus; rightPadding in design pixels.
inline QString opgMenuStyle(int rightPadding)
{
    // Each arg() replaces the lowest-numbered marker still left, so the calls must keep this
    // order: row height, left padding, right padding.
    return QCoreApplication::translate("OPGChildFrame",
                                       "QMenu{background-color:rgb(245,245,245);border:1px solid rgb(125,125,125);"
                                       "border-radius:3px;padding:3px 3px;}"
                                       "QMenu::item{height:%1px;color:#000000;padding-left:%2px;padding-right:%3px;}"
                                       "QMenu::item:selected{color:#000000;background-color:#568FFF;}")
        .arg(FVUtil_scalePixel(30))
        .arg(FVUtil_scalePixel(20))
        .arg(FVUtil_scalePixel(rightPadding));
}

#endif
