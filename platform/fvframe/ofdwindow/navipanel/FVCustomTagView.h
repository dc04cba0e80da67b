#pragma once
#include "FVNaviCommon.h"
#include "FVPanelView.h"

class FVDocCustomTag;
class FVDocViewScene;
class FVMainWindow;
class FVPushButton;
class FVTreeWidget;
class QAction;
class QLabel;
class QTreeWidgetItem;

// The document's custom tags ("标引") as a tree: a click shows a linked tag's text, the menu
// adds, inserts, deletes and links tags; export to a file and import of a template.
class FVCustomTagView : public FVPanelView
{
    Q_OBJECT
public:
    FVCustomTagView(FVDocViewScene* scene, QWidget* parent);
    ~FVCustomTagView() override;

    void onUpdateContent() override;
    void parse();
    void parseCustomTag(FVDocCustomTag* tag, QTreeWidgetItem* parent);
    QTreeWidgetItem* AddItem(const QString& text, QTreeWidgetItem* parent);
    // The buttons follow the switch and the host's "ExportEnable" / "ImportEnable".
    void setExportEnabled(bool enabled);
    void setImportEnabled(bool enabled);

    FVTreeWidget* tree() const { return m_tree; }
    FVPushButton* exportButton() const { return m_exportBtn; }
    FVPushButton* importButton() const { return m_importBtn; }

public slots:
    void on_SenmanticItemClicked(QTreeWidgetItem* item, int column);
    void onSenmanticPopMenu(QPoint pos);
    void onAdd();
    void onAddPre();
    void onAddNext();
    void onDel();
    void onImport();
    void onExport();
    void onLink();

protected:
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent* event) override;

private:
    void initCtrl();
    bool hostSetting(const char* key) const;
    void addTag(FVNavi::Place place);

    FVTreeWidget* m_tree = nullptr;
    QLabel* m_title = nullptr;
    FVPushButton* m_importBtn = nullptr;
    FVPushButton* m_exportBtn = nullptr;
    QAction* m_addAct = nullptr;
    QAction* m_addPreAct = nullptr;
    QAction* m_addNextAct = nullptr;
    QAction* m_delAct = nullptr;
    QAction* m_linkAct = nullptr;
    FVDocViewScene* m_scene;
    FVMainWindow* m_mainWindow = nullptr;
    // Counts rebuilds: a document edit may rebuild the tree (the window refreshes on a change).
    quint64 m_rebuilds = 0;
};
