#pragma once
// Ribbon state that the document windows with a page view and a zoom box share: the zoom, page
// and mouse-tool controls, written through the window's updateControlProp.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class FVChildFrame;
class QObject;
class UILoad;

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

// One row of a window's ribbon dispatcher: the control ids it answers, the events that run it
// and what runs.
struct FVRibbonRow {
    QStringList ids;
    QStringList events;
    std::function<void()> action;
};

// Runs the action of the first row naming `id` when `event` is one of that row's events; an
// event of another kind does nothing. True when a row names `id`.
bool FVRibbon_dispatch(const QList<FVRibbonRow>& rows, const QString& id, const QString& event);

// Answers each control event of `loader`, a window's ribbon loader that built a bar, with
// FVRibbon_dispatch over rows(control's id); an event of a control no row names goes to `other`
// when given. The answering ends with `context`.
void FVRibbon_answer(UILoad* loader, QObject* context, std::function<QList<FVRibbonRow>(const QString& id)> rows,
                     std::function<void(const QString& id, const QString& event)> other = {});

// The rows that the windows with a page view share: mouse tools, zoom, paging, closing, exiting
// and opening another file, each running `window`'s slot of the usual name; `id` is the control
// the event came from (the zoom box reads it).
template <class Window>
QList<FVRibbonRow> FVRibbon_viewRows(Window* w, const QString& id)
{
    const QString clicked = QStringLiteral("clicked()");
    return {
        {{"ribbon_button_yidong"}, {clicked}, [w] { w->onMouseBtnaction(0); }},
        {{"ribbon_button_xuanze"}, {clicked}, [w] { w->onMouseBtnaction(3); }},
        {{"ribbon_button_bili", "page_button_bili"},
         {"editingFinished()", "currentIndexChanged(int)"},
         [w, id] { w->onScaleChange(id); }},
        {{"ribbon_button_bilijian", "page_button_bilijian"}, {clicked}, [w] { w->onScaleDown(); }},
        {{"ribbon_button_bilijia", "page_button_bilijia"}, {clicked}, [w] { w->onScaleUp(); }},
        {{"ribbon_button_sjdx", "page_button_sjdx"}, {clicked}, [w] { w->triggeredShowRate(1); }},
        {{"ribbon_button_shiying", "page_button_shiying"}, {clicked}, [w] { w->triggeredShowRate(2); }},
        {{"ribbon_button_yegao", "page_button_yegao"}, {clicked}, [w] { w->triggeredShowRate(3); }},
        {{"ribbon_button_shiyingye", "page_button_shiyingye"}, {clicked}, [w] { w->triggeredShowRate(4); }},
        {{"ribbon_button_diyiye"}, {clicked}, [w] { w->triggeredHeadPage(); }},
        {{"ribbon_button_shangyiye"}, {clicked}, [w] { w->triggeredFrontPage(); }},
        {{"ribbon_button_xiayiye"}, {clicked}, [w] { w->triggeredNextPage(); }},
        {{"ribbon_button_zuihouyiye"}, {clicked}, [w] { w->triggeredTailPage(); }},
        {{"ribbon_button_goto"}, {"editingFinished()"}, [w] { w->onGotoAction(); }},
        {{"ribbon_start_action_exit"}, {clicked}, [w] { w->on_appmenu_exit_clicked(); }},
        {{"ribbon_start_action_close"}, {clicked}, [w] { w->on_appmenu_close_clicked(); }},
        {{"ribbon_start_popup_open_openlocal", "quick_access_open"},
         {clicked},
         [w] { w->on_appmenu_openmenu_local_clicked(); }},
    };
}
