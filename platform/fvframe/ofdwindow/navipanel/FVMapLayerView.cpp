/*
 * Builds a tree of check boxes for the layers of an OFD document and passes each click on to the
 * document, then has the scene redraw. A row's type tells the click handler what to switch, and
 * its place in its group tells which template. The rows are made once; a page change only relabels
 * the page row and reloads the body's box. Other kinds of document get no rows.
 */
#include "FVMapLayerView.h"

#include "FVDocViewScene.h"
#include "FVDocument_Ofd.h"
#include "FVNaviCommon.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QLabel>

namespace {
FVDocument_Ofd* ofdOf(FVDocViewScene* scene)
{
    // The cast gives null for a document of another kind as well as for none, so callers need just
    // one test.
    return scene ? qobject_cast<FVDocument_Ofd*>(scene->getDoc()) : nullptr;
}

QTreeWidgetItem* checkRow(int type, const QString& text, bool ticked)
{
    auto* row = new QTreeWidgetItem(QStringList(text), type);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    return row;
}
}

FVMapLayerView::FVMapLayerView(FVDocViewScene* scene, QWidget* parent) : FVPanelView(parent), m_scene(scene)
{
    // The slot drops the signal's page number and asks the scene for the current page instead.
    if (m_scene)
        connect(m_scene, qOverload<int>(&FVDocViewScene::currentPageChanged), this,
                &FVMapLayerView::onCurrentPageChanged);
    initCtrl();
}

void FVMapLayerView::initCtrl()
{
    m_title = FVNavi::newTitle(this, tr("图层"), 40);
    m_tree = new FVTreeWidget(this);
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabel(tr("图层"));
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, &FVMapLayerView::onItemClicked);
}

void FVMapLayerView::resizeEvent(QResizeEvent* event)
{
    m_title->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    m_tree->setGeometry(FVUtil_scalePixel(2), FVUtil_scalePixel(30), width() - FVUtil_scalePixel(24),
                        height() - FVUtil_scalePixel(30));
    FVPanelView::resizeEvent(event);
}

void FVMapLayerView::addTemplateGroup(int count, bool background)
{
    if (count <= 0)
        return;
    auto* group = new QTreeWidgetItem(QStringList(background ? tr("背景模板") : tr("前景模板")),
                                      background ? BackgroundGroup : ForegroundGroup);
    m_tree->addTopLevelItem(group);
    // Labels count from 1, while the click handler passes the child's index from 0: the row
    // "背景模板1" switches template 0.
    for (int i = 1; i <= count; ++i)
        group->addChild(checkRow(background ? BackgroundTemplate : ForegroundTemplate,
                                 (background ? tr("背景模板%1") : tr("前景模板%1")).arg(i), true));
}

// Built once: the template boxes start ticked, the body's box shows the document's state.
void FVMapLayerView::onUpdateContent()
{
    FVDocument_Ofd* doc = ofdOf(m_scene);
    // The page row doubles as the mark that the tree is built; without this test each further call
    // would append all groups again.
    if (!doc || m_pageRow)
        return;
    addTemplateGroup(doc->getBackgroundTemplateCount(), true);
    addTemplateGroup(doc->getForegroundTemplateCount(), false);
    const int page = m_scene->curPageNo();
    m_pageRow = new QTreeWidgetItem(QStringList(tr("第%1页").arg(page)), PageRow);
    m_tree->addTopLevelItem(m_pageRow);
    m_pageRow->addChild(checkRow(BodyRow, tr("正文"), doc->getBodyVisible(page)));
    m_tree->expandAll();
}

void FVMapLayerView::onItemClicked(QTreeWidgetItem* row, int)
{
    FVDocument_Ofd* doc = ofdOf(m_scene);
    if (!row || !doc)
        return;
    // The box has already toggled when itemClicked arrives, so this is the new state. A click
    // beside the box sends the unchanged state once more.
    const bool visible = row->checkState(0) == Qt::Checked;
    const int index = row->parent() ? row->parent()->indexOfChild(row) : -1;
    switch (row->type()) {
    case BackgroundTemplate:
    case ForegroundTemplate:
        doc->setTemplateVisible(index, visible, row->type() == BackgroundTemplate);
        // A template is not bound to the page shown, so no single page is named here, unlike for
        // the body.
        m_scene->updateView(-1);
        break;
    case BodyRow: {
        const int page = m_scene->curPageNo();
        doc->setBodyVisible(page, visible);
        m_scene->updateView(page);
        break;
    }
    default:
        break;
    }
}

void FVMapLayerView::onCurrentPageChanged()
{
    FVDocument_Ofd* doc = ofdOf(m_scene);
    if (!doc || !m_pageRow)
        return;
    const int page = m_scene->curPageNo();
    m_pageRow->setText(0, tr("第%1页").arg(page));
    // Setting the box from code does not emit itemClicked, so the state read from the document is
    // not written back to it.
    if (QTreeWidgetItem* body = m_pageRow->child(0))
        body->setCheckState(0, doc->getBodyVisible(page) ? Qt::Checked : Qt::Unchecked);
}
