// Annotation commands of the OFD window: arming the annotation and revision tools, the pen
// panel's pop-ups, the annotation context menu (delete, properties) and link annotations.
#include "AnnotPropSettingDlg.h"
#include "FVAnnotPanel.h"
#include "FVDocAnnotManager.h"
#include "FVDocAttachedManager.h"
#include "FVDocument.h"
#include "FVDocViewScene.h"
#include "FVFileDialog.h"
#include "FVLinkAnnotDialog.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVUtil.h"
#include "Log.h"
#include "OfdChildFrame.h"

#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// One row of the command table: the index is what the ribbon command passes, tool goes to the view
// and mode to m_toolMode.
struct AnnotTool
{
    int index;
    int tool;
    int mode;
};

// Command index (= annotation type) -> view tool and the window's tool mode.
const AnnotTool kAnnotTools[] = {
    {0, 5, 4},    {1, 5, 3},    {2, 5, 19},   {3, 5, 20},   {4, 5, 13},   {5, 5, 2},   {6, 5, 15},
    {7, 5, 9},    {8, 5, 14},   {9, 5, 16},   {10, 5, 17},  {11, 5, 18},  {12, 5, 21}, {13, 7, 8},
    {14, 8, 10},  {15, 9, 11},  {16, 10, 12}, {17, 5, 22},  {18, 28, 31}, {19, 29, 32}, {20, 31, 34},
    {21, 30, 33}, {22, 24, 27}, {23, 25, 28}, {24, 27, 29}, {25, 26, 30}, {26, 32, 35}, {33, 5, 41},
};

// Gives null for an index without a row. triggeredAnnotPanel relies on this to tell tool commands
// from the pop-ups 35 and 36, so those two must stay out of the table.
const AnnotTool* annotToolOf(int index)
{
    for (const AnnotTool& t : kAnnotTools)
        if (t.index == index)
            return &t;
    return nullptr;
}

// Null means that the command sends no usage event; the caller tests for it.
const char* usageEventOf(int index)
{
    switch (index) {
    case 2:
        return "PrintMask";
    case 3:
        return "DisplayMask";
    case 11:
        return "WacomAnnot";
    default:
        return nullptr;
    }
}

} // namespace

// The panel is not kept in a member but found through the pen menu: it must remain the default
// widget of the menu's first action. Before createAnnotMenu has run, the result is null, and
// callers have to expect that.
FVAnnotPanel* OfdChildFrame::annotPanel() const
{
    if (!m_annotMenu || m_annotMenu->actions().isEmpty())
        return nullptr;
    auto* action = qobject_cast<QWidgetAction*>(m_annotMenu->actions().first());
    return action ? qobject_cast<FVAnnotPanel*>(action->defaultWidget()) : nullptr;
}

// Hands out the panel's own settings, not a copy, so writing through the pointer changes the pen.
// It is null while there is no panel.
stAnnotation* OfdChildFrame::annotPenSettings()
{
    FVAnnotPanel* panel = annotPanel();
    return panel ? panel->getAnnotSetting() : nullptr;
}

// Builds the pen menu around the panel. The window owns the menu, the menu owns the action, and
// the action takes over the panel. The action must be added before the button update below,
// because annotPanel looks for the panel there.
void OfdChildFrame::createAnnotMenu()
{
    m_annotMenu = new QMenu(this);
    auto* action = new QWidgetAction(m_annotMenu);
    auto* panel = new FVAnnotPanel(m_mainWindow);
    panel->setFixedSize(FVUtil_scalePixel(190), FVUtil_scalePixel(110));
    action->setDefaultWidget(panel);
    m_annotMenu->addAction(action);
    connect(panel, &FVAnnotPanel::colorChanged, this, &OfdChildFrame::updateAnnotColorSettingBtn);
    if (m_document) {
        if (FVDocAnnotManager* am = m_document->getAnnotManager())
            am->setAnnotationArg(panel->getAnnotSetting());
        updateAnnotColorSettingBtn();
    }
}

