/*
 * Shows a document's watermarks as a list with the clicked one's settings beside it, and deletes
 * them through the document's watermark manager. fillList() takes a copy of the manager's entries
 * and gives each row its index into that copy; a click or a deletion finds its entry again by this
 * index. Rows and copy must therefore be renewed together, which is why a deletion ends with a
 * refill instead of taking out one row.
 */
#include "FVWaterMngDialog.h"

#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

QString targetName(int target)
{
    switch (target) {
    case FVDocWatermarkManager::Running: return QObject::tr("运行时水印");
    case FVDocWatermarkManager::Print: return QObject::tr("打印时水印");
    // Any other target value is labelled as a watermark of the document itself.
    default: return QObject::tr("文档水印");
    }
}

QString layoutName(float angle)
{
    if (qFuzzyCompare(angle, -45.0f))
        return QObject::tr("倾斜");
    // qFuzzyCompare() is relative and does not work against zero, so the level case needs its own
    // test.
    if (qFuzzyIsNull(angle))
        return QObject::tr("水平");
    if (qFuzzyCompare(angle, 45.0f))
        return QObject::tr("反向");
    // Angles without a name are shown as numbers: 30 gives "30°".
    return QStringLiteral("%1°").arg(double(angle));
}

// Appends a caption and an empty value label to the row and returns the value label, which
// showEntry() fills later. Only the value label gets the object name.
QLabel* infoRow(QWidget* parent, QHBoxLayout* row, const QString& caption, const char* name)
{
    auto* c = new QLabel(caption, parent);
    c->setAlignment(Qt::AlignVCenter);
    auto* v = new QLabel(parent);
    v->setObjectName(QLatin1String(name));
    row->addWidget(c);
    row->addWidget(v);
    return v;
}

} // namespace

FVWaterMngDialog::FVWaterMngDialog(FVDocViewScene* scene) : FVDialog(scene, Qt::WindowFlags()), m_scene(scene)
{
    // Must be set before initCtrl(), which already fills the list from it.
    m_doc = scene ? scene->getDoc() : nullptr;
    initCtrl();
    initConnects();
    setFixedSize(FVUtil_scalePixel(800), FVUtil_scalePixel(600));
    setWindowTitle(tr("水印管理"));
    setTitleFontSize(FVUtil_scalePixel(22));
    FVTool::setModelSkin(this, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
}

FVWaterMngDialog::~FVWaterMngDialog() = default;

void FVWaterMngDialog::initCtrl()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(FVUtil_scalePixel(50), FVUtil_scalePixel(20), FVUtil_scalePixel(50),
                              FVUtil_scalePixel(30));
    auto* row = new QHBoxLayout;
    auto* listColumn = new QVBoxLayout;
    auto* infoColumn = new QVBoxLayout;
    row->addLayout(listColumn);
    row->addLayout(infoColumn);
    outer->addLayout(row);
    initListCtrl(*listColumn);
    initPreviewCtrl(*infoColumn);
    setCentralWidget(central);
    // Has to come after both columns are built: filling writes to the list and to the info labels.
    initDialogData();
}

void FVWaterMngDialog::initListCtrl(QVBoxLayout& column)
{
    column.setSpacing(FVUtil_scalePixel(50));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("watermarkList"));
    m_list->setFixedSize(FVUtil_scalePixel(300), FVUtil_scalePixel(350));
    m_list->setStyleSheet(QStringLiteral("border:1px solid #CCC;border-radius:4px;"));
    column.addWidget(m_list);
    m_delete = new QPushButton(tr("删除水印"), this);
    m_delete->setObjectName(QStringLiteral("dlgOK"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_delete);
    buttons->addStretch();
    column.addLayout(buttons);
}

