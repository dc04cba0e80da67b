#pragma once
#include "FVDialog.h"
#include "FVDocWatermarkManager.h"

#include <QList>

class FVDocViewScene;
class FVDocument;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;

// Lists the shown document's watermarks (its own, also other producers', and the running and
// print ones), shows the chosen one's settings and deletes it.
class FVWaterMngDialog : public FVDialog
{
    Q_OBJECT
public:
    // The scene is the parent and is not owned; null gives a dialog without a document.
    explicit FVWaterMngDialog(FVDocViewScene* scene);
    ~FVWaterMngDialog() override;

    QListWidget* watermarkList() const { return m_list; }

signals:
    void signalWatermarksAdd();

public slots:
    void slotWatermarkDelete();
    void onWatermarkItemClicked(QListWidgetItem* item);

private:
    void initCtrl();
    void initListCtrl(QVBoxLayout& column);
    void initPreviewCtrl(QVBoxLayout& column);
    void initConnects();
    void initDialogData();
    void fillList();
    void showEntry(const stWatermarkEntry* e);

    QPushButton* m_delete = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_type = nullptr;
    QLabel* m_content = nullptr;
    QLabel* m_font = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_colour = nullptr;
    QLabel* m_layout = nullptr;
    QLabel* m_opacity = nullptr;
    FVDocViewScene* m_scene = nullptr;
    FVDocument* m_doc = nullptr;
    QListWidgetItem* m_current = nullptr;
    QList<stWatermarkEntry> m_entries;
};
