/*
 * Forwards the constructor arguments to the shared insert dialogs and selects their Pdf presets,
 * adding no other behaviour.
 */
#include "FVInsertPageDlgs_Pdf.h"

FVInsertEmptyPageDlg_Pdf::FVInsertEmptyPageDlg_Pdf(int page, FVMainWindow* mainWindow)
    : FVInsertEmptyPageDlg(page, mainWindow, Presets::Pdf)
{}

FVInsertFileDlg_Pdf::FVInsertFileDlg_Pdf(int page, const QString& path, FVMainWindow* mainWindow)
    : FVInsertFileDlg(page, path, mainWindow, Presets::Pdf)
{}
