// Page navigation, read modes, rotation, zoom and the find dialog of the window.
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFindDialog.h"
#include "FVMainWindow.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVUtil.h"
#include "Log.h"
#include "OfdChildFrame.h"
#include "PageEditScene.h"

#include <QComboBox>
#include <QScreen>
#include <cmath>

namespace {
// The limits are in percent while the document stores a factor, so they stand for scales 0.1 to
// 64. The zoom commands below clamp to them before they call applyScale, which does no range check
// of its own.
const float kMinPercent = 10.0f;
const float kMaxPercent = 6400.0f;
}

void OfdChildFrame::triggeredHeadPage()
{
    if (m_viewScene)
        m_viewScene->gotoPage(1, QPoint(-1, -1));
}

void OfdChildFrame::triggeredTailPage()
{
    // Pages are counted from 1, so the page count is also the number of the last page.
    if (m_viewScene && m_document)
        m_viewScene->gotoPage(m_document->getPageCount(), QPoint(-1, -1));
}

// The view keeps numbers outside the document inside it.
void OfdChildFrame::triggeredFrontPage()
{
    if (!m_viewScene)
        return;
    // Read modes 2 and 3 step by two pages: from page 7 the view is asked for page 5, in other
    // modes for page 6. From page 1 the request is 0 or -1, so this relies on the view to correct
    // it.
    const int r = m_viewScene->readMode();
    m_viewScene->gotoPage(m_viewScene->curPageNo() - ((r == 2 || r == 3) ? 2 : 1), QPoint(-1, -1));
}

void OfdChildFrame::triggeredNextPage()
{
    if (!m_viewScene)
        return;
    m_viewScene->gotoPage(m_viewScene->curPageNo() + (m_viewScene->readMode() < 2 ? 1 : 2), QPoint(-1, -1));
}

bool OfdChildFrame::GotoFirstPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoFirstPage"));
    triggeredHeadPage();
    // The result says that the command was taken, not that the page changed; it is true without a
    // view as well. The three verbs below follow the same rule.
    return true;
}

bool OfdChildFrame::GotoLastPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoLastPage"));
    triggeredTailPage();
    return true;
}

bool OfdChildFrame::GotoPreviousPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoPreviousPage"));
    triggeredFrontPage();
    return true;
}

bool OfdChildFrame::GotoNextPage()
{
    Log::instance()->info(13, QStringLiteral("OfdChildFrame::GotoNextPage"));
    triggeredNextPage();
    return true;
}

void OfdChildFrame::onGotoAction()
{
    // Text that is no number converts to 0, so an empty box, letters, 0 and negative numbers lead
    // to page 1. A number past the end is passed on as it is.
    int page = getControlProp(QStringLiteral("ribbon_button_goto"), QStringLiteral("text")).toString().toInt(nullptr, 10);
    if (page <= 0)
        page = 1;
    if (m_viewScene)
        m_viewScene->gotoPage(page, QPoint(-1, -1));
}

void OfdChildFrame::triggeredShowMode(int mode)
{
    if (!m_viewScene)
        return;
    m_viewScene->changeReadMode(mode);
    updateReadModeBtn();
}

// Turns keep the rotation within (-360, 360), with the sign of the turned value.
void OfdChildFrame::triggeredLeftTurn()
{
    Log::instance()->info(13, QStringLiteral("左旋转"));
    // The remainder keeps the sign of the dividend: 0 turns to -90, and -270 turns to -360, which
    // becomes 0.
    if (m_document)
        m_document->setRotate((m_document->getRotate() - 90) % 360);
}

void OfdChildFrame::triggeredRightTurn()
{
    Log::instance()->info(13, QStringLiteral("右旋转"));
    if (m_document)
        m_document->setRotate((m_document->getRotate() + 90) % 360);
}

void OfdChildFrame::triggeredPageLeftTurn()
{
    m_pageEdit->setRotate(-90);
}

void OfdChildFrame::triggeredPageRightTurn()
{
    m_pageEdit->setRotate(90);
}

