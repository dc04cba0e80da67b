/*
 * Turns the workspace's comparison results into a tree of top-level sections. parse() clears the
 * tree and builds it anew from what the workspace holds at that moment, so no item survives a
 * rebuild. The order of its steps matters: the differences section has to be created first,
 * because the note on uncompared pages attaches to top-level item 0. Page lines carry their page
 * number as item data, and a click reads it back to send the workspace there.
 */
#include "FVResultView_Compare.h"

#include "CentralWidget.h"
#include "CompareDocInfo.h"
#include "CompareScene.h"
#include "FVDocument.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

struct LegendRow {
    const char* colour;
    const char* text;
};
// The order counts: addLegend() picks rows by index and takes index 3 as the current difference,
// so a new colour belongs before it and the indices there must follow.
const LegendRow kLegend[] = {{"#487FFD", "新增"}, {"#E62424", "删除"}, {"#0ABBD8", "替换"}, {"#FFFF00", "当前差异"}};

QTreeWidgetItem* addItem(QTreeWidgetItem* parent, const QString& text)
{
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, text);
    return item;
}

} // namespace

FVResultView_Compare::FVResultView_Compare(CentralWidget* workspace, QWidget* parent)
    : FVPanelView_Compare(parent), centralWidget(workspace)
{
    titleLabel = new QLabel(tr("对比结果"), this);
    titleLabel->setStyleSheet(
        QStringLiteral("color:#666666;max-height:40;max-width:100;font-size:%1px").arg(FVUtil_scalePixel(12)));
    titleLabel->setAlignment(Qt::AlignCenter);
    treeWidget = new FVTreeWidget(this);
    treeWidget->setColumnCount(1);
    treeWidget->setHeaderLabels({tr("对比结果")});
    treeWidget->setHeaderHidden(true);
    treeWidget->setIndentation(FVUtil_scalePixel(10));
    connect(treeWidget, &QTreeWidget::itemClicked, this, &FVResultView_Compare::onItemClicked);
}

FVResultView_Compare::~FVResultView_Compare()
{
    // The tree is a child of this widget; deleting it here takes it off the parent's child list,
    // so QWidget's destructor does not delete it a second time.
    treeWidget->clear();
    delete treeWidget;
}

void FVResultView_Compare::onUpdateContent() { parse(); }

void FVResultView_Compare::resizeEvent(QResizeEvent* event)
{
    titleLabel->move(FVUtil_scalePixel(2), FVUtil_scalePixel(9));
    treeWidget->setGeometry(FVUtil_scalePixel(2), FVUtil_scalePixel(30), width() - FVUtil_scalePixel(24),
                            height() - FVUtil_scalePixel(30));
    FVPanelView_Compare::resizeEvent(event);
}

void FVResultView_Compare::parse()
{
    if (!centralWidget || !treeWidget)
        return;
    treeWidget->clear();
    addDifferences(centralWidget->shownRecords());
    addUncompared();
    auto* info = new QTreeWidgetItem(treeWidget);
    info->setText(0, tr("文档信息"));
    addDocument(addItem(info, tr("源文档")), centralWidget->leftDoc);
    addDocument(addItem(info, tr("对比文档")), centralWidget->rightDoc);
    addLegend();
    auto* hint = new QTreeWidgetItem(treeWidget);
    hint->setText(0, tr("提示：产品为对比辅助工具"));
    // Comes last because it opens only the items that already exist.
    treeWidget->expandAll();
}

