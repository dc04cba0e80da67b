/*
 * A dock widget whose content and thumbnail update hooks do nothing here.
 */
#include "FVPanel.h"

FVPanel::FVPanel(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags)
{
}

void FVPanel::OnUpdateContent() {}

void FVPanel::setThumbnailPage(long, QPointF) {}

void FVPanel::updateThumbnailView() {}
