#pragma once
// "替换页": which page the chosen pages of another file replace.
// Never changes the document; the caller reads it after exec() returned 1.
#include "FVDialog.h"

class FVMainWindow;
namespace Ui {
class FVReplacePageDlg;
}

class FVReplacePageDlg : public FVDialog
{
    Q_OBJECT
public:
    // page: 1-based current page (0 or less: none); path: the source file shown.
    FVReplacePageDlg(int page, const QString& path, FVMainWindow* mainWindow);
    ~FVReplacePageDlg() override;

    // The source path (given, or picked later with "...").
    QString fileName() const;
    // "*" for all pages, else the typed range verbatim (the document reads it).
    QString getPageDesc() const;
    // 1-based page to replace.
    int getInsertPageNo() const;

private slots:
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_selFileBtn_clicked();
    void on_file_textChanged(const QString& text);

private:
    Ui::FVReplacePageDlg* ui;
    FVMainWindow* m_mainWindow;
};
