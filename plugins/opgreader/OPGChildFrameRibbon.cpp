#include "OPGChildFrame.h"

#include "FVGlobalManager.h"
#include "FVOPGPanel.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "OPGDocument.h"
#include "OPGScene.h"
#include "UILoad.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QtMath>

namespace {

const float kMinPercent = 10.0f;
const float kMaxPercent = 6400.0f;

QString percentText(double percent)
{
    return QString::number(percent, 'f', 1) + QStringLiteral("%");
}

// Drops the validator that an earlier refresh gave the widget.
void replaceValidator(QWidget* owner, const QValidator* old)
{
    if (old && old->parent() == owner)
        delete old;
}

}

void OPGChildFrame::loadRibbonBar()
{
    m_uiLoad = loadRibbonDescription(QStringLiteral("ribbon/ribbon_opg.xml"));
    if (ribbonBar())
        connect(m_uiLoad, &UILoad::controlSignal, this, &OPGChildFrame::onRibbonControlEvent);
}

void OPGChildFrame::onRibbonControlEvent(QObject* control, QString eventName, QList<void*> values)
{
    Q_UNUSED(values);
    if (!control)
        return;
    const QString id = control->objectName();
    const QString clicked = QStringLiteral("clicked()");
    struct Row
    {
        QStringList ids;
        QStringList events;
        std::function<void()> action;
    };
    const QList<Row> rows = {
        {{"ribbon_button_yidong"}, {clicked}, [this] { onMouseBtnaction(0); }},
        {{"ribbon_button_xuanze"}, {clicked}, [this] { onMouseBtnaction(3); }},
        {{"ribbon_button_dhck"}, {clicked}, [this] { triggeredNaviPanel(); }},
        {{"ribbon_button_bili", "page_button_bili"},
         {"editingFinished()", "currentIndexChanged(int)"},
         [this, id] { onScaleChange(id); }},
        {{"ribbon_button_bilijian", "page_button_bilijian"}, {clicked}, [this] { onScaleDown(); }},
        {{"ribbon_button_bilijia", "page_button_bilijia"}, {clicked}, [this] { onScaleUp(); }},
        {{"ribbon_button_sjdx", "page_button_sjdx"}, {clicked}, [this] { triggeredShowRate(1); }},
        {{"ribbon_button_shiying", "page_button_shiying"}, {clicked}, [this] { triggeredShowRate(2); }},
        {{"ribbon_button_yegao", "page_button_yegao"}, {clicked}, [this] { triggeredShowRate(3); }},
        {{"ribbon_button_shiyingye", "page_button_shiyingye"}, {clicked}, [this] { triggeredShowRate(4); }},
        {{"ribbon_button_diyiye"}, {clicked}, [this] { triggeredHeadPage(); }},
        {{"ribbon_button_shangyiye"}, {clicked}, [this] { triggeredFrontPage(); }},
        {{"ribbon_button_xiayiye"}, {clicked}, [this] { triggeredNextPage(); }},
        {{"ribbon_button_zuihouyiye"}, {clicked}, [this] { triggeredTailPage(); }},
        {{"ribbon_button_goto"}, {"editingFinished()"}, [this] { onGotoAction(); }},
        {{"ribbon_button_fullscreen"}, {clicked}, [this] { switchFullScreenRead(); }},
        {{"ribbon_start_action_property"}, {clicked}, [this] { on_appmenu_docproperty_clicked(); }},
        {{"ribbon_start_action_exit"}, {clicked}, [this] { on_appmenu_exit_clicked(); }},
        {{"ribbon_start_action_close"}, {clicked}, [this] { on_appmenu_close_clicked(); }},
        {{"stamp_button_sign"}, {clicked}, [this] { triggeredSignStamp(); }},
        {{"ribbon_start_popup_open_openlocal", "quick_access_open"}, {clicked},
         [this] { on_appmenu_openmenu_local_clicked(); }},
        {{"ribbon_start_action_save", "quick_access_save"}, {clicked}, [this] { on_appmenu_save_clicked(); }},
        {{"ribbon_start_action_saveAs"}, {clicked}, [this] { on_appmenu_saveAs_clicked(); }},
        {{"edit_button_add"}, {clicked}, [this] { onAddFile(); }},
    };
    for (const Row& row : rows) {
        if (!row.ids.contains(id))
            continue;
        if (row.events.contains(eventName))
            row.action();
        return;
    }
}

