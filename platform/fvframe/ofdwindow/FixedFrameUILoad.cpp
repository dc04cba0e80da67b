/*
 * Skips a ribbon node when the base loader would, or when its id is among the window's removed
 * tools.
 */
#include "FixedFrameUILoad.h"
#include "FVFixedChildFrame.h"

FixedFrameUILoad::FixedFrameUILoad(FVMainWindow* mainWindow, QObject* parent)
    : UILoad(parent), m_mainWindow(mainWindow)
{
}

bool FixedFrameUILoad::leavesOut(const QDomElement& node) const
{
    return UILoad::leavesOut(node)
           || FVFixedChildFrame::ribbonToolRemoved(m_mainWindow, node.attribute(QStringLiteral("id")));
}