void FVWaterMngDialog::initPreviewCtrl(QVBoxLayout& column)
{
    column.addWidget(new QLabel(tr("水印信息"), this));
    auto* r1 = new QHBoxLayout;
    m_type = infoRow(this, r1, tr("类型:"), "infoType");
    r1->addStretch();
    auto* r2 = new QHBoxLayout;
    m_content = infoRow(this, r2, tr("内容:"), "infoContent");
    r2->addStretch();
    auto* r3 = new QHBoxLayout;
    r3->setSpacing(FVUtil_scalePixel(10));
    m_font = infoRow(this, r3, tr("字体:"), "infoFont");
    m_size = infoRow(this, r3, tr("字号:"), "infoSize");
    m_colour = infoRow(this, r3, tr("颜色:"), "infoColour");
    r3->addStretch();
    auto* r4 = new QHBoxLayout;
    m_layout = infoRow(this, r4, tr("版式:"), "infoLayout");
    r4->addStretch();
    auto* r5 = new QHBoxLayout;
    m_opacity = infoRow(this, r5, tr("透明度:"), "infoOpacity");
    r5->addStretch();
    for (QHBoxLayout* r : {r1, r2, r3, r4, r5})
        column.addLayout(r);
    column.addStretch();
}

void FVWaterMngDialog::initConnects()
{
    connect(m_delete, &QPushButton::clicked, this, &FVWaterMngDialog::slotWatermarkDelete);
    connect(m_list, &QListWidget::itemClicked, this, &FVWaterMngDialog::onWatermarkItemClicked);
}

void FVWaterMngDialog::initDialogData()
{
    m_current = nullptr;
    fillList();
}

void FVWaterMngDialog::fillList()
{
    // clear() deletes the items, so a kept pointer to the clicked one would dangle.
    m_current = nullptr;
    m_list->clear();
    m_entries = m_doc ? m_doc->getWatermarkManager()->listWatermarks() : QList<stWatermarkEntry>();
    for (int i = 0; i < m_entries.size(); ++i) {
        const stWatermarkEntry& e = m_entries.at(i);
        // An entry whose settings are not known is named by its pages value instead, a picture by
        // a fixed name and a text watermark by its text.
        const QString what = !e.known ? tr("第%1页").arg(e.param.pages)
                             : e.param.kind == 1 ? tr("图片水印") : e.param.text;
        auto* item = new QListWidgetItem(QStringLiteral("%1  %2").arg(targetName(e.target), what), m_list);
        item->setData(Qt::UserRole, i);
    }
    showEntry(nullptr);
}

// Null resets every label to "-". An entry that is not known does the same, and a picture fills
// only type, layout and transparency.
void FVWaterMngDialog::showEntry(const stWatermarkEntry* e)
{
    const QString none = QStringLiteral("-");
    const bool text = e && e->known && e->param.kind != 1;
    m_type->setText(!e || !e->known ? none : e->param.kind == 1 ? tr("图片水印") : tr("文字水印"));
    m_content->setText(text ? e->param.text : none);
    m_font->setText(text ? e->param.font : none);
    // A size of 70 is displayed as automatic, any other as its number.
    m_size->setText(text ? (e->param.size == 70 ? tr("自动") : QString::number(e->param.size)) : none);
    m_colour->setText(text && e->param.colour.isValid() ? e->param.colour.name(QColor::HexRgb).toUpper() : none);
    m_layout->setText(e && e->known ? layoutName(e->param.angle) : none);
    // The stored opacity is a fraction and the label shows transparency: 0.3 gives 100 - 30 = 70%.
    m_opacity->setText(e && e->known ? QStringLiteral("%1%").arg(qRound(100 - 100 * double(e->param.opacity))) : none);
}

void FVWaterMngDialog::onWatermarkItemClicked(QListWidgetItem* item)
{
    m_current = item;
    // Without an item the index is -1, which fails the range check below and empties the labels.
    const int i = item ? item->data(Qt::UserRole).toInt() : -1;
    showEntry(i >= 0 && i < m_entries.size() ? &m_entries.at(i) : nullptr);
}

void FVWaterMngDialog::slotWatermarkDelete()
{
    QListWidgetItem* chosen = m_current;
    // The choice is used up by this call, so the next deletion needs a new click to name an entry.
    m_current = nullptr;
    if (!m_doc)
        return;
    FVDocWatermarkManager* wm = m_doc->getWatermarkManager();
    const int i = chosen ? chosen->data(Qt::UserRole).toInt() : -1;
    // The index still fits because m_entries is replaced only by fillList() below. With no row
    // clicked, the choice of what to delete is left to the manager's deleteWatermark().
    if (i >= 0 && i < m_entries.size())
        wm->removeWatermark(m_entries.at(i));
    else
        wm->deleteWatermark();
    if (m_scene)
        m_scene->updateView(-1);
    fillList();
}
