/*
 * Shows a document's pages as a grid of square framed labels, in as many columns as the viewport
 * has room for. layoutGrid brings the labels in step with the page count and places them, and
 * renderThumbnails fills them with images. Rendering is put off by two flags: m_rendered says that
 * the labels have been filled, m_dirty that the document has changed since. While the grid is
 * hidden, the work waits for showEvent.
 */
#include "PageEditScene.h"
#include "ClipPageDlg.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVDocument.h"
#include "FVUtil.h"

#include <QGridLayout>
#include <QStringList>
#include <algorithm>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>

namespace {
int cellSize()
{
    return FVUtil_scalePixel(160);
}
}

PageEditScene::PageEditScene(FVMainWindow* mainWindow, QWidget* parent)
    : QScrollArea(parent), m_mainWindow(mainWindow)
{
    // The bar stays on so that its coming and going cannot change the viewport width, from which
    // columns() works out the grid.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    m_grid = new QWidget(this);
    m_layout = new QGridLayout(m_grid);
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(m_grid);
}

PageEditScene::~PageEditScene() = default;

void PageEditScene::load(FVDocument* doc)
{
    // m_doc is a QPointer, so this also holds after the kept document was destroyed. While it
    // lives, another document is ignored and the signals are not connected twice.
    if (!m_doc && doc) {
        m_doc = doc;
        connect(doc, &FVDocument::rotateChanged, this, &PageEditScene::onRotateChanged);
        connect(doc, &FVDocument::docModifyed, this, &PageEditScene::onDocModifyed);
    }
    layoutGrid();
}

int PageEditScene::cellCount() const
{
    return m_cells.size();
}

int PageEditScene::columns() const
{
    const int w = viewport()->width();
    // With cells of 160, a spacing of 6 and a viewport of 700 pixels this is 700 / 167 = 4
    // columns. The lower limit of 1 matters because layoutGrid divides by the result.
    return qMax(1, w / (cellSize() + m_layout->horizontalSpacing() + 1));
}

void PageEditScene::layoutGrid()
{
    const int pages = m_doc ? m_doc->getPageCount() : 0;
    while (m_cells.size() > pages)
        delete m_cells.takeLast();
    // A new label is empty, so adding one clears m_rendered; removing labels leaves the remaining
    // thumbnails valid.
    while (m_cells.size() < pages) {
        auto* cell = new QLabel(m_grid);
        cell->setFixedSize(cellSize(), cellSize());
        cell->setAlignment(Qt::AlignCenter);
        cell->setFrameShape(QFrame::Box);
        m_cells.append(cell);
        m_rendered = false;
    }
    m_columns = columns();
    // Adding a label that is already in the layout moves it, so the same loop serves a new grid
    // and a changed column count. With 4 columns, index 6 goes to row 1, column 2.
    for (int i = 0; i < m_cells.size(); ++i)
        m_layout->addWidget(m_cells.at(i), i / m_columns, i % m_columns);
    // Thumbnails cost a rendering each: only for a grid that is on screen.
    if (isVisible())
        updateContent();
}

void PageEditScene::updateContent()
{
    if (m_rendered && !m_dirty)
        return;
    renderThumbnails();
}

void PageEditScene::renderThumbnails()
{
    if (!m_doc)
        return;
    const int box = cellSize() - 8;
    for (int i = 0; i < m_cells.size(); ++i) {
        const QSizeF size = m_doc->getPageSizeF(i + 1);
        // The longer side fills the box: for a box of 152, a page of 794 x 1123 gets 152 / 1123 =
        // 0.135 and is about 107 x 152 pixels. A page without a size would divide by zero, hence
        // the fixed scale.
        const float scale = size.isEmpty() ? 0.1f : float(box / qMax(size.width(), size.height()));
        QImage* img = m_doc->getThumbnail(i + 1, scale);
        if (img) {
            m_cells.at(i)->setPixmap(QPixmap::fromImage(*img));
            delete img;
        } else {
            // The page number stands in for a missing thumbnail. The flags below are set all the
            // same, so such a page is not tried again until the next rendering is due.
            m_cells.at(i)->setText(QString::number(i + 1));
        }
    }
    m_rendered = true;
    m_dirty = false;
}

void PageEditScene::onRotateChanged(int)
{
    m_dirty = true;
    if (isVisible())
        renderThumbnails();
}

void PageEditScene::onDocModifyed(bool modified)
{
    // Only marks the thumbnails; updateContent renders them later. A change back to unmodified
    // does not clear the mark, as the thumbnails may still be out of date.
    if (modified)
        m_dirty = true;
}

void PageEditScene::showEvent(QShowEvent* e)
{
    QScrollArea::showEvent(e);
    // The widget already counts as visible here, so layoutGrid also does the rendering that was
    // held back while it was hidden.
    layoutGrid();
}

void PageEditScene::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    // A resize that keeps the column count needs no new layout, since the cells have a fixed size.
    if (m_columns != columns())
        layoutGrid();
}

// The grid's page operations come with its selection and its page dialogs.
void PageEditScene::extractPages(QList<int> pages)
{
    Q_UNUSED(pages)
}

void PageEditScene::insertEmptyPage(int page)
{
    Q_UNUSED(page)
}

void PageEditScene::insertFile(int page)
{
    Q_UNUSED(page)
}

void PageEditScene::replacePage(int page)
{
    Q_UNUSED(page)
}

void PageEditScene::clipPage(QList<int> pages)
{
    auto* window = m_mainWindow ? qobject_cast<FVFixedChildFrame*>(m_mainWindow->activeMdiChild()) : nullptr;
    if (!window || !window->getView() || !m_doc)
        return;
    // The list is a copy, so sorting leaves the caller's order alone: pages 3, 1 reach the dialog
    // as "1,3".
    std::sort(pages.begin(), pages.end());
    QStringList numbers;
    for (int p : pages)
        numbers << QString::number(p);
    ClipPageDlg dlg(window);
    dlg.setPageArea(numbers.join(QLatin1Char(',')));
    if (dlg.exec() == QDialog::Accepted)
        renderThumbnails();
}

void PageEditScene::appendFile() {}

void PageEditScene::deletePages(QList<int> pages)
{
    Q_UNUSED(pages)
}

void PageEditScene::setRotate(int angle)
{
    Q_UNUSED(angle)
}
