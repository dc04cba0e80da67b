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

    // What a drag in the grid does with the dragged pages.
    enum PageOperator { Move = 0, Copy = 1, Exchange = 2 };
    void setPageOpe(PageOperator op) { m_pageOpe = op; }
    PageOperator pageOpe() const { return m_pageOpe; }

    // Page operations of the grid; an empty list or -1 stands for the grid's selection.
    void extractPages(QList<int> pages);
    void insertEmptyPage(int page);
    void insertFile(int page);
    void replacePage(int page);
    void clipPage(QList<int> pages);
    void appendFile();
    void deletePages(QList<int> pages);
    // Rotates the selected pages by angle degrees (-90 or 90).
    void setRotate(int angle);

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
    PageOperator m_pageOpe = Move;
};