void OPGChildFrame::updatePageBtn()
{
    if (!m_scene || !m_document)
        return;
    const int cur = m_scene->curPageNo();
    const int count = m_document->pageCount();
    const int shown = cur < 2 ? 1 : cur;
    const QString enabled = QStringLiteral("enabled");
    updateControlProp(QStringLiteral("ribbon_button_diyiye"), QStringLiteral("enabled_orgin"), cur >= 2, enabled);
    updateControlProp(QStringLiteral("ribbon_button_shangyiye"), QStringLiteral("enabled_orgin"), cur >= 2, enabled);
    // A package without pages has nowhere to go.
    const bool forward = count > 0 && count != shown;
    updateControlProp(QStringLiteral("ribbon_button_xiayiye"), QStringLiteral("enabled_orgin"), forward, enabled);
    updateControlProp(QStringLiteral("ribbon_button_zuihouyiye"), QStringLiteral("enabled_orgin"), forward, enabled);
    if (FVRibbonBar* bar = ribbonBar()) {
        auto* control = bar->findChild<FVRibbonControl*>(QStringLiteral("ribbon_button_goto"));
        auto* edit = control ? qobject_cast<QLineEdit*>(control->contentWidget()) : nullptr;
        if (edit) {
            const QValidator* old = edit->validator();
            edit->setValidator(new QIntValidator(1, qMax(count, 1), edit));
            replaceValidator(edit, old);
        }
    }
    updateControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text"), tr("共%1页").arg(count), QString());
    updateControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text"), QString::number(shown), QString());
}

void OPGChildFrame::updateZoom()
{
    if (!m_scene)
        return;
    const float scale = m_scene->getScale();
    showZoomInRibbon(scale);
    const QString enabled = QStringLiteral("enabled");
    const bool down = qAbs(scale - 0.1f) > 0.001f;
    const bool up = qAbs(scale - 64.0f) > 0.001f;
    updateControlProp(QStringLiteral("ribbon_button_bilijian"), QStringLiteral("enabled_range"), down, enabled);
    updateControlProp(QStringLiteral("page_button_bilijian"), QStringLiteral("enabled_range"), down, enabled);
    updateControlProp(QStringLiteral("ribbon_button_bilijia"), QStringLiteral("enabled_range"), up, enabled);
    updateControlProp(QStringLiteral("page_button_bilijia"), QStringLiteral("enabled_range"), up, enabled);
    for (const char* id : {"ribbon_button_sjdx", "ribbon_button_shiying", "ribbon_button_yegao"})
        updateControlProp(QLatin1String(id), QStringLiteral("checkable"), true, QString());
    const int mode = m_scene->zoomMode();
    updateControlProp(QStringLiteral("ribbon_button_sjdx"), QStringLiteral("checked"), mode == 1, QString());
    updateControlProp(QStringLiteral("ribbon_button_shiying"), QStringLiteral("checked"), mode == 2, QString());
    updateControlProp(QStringLiteral("ribbon_button_yegao"), QStringLiteral("checked"), mode == 3, QString());
    updateControlProp(QStringLiteral("ribbon_button_shiyingye"), QStringLiteral("checked"), mode == 4, QString());
}

void OPGChildFrame::setZoomPercent(float percent)
{
    m_scene->changeZoomMode(OPGScene::ZoomCustom);
    m_scene->setScale(percent / 100.0f);
    updateZoom();
}

void OPGChildFrame::onScaleUp()
{
    if (!m_scene)
        return;
    const float percent = m_scene->getScale() * 100.0f + 10.0f;
    setZoomPercent(percent < kMaxPercent ? percent : kMaxPercent);
}

