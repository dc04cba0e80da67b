/*
 * Loads ribbon nodes as UILoad does, but skips a node whose id FVFixedChildFrame reports as
 * removed for this main window.
 */
#include "FixedFrameUILoad.h"
#include "FVFixedChildFrame.h"

FixedFrameUILoad::FixedFrameUILoad(FVMainWindow* mainWindow, QObject* parent)
    : UILoad(parent), m_mainWindow(mainWindow)
{
}

void FixedFrameUILoad::loadChildNode(QDomElement& node, QObject* parent)
{
    if (FVFixedChildFrame::ribbonToolRemoved(m_mainWindow, node.attribute(QStringLiteral("id"))))
        return;
    UILoad::loadChildNode(node, parent);
}
