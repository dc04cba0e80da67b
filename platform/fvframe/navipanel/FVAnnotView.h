#pragma once
#include "FVPanelView.h"

#include <QTreeWidgetItem>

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

private:
    void initCtrl();

    FVTreeWidget* m_tree = nullptr;
    QLabel* m_title = nullptr;
    FVDocViewScene* m_scene;
    QAction* m_deleteAct = nullptr;
};
