// Zoom, page and rotation commands of the image window and the refreshes of their controls.
#include "FVDocument.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVRibbonState.h"
#include "ImageChildFrame.h"
#include "ImageViewScene.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QtMath>

namespace {
// The limits of the zoom commands in percent; 10 and 6400 are the scales 0.1 and 64 that
// updateZoom compares with.
constexpr float kMinPercent = 10.0f;
constexpr float kMaxPercent = 6400.0f;

// The content widget of type W of the ribbon control named `id`; null when there is none.
template <typename W>
W* content(FVRibbonBar* bar, const QString& id)
{
    auto* control = bar ? bar->control(id) : nullptr;
    return control ? qobject_cast<W*>(control->contentWidget()) : nullptr;
}
} // namespace

int ImageChildFrame::getPageCount() const { return m_doc ? m_doc->getPageCount() : 0; }

int ImageChildFrame::getCurPageNo() const { return m_scene->curPageNo(); }

// Needs a document; the callers check for one. The free mode is set so that a later resize of the
// view does not fit the page again and overwrite the chosen scale.
void ImageChildFrame::setFreeZoom(float percent)
{
    m_scene->changeZoomMode(ImageViewScene::ZoomFree);
    m_doc->setScale(percent / 100.0f);
    updateZoom();
}

void ImageChildFrame::onScaleUp()
{
    if (!m_doc)
        return;
    // Steps by ten percentage points: 100 becomes 110, while 6395 would become 6405 and is held at
    // 6400.
    const float n = m_doc->getScale() * 100.0f + 10.0f;
    setFreeZoom(n < kMaxPercent ? n : kMaxPercent);
}

void ImageChildFrame::onScaleDown()
{
    if (!m_doc)
        return;
    const float n = m_doc->getScale() * 100.0f - 10.0f;
    // From 15 percent the step would give 5, so the result is raised to 10.
    setFreeZoom(n < kMinPercent ? kMinPercent : n);
}

void ImageChildFrame::onScaleChange(QString objName)
{
    float v = 0;
    if (!FVRibbon_readZoomBox(this, objName, &v))
        return;
    // Finishing an edit without changing the number must not turn a fit mode into free zoom.
    // Reading 100 at scale 1.0 gives a difference of 0 and is ignored; 101 gives 0.01 and is
    // applied.
    if (m_doc && qAbs(double(v) / 100.0 - double(m_doc->getScale())) > 0.001)
        setFreeZoom(v);
    // Written back even when the scale stays, so that the box shows the value that was read.
    FVRibbon_writeZoomBox(this, objName, v);
}

// Translates the ribbon's numbers into view modes: 2 is actual size, 3 fits the width, 4 the
// height, and 5 or an unlisted number the whole page. 1 changes nothing.
void ImageChildFrame::triggeredShowRate(int rate)
{
    switch (rate) {
    case 1: return;
    case 2:
        m_scene->changeZoomMode(ImageViewScene::ZoomActual);
        // During a download the view has no document yet and only notes the mode, so the scale is
        // set on the document here as well.
        if (m_doc)
            m_doc->setScale(1.0f);
        break;
    case 3: m_scene->changeZoomMode(ImageViewScene::ZoomFitWidth); break;
    case 4: m_scene->changeZoomMode(ImageViewScene::ZoomFitHeight); break;
    default: m_scene->changeZoomMode(ImageViewScene::ZoomFitPage); break;
    }
    updateZoom();
}

