/*
 * Asks which page of the active document is to be replaced, and by which pages of a source file.
 * Form handling goes through the pagedlg helpers, and the getters read the widgets live, so they
 * must be called while the dialog exists. Only the position is checked, when OK is pressed.
 */
#include "FVReplacePageDlg.h"
#include "ui_FVReplacePageDlg.h"

#include "FVMainWindow.h"
#include "FVPageDlgSupport.h"
#include "FVUtil.h"

#include <QStyledItemDelegate>

FVReplacePageDlg::FVReplacePageDlg(int page, const QString& path, FVMainWindow* mainWindow)
    : FVDialog(mainWindow, Qt::WindowFlags()), ui(new Ui::FVReplacePageDlg), m_mainWindow(mainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("替换页"));
    setFixedSize(FVUtil_scalePixel(451), FVUtil_scalePixel(460));
    ui->verticalLayout->setContentsMargins(FVUtil_scalePixel(30), ui->verticalLayout->contentsMargins().top(),
                                           FVUtil_scalePixel(30), 0);
    ui->selFileBtn->setFixedSize(FVUtil_scalePixel(30), FVUtil_scalePixel(34));
    pagedlg::applyDialogSkin(this, ui->ok, ui->cancel);
    pagedlg::setupSource(ui, this, path);
    pagedlg::setupPosition(ui, this, page, pagedlg::activePageCount(m_mainWindow), false);
    setCentralWidget(ui->contentGroup);
}

FVReplacePageDlg::~FVReplacePageDlg()
{
    delete ui;
}

QString FVReplacePageDlg::fileName() const
{
    return ui->file->text();
}

QString FVReplacePageDlg::getPageDesc() const
{
    return pagedlg::pageDescOf(ui);
}

// Worked out from the form on each call against the current page count, so nothing is cached
// between OK and the caller's own read.
int FVReplacePageDlg::getInsertPageNo() const
{
    return pagedlg::chosenPage(ui, pagedlg::activePageCount(m_mainWindow));
}

void FVReplacePageDlg::on_ok_clicked()
{
    const int count = pagedlg::activePageCount(m_mainWindow);
    const int at = getInsertPageNo();
    // Only an existing page can be replaced.
    if (pagedlg::assignedPageMissing(ui) || at < 1 || at > count) {
        pagedlg::refusePosition(this);
        return;
    }
    accept();
}

void FVReplacePageDlg::on_cancel_clicked()
{
    reject();
}

void FVReplacePageDlg::on_selFileBtn_clicked()
{
    pagedlg::chooseSource(ui, this);
}

void FVReplacePageDlg::on_file_textChanged(const QString& text)
{
    pagedlg::sourceChanged(ui, text);
}
