/*
 * Draws display masks over the framework's page view and adds a readout, background colour and
 * context menu that follow the host's settings. With the mask tool, a press stores the start point
 * and page, moves stretch the preview, and the release converts both corners to page units and
 * appends a mask. Painting converts each mask back for the current scroll position, after the base
 * view has drawn the pages. Because masks live in a list in this view, a copy that shows them has
 * to be made from page images.
 */
#include "FVPDFDocViewScene.h"
#include "FVChildFrame.h"
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocRecords.h"
#include "FVDocViewReadout.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVMenuStyle.h"
#include "FVMainWindow.h"
#include "FVUtil.h"

#include <QAction>
#include <QCursor>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

const int kMoveTool = 0;
const int kSelectTool = 1;
const int kDrawTool = 5;

// Halves upwards, as the masks' corners are placed on screen.
int roundHalfUp(double v) { return int(std::floor(v + 0.5)); }

} // namespace

FVPDFDocViewScene::FVPDFDocViewScene(FVMainWindow* mainWindow, QWidget* parent)
    : FVDocViewScene(parent), m_mainWindow(mainWindow)
{
    connect(this, &FVDocViewScene::contextMenu, this, &FVPDFDocViewScene::createContextMenu);
    // poppler runs a page's whole content (a scanned page's whole picture) for every tile it
    // renders, so a screen is drawn from few tiles a page wide; a screen high, so that the first
    // screen renders little more than it shows.
    setTileSize(QSize(2048, 1024));
    // The shortcut works wherever the focus is in the window. When another shortcut there claims
    // Ctrl+C too, Qt emits activatedAmbiguously instead of activated, so both signals are
    // connected.
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_C), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(copy, &QShortcut::activated, this, &FVPDFDocViewScene::copyShortCut);
    connect(copy, &QShortcut::activatedAmbiguously, this, &FVPDFDocViewScene::copyShortCut);
}

FVPDFDocViewScene::~FVPDFDocViewScene() = default;

QVariant FVPDFDocViewScene::setting(const QString& key) const
{
    // Without a main window the result is an invalid variant, which callers read as false or as an
    // empty string.
    return m_mainWindow ? m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {key}) : QVariant();
}

void FVPDFDocViewScene::setBgColor(const QColor& color) { m_bgColor = color; }

void FVPDFDocViewScene::updateToolEnabled(const QMap<QString, QVariant>& toolEnabled) { m_toolEnabled = toolEnabled; }

// ---------------------------------------------------------------- masks

bool FVPDFDocViewScene::maskToolOn() const
{
    FVDocument* doc = getDoc();
    FVDocAnnotManager* annots = doc ? doc->getAnnotManager() : nullptr;
    const stAnnotation* arg = annots ? annots->getAnnotationArg() : nullptr;
    return tool() == kDrawTool && arg && arg->type == ANNOT_DISPLAY_MASK;
}

QColor FVPDFDocViewScene::maskColor() const
{
    // The colour comes from the annotation argument in force now; red stands in when there is no
    // document, annotation manager or argument.
    FVDocument* doc = getDoc();
    FVDocAnnotManager* annots = doc ? doc->getAnnotManager() : nullptr;
    const stAnnotation* arg = annots ? annots->getAnnotationArg() : nullptr;
    return arg ? arg->penColor : QColor(Qt::red);
}

int FVPDFDocViewScene::indexOfDispMask(int page, const QPointF& pos) const
{
    // Goes through the list in drawing order, so where masks overlap the one drawn first is found.
    // For a mask at (10, 20) of 50 by 30, the corner (60, 50) still counts as inside.
    for (int i = 0; i < m_dispMasks.size(); ++i) {
        const DispMarkInfo& m = m_dispMasks.at(i);
        if (m.page != page || m.rect.width() <= 0 || m.rect.height() <= 0)
            continue;
        if (pos.x() >= m.rect.left() && pos.x() <= m.rect.right() && pos.y() >= m.rect.top()
            && pos.y() <= m.rect.bottom())
            return i;
    }
    return -1;
}

int FVPDFDocViewScene::maskAt(const QPoint& viewportPos) const
{
    // A point off the pages gives no positive page number and so has no mask.
    const int page = getPageNoByPos(viewportPos);
    if (page <= 0)
        return -1;
    return indexOfDispMask(page, clientViewPosTophysicalPagePos(page, QPointF(viewportPos)));
}

