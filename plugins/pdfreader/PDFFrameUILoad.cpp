#include "PDFFrameUILoad.h"
#include "FVFixedChildFrame.h"

PDFFrameUILoad::PDFFrameUILoad(FVMainWindow* mainWindow, QObject* parent) : UILoad(parent), m_mainWindow(mainWindow) {}

void PDFFrameUILoad::loadChildNode(QDomElement& node, QObject* parent)
{
    if (FVFixedChildFrame::ribbonToolRemoved(m_mainWindow, node.attribute(QStringLiteral("id"))))
        return;
    UILoad::loadChildNode(node, parent);
}
