#pragma once
#include "UILoad.h"

class FVMainWindow;

// The ribbon loader of the OFD window: leaves out every node that the host's "ToolEnabled"
// removes (value 2), with its whole subtree.
class FixedFrameUILoad : public UILoad
{
    Q_OBJECT
public:
    FixedFrameUILoad(FVMainWindow* mainWindow, QObject* parent);

protected:
    bool leavesOut(const QDomElement& node) const override;

private:
    FVMainWindow* m_mainWindow;
};