// Takes one of three paths: an index with a table row arms a tool, 35 and 36 open the pen panel at
// its ribbon button, and other indexes only refresh the view and the mouse buttons.
void OfdChildFrame::triggeredAnnotPanel(int index)
{
    // A tool can be picked before the delayed set-up has made the pen panel.
    if (!m_annotMenu)
        createAnnotMenu();
    FVAnnotPanel* panel = annotPanel();
    if (!panel || !m_document || !m_viewScene)
        return;
    // Mask display is switched off for each command and on again below just for 2 and 3, so
    // picking another tool ends it.
    m_viewScene->setMaskAnnotVisible(ANNOT_NONE, false);
    // Repeated from createAnnotMenu, which skips this step when the menu is made before a document
    // is present.
    if (FVDocAnnotManager* am = m_document->getAnnotManager())
        am->setAnnotationArg(panel->getAnnotSetting());
    if (const AnnotTool* t = annotToolOf(index)) {
        panel->setAnnotType(enAnnotType(index));
        // Commands 18 to 26 are the revision tools. Revisions are made visible before drawing
        // starts, and the ribbon button is checked to match.
        if (index >= 18 && index <= 26) {
            m_viewScene->setReviseVisible(true);
            updateControlProp(QStringLiteral("review_button_showrevise"), QStringLiteral("checked"), true, QString());
        }
        // The view gets the tool and the window keeps the mode; command 13, for example, sets tool
        // 7 and mode 8. Both are set before updateMouseBtn runs.
        m_viewScene->setTool(t->tool);
        m_toolMode = t->mode;
        if (index == 2 || index == 3)
            m_viewScene->setMaskAnnotVisible(enAnnotType(index), true);
        if (const char* event = usageEventOf(index))
            sendUsageEvent(QString::fromLatin1(event));
        m_viewScene->updateView(-1);
        updateMouseBtn();
        return;
    }
    if (index == 35 || index == 36) {
        panel->UpdateAnnotPanel(index == 35 ? 0 : 1);
        const QString id = index == 35 ? QStringLiteral("annot_button_setting_line")
                                       : QStringLiteral("annot_button_setting_color");
        FVRibbonControl* control = m_ribbonBar ? m_ribbonBar->findChild<FVRibbonControl*>(id) : nullptr;
        m_viewScene->updateView(-1);
        if (!control || !control->contentWidget())
            return;
        QWidget* content = control->contentWidget();
        // The menu opens below the button: the lower left corner, (0, 30) for a button 30 high, is
        // mapped to the screen and then moved by the scaled gap.
        const QPoint at = content->mapToGlobal(QPoint(0, content->height()))
                          + QPoint(FVUtil_scalePixel(7), FVUtil_scalePixel(9));
        popupAnnotMenu(at);
        // The pop-up call returns only after the menu has closed, so the button picks up a colour
        // chosen in it.
        if (index == 36)
            updateAnnotColorSettingBtn();
        return;
    }
    m_viewScene->updateView(-1);
    updateMouseBtn();
}

// The pen menu returns when the pop-up closes.
void OfdChildFrame::popupAnnotMenu(const QPoint& globalPos)
{
    FVExecMenu(m_annotMenu, globalPos);
}

void OfdChildFrame::updateAnnotColorSettingBtn()
{
    FVAnnotPanel* panel = annotPanel();
    if (!panel || !m_ribbonBar)
        return;
    const stAnnotation* pen = panel->getAnnotSetting();
    auto* control = m_ribbonBar->findChild<FVRibbonControl*>(QStringLiteral("annot_button_setting_color"));
    auto* button = control ? qobject_cast<QToolButton*>(control->contentWidget()) : nullptr;
    if (!button)
        return;
    const QPixmap pixmap = button->icon().pixmap(button->iconSize(), QIcon::Normal, QIcon::Off);
    // The source is the icon as it looks now, not an untouched original, so each colour change
    // works on the result of the one before.
    button->setIcon(QIcon(changeColor(pen->penColor, pixmap)));
}

QPixmap OfdChildFrame::changeColor(QColor color, const QPixmap& pixmap)
{
    // Straight (not premultiplied) pixels, so that a kept pixel keeps its colour.
    const QImage src = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage out(src.width(), src.height(), QImage::Format_ARGB32);
    const QRgb pen = color.rgba();
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            // Pixels with an alpha above 100 take the pen colour, including the pen's alpha; the
            // rest stay as they are. Alpha 255 is recoloured, while alpha 40 at a soft edge and
            // the clear background are kept.
            const QRgb p = src.pixel(x, y);
            out.setPixel(x, y, qAlpha(p) > 100 ? pen : p);
        }
    return QPixmap::fromImage(out);
}

void OfdChildFrame::SetPostilPenColor()
{
    Log::instance()->info(2, tr("OfdChildFrame::SetPostilPenColor"));
    if (!m_annotMenu)
        createAnnotMenu();
    FVAnnotPanel* panel = annotPanel();
    const QColor initial = panel ? panel->getAnnotSetting()->penColor : QColor();
    const QColor chosen = FVGetColor(initial, this);
    // A cancelled dialog keeps the pen as it was.
    if (!panel || !chosen.isValid())
        return;
    stAnnotation* pen = panel->getAnnotSetting();
    // Both colours of the pen are set to the same value, and the ribbon button is updated
    // afterwards because it reads penColor.
    pen->penColor = chosen;
    pen->color1 = chosen;
    updateAnnotColorSettingBtn();
}

