#pragma once
// The page-insert dialogs under PDF names: the frame's dialogs with the page as given and
// "之前" preset, so that accepting them unchanged inserts before the given page.
#include "FVInsertEmptyPageDlg.h"
#include "FVInsertFileDlg.h"

class FVInsertEmptyPageDlg_Pdf : public FVInsertEmptyPageDlg {
    Q_OBJECT
public:
    FVInsertEmptyPageDlg_Pdf(int page, FVMainWindow* mainWindow);
};

class FVInsertFileDlg_Pdf : public FVInsertFileDlg {
    Q_OBJECT
public:
    FVInsertFileDlg_Pdf(int page, const QString& path, FVMainWindow* mainWindow);
};
