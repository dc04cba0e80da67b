#pragma once
#include "FVPanelView.h"

#include <QTreeWidgetItem>

class FVDocAnnotManager;
class FVDocViewScene;
class FVTreeWidget;
class QAction;
class QLabel;
class QTreeWidgetItem;

// The document's annotations (revision marks aside) grouped under their pages: a click shows
// or hides one by its check box, turns to it and selects it; the menu deletes it.
class FVAnnotView : public FVPanelView
{
    Q_OBJECT
public:
    static const int AnnotRowType = 1001;   // QTreeWidgetItem::UserType + 1

    FVAnnotView(FVDocViewScene* scene, QWidget* parent);

    void onUpdateContent() override;
    FVTreeWidget* tree() const { return m_tree; }
    // Whether the list still waits for the document's annotations.
    bool isLoading() const { return m_loading; }
    QAction* deleteAction() const { return m_deleteAct; }
    // Revision marks are the annotation types 18..27; the revision view lists them.
    static bool isRevision(int type) { return type >= 18 && type <= 27; }

public slots:
    void onItemClicked(QTreeWidgetItem* item, int column);
    // The list covers the whole document: a page change leaves it as it is (so the scene's
    // page signal is not connected here).
    void onCurrentPageChanged() {}
    void updateAnnot();
    void onAnnotPopMenu(QPoint pos);
    void onDeleteAnnot();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void initCtrl();
    // The tree from the manager's list, or the reason it could not be read.
    void fillTree(FVDocAnnotManager* m, bool complete, const QString& reason);

    FVTreeWidget* m_tree = nullptr;
    QLabel* m_title = nullptr;
    FVDocViewScene* m_scene;
    QAction* m_deleteAct = nullptr;
    bool m_loading = false;
};