void OPGChildFrame::onScaleDown()
{
    if (!m_scene)
        return;
    const float percent = m_scene->getScale() * 100.0f - 10.0f;
    setZoomPercent(percent < kMinPercent ? kMinPercent : percent);
}

void OPGChildFrame::onScaleChange(QString objName)
{
    FVRibbonBar* bar = ribbonBar();
    auto* control = bar ? bar->findChild<FVRibbonControl*>(objName) : nullptr;
    auto* combo = control ? qobject_cast<QComboBox*>(control->contentWidget()) : nullptr;
    if (!combo || combo->currentText().isEmpty())
        return;
    QString text = combo->currentText();
    if (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    float percent = text.toFloat();
    if (percent < kMinPercent)
        percent = kMinPercent;
    else if (percent >= kMaxPercent)
        percent = kMaxPercent;
    if (m_document && m_scene && qAbs(double(percent) / 100.0 - double(m_scene->getScale())) > 0.001)
        setZoomPercent(percent);
    combo->setEditText(percentText(percent));
}

void OPGChildFrame::triggeredShowRate(int mode)
{
    if (!m_scene)
        return;
    m_scene->changeZoomMode(mode);
    updateZoom();
}

void OPGChildFrame::triggeredHeadPage()
{
    if (m_scene)
        m_scene->gotoPage(1, QPoint(-1, -1));
}

void OPGChildFrame::triggeredTailPage()
{
    if (m_scene && m_document)
        m_scene->gotoPage(m_document->pageCount(), QPoint(-1, -1));
}

void OPGChildFrame::triggeredFrontPage()
{
    if (!m_scene || !m_document)
        return;
    const int cur = m_scene->curPageNo();
    m_scene->gotoPage(m_document->isSectionPage(cur - 1) ? cur - 2 : cur - 1, QPoint(-1, -1));
}

void OPGChildFrame::triggeredNextPage()
{
    if (!m_scene || !m_document)
        return;
    const int cur = m_scene->curPageNo();
    m_scene->gotoPage(m_document->isSectionPage(cur + 1) ? cur + 2 : cur + 1, QPoint(-1, -1));
}

void OPGChildFrame::onGotoAction()
{
    if (!m_scene)
        return;
    const int page = getControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text")).toString().toInt();
    m_scene->gotoPage(page > 0 ? page : 1, QPoint(-1, -1));
}

void OPGChildFrame::triggeredNaviPanel()
{
    if (!m_panel)
        return;
    m_panel->setVisible(!m_panel->isVisible());
    updateControlProp(QStringLiteral("ribbon_button_dhck"), QStringLiteral("checked"), m_panel->isVisible(), QString());
}

void OPGChildFrame::switchFullScreenRead()
{
    if (m_scene)
        m_scene->switchFullScreenRead(0);
}

void OPGChildFrame::updateMouseBtn()
{
    const int tool = m_scene ? m_scene->tool() : 0;
    const QList<QPair<const char*, int>> buttons = {
        {"ribbon_button_yidong", 0}, {"ribbon_button_xuanze", 3}, {"stamp_button_sign", 4}};
    for (const auto& b : buttons) {
        updateControlProp(QLatin1String(b.first), QStringLiteral("checkable"), true, QString());
        updateControlProp(QLatin1String(b.first), QStringLiteral("checked"), tool == b.second, QString());
    }
}

void OPGChildFrame::onMouseBtnaction(int tool)
{
    if (!m_scene)
        return;
    m_scene->setTool(tool);
    updateMouseBtn();
    m_scene->viewport()->update();
}

void OPGChildFrame::onSignFinished()
{
    onMouseBtnaction(0);
}

void OPGChildFrame::updateSaveBtn()
{
    FVRibbonBar* bar = ribbonBar();
    if (!bar)
        return;
    const bool modified = m_document && m_document->isDocModifyed();
    updateToolEnabled(QStringLiteral("ribbon_start_action_save"), modified, bar->getSystemMenu());
    updateToolEnabled(QStringLiteral("quick_access_save"), modified, bar->getQuickAccessBar());
}
