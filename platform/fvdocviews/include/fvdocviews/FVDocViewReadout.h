#pragma once
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>

class FVDocViewScene;

// The pointer readout that the reader page views share: a tool tip telling where the pointer
// rests (viewport, page pixels, page units, millimetres, page area), or with the selection
// tool who wrote the annotation under it; Ctrl+C copies a showing tip under the move tool.
namespace FVDocViewReadout {

// The coordinate text; page units and millimetres in printf's 'g' form.
QString coordinateText(const QPoint& pos, int page, const QPoint& viewPagePos, const QPointF& pagePos,
                       const QPointF& mmPos, const QRect& area);
// Shows, replaces or hides the tip for a viewport position of `view`; showMousePos answers the
// host's "ShowMousePos" setting. Outside every page the tip is left as it is.
void showCoordinate(FVDocViewScene* view, const QPoint& pos, const std::function<bool()>& showMousePos);
// The view's Ctrl+C: false when the view is not on the move tool (the caller copies as the base
// view does); else a showing tip goes to the clipboard and the answer is true.
bool copyTip(const FVDocViewScene* view);

} // namespace FVDocViewReadout
