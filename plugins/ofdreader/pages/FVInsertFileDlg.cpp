/*
 * Asks for a source file and for the place in the active document where its pages should go. The
 * constructor fills the form from a path and a page, the slots pass edits on to the pagedlg
 * helpers, and OK closes the dialog only when the position fits the document. The accessors read
 * the live controls, so the result can be fetched after the dialog is accepted.
 */
#include "FVInsertFileDlg.h"
#include "ui_FVInsertFileDlg.h"

#include "FVMainWindow.h"
#include "FVPageDlgSupport.h"
#include "FVUtil.h"

#include <QStyledItemDelegate>

FVInsertFileDlg::FVInsertFileDlg(int page, const QString& path, FVMainWindow* mainWindow)
    : FVDialog(mainWindow, Qt::WindowFlags()), ui(new Ui::FVInsertFileDlg), m_mainWindow(mainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("插入文件"));
    setFixedSize(FVUtil_scalePixel(451), FVUtil_scalePixel(480));
    ui->verticalLayout->setContentsMargins(FVUtil_scalePixel(30), ui->verticalLayout->contentsMargins().top(),
                                           FVUtil_scalePixel(30), 0);
    ui->selFileBtn->setFixedSize(FVUtil_scalePixel(30), FVUtil_scalePixel(34));
    ui->location->setFixedSize(FVUtil_scalePixel(180), FVUtil_scalePixel(22));
    ui->location->setItemDelegate(new QStyledItemDelegate(ui->location));
    pagedlg::applyDialogSkin(this, ui->ok, ui->cancel);
    pagedlg::setupSource(ui, this, path);
    pagedlg::setupPosition(ui, this, page, pagedlg::activePageCount(m_mainWindow), true);
    pagedlg::sideFollowsEnds(ui);
    setCentralWidget(ui->contentGroup);
}

FVInsertFileDlg::~FVInsertFileDlg()
{
    delete ui;
}

QString FVInsertFileDlg::fileName() const
{
    return ui->file->text();
}

QString FVInsertFileDlg::getPageDesc() const
{
    return pagedlg::pageDescOf(ui);
}

// Gives the 1-based number the first inserted page will have. Entry 1 of the location box means
// after the chosen page: with page 3 chosen it gives 4, any other entry gives 3.
int FVInsertFileDlg::getInsertPageNo() const
{
    const int n = pagedlg::chosenPage(ui, pagedlg::activePageCount(m_mainWindow));
    return ui->location->currentIndex() == 1 ? n + 1 : n;
}

void FVInsertFileDlg::on_ok_clicked()
{
    // Inserting after the last page is allowed, so the highest position is one past the count: 11
    // for 10 pages.
    const int count = pagedlg::activePageCount(m_mainWindow);
    const int at = getInsertPageNo();
    // A position the document cannot take is refused while the user can still correct it.
    if (pagedlg::assignedPageMissing(ui) || at < 1 || at > count + 1) {
        pagedlg::refusePosition(this);
        return;
    }
    accept();
}

void FVInsertFileDlg::on_cancel_clicked()
{
    reject();
}

void FVInsertFileDlg::on_selFileBtn_clicked()
{
    pagedlg::chooseSource(ui, this);
}

void FVInsertFileDlg::on_file_textChanged(const QString& text)
{
    pagedlg::sourceChanged(ui, text);
}