// The total, then one line per page in the order the pages first occur in the list.
void FVResultView_Compare::addDifferences(const QList<_diff_loc>& records)
{
    auto* top = new QTreeWidgetItem(treeWidget);
    top->setText(0, tr("对比差异"));
    QTreeWidgetItem* total = addItem(top, totalText(records.size()));
    for (const _diff_loc& r : records) {
        // Looks for the page's line among those already under the total, so records need not be
        // sorted by page. Records on pages 3, 1, 3 give a line for page 3 with 2, then one for
        // page 1 with 1.
        QTreeWidgetItem* line = nullptr;
        for (int i = 0; i < total->childCount() && !line; ++i) {
            if (total->child(i)->data(0, Qt::UserRole).toInt() == r.page)
                line = total->child(i);
        }
        if (line) {
            const int count = line->data(1, Qt::UserRole).toInt() + 1;
            line->setData(1, Qt::UserRole, count);
            line->setText(0, tr("第 %1 页: %2 处").arg(r.page).arg(count));
            continue;
        }
        line = new QTreeWidgetItem(total, PageItemType);
        line->setData(0, Qt::UserRole, r.page);
        // The tree shows a single column, so the count kept in column 1 stays out of sight; it is
        // read back when the page's next record arrives.
        line->setData(1, Qt::UserRole, 1);
        line->setText(0, tr("第 %1 页: 1 处").arg(r.page));
    }
}

// A run that could not compare says why; identical only when every page was compared.
QString FVResultView_Compare::totalText(int records) const
{
    const CompareRunInfo& run = centralWidget->lastRun;
    // Checked before the count, as an empty list after a failed run would otherwise read as a
    // total of 0.
    if (run.outcome == CompareRunInfo::Unavailable)
        return run.reason;
    const QString same = centralWidget->sameWords();
    if (!same.isEmpty())
        return tr("总差异数: %1").arg(same);
    return tr("总差异数: %1处").arg(records);
}

// Pages no comparison reached, under the differences.
void FVResultView_Compare::addUncompared()
{
    const QList<int> pages = centralWidget->uncomparedPages();
    if (pages.isEmpty())
        return;
    QTreeWidgetItem* line =
        addItem(treeWidget->topLevelItem(0), tr("未对比页：%1").arg(CompareDocInfo::pageRanges(pages)));
    // Pages that could not be rendered say why under it.
    for (const QString& why : centralWidget->unrenderedPages)
        addItem(line, why);
}

void FVResultView_Compare::addDocument(QTreeWidgetItem* heading, FVDocument* doc)
{
    // Without a document the heading stays in the tree with nothing under it.
    if (!doc)
        return;
    const QStringList lines = CompareDocInfo::lines(doc);
    // Matched to the lines by index, so there may be at most three lines; the empty third entry
    // leaves its line without a tooltip.
    const QStringList tips{CompareDocInfo::baseName(doc), CompareDocInfo::modifiedTime(doc), QString()};
    for (int i = 0; i < lines.size(); ++i) {
        QTreeWidgetItem* item = addItem(heading, lines.at(i));
        if (!tips.at(i).isEmpty())
            item->setToolTip(0, tips.at(i));
    }
}

// After a layout comparison only the current difference's colour means something.
void FVResultView_Compare::addLegend()
{
    auto* top = new QTreeWidgetItem(treeWidget);
    top->setText(0, tr("颜色说明"));
    // Kind 1 starts at the last row and shows it alone; other kinds start at 0 and show all four.
    const int first = centralWidget->shownKind() == 1 ? 3 : 0;
    for (int i = first; i < 4; ++i) {
        auto* row = new QTreeWidgetItem(top);
        auto* widget = new QWidget(this);
        auto* layout = new QHBoxLayout(widget);
        auto* swatch = new QLabel(this);
        swatch->setEnabled(false);
        // The current difference's swatch wears the ring it has on the page.
        const QString ring = i == 3 ? QStringLiteral("border:2px solid %1;").arg(currentDiffRing().name()) : QString();
        swatch->setStyleSheet(QStringLiteral("background:%1;min-height:10px;min-width:10px;max-height:10px;"
                                             "max-width:10px;%2")
                                  .arg(QLatin1String(kLegend[i].colour), ring));
        // The layout moves the swatch from this view to the row's widget, which the tree then owns
        // through setItemWidget, so both go when the row does.
        layout->addWidget(swatch);
        layout->addWidget(new QLabel(tr(kLegend[i].text), widget));
        treeWidget->setItemWidget(row, 0, widget);
    }
}

void FVResultView_Compare::onItemClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    // The type check keeps headings and notes out: they hold no page, and their data would read as
    // page 0.
    if (item && item->type() == PageItemType && centralWidget)
        centralWidget->gotoPage(item->data(0, Qt::UserRole).toInt(), QPoint(-1, -1));
}