// Called directly by the zoom commands and also through the document's scaleChanged signal, so a
// zoom made with the wheel reaches the ribbon too.
void ImageChildFrame::updateZoom()
{
    if (!m_doc)
        return;
    const float scale = m_doc->getScale();
    showZoomInRibbon(scale);
    const QString range = QStringLiteral("enabled_range"), enabled = QStringLiteral("enabled");
    // Zooming out is barred at scale 0.1 and zooming in at 64. The comparison allows 0.001 because
    // repeated float steps seldom hit the limit exactly.
    for (const char* id : {"ribbon_button_bilijian", "page_button_bilijian"})
        updateControlProp(QString::fromLatin1(id), range, qAbs(scale - 0.1f) > 0.001f, enabled);
    for (const char* id : {"ribbon_button_bilijia", "page_button_bilijia"})
        updateControlProp(QString::fromLatin1(id), range, qAbs(scale - 64.0f) > 0.001f, enabled);
    const char* fits[] = {"ribbon_button_sjdx", "ribbon_button_shiying", "ribbon_button_yegao",
                          "ribbon_button_shiyingye"};
    for (int i = 0; i < 3; ++i)
        updateControlProp(QString::fromLatin1(fits[i]), QStringLiteral("checkable"), true, QString());
    // The position in the array is compared with the zoom mode, so the buttons must stay in the
    // order of the mode values. In free zoom none of the four should match.
    for (int i = 0; i < 4; ++i)
        updateControlProp(QString::fromLatin1(fits[i]), QStringLiteral("checked"), m_scene->zoomMode() == i, QString());
}

void ImageChildFrame::triggeredHeadPage() { m_scene->gotoPage(1); }

void ImageChildFrame::triggeredTailPage()
{
    if (m_doc)
        m_scene->gotoPage(m_doc->getPageCount());
}

void ImageChildFrame::triggeredFrontPage() { m_scene->gotoPage(m_scene->curPageNo() - 1); }

void ImageChildFrame::triggeredNextPage() { m_scene->gotoPage(m_scene->curPageNo() + 1); }

void ImageChildFrame::onGotoAction()
{
    // Text that is not a number converts to 0, so an empty field, "abc" and "-3" all lead to page
    // 1.
    int page = getControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text")).toString().toInt();
    if (page < 1)
        page = 1;
    m_scene->gotoPage(page);
}

// Also runs on the view's currentPageChanged signal, so the buttons follow page changes made from
// the keyboard.
void ImageChildFrame::updatePageBtn()
{
    if (!m_scene || !m_doc)
        return;
    int cur = m_scene->curPageNo();
    const int count = m_doc->getPageCount();
    const QString orgin = QStringLiteral("enabled_orgin"), enabled = QStringLiteral("enabled");
    if (cur < 2)
        cur = 1;
    // On page 1 of 3 the two backward buttons are off and the forward ones on; with a single page
    // all four are off.
    for (const char* id : {"ribbon_button_diyiye", "ribbon_button_shangyiye"})
        updateControlProp(QString::fromLatin1(id), orgin, cur >= 2, enabled);
    for (const char* id : {"ribbon_button_xiayiye", "ribbon_button_zuihouyiye"})
        updateControlProp(QString::fromLatin1(id), orgin, cur != count, enabled);
    if (auto* field = content<QLineEdit>(ribbonBar(), QStringLiteral("ribbon_button_goto"))) {
        const QValidator* old = field->validator();
        // The new validator is in place before the old one is deleted, so the field never points
        // to a deleted object. The parent check spares a validator that belongs to someone else.
        field->setValidator(new QIntValidator(1, count, field));
        // The validator an earlier refresh gave the field goes.
        if (old && old->parent() == field)
            delete old;
    }
    updateControlProp(QStringLiteral("ribbon_button_zongyeshu"), QStringLiteral("text"),
                      tr("共%1页").arg(QString::number(count)), QString());
    updateControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text"), QString::number(cur), QString());
}

void ImageChildFrame::triggeredRightTurn()
{
    // The remainder keeps the angle below 360: 270 + 90 wraps to 0.
    if (m_doc)
        m_doc->setRotate((m_doc->getRotate() + 90) % 360);
}

void ImageChildFrame::triggeredLeftTurn()
{
    // Adding 270 turns back by 90 without a negative angle: 0 becomes 270, and 90 becomes 0.
    if (m_doc)
        m_doc->setRotate((m_doc->getRotate() + 270) % 360);
}
