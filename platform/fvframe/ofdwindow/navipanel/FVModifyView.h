#pragma once
#include "FVPanelView.h"

class FVDocViewScene;
class FVTreeWidget;
class QLabel;
class QTreeWidgetItem;

// The revision marks of the page shown now, under one row for that page: a click shows or
// hides one by its check box, turns to it and selects it. Follows the page view.
class FVModifyView : public FVPanelView
{
    Q_OBJECT
public:
    FVModifyView(FVDocViewScene* scene, QWidget* parent);

    void onUpdateContent() override;
    FVTreeWidget* tree() const { return m_tree; }
    // Rebuilds done so far (each replaces every row once the page's marks are read).
    int rebuildCount() const { return m_rebuilds; }
    // Whether the list still waits for the page's annotations.
    bool isLoading() const { return m_loading; }

public slots:
    void onItemClicked(QTreeWidgetItem* item, int column);
    void updateRevise();
    // Rebuilds only for a revision mark added on the current page.
    void addRevise(int pageNo, int type);
    // Rebuilds for any annotation deleted on the current page.
    void removeRevise(int pageNo);

protected:
    void resizeEvent(QResizeEvent* event) override;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void initCtrl();
    // The rows of `page` from the manager's read of it, or the reason it could not be read.
    void fillTree(int page, bool complete, const QString& reason);

    FVTreeWidget* m_tree = nullptr;
    QLabel* m_title = nullptr;
    FVDocViewScene* m_scene;
    int m_rebuilds = 0;
    bool m_loading = false;
};
