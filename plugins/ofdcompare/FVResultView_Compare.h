#pragma once
#include "DiffLoc.h"
#include "FVPanelView_Compare.h"

#include <QList>
#include <QTreeWidgetItem>

class CentralWidget;
class FVDocument;
class FVTreeWidget;
class QLabel;

// The result dock's view: a tree of the workspace's differences (total, one line per page),
// both documents' name, time and page count, the colour legend and a hint.
class FVResultView_Compare : public FVPanelView_Compare {
    Q_OBJECT
public:
    // Item type of the page lines; column 0 holds the page, column 1 its count (Qt::UserRole).
    static constexpr int PageItemType = QTreeWidgetItem::UserType + 1;

    // `workspace` is not owned and must outlive the view.
    FVResultView_Compare(CentralWidget* workspace, QWidget* parent);
    ~FVResultView_Compare() override;

    void onUpdateContent() override;
    FVTreeWidget* tree() const { return treeWidget; }

public slots:
    // Rebuilds the tree from the workspace's compared-pane list; GUI thread, no run going on.
    void parse();
    // A page line sends both panes to its page; other items do nothing.
    void onItemClicked(QTreeWidgetItem* item, int column);

protected:
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent* event) override;

private:
    void addDifferences(const QList<_diff_loc>& records);
    QString totalText(int records) const;
    void addUncompared();
    void addDocument(QTreeWidgetItem* heading, FVDocument* doc);
    void addLegend();

    FVTreeWidget* treeWidget = nullptr;
    QLabel* titleLabel = nullptr;
    CentralWidget* centralWidget = nullptr;
};
