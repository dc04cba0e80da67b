#pragma once
// "插入空白页": where one blank page goes and how large it is (millimetres). Never changes
// the document itself; the caller reads it after exec() returned 1.
#include "FVDialog.h"

#include <QSizeF>

class FVMainWindow;
namespace Ui {
class FVInsertEmptyPageDlg;
}

class FVInsertEmptyPageDlg : public FVDialog
{
    Q_OBJECT
public:
    // page: 1-based page offered as the assigned page; 0 or less: insertion at the end.
    FVInsertEmptyPageDlg(int page, FVMainWindow* mainWindow);
    ~FVInsertEmptyPageDlg() override;

    // (width, height) in millimetres as typed; an empty or bad field reads 0.
    QSizeF getPageSize() const;
    // 1-based number the new page gets; count + 1 appends.
    int getInsertPageNo() const;
    // Rebuilds the size list with the custom entry of the current field texts.
    void updateSizeList();

protected:
    // The PDF window's presets: the page as given with "指定页面：", and "之前".
    enum class Presets { Ofd, Pdf };
    FVInsertEmptyPageDlg(int page, FVMainWindow* mainWindow, Presets presets);

private slots:
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_width_textChanged(const QString& text);
    void on_height_textChanged(const QString& text);
    void on_sizeCombo_currentIndexChanged(const QString& text);

private:
    // Entries 0..12: the document default and the A and B presets.
    void fillSizeList(const QSize& defaultMM);
    // The document's default page in whole millimetres; invalid without a document.
    QSize defaultSizeMM() const;

    Ui::FVInsertEmptyPageDlg* ui;
    FVMainWindow* m_mainWindow;
    bool updatingSizeList = false;
};
