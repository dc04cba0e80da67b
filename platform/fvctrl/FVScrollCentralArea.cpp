/*
 * A frameless scroll area that resizes its widget to fit and never shows a horizontal bar.
 */
#include "FVScrollCentralArea.h"

FVScrollCentralArea::FVScrollCentralArea(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("FVScrollCentralArea"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