bool FVPDFDocViewScene::offerMaskDelete(const QPoint& viewportPos)
{
    const int index = maskAt(viewportPos);
    if (index < 0)
        return false;
    QMenu menu;
    menu.setStyleSheet(FVMenu_styleSheet(20, false));
    QAction* remove = menu.addAction(tr("删除"));
    // The list is checked against the index again because it may have become shorter while the
    // menu was open.
    if (FVExecMenu(&menu, QCursor::pos()) == remove && index < m_dispMasks.size())
        m_dispMasks.removeAt(index);
    viewport()->update();
    // True even when the menu was dismissed: the click was on a mask, and mousePressEvent() must
    // not pass it on to the base view.
    return true;
}

bool FVPDFDocViewScene::saveWithDispMask(const QString& path)
{
    FVDocument* doc = getDoc();
    if (!doc || path.isEmpty())
        return false;
    // Private to this run: nobody else can swap the page images before they are read back.
    QTemporaryDir work;
    if (!work.isValid())
        return false;
    QStringList files;
    for (int page = 1; page <= doc->getPageCount(); ++page) {
        // At scale 1 a page unit is one pixel, so the masks' rectangles are painted below without
        // conversion.
        std::unique_ptr<QImage> image(doc->getThumbnail(page, 1.0f));
        if (!image)
            return false; // a copy without this page would lose it without a word
        QPainter painter(image.get());
        for (const DispMarkInfo& m : qAsConst(m_dispMasks)) {
            if (m.page == page && m.rect.width() > 0 && m.rect.height() > 0)
                painter.fillRect(m.rect, m.color);
        }
        // Painting must end before the image is changed and saved.
        painter.end();
        // The file's resolution sizes the copy's page: the render's 96 per inch, not the screen's.
        image->setDotsPerMeterX(qRound(96 / 0.0254));
        // 96 / 0.0254 is 3779.5, rounded to 3780 dots per metre; an image 816 pixels wide thus
        // makes a page 8.5 inches wide.
        image->setDotsPerMeterY(qRound(96 / 0.0254));
        const QString file = QStringLiteral("%1/%2.png").arg(work.path()).arg(page);
        if (!image->save(file))
            return false;
        files << file;
    }
    // The files are listed in page order, which sets the order in the copy. The conversion has to
    // finish before this returns, as the temporary directory and its images are deleted with
    // `work`.
    return FVDocManager::docConvertFromMutilFile(path, QStringLiteral("png"), files) == 1;
}

// ---------------------------------------------------------------- mouse

void FVPDFDocViewScene::mousePressEvent(QMouseEvent* e)
{
    if (tool() == kDrawTool) {
        if (!getDoc())
            return;
        if (maskToolOn()) {
            // Equal start and end points mean that nothing has been dragged yet;
            // mouseReleaseEvent() tests for this.
            m_maskStart = m_maskEnd = e->pos();
            m_maskDrawing = true;
            m_maskPage = getPageNoByPos(e->pos());
            return;
        }
    } else if (tool() == kSelectTool && e->button() == Qt::RightButton && offerMaskDelete(e->pos())) {
        return;
    }
    FVDocViewScene::mousePressEvent(e);
}

void FVPDFDocViewScene::mouseMoveEvent(QMouseEvent* e)
{
    if (tool() == kDrawTool) {
        if (!getDoc())
            return;
        if (maskToolOn()) {
            // A drag that began off the pages leaves m_maskEnd alone, so no preview grows and the
            // release adds no mask.
            if (m_maskPage > 0) {
                m_maskEnd = e->pos();
                viewport()->update();
            }
            return;
        }
    } else if ((tool() == kMoveTool || tool() == kSelectTool) && maskAt(e->pos()) >= 0) {
        // Over a mask the selection tool takes over, so that a right click offers "删除".
        setTool(kSelectTool);
        return;
    }
    FVDocViewScene::mouseMoveEvent(e);
}

