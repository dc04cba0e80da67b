/*
 * Shows the document's custom tags as rows and turns clicks, menu actions and buttons into calls
 * on the tag objects and their manager. parse() fills the tree from the manager's root tag; the
 * handlers then get a row's tag back through FVNavi::rowObject. Changing a tag may run parse()
 * again before the call returns, which frees the old rows, so m_rebuilds tells whether a row
 * pointer still holds. The scene supplies the document, the jump to a linked place and the
 * highlighted text that onLink ties to a tag.
 */
#include "FVCustomTagView.h"

#include "FVCustomTagDialogs.h"
#include "FVDocCustomTagManager.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVFixedDocViewScene.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNaviCommon.h"
#include "FVPushButton.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

namespace {
// The two shipped templates go into the data folder's "template/" when they are not there.
void installTemplates()
{
    // The file names are appended straight to this folder, so it has to end in a separator.
    const QString folder = FVGlobalManager::instance()->config(QStringLiteral("template/"));
    if (folder.isEmpty())
        return;
    for (const char* name : {"语义树模板.xml", "语义树模板最简.xml"}) {
        const QString file = QString::fromUtf8(name);
        // An existing file is kept, so a template changed on disk survives the next import.
        if (!QFileInfo::exists(folder + file))
            QFile::copy(QStringLiteral(":/navipanel/templates/") + file, folder + file);
        // A file copied out of Qt resources is read-only, as the copy takes over the source's
        // permissions. This gives the owner write access again.
        QFile(folder + file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

// Both parts must be set: page 3 with position (0, 0) counts as not linked, and so does page 0
// with any position.
bool isLinked(const FVDocCustomTag* tag)
{
    return tag->linkPageNo() != 0 && const_cast<FVDocCustomTag*>(tag)->linkPos() != QPoint(0, 0);
}
}

FVCustomTagView::FVCustomTagView(FVDocViewScene* scene, QWidget* parent) : FVPanelView(parent), m_scene(scene)
{
    // Has to come before initCtrl, which asks the host settings through this window. With another
    // kind of scene it stays null, hostSetting answers false and both buttons start disabled.
    if (auto* fixed = qobject_cast<FVFixedDocViewScene*>(scene))
        m_mainWindow = fixed->getMainFrame();
    initCtrl();
}

FVCustomTagView::~FVCustomTagView()
{
    m_tree->clear();
    // Deleting the child here also takes it out of this widget's child list, so the base
    // destructor does not delete it again.
    delete m_tree;
}

void FVCustomTagView::initCtrl()
{
    m_addAct = new QAction(tr("添加子节点"), this);
    m_addPreAct = new QAction(tr("插入同级上节点"), this);
    m_addNextAct = new QAction(tr("插入同级下节点"), this);
    m_delAct = new QAction(tr("删除节点"), this);
    m_linkAct = new QAction(tr("关联"), this);
    connect(m_addAct, &QAction::triggered, this, &FVCustomTagView::onAdd);
    connect(m_addPreAct, &QAction::triggered, this, &FVCustomTagView::onAddPre);
    connect(m_addNextAct, &QAction::triggered, this, &FVCustomTagView::onAddNext);
    connect(m_delAct, &QAction::triggered, this, &FVCustomTagView::onDel);
    connect(m_linkAct, &QAction::triggered, this, &FVCustomTagView::onLink);

    m_title = FVNavi::newTitle(this, tr("标引"), 30);
    m_tree = new FVTreeWidget(this);
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabel(tr("标引"));
    m_tree->setHeaderHidden(true);
    m_tree->setItemsExpandable(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, &FVCustomTagView::on_SenmanticItemClicked);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &FVCustomTagView::onSenmanticPopMenu);

    m_exportBtn = FVNavi::newIconButton(this, QStringLiteral("panel/nav_export.svg"), tr("导出标引"));
    m_importBtn = FVNavi::newIconButton(this, QStringLiteral("panel/nav_import.svg"), tr("导入标引"));
    m_exportBtn->setEnabled(hostSetting("ExportEnable"));
    m_importBtn->setEnabled(hostSetting("ImportEnable"));
    connect(m_importBtn, &QPushButton::clicked, this, &FVCustomTagView::onImport);
    connect(m_exportBtn, &QPushButton::clicked, this, &FVCustomTagView::onExport);
}

bool FVCustomTagView::hostSetting(const char* key) const
{
    // Without a main window there is no host to ask, and the answer is a refusal.
    if (!m_mainWindow)
        return false;
    return m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QString::fromLatin1(key)}).toBool();
}

