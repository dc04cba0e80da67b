// The pointer readout of the OFD page view, through the readout the reader views share.
#include "FVDocViewReadout.h"
#include "FVFixedDocViewScene.h"
#include "FVMainWindow.h"

#include <QHelpEvent>

QString FVFixedDocViewScene::readoutText(const QPoint& pos, int page, const QPoint& viewPagePos, const QPointF& pagePos,
                                         const QPointF& mmPos, const QRect& area)
{
    return FVDocViewReadout::coordinateText(pos, page, viewPagePos, pagePos, mmPos, area);
}

void FVFixedDocViewScene::showCoordinate(QPoint pos)
{
    FVDocViewReadout::showCoordinate(this, pos, [this] {
        return m_mainWindow
               && m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("ShowMousePos")})
                      .toBool();
    });
}

void FVFixedDocViewScene::copyShortCut()
{
    if (!FVDocViewReadout::copyTip(this))
        FVDocViewScene::copyShortCut();
}

// Tool-tip requests land on the viewport, whose events the scroll area does not pass to event().
bool FVFixedDocViewScene::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        showCoordinate(static_cast<QHelpEvent*>(e)->pos());
        return true;
    }
    return FVDocViewScene::viewportEvent(e);
}
