#pragma once
// "插入文件": where the chosen pages of another file go into the document.
// Never changes the document; the caller reads it after exec() returned 1.
#include "FVDialog.h"

class FVMainWindow;
namespace Ui {
class FVInsertFileDlg;
}

class FVInsertFileDlg : public FVDialog
{
    Q_OBJECT
public:
    // page: 1-based current page (0 or less: none); path: the source file shown.
    FVInsertFileDlg(int page, const QString& path, FVMainWindow* mainWindow);
    ~FVInsertFileDlg() override;

    // The source path (given, or picked later with "...").
    QString fileName() const;
    // "*" for all pages, else the typed range verbatim (the document reads it).
    QString getPageDesc() const;
    // 1-based number the first inserted page gets; count + 1 appends.
    int getInsertPageNo() const;

protected:
    // The PDF window's presets: the page as given with "指定页面：", and "之前".
    enum class Presets { Ofd, Pdf };
    FVInsertFileDlg(int page, const QString& path, FVMainWindow* mainWindow, Presets presets);

private slots:
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_selFileBtn_clicked();
    void on_file_textChanged(const QString& text);

private:
    Ui::FVInsertFileDlg* ui;
    FVMainWindow* m_mainWindow;
};
