#pragma once
// "追加文件": which pages of another file go to the end of the document.
// Never changes the document; the caller reads it after exec() returned 1.
#include "FVDialog.h"

class FVMainWindow;
namespace Ui {
class FVAppendFileDlg;
}

class FVAppendFileDlg : public FVDialog
{
    Q_OBJECT
public:
    // path: the source file shown.
    FVAppendFileDlg(const QString& path, FVMainWindow* mainWindow);
    ~FVAppendFileDlg() override;

    // The source path (given, or picked later with "...").
    QString fileName() const;
    // "*" for all pages, else the typed range verbatim (the document reads it).
    QString getPageDesc() const;

private slots:
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_selFileBtn_clicked();
    void on_file_textChanged(const QString& text);

private:
    Ui::FVAppendFileDlg* ui;
    FVMainWindow* m_mainWindow;
};
