#pragma once
#include "FVPanelView.h"

#include <QPointer>

class FVDocBookmark;
class FVDocViewScene;
class FVPushButton;
class FVTreeWidget;
class QAction;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;

// The document's named bookmarks: jump on a click; add at the place shown now (name typed
// in place), rename, set again and delete where the document may be edited.
class FVBookMarkView : public FVPanelView
{
    Q_OBJECT
public:
    FVBookMarkView(FVDocViewScene* scene, QWidget* parent);
    ~FVBookMarkView() override;

    void onUpdateContent() override;
    void parse();
    // The current row's bookmark name; empty without one.
    QString selectBookmark() const;
    bool addBookmark(QString& name);
    bool deleteBookmark(QTreeWidgetItem* row);
    bool deleteBookmark(const QString& name);
    bool renameBookmark(QTreeWidgetItem* row);
    bool renameBookmark(QTreeWidgetItem* row, const QString& name);
    bool resetBookmark(QTreeWidgetItem* row);
    void jumpToBookmark(const QString& name);
    QTreeWidgetItem* AddItem(const QString& text, QTreeWidgetItem* parent);

    FVTreeWidget* tree() const { return m_tree; }
    FVPushButton* addButton() const { return m_addBtn; }
    FVPushButton* deleteButton() const { return m_delBtn; }
    QList<QAction*> actions4() const;
    QString defaultName() const;
    QTreeWidgetItem* pendingRow() const { return m_pending; }

public slots:
    void onBookmarkPopMenu(QPoint pos);
    void onAddBookmark();
    void onDeleteBookmark();
    void onRenameBookmark();
    void onResetBookmark();
    void onFinishAdd();
    void onFinishRename();
    void onBookmarkItemClicked(QTreeWidgetItem* item, int column);

protected:
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent* event) override;

private:
    void initCtrl();
    bool editPermitted() const;
    void noteName(const QString& name);
    bool currentPlace(int* page, QPoint* pos) const;
    QTreeWidgetItem* newRow(const QString& name);
    QLineEdit* editorOf(QTreeWidgetItem* row) const;
    void endPendingAdd();
    // Makes the bookmark of a row taken off the pending state; a row left without one goes.
    void makePendingBookmark(QTreeWidgetItem* row, QString name);

    FVTreeWidget* m_tree = nullptr;
    QLabel* m_title = nullptr;
    FVPushButton* m_addBtn = nullptr;
    FVPushButton* m_delBtn = nullptr;
    QAction* m_addAct = nullptr;
    QAction* m_delAct = nullptr;
    QAction* m_renameAct = nullptr;
    QAction* m_resetAct = nullptr;
    bool m_editing = false;
    QTreeWidgetItem* m_pending = nullptr;
    FVDocViewScene* m_scene;
    int m_untitled = 1;
    // The row whose bookmark addBookmark is making; a rebuild (the window refreshes the panel
    // when the document changes) clears it, the rebuilt list then shows the new bookmark.
    QTreeWidgetItem* m_adding = nullptr;
    quint64 m_rebuilds = 0;
};