void FVCustomTagView::setExportEnabled(bool enabled)
{
    // The host has the last word: true with the setting off leaves the button disabled, and false
    // disables it without asking the host.
    m_exportBtn->setEnabled(enabled && hostSetting("ExportEnable"));
}

void FVCustomTagView::setImportEnabled(bool enabled)
{
    m_importBtn->setEnabled(enabled && hostSetting("ImportEnable"));
}

void FVCustomTagView::resizeEvent(QResizeEvent* event)
{
    const int s12 = FVUtil_scalePixel(12);
    m_title->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    // The buttons hang on the right edge: at scale 1 and a width of 300, export sits at x 264 and
    // import at x 240.
    m_exportBtn->move(width() - 3 * s12, FVUtil_scalePixel(35));
    m_importBtn->move(width() - 5 * s12, FVUtil_scalePixel(35));
    m_tree->setGeometry(FVUtil_scalePixel(2), FVUtil_scalePixel(60), width() - FVUtil_scalePixel(24),
                        height() - FVUtil_scalePixel(60));
    FVPanelView::resizeEvent(event);
}

void FVCustomTagView::onUpdateContent()
{
    parse();
}

void FVCustomTagView::parse()
{
    if (!m_tree || !m_scene)
        return;
    // Raised before the rows are freed, so a caller that noted the count earlier can tell that its
    // row pointer is dead.
    ++m_rebuilds;
    m_tree->clearSelection();
    m_tree->clear();
    if (FVDocument* doc = m_scene->getDoc()) {
        // The root is paired with the tree's invisible root, so the rows made for it come out at
        // the top level.
        if (FVDocCustomTag* root = doc->getCustomTagManager()->getCustomTagRoot())
            parseCustomTag(root, m_tree->invisibleRootItem());
    }
    m_tree->expandAll();
}

void FVCustomTagView::parseCustomTag(FVDocCustomTag* tag, QTreeWidgetItem* parent)
{
    if (!m_scene || !m_scene->getDoc() || !tag || !parent)
        return;
    FVNavi::addChildRows(tag, parent, [](QTreeWidgetItem*, FVDocCustomTag*) {});
}

QTreeWidgetItem* FVCustomTagView::AddItem(const QString& text, QTreeWidgetItem* parent)
{
    return FVNavi::addTextRow(m_tree, text, parent);
}

void FVCustomTagView::on_SenmanticItemClicked(QTreeWidgetItem* item, int column)
{
    if (!item || column != 0 || !m_scene)
        return;
    auto* tag = FVNavi::rowObject<FVDocCustomTag>(item);
    if (!tag)
        return;
    // A tag without a link clears the highlight left by an earlier click and leaves the page where
    // it is.
    if (!isLinked(tag)) {
        m_scene->setHighLightText(nullptr, HIGHLIGHT_NONE);
        return;
    }
    const int page = tag->linkPageNo();
    // The link position is in the page's physical coordinates, while gotoPage gets view
    // coordinates in whole pixels, hence the conversion and the rounding.
    const QPointF v = m_scene->physicalPagePosToviewPagePos(page, QPointF(tag->linkPos()));
    m_scene->gotoPage(page, QPoint(FVNavi::roundHalfUp(v.x()), FVNavi::roundHalfUp(v.y())));
    m_scene->setHighLightText(tag->linkTextInfo(), HIGHLIGHT_CUSTOMTAG);
}

void FVCustomTagView::onSenmanticPopMenu(QPoint pos)
{
    QTreeWidgetItem* row = m_tree ? m_tree->itemAt(pos) : nullptr;
    if (!row)
        return;
    // The action handlers take their target from currentItem(), not from the mouse position, so
    // the row under the mouse must become current before the menu runs.
    m_tree->setCurrentItem(row);
    auto* tag = FVNavi::rowObject<FVDocCustomTag>(row);
    if (!tag)
        return;
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (doc && !FVNavi::editPermitted(doc))
        return;
    QMenu* menu = FVNavi::newMenu(nullptr);
    // Only a leaf may be linked, and a leaf with a link position may not get children. A new leaf
    // at (0, 0) is offered both, a linked leaf only the link, and a tag with children only the
    // adding.
    if (tag->childCount() == 0)
        menu->addAction(m_linkAct);
    if (tag->childCount() > 0 || tag->linkPos() == QPoint(0, 0))
        menu->addAction(m_addAct);
    menu->addActions({m_addPreAct, m_addNextAct, m_delAct});
    FVNavi::runMenu(menu, QCursor::pos());
    // The actions belong to the view, so they outlive this menu and are used again in the next
    // one.
    delete menu;
}

