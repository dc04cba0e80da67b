#pragma once
#include "FVPanelView.h"

#include <QTreeWidgetItem>

class FVDocViewScene;
class FVTreeWidget;
class QLabel;

// The layers a page is drawn from (background and foreground templates, the current page's
// body), each switched on and off by its check box. Follows the current page.
class FVMapLayerView : public FVPanelView
{
    Q_OBJECT
public:
    enum RowType {
        BackgroundGroup = QTreeWidgetItem::UserType + 1,
        ForegroundGroup,
        BackgroundTemplate,
        ForegroundTemplate,
        PageRow,
        BodyRow
    };

    FVMapLayerView(FVDocViewScene* scene, QWidget* parent);

    void onUpdateContent() override;
    FVTreeWidget* tree() const { return m_tree; }

public slots:
    void onItemClicked(QTreeWidgetItem* row, int column);
    void onCurrentPageChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initCtrl();
    void addTemplateGroup(int count, bool background);

    FVTreeWidget* m_tree = nullptr;
    QLabel* m_title = nullptr;
    FVDocViewScene* m_scene;
    QTreeWidgetItem* m_pageRow = nullptr;  // set once the tree is built
};
