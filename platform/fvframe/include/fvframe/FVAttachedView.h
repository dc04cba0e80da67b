#pragma once
#include "FVPanelView.h"

struct FVAttachedInfo;
class FVDocAttachedManager;
class FVDocViewScene;
class FVDocument;
class FVPushButton;
class FVTreeWidget;
class QLabel;
class QTreeWidgetItem;

// The document's attachments: one row each with its details as tool tip; add, export and
// delete (with the edit permission) and open with the desktop's application.
class FVAttachedView : public FVPanelView
{
    Q_OBJECT
public:
    FVAttachedView(FVDocViewScene* scene, QWidget* parent);

    void onUpdateContent() override;
    FVTreeWidget* tree() const { return m_tree; }
    FVPushButton* addButton() const { return m_addBtn; }
    FVPushButton* deleteButton() const { return m_deleteBtn; }
    FVPushButton* exportButton() const { return m_exportBtn; }
    // The manager index a row stands for (kept in the row, since nameless attachments have none).
    static int rowIndex(const QTreeWidgetItem* row);
    // The row's tool tip for one record.
    static QString toolTipFor(const FVAttachedInfo& info);

public slots:
    void onItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onItemSelectionChanged();
    void onAddBtnClicked();
    void onDeleteBtnClicked();
    void onExportBtnClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initCtrl();
    // The attachment manager when there is a document; with `edit`, null after refusing.
    FVDocAttachedManager* manager(bool edit);
    void appendRow(const FVAttachedInfo& info, int index);
    // Where an export is proposed: the document's folder, else the last folder saved to, else home.
    QString exportFolder() const;

    FVTreeWidget* m_tree = nullptr;
    QLabel* m_title = nullptr;
    FVDocViewScene* m_scene;
    FVPushButton* m_addBtn = nullptr;
    FVPushButton* m_deleteBtn = nullptr;
    FVPushButton* m_exportBtn = nullptr;
};