void FVCustomTagView::addTag(FVNavi::Place place)
{
    QTreeWidgetItem* row = m_tree ? m_tree->currentItem() : nullptr;
    auto* tag = FVNavi::rowObject<FVDocCustomTag>(row);
    if (!tag)
        return;
    FVCustomTagInputDialog dlg(true, nullptr);
    if (dlg.exec() != 1 || dlg.getInputName().isEmpty())
        return;
    // The rebuild count goes along because adding a tag may refresh the panel and free this row.
    FVNavi::addNodeRow(m_tree, row, tag, place, dlg.getInputName(), m_rebuilds);
}

void FVCustomTagView::onAdd() { addTag(FVNavi::Place::LastChild); }

void FVCustomTagView::onAddPre() { addTag(FVNavi::Place::Before); }

void FVCustomTagView::onAddNext() { addTag(FVNavi::Place::After); }

void FVCustomTagView::onDel()
{
    QTreeWidgetItem* row = m_tree ? m_tree->currentItem() : nullptr;
    auto* tag = FVNavi::rowObject<FVDocCustomTag>(row);
    if (!tag)
        return;
    const quint64 rebuilds = m_rebuilds;
    tag->remove();
    // If remove() made the panel rebuild, say from count 4 to 5, the row is already freed and the
    // new tree comes from the document. With the count unchanged the row still stands and is taken
    // out here.
    if (rebuilds == m_rebuilds)
        FVNavi::deleteRow(m_tree, row);
}

void FVCustomTagView::onLink()
{
    QTreeWidgetItem* row = m_tree ? m_tree->currentItem() : nullptr;
    auto* tag = FVNavi::rowObject<FVDocCustomTag>(row);
    if (!m_scene || !tag)
        return;
    const FVTextInfo* chain = m_scene->getHighLightText();
    if (!chain)
        return;
    // The first object is passed with false and the later ones with true. Neighbouring pieces of
    // one object are linked once: objects 5, 5, 8, 5 give calls for 5, 8 and 5, as only the piece
    // just before is compared.
    tag->setLinkObject(int(chain->pageNo), chain->objectId, false);
    for (const FVTextInfo* prev = chain, *c = chain->next; c; prev = c, c = c->next) {
        if (c->objectId != prev->objectId)
            tag->setLinkObject(int(c->pageNo), c->objectId, true);
    }
}

void FVCustomTagView::onExport()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!doc)
        return;
    // Only a property explicitly set to false refuses; a document without the property exports.
    if (doc->property("PermsExport") == QVariant(false)) {
        FVMessageBox::information(this, tr("导出"), tr("当前文档不允许导出标引"), 0x400, 1);
        return;
    }
    QString name = getSaveFileName(this, "导出", QString(), tr("标引(*.xml)"), nullptr);
    if (name.isEmpty())
        return;
    // A name typed without the ending gets it, so "tags" is written as "tags.xml".
    if (!name.contains(QLatin1String(".xml")))
        name += QLatin1String(".xml");
    doc->getCustomTagManager()->exportCustomTag(name);
}

void FVCustomTagView::onImport()
{
    FVDocument* doc = m_scene ? m_scene->getDoc() : nullptr;
    if (!doc)
        return;
    if (!FVNavi::editPermitted(doc)) {
        FVNavi::refuseEdit(this);
        return;
    }
    FVCustomTagImportDialog dlg(this);
    if (dlg.exec() != 1)
        return;
    // Must run before the path is looked up, so that a shipped template picked in the dialog
    // exists on disk.
    installTemplates();
    const QString path = FVGlobalManager::instance()->config(QStringLiteral("/template/") + dlg.getImportName());
    if (path.isEmpty())
        return;
    FVDocCustomTagManager* manager = doc->getCustomTagManager();
    FVDocCustomTag* root = manager->getCustomTagRoot();
    // The question comes only when there are tags to lose, and any answer but 0x4000 leaves them
    // as they are.
    if (root && root->childCount() > 0
        && FVMessageBox::information(this, tr("提示"), tr("是否替换现有标引"), 0x4000 | 0x10000, 1) != 0x4000)
        return;
    // The tree is rebuilt only after a successful import; on failure the present rows stay.
    if (manager->importCustomTag(path))
        parse();
}