// Rate 1 changes nothing. Rates 2, 3 and 4 select zoom modes 0, 1 and 2, and other values select
// mode 3. Only rate 2 also sets a scale here, the factor 1.0.
void OfdChildFrame::triggeredShowRate(int rate)
{
    if (rate == 1 || !m_viewScene)
        return;
    switch (rate) {
    case 2:
        m_viewScene->changeZoomMode(0);
        if (m_document)
            m_document->setScale(1.0f);
        break;
    case 3:
        m_viewScene->changeZoomMode(1);
        break;
    case 4:
        m_viewScene->changeZoomMode(2);
        break;
    default:
        m_viewScene->changeZoomMode(3);
        break;
    }
    updateZoom();
}

// Free scale at `percent` (100 = actual size).
void OfdChildFrame::applyScale(float percent)
{
    if (!m_viewScene || !m_document)
        return;
    // Mode 4 is the free scale, so a fixed zoom mode chosen earlier is left before the new factor
    // is set. A percent of 150 becomes the factor 1.5.
    m_viewScene->changeZoomMode(4);
    m_document->setScale(percent / 100);
    updateZoom();
}

void OfdChildFrame::onScaleUp()
{
    if (!m_document)
        return;
    // A step is ten percentage points, not a ratio: 1.0 becomes 110 percent, and 6395 percent
    // stops at 6400. Going up, only the upper limit can be crossed by the step.
    float p = m_document->getScale() * 100 + 10;
    if (p >= kMaxPercent)
        p = kMaxPercent;
    applyScale(p);
}

void OfdChildFrame::onScaleDown()
{
    if (!m_document)
        return;
    float p = m_document->getScale() * 100 - 10;
    if (p < kMinPercent)
        p = kMinPercent;
    applyScale(p);
}

void OfdChildFrame::onScaleChange(QString controlId)
{
    auto* control = m_ribbonBar ? m_ribbonBar->findChild<FVRibbonControl*>(controlId) : nullptr;
    auto* combo = control ? qobject_cast<QComboBox*>(control->contentWidget()) : nullptr;
    if (!combo)
        return;
    QString text = combo->currentText();
    if (text.isEmpty())
        return;
    if (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    // Unreadable text converts to 0 and so ends at the lower limit of 10 percent, while "150%" has
    // lost its sign above and gives 150.
    float p = text.toFloat();
    if (p < kMinPercent)
        p = kMinPercent;
    if (p >= kMaxPercent)
        p = kMaxPercent;
    // The box shows one decimal, so a scale of 0.3333 reads back as 33.3 percent. The tolerance of
    // 0.001 treats that as unchanged, and confirming the shown text does not switch the view to
    // the free scale.
    if (m_document && std::fabs(p / 100 - m_document->getScale()) > 0.001f)
        applyScale(p);
    // The text is rewritten even when no scale was applied, so a clamped entry shows its real
    // value: "5" turns into "10.0%".
    combo->setEditText(QString::number(double(p), 'f', 1) + QLatin1Char('%'));
}

void OfdChildFrame::ensureFindDialog()
{
    // The dialog is made on first use and then reused. triggeredTextFind uses the pointer without
    // a test, so this has to run before it.
    if (!findDialog())
        setFindDialog(new FVFindDialog(m_mainWindow));
}

// The dialog sits at the right edge of a window centred on the window's screen.
void OfdChildFrame::triggeredTextFind()
{
    ensureFindDialog();
    FVFindDialog* dlg = findDialog();
    dlg->setVisible(true);
    QScreen* screen = window()->screen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    const QRect w = geometry();
    const QRect d = dlg->geometry();
    // Only the window's size counts here, not its position. With a screen 1920 wide starting at 0,
    // a window of 1200 and a dialog of 300, x is 360 + 1200 - 300 = 1260. The vertical offset is
    // scaled with the display.
    dlg->move(s.left() + (s.width() - w.width()) / 2 + w.width() - d.width(),
              s.top() + (s.height() - w.height()) / 2 + FVUtil_scalePixel(100));
    dlg->raise();
    dlg->activateWindow();
}
