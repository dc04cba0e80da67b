/*
 * Turns zoom, page and mouse-tool state into ribbon control properties, and routes control signals
 * back to actions. Most state goes out through the window's updateControlProp, while the zoom box
 * and the page field's validator are reached through the control's content widget. Scales are
 * factors and the zoom box holds percentages, so 1.0 corresponds to 100.
 */
#include "FVRibbonState.h"

#include "FVChildFrame.h"
#include "FVGlobalManager.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "UILoad.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QIntValidator>
#include <QLineEdit>
#include <QPair>

namespace {

// These limits and the 0.1 and 64.0 in FVRibbon_showZoomLimits describe the same range and must
// change together.
const float kMinZoomPercent = 10.0f;
const float kMaxZoomPercent = 6400.0f;

float clampedZoomPercent(float percent)
{
    return percent < kMinZoomPercent ? kMinZoomPercent : (percent >= kMaxZoomPercent ? kMaxZoomPercent : percent);
}

// Gives null when the ribbon bar or the control is missing or the content widget is of another
// class, so callers must test the result. The window itself must not be null.
template <class W>
W* contentOf(const FVChildFrame* window, const QString& id)
{
    FVRibbonBar* bar = window->ribbonBar();
    auto* control = bar ? bar->control(id) : nullptr;
    return control ? qobject_cast<W*>(control->contentWidget()) : nullptr;
}

void setEnabledPart(FVChildFrame* window, const char* id, const char* part, bool on)
{
    window->updateControlProp(QLatin1String(id), QLatin1String(part), on, QStringLiteral("enabled"));
}

void setPlain(FVChildFrame* window, const char* id, const char* prop, const QVariant& value)
{
    window->updateControlProp(QLatin1String(id), QLatin1String(prop), value, QString());
}

} // namespace

void FVRibbon_showZoomLimits(FVChildFrame* window, float scale, int zoomMode)
{
    // A tolerance is used because 0.1 has no exact float value and scales come from arithmetic:
    // 0.1005 counts as the lower limit, 0.102 does not.
    const bool down = qAbs(scale - 0.1f) > 0.001f;
    const bool up = qAbs(scale - 64.0f) > 0.001f;
    setEnabledPart(window, "ribbon_button_bilijian", "enabled_range", down);
    setEnabledPart(window, "page_button_bilijian", "enabled_range", down);
    setEnabledPart(window, "ribbon_button_bilijia", "enabled_range", up);
    setEnabledPart(window, "page_button_bilijia", "enabled_range", up);
    for (const char* id : {"ribbon_button_sjdx", "ribbon_button_shiying", "ribbon_button_yegao"})
        setPlain(window, id, "checkable", true);
    // At most one of the four is checked; a mode outside 1 to 4 clears them all.
    setPlain(window, "ribbon_button_sjdx", "checked", zoomMode == 1);
    setPlain(window, "ribbon_button_shiying", "checked", zoomMode == 2);
    setPlain(window, "ribbon_button_yegao", "checked", zoomMode == 3);
    setPlain(window, "ribbon_button_shiyingye", "checked", zoomMode == 4);
}

bool FVRibbon_readZoomBox(const FVChildFrame* window, const QString& id, float* percent)
{
    auto* combo = contentOf<QComboBox>(window, id);
    if (!combo || combo->currentText().isEmpty())
        return false;
    // toFloat() gives 0 for text it cannot parse, which the clamp raises to 10. "150%" and "150"
    // both give 150.
    QString text = combo->currentText();
    if (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    *percent = clampedZoomPercent(text.toFloat());
    return true;
}

void FVRibbon_writeZoomBox(FVChildFrame* window, const QString& id, float percent)
{
    // Rounded to one decimal, so reading the box back after writing 33.333 gives 33.3.
    if (auto* combo = contentOf<QComboBox>(window, id))
        combo->setEditText(QString::number(double(percent), 'f', 1) + QLatin1Char('%'));
}

// For example, scale 1.25 with step 10 gives 135, and scale 0.15 with step -10 gives 5, raised to
// 10.
float FVRibbon_steppedZoomPercent(float scale, float step) { return clampedZoomPercent(scale * 100.0f + step); }

void FVRibbon_showPage(FVChildFrame* window, int current, int count)
{
    // Pages count from 1, and a current page of 0 or less is shown as 1. The forward test uses
    // this value, so a one-page document with current 0 has no forward buttons enabled.
    const int shown = current < 2 ? 1 : current;
    setEnabledPart(window, "ribbon_button_diyiye", "enabled_orgin", current >= 2);
    setEnabledPart(window, "ribbon_button_shangyiye", "enabled_orgin", current >= 2);
    // A document without pages has nowhere to go.
    const bool forward = count > 0 && count != shown;
    setEnabledPart(window, "ribbon_button_xiayiye", "enabled_orgin", forward);
    setEnabledPart(window, "ribbon_button_zuihouyiye", "enabled_orgin", forward);
    if (auto* edit = contentOf<QLineEdit>(window, QStringLiteral("ribbon_button_goto"))) {
        // QLineEdit does not own its validator, so the old one is deleted by hand, but only after
        // the new one is in place and only if the field is its parent. The lower bound of 1 on the
        // maximum keeps the range valid for an empty document.
        const QValidator* old = edit->validator();
        edit->setValidator(new QIntValidator(1, qMax(count, 1), edit));
        // The validator an earlier refresh gave the field goes.
        if (old && old->parent() == edit)
            delete old;
    }
    setPlain(window, "ribbon_button_zongyeshu", "text",
             QCoreApplication::translate("FVChildFrame", "共%1页").arg(count));
    setPlain(window, "ribbon_button_goto", "text", QString::number(shown));
}

void FVRibbon_showTool(FVChildFrame* window, int tool)
{
    const QList<QPair<const char*, int>> buttons = {
        {"ribbon_button_yidong", 0}, {"ribbon_button_xuanze", 3}, {"stamp_button_sign", 4}};
    for (const auto& b : buttons) {
        setPlain(window, b.first, "checkable", true);
        // A tool value outside the table leaves all of these buttons unchecked.
        setPlain(window, b.first, "checked", tool == b.second);
    }
}

bool FVRibbon_dispatch(const QList<FVRibbonRow>& rows, const QString& id, const QString& event)
{
    // The first row holding the id decides. It claims the id even when the event is not in its
    // list, so true can mean that no action ran, and later rows with the same id are never
    // reached.
    for (const FVRibbonRow& row : rows) {
        if (!row.ids.contains(id))
            continue;
        if (row.events.contains(event))
            row.action();
        return true;
    }
    return false;
}

void FVRibbon_answer(UILoad* loader, QObject* context, std::function<QList<FVRibbonRow>(const QString& id)> rows,
                     std::function<void(const QString& id, const QString& event)> other)
{
    if (!loader || !loader->bar())
        return;
    // Both functions are copied into the connection, which ends when the loader or context is
    // destroyed. The rows are built anew for each signal, so they can reflect the state at that
    // moment; `rows` must be callable, while `other` may be empty.
    QObject::connect(loader, &UILoad::controlSignal, context, [rows, other](QObject* control, const QString& event) {
        if (!control)
            return;
        const QString id = control->objectName();
        if (!FVRibbon_dispatch(rows(id), id, event) && other)
            other(id, event);
    });
}
