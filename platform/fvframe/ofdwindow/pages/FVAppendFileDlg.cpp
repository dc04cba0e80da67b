/*
 * Lets the user name a source file and the pages to take from it, then hands both back as text.
 * The work on the form goes through the pagedlg helpers; the getters read the widgets live, so the
 * caller must ask before the dialog is destroyed.
 */
#include "FVAppendFileDlg.h"
#include "ui_FVAppendFileDlg.h"

#include "FVMainWindow.h"
#include "FVPageDlgSupport.h"
#include "FVUtil.h"

#include <QStyledItemDelegate>

FVAppendFileDlg::FVAppendFileDlg(const QString& path, FVMainWindow* mainWindow)
    : FVDialog(mainWindow, Qt::WindowFlags()), ui(new Ui::FVAppendFileDlg), m_mainWindow(mainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("追加文件"));
    setFixedSize(FVUtil_scalePixel(431), FVUtil_scalePixel(330));
    ui->verticalLayout->setContentsMargins(FVUtil_scalePixel(20), ui->verticalLayout->contentsMargins().top(),
                                           FVUtil_scalePixel(20), 0);
    ui->selFileBtn->setFixedSize(FVUtil_scalePixel(30), FVUtil_scalePixel(34));
    pagedlg::applyDialogSkin(this, ui->ok, ui->cancel);
    pagedlg::setupSource(ui, this, path);
    setCentralWidget(ui->contentGroup);
}

FVAppendFileDlg::~FVAppendFileDlg()
{
    delete ui;
}

QString FVAppendFileDlg::fileName() const
{
    return ui->file->text();
}

QString FVAppendFileDlg::getPageDesc() const
{
    return pagedlg::pageDescOf(ui);
}

// Accepts as things stand: neither the path nor the typed range is checked here, so the caller has
// to cope with bad text.
void FVAppendFileDlg::on_ok_clicked()
{
    accept();
}

void FVAppendFileDlg::on_cancel_clicked()
{
    reject();
}

void FVAppendFileDlg::on_selFileBtn_clicked()
{
    pagedlg::chooseSource(ui, this);
}

void FVAppendFileDlg::on_file_textChanged(const QString& text)
{
    pagedlg::sourceChanged(ui, text);
}
