// The annotation tools both document windows share: the pen menu with its panel, arming a
// tool, the pen panel's pop-ups, the colour button and making links.
#include "FVAnnotPanel.h"
#include "FVDocAnnotManager.h"
#include "FVDocAttachedManager.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVFixedChildFrame.h"
#include "FVLinkAnnotDialog.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVSensors.h"
#include "FVUtil.h"

#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Arming an annotation tool starts from a number, which the table below turns into a view tool and
// a mouse-tool number; numbers 35 and 36 pop up the pen panel instead. The pen settings sit in one
// record reached through the panel: the document's annotation manager is given a pointer to it,
// the colour dialog writes into it, and the ribbon button's icon is repainted from it. The pen
// menu has to exist before any of this works, so triggeredAnnotPanel and choosePenColor make it on
// demand.
struct AnnotTool {
    int tool;
    // Numbers 0 to 12 and 17 share view tool 5, but each has its own mode, so the mode tells them
    // apart where the view tool cannot.
    int mode;
};

// Annotation number 0..26 (= annotation type) -> view tool and the window's mouse-tool number.
const AnnotTool kAnnotTools[] = {
    {5, 4},   {5, 3},   {5, 19},  {5, 20},  {5, 13},  {5, 2},   {5, 15},  {5, 9},   {5, 14},
    {5, 16},  {5, 17},  {5, 18},  {5, 21},  {7, 8},   {8, 10},  {9, 11},  {10, 12}, {5, 22},
    {28, 31}, {29, 32}, {31, 34}, {30, 33}, {24, 27}, {25, 28}, {27, 29}, {26, 30}, {32, 35},
};

// Null means that the tool has no usage event; the caller tests for it before it builds a string.
const char* usageEventOf(int kind)
{
    switch (kind) {
    case 2: return "PrintMask";
    case 3: return "DisplayMask";
    case 11: return "WacomAnnot";
    default: return nullptr;
    }
}

} // namespace

// The number is the index into the table, so the order of the rows matters: 13 gives tool 7 and
// mode 8. Outside 0 to 26 the result is false and both outputs stay untouched.
bool FVFixedChildFrame::annotToolOf(int kind, int* viewTool, int* mode) const
{
    if (kind < 0 || kind >= int(sizeof(kAnnotTools) / sizeof(kAnnotTools[0])))
        return false;
    *viewTool = kAnnotTools[kind].tool;
    *mode = kAnnotTools[kind].mode;
    return true;
}

// Finds the panel as the default widget of the menu's first action. Another action put in front of
// it would make this return null.
FVAnnotPanel* FVFixedChildFrame::annotPanel() const
{
    if (!m_annotMenu || m_annotMenu->actions().isEmpty())
        return nullptr;
    auto* action = qobject_cast<QWidgetAction*>(m_annotMenu->actions().first());
    return action ? qobject_cast<FVAnnotPanel*>(action->defaultWidget()) : nullptr;
}

// Works once; later calls return at once and so keep the settings made in the panel. The window
// owns the menu, the menu owns the action, and setDefaultWidget hands the panel to the action.
void FVFixedChildFrame::createAnnotMenu()
{
    if (m_annotMenu)
        return;
    m_annotMenu = new QMenu(this);
    auto* action = new QWidgetAction(m_annotMenu);
    auto* panel = new FVAnnotPanel(m_mainWindow);
    panel->setFixedSize(FVUtil_scalePixel(190), FVUtil_scalePixel(110));
    action->setDefaultWidget(panel);
    m_annotMenu->addAction(action);
    connect(panel, &FVAnnotPanel::colorChanged, this, &FVFixedChildFrame::updateAnnotColorSettingBtn);
    if (m_document) {
        if (FVDocAnnotManager* am = m_document->getAnnotManager())
            am->setAnnotationArg(panel->getAnnotSetting());
        // Has to follow addAction, because annotPanel() looks for the panel among the menu's
        // actions.
        updateAnnotColorSettingBtn();
    }
}

void FVFixedChildFrame::sendUsageEvent(const QString& event)
{
    const QString user =
        m_mainWindow ? m_mainWindow->dynamicCall(QStringLiteral("getUserName"), {}).toString() : QString();
    trackSensorsEvent(event, user);
}

