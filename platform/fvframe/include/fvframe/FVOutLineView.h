#pragma once
#include "FVPanelView.h"

class FVDocOutline;
class FVDocViewScene;
class FVTreeWidget;
class QLabel;
class QTreeWidgetItem;

// The document outline as a tree: a click performs the node's actions, the menu adds,
// inserts, deletes and links nodes.
class FVOutLineView : public FVPanelView
{
    Q_OBJECT
public:
    FVOutLineView(FVDocViewScene* scene, QWidget* parent);
    ~FVOutLineView() override;

    void onUpdateContent() override;
    void parse();
    void parseRootOutline(FVDocOutline* root);
    bool parseOutline(FVDocOutline* node, QTreeWidgetItem* parent);
    QTreeWidgetItem* AddItem(const QString& text, QTreeWidgetItem* parent);
    FVTreeWidget* tree() const { return m_tree; }

public slots:
    // Runs the node's actions.
    virtual void on_outlineItemClicked(QTreeWidgetItem* item, int column);
    void onCustomContextMenuRequested(QPoint pos);

protected:
    FVDocViewScene* scene() const { return m_scene; }
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent* event) override;

private:
    void initCtrl();
    void addNode(QTreeWidgetItem* row, int command);
    void linkNode(QTreeWidgetItem* row);

    FVTreeWidget* m_tree = nullptr;
    QLabel* m_title = nullptr;
    FVDocViewScene* m_scene;
    // Counts rebuilds: a document edit may rebuild the tree (the window refreshes on a change).
    quint64 m_rebuilds = 0;
};