void FVPDFDocViewScene::mouseReleaseEvent(QMouseEvent* e)
{
    // Cleared at each release, whatever the tool is now, so that the preview cannot stay on screen
    // after a tool change during the drag.
    m_maskDrawing = false;
    if (tool() != kDrawTool || (getDoc() && !maskToolOn())) {
        FVDocViewScene::mouseReleaseEvent(e);
        return;
    }
    if (!getDoc())
        return;
    // A click without a drag adds no mask, yet annotFinished() is still sent so that the window
    // can leave the tool.
    if (m_maskPage <= 0 || m_maskEnd == m_maskStart) {
        emit annotFinished();
        return;
    }
    m_maskEnd = e->pos();
    // Both corners are converted for the page where the drag began, even if it ended over another
    // page.
    const QPointF a = clientViewPosTophysicalPagePos(m_maskPage, QPointF(m_maskStart));
    const QPointF b = clientViewPosTophysicalPagePos(m_maskPage, QPointF(m_maskEnd));
    DispMarkInfo mask;
    mask.page = m_maskPage;
    // The drag may go in any direction: from (80, 90) to (30, 40) gives a rectangle at (30, 40) of
    // 50 by 50, so the size is never negative.
    mask.rect = QRectF(qMin(a.x(), b.x()), qMin(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
    // Stored with the mask, so choosing another colour later leaves masks already drawn as they
    // are.
    mask.color = maskColor();
    m_dispMasks.append(mask);
    viewport()->update();
    emit annotFinished();
}

void FVPDFDocViewScene::wheelEvent(QWheelEvent* e)
{
    // The mask tool holds the pages still.
    if (tool() == kDrawTool && (!getDoc() || maskToolOn()))
        return;
    FVDocViewScene::wheelEvent(e);
}

// ---------------------------------------------------------------- painting

QColor FVPDFDocViewScene::backgroundColor() const
{
    // The "PageBG" setting comes first, then the colour from setBgColor(), then the base view's; a
    // name that is no colour makes QColor invalid and moves on to the next.
    QColor background;
    background.setNamedColor(setting(QStringLiteral("PageBG")).toString());
    if (!background.isValid())
        background = m_bgColor;
    return background.isValid() ? background : FVDocViewScene::backgroundColor();
}

void FVPDFDocViewScene::paintEvent(QPaintEvent* e)
{
    // The base view paints first; otherwise the pages would cover the masks.
    FVDocViewScene::paintEvent(e);
    if (getDoc())
        paintMasks();
}

void FVPDFDocViewScene::paintMasks()
{
    QPainter painter(viewport());
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (m_maskDrawing) {
        const QRect drawn(QPoint(qMin(m_maskStart.x(), m_maskEnd.x()), qMin(m_maskStart.y(), m_maskEnd.y())),
                          QPoint(qMax(m_maskStart.x(), m_maskEnd.x()), qMax(m_maskStart.y(), m_maskEnd.y())));
        painter.fillRect(drawn, maskColor());
    }
    // Painted in list order, so a later mask lies over an earlier one.
    for (const DispMarkInfo& m : qAsConst(m_dispMasks)) {
        if (m.page <= 0)
            continue;
        const QPointF a = physicalPagePosToviewPagePos(m.page, m.rect.topLeft());
        const QPointF b = physicalPagePosToviewPagePos(m.page, m.rect.bottomRight());
        const QPoint first(roundHalfUp(a.x()), roundHalfUp(a.y()));
        const QPoint second(roundHalfUp(b.x()), roundHalfUp(b.y()));
        // A mask that shrinks to a single point at this zoom is not drawn.
        if (first == second)
            continue;
        // The page area in viewport coordinates: an area at (20, 1100) with the view scrolled down
        // by 1000 starts at (20, 100), and a mask corner at (30, 40) on that page lands at (50,
        // 140).
        const QRect pageArea = getPageArea(m.page).translated(-scroll);
        const QPoint shift = pageArea.topLeft();
        // Normalized so that the box is valid whichever way round the converted corners come out.
        const QRect box = QRect(first + shift, second + shift).normalized();
        painter.setClipRect(pageArea);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(box.intersected(pageArea), m.color);
    }
}

// ---------------------------------------------------------------- readout

void FVPDFDocViewScene::showCoordinate(QPoint pos)
{
    // Passed as a function, so the setting is looked up only if the readout asks for it.
    FVDocViewReadout::showCoordinate(this, pos, [this] { return setting(QStringLiteral("ShowMousePos")).toBool(); });
}

void FVPDFDocViewScene::copyShortCut()
{
    // copyTip() returns false when it copied no readout; then the base view's copy runs.
    if (!FVDocViewReadout::copyTip(this))
        FVDocViewScene::copyShortCut();
}

// Tool-tip requests land on the viewport, whose events the scroll area does not pass to event().
bool FVPDFDocViewScene::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        showCoordinate(static_cast<QHelpEvent*>(e)->pos());
        return true;
    }
    return FVDocViewScene::viewportEvent(e);
}

// ---------------------------------------------------------------- context menu

QString FVPDFDocViewScene::menuStyle() { return pageMenuStyle(); }

QMenu* FVPDFDocViewScene::buildContextMenu(QWidget* owner)
{
    FVChildFrame* active = m_mainWindow ? m_mainWindow->activeMdiChild() : nullptr;
    // Without a main window or an active child window the third argument is false.
    return buildPageMenu(owner, m_toolEnabled, active && (active->titleSupportFlag() & 0x10), {});
}

void FVPDFDocViewScene::createContextMenu()
{
    if (!getDoc())
        return;
    // The menu is built anew for each request, so it follows the latest tool map. It is deleted on
    // return, before its owner would do so.
    std::unique_ptr<QMenu> menu(buildContextMenu(this));
    FVExecMenu(menu.get(), QCursor::pos());
}