void OfdChildFrame::SetPostilPenWidth(int width)
{
    Log::instance()->info(2, tr("OfdChildFrame::SetPostilPenWidth: width(%1)").arg(width));
    if (!m_annotMenu)
        createAnnotMenu();
    if (FVAnnotPanel* panel = annotPanel())
        panel->getAnnotSetting()->lineWidth = width;
}

// Both rights are required. The context menu uses this to grey out its entries, and deletion asks
// again, so a call that does not come from the menu is refused too.
bool OfdChildFrame::canAnnotate() const
{
    return permitted("PermsEdit") && permitted("PermsAnnot");
}

void OfdChildFrame::onRightAnnotMenu(QPoint pos, enAnnotType type)
{
    if (!m_viewScene)
        return;
    const QPoint viewPos = m_viewScene->mapFromGlobal(pos);
    // Page and point are stored in members because the menu handlers get no position of their own.
    // Deleting, editing properties and repainting all refer to this last right click.
    m_ctxPage = m_viewScene->getPageNoByPos(viewPos);
    if (m_ctxPage <= 0)
        return;
    const QRect area = m_viewScene->getPageArea(m_ctxPage);
    // View position plus scroll offset gives the position in the whole scene, and subtracting the
    // page's corner makes it relative to the page. With x 300, scroll 500 and a page starting at
    // 120, the result is 680. It is then converted to physical page units for the annotation
    // lookup.
    const QPointF onPage(viewPos.x() + m_viewScene->horizontalScrollBar()->value() - area.left(),
                         viewPos.y() + m_viewScene->verticalScrollBar()->value() - area.top());
    m_ctxPoint = m_viewScene->viewPagePosTophysicalPagePos(m_ctxPage, onPage);
    if (!m_signMenu)
        createRightMenu();
    // The stamp type is tested first, then types 29 to 31 get the delete menu, and other types get
    // the general one.
    QMenu* menu = type == ANNOT_STAMP ? m_applySignMenu
                  : (type >= 29 && type <= 31) ? m_deleteAnnotMenu
                                                : m_annotCtxMenu;
    if (!menu)
        return;
    // Changing or deleting an annotation needs the rights that drawing one needs.
    const bool allowed = canAnnotate();
    // The entries are found by their visible text, so renaming them where the menus are built
    // means changing this test too. They are enabled as well as disabled here, because the menus
    // are reused and the rights may differ at the next click.
    for (QMenu* m : {m_annotCtxMenu, m_deleteAnnotMenu, m_applySignMenu})
        if (m)
            for (QAction* a : m->actions())
                if (a->text() == QStringLiteral("删除") || a->text() == QStringLiteral("属性设置"))
                    a->setEnabled(allowed);
    FVExecMenu(menu, pos);
}

void OfdChildFrame::onAnnotPropSettingMenuEvent()
{
    if (!m_document || !m_viewScene)
        return;
    FVDocAnnotManager* am = m_document->getAnnotManager();
    stAnnotMark mark;
    // The annotation is looked up afresh at the stored point, so nothing opens if it is no longer
    // there.
    if (!am || !am->getAnnotAtPos(m_ctxPoint, m_ctxPage, &mark))
        return;
    AnnotPropSettingDlg dlg(mark, m_viewScene);
    dlg.exec();
}

void OfdChildFrame::onDelAnnotMenuEvent()
{
    if (!m_document || !m_viewScene || !canAnnotate())
        return;
    FVDocAnnotManager* am = m_document->getAnnotManager();
    // The selection is dropped only when something was deleted, but the page is repainted either
    // way.
    if (am && am->deleteAnnotAtPos(m_ctxPoint, m_ctxPage))
        m_viewScene->unSelectedAnnot();
    m_viewScene->updateView(m_ctxPage);
}

void OfdChildFrame::onAddLinkAnnot(QVector<QPoint> points, int page)
{
    FVLinkAnnotDialog dlg(m_mainWindow);
    if (dlg.doModel() != 1)
        return;
    int kind = 0;
    QString text, resource;
    // Fills in kind, text and resource; false means that no usable resource was chosen, and no
    // link is made.
    if (!dlg.getLinkAnnot(kind, text, resource)) {
        FVMessageBox::information(this, tr("提示"), tr("没有关联可用资源,创建链接失败！"), FVMessageBox::Ok, 1);
        return;
    }
    if (!m_document)
        return;
    // The dialog counts only the attachments it listed; the link names the manager's own.
    if (kind == 4)
        resource = QString::number(
            FVLinkAnnotDialog::attachmentIndex(m_document->getAttachedManager(), resource.toInt()));
    // For kind 4 the resource now holds the manager's attachment index as decimal text; other
    // kinds pass on what the dialog gave.
    if (FVDocAnnotManager* am = m_document->getAnnotManager())
        am->addLinkAnnot(points, page, kind, text, resource);
}
