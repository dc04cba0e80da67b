#pragma once
// Ribbon state that the document windows with a page view and a zoom box share: the ribbon's
// loading, the zoom, page and mouse-tool controls, written through the window's updateControlProp.

#include <QString>

class FVChildFrame;
class UILoad;

// Loads the ribbon description that the resource lookup finds under `ribbonFile` into a new
// loader (a child of `window`, which offers each control to the plug-ins), fixes the bar to the
// theme's ribbon height and adds it to the window as a tool bar. The window keeps loader->bar()
// as its ribbon and connects its dispatcher; the bar is null when nothing was built.
UILoad* FVRibbon_load(FVChildFrame* window, const QString& ribbonFile);

// Zoom-out and zoom-in enabled while `scale` is off 0.1 and 64.0; the fixed-mode buttons (actual
// size, fit width, fit height, fit page) checked for `zoomMode` 1 to 4.
void FVRibbon_showZoomLimits(FVChildFrame* window, float scale, int zoomMode);
// The percentage typed or chosen in zoom box `id`, with or without "%", kept within 10..6400 (text
// that is no number gives 10); false when the window's ribbon has no such box or it is empty.
bool FVRibbon_readZoomBox(const FVChildFrame* window, const QString& id, float* percent);
// Shows `percent` in zoom box `id` as "250.0%".
void FVRibbon_writeZoomBox(FVChildFrame* window, const QString& id, float percent);
// `scale` as a percentage moved by `step` points, kept within 10..6400.
float FVRibbon_steppedZoomPercent(float scale, float step);
// The page buttons, the page field (taking 1..count, one validator) and "共%1页" for page
// `current` of `count`.
void FVRibbon_showPage(FVChildFrame* window, int current, int count);
// The move (tool 0), select (3) and seal (4) buttons, the one of `tool` checked.
void FVRibbon_showTool(FVChildFrame* window, int tool);
