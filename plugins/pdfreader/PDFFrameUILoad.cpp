/*
 * Leaves out of the PDF ribbon whatever the base loader drops, plus tools removed by their id.
 */
#include "PDFFrameUILoad.h"
#include "FVFixedChildFrame.h"

PDFFrameUILoad::PDFFrameUILoad(FVMainWindow* mainWindow, QObject* parent) : UILoad(parent), m_mainWindow(mainWindow) {}

bool PDFFrameUILoad::leavesOut(const QDomElement& node) const
{
    return UILoad::leavesOut(node)
           || FVFixedChildFrame::ribbonToolRemoved(m_mainWindow, node.attribute(QStringLiteral("id")));
}