void FVFixedChildFrame::triggeredAnnotPanel(int kind)
{
    // A tool can be picked before a delayed set-up has made the pen panel.
    if (!m_annotMenu)
        createAnnotMenu();
    FVAnnotPanel* panel = annotPanel();
    if (!panel || !m_document || !m_viewScene)
        return;
    m_viewScene->setMaskAnnotVisible(enAnnotType(34), false);
    // The manager keeps the panel's own record: later width and colour changes reach the tools.
    if (FVDocAnnotManager* am = m_document->getAnnotManager())
        am->setAnnotationArg(panel->getAnnotSetting());
    int tool = 0;
    int mode = 0;
    if (annotToolOf(kind, &tool, &mode)) {
        panel->setAnnotType(enAnnotType(kind));
        // The revision button is checked by hand here, so that it agrees with the view that has
        // just been told to show revisions.
        if (kind >= 18 && kind <= 26) {
            m_viewScene->setReviseVisible(true);
            updateControlProp(QStringLiteral("review_button_showrevise"), QStringLiteral("checked"), true, QString());
        }
        m_viewScene->setTool(tool);
        m_toolMode = mode;
        if (kind == 2 || kind == 3)
            m_viewScene->setMaskAnnotVisible(enAnnotType(kind), true);
        if (const char* event = usageEventOf(kind))
            sendUsageEvent(QString::fromLatin1(event));
        m_viewScene->updateView(-1);
        updateMouseBtn();
        return;
    }
    // These two numbers arm nothing: m_toolMode and the view's tool stay as they were.
    if (kind == 35 || kind == 36) {
        panel->UpdateAnnotPanel(kind == 35 ? 0 : 1);
        const QString id =
            kind == 35 ? QStringLiteral("annot_button_setting_line") : QStringLiteral("annot_button_setting_color");
        FVRibbonControl* control = m_ribbonBar ? m_ribbonBar->control(id) : nullptr;
        m_viewScene->updateView(-1);
        if (!control || !control->contentWidget())
            return;
        // The pop-up opens below the button. At scale 1, a button 40 high whose corner is at (100,
        // 50) on the screen gives (107, 99).
        QWidget* content = control->contentWidget();
        const QPoint at =
            content->mapToGlobal(QPoint(0, content->height())) + QPoint(FVUtil_scalePixel(7), FVUtil_scalePixel(9));
        popupAnnotMenu(at);
        if (kind == 36)
            updateAnnotColorSettingBtn();
        return;
    }
    m_viewScene->updateView(-1);
    updateMouseBtn();
}

// The pen menu returns when the pop-up closes.
void FVFixedChildFrame::popupAnnotMenu(const QPoint& globalPos) { FVExecMenu(m_annotMenu, globalPos); }

void FVFixedChildFrame::choosePenColor()
{
    if (!m_annotMenu)
        createAnnotMenu();
    FVAnnotPanel* panel = annotPanel();
    const QColor initial = panel ? panel->getAnnotSetting()->penColor : QColor();
    const QColor chosen = FVGetColor(initial, this);
    // A cancelled dialog keeps the pen as it was.
    if (!panel || !chosen.isValid())
        return;
    // This is the record the annotation manager was given, so a change in place needs no second
    // setAnnotationArg.
    stAnnotation* pen = panel->getAnnotSetting();
    pen->penColor = chosen;
    pen->color1 = chosen;
    // Writing the fields emits no colorChanged, so the button has to be refreshed directly.
    updateAnnotColorSettingBtn();
}

void FVFixedChildFrame::updateAnnotColorSettingBtn()
{
    FVAnnotPanel* panel = annotPanel();
    if (!panel || !m_ribbonBar)
        return;
    const stAnnotation* pen = panel->getAnnotSetting();
    // Not built yet: the tab's build redoes this (onRibbonPageBuilt).
    const QList<FVRibbonControl*> controls = m_ribbonBar->builtControls(QStringLiteral("annot_button_setting_color"));
    auto* button = controls.isEmpty() ? nullptr : qobject_cast<QToolButton*>(controls.first()->contentWidget());
    if (!button)
        return;
    // The icon now shown is the source for the next one. With an opaque pen the painted pixels
    // keep alpha 255, so the next colour change finds them again.
    const QPixmap pixmap = button->icon().pixmap(button->iconSize(), QIcon::Normal, QIcon::Off);
    button->setIcon(QIcon(changeColor(pen->penColor, pixmap)));
}

void FVFixedChildFrame::onRibbonPageBuilt(const QString& tabObjectName)
{
    FVChildFrame::onRibbonPageBuilt(tabObjectName);
    FVRibbonPage* page = m_ribbonBar ? m_ribbonBar->page(tabObjectName) : nullptr;
    if (page && page->findChild<FVRibbonControl*>(QStringLiteral("annot_button_setting_color")))
        updateAnnotColorSettingBtn();
}

QPixmap FVFixedChildFrame::changeColor(QColor color, const QPixmap& pixmap)
{
    // Straight (not premultiplied) pixels, so that a kept pixel keeps its colour.
    const QImage src = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage out(src.width(), src.height(), QImage::Format_ARGB32);
    const QRgb pen = color.rgba();
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            // Alpha 101 and above takes the pen colour, 100 and below keeps its pixel, so a
            // transparent ground survives. A null pixmap has no width or height and passes through
            // without a pixel being touched.
            out.setPixel(x, y, qAlpha(p) > 100 ? pen : p);
        }
    return QPixmap::fromImage(out);
}

void FVFixedChildFrame::onAddLinkAnnot(QVector<QPoint> points, int page)
{
    FVLinkAnnotDialog dlg(m_mainWindow);
    if (dlg.doModel() != 1)
        return;
    int kind = 0;
    QString text, resource;
    // False means there was nothing to link to; the document has not been changed at this point.
    if (!dlg.getLinkAnnot(kind, text, resource)) {
        FVMessageBox::information(this, tr("提示"), tr("没有关联可用资源,创建链接失败！"), FVMessageBox::Ok, 1);
        return;
    }
    if (!m_document)
        return;
    // The dialog counts only the attachments it listed; the link names the manager's own.
    if (kind == 4)
        resource =
            QString::number(FVLinkAnnotDialog::attachmentIndex(m_document->getAttachedManager(), resource.toInt()));
    if (FVDocAnnotManager* am = m_document->getAnnotManager())
        am->addLinkAnnot(points, page, kind, text, resource);
    if (m_viewScene)
        m_viewScene->updateView(page);
}
