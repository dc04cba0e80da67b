#pragma once
#include <QPointer>
#include <QScrollArea>

#include "FVDocument.h"
class FVMainWindow;
class QGridLayout;
class QLabel;

// The page-management grid: the document's pages as thumbnails in rows.
class PageEditScene : public QScrollArea
{
    Q_OBJECT
public:
    PageEditScene(FVMainWindow* mainWindow, QWidget* parent);
    ~PageEditScene() override;

    // First call: keeps the document and follows its rotation and changes; every call lays
    // the grid out again.
    void load(FVDocument* doc);
    // Renders the thumbnails again when the document changed since the last rendering, or
    // when nothing has been rendered yet.
    void updateContent();

    FVDocument* document() const { return m_doc; }
    int cellCount() const;

private slots:
    void onRotateChanged(int degrees);
    void onDocModifyed(bool modified);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutGrid();
    void renderThumbnails();
    int columns() const;

    FVMainWindow* m_mainWindow;
    QPointer<FVDocument> m_doc;
    QWidget* m_grid = nullptr;
    QGridLayout* m_layout = nullptr;
    QList<QLabel*> m_cells;
    bool m_rendered = false;
    bool m_dirty = false;
    int m_columns = 0;
};
