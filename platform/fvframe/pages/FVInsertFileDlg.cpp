/*
 * Asks which file to insert, which of its pages, and where in the active document they go. The
 * source, range and position controls are run by the pagedlg helpers, which the blank-page dialog
 * also uses for its position; this class mainly forwards its slots to them. Callers read fileName,
 * getPageDesc and getInsertPageNo once the dialog is accepted.
 */
#include "FVInsertFileDlg.h"
#include "ui_FVInsertFileDlg.h"

#include "FVMainWindow.h"
#include "FVPageDlgSupport.h"
#include "FVUtil.h"

#include <QStyledItemDelegate>

FVInsertFileDlg::FVInsertFileDlg(int page, const QString& path, FVMainWindow* mainWindow)
    : FVInsertFileDlg(page, path, mainWindow, Presets::Ofd)
{
}

FVInsertFileDlg::FVInsertFileDlg(int page, const QString& path, FVMainWindow* mainWindow, Presets presets)
    : FVDialog(mainWindow, Qt::WindowFlags()), ui(new Ui::FVInsertFileDlg), m_mainWindow(mainWindow)
{
    // This also connects the on_ slots by name, so from here on a change of the file field, typed
    // or set by code, reaches on_file_textChanged.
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
    pagedlg::setupPosition(ui, this, page, pagedlg::activePageCount(m_mainWindow), presets == Presets::Ofd);
    // Index 0 means the chosen page number is answered unchanged by getInsertPageNo.
    if (presets == Presets::Pdf)
        ui->location->setCurrentIndex(0);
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

// The page count is fetched anew on each call, so the same child window should still be active
// when the caller asks. With page 5 chosen, index 1 answers 6 and any other index 5.
int FVInsertFileDlg::getInsertPageNo() const
{
    const int n = pagedlg::chosenPage(ui, pagedlg::activePageCount(m_mainWindow));
    return ui->location->currentIndex() == 1 ? n + 1 : n;
}

void FVInsertFileDlg::on_ok_clicked()
{
    // A position the document cannot take is refused while the user can still correct it.
    if (pagedlg::positionRefused(ui, pagedlg::activePageCount(m_mainWindow))) {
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
