/*
 * Asks for the place and the size of a blank page. The size list and the two size fields drive
 * each other: choosing an entry writes its numbers into the fields, and a changed field rebuilds
 * the list with a custom entry at the end and selects it. updatingSizeList and the fact that
 * QLineEdit stays silent when its text does not change keep this from looping. setupUi connects
 * the on_ slots by name, so they already run during construction. The caller reads getPageSize and
 * getInsertPageNo after the dialog is accepted.
 */
#include "FVInsertEmptyPageDlg.h"
#include "ui_FVInsertEmptyPageDlg.h"

#include "FVDocument.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPageDlgSupport.h"
#include "FVUtil.h"

#include <QDoubleValidator>
#include <QStyledItemDelegate>

namespace {
// on_sizeCombo_currentIndexChanged reads the numbers back out of the shown text, so each entry and
// its translation must keep the form "(width x height毫米)", without spaces around the x.
const char* const kPresets[] = {"A1 (594x841毫米)", "A2 (420x594毫米)", "A3 (297x420毫米)", "A4 (210x297毫米)",
                                "A5 (148x210毫米)", "A6 (105x148毫米)", "B1 (707x1000毫米)", "B2 (500x707毫米)",
                                "B3 (353x500毫米)", "B4 (250x353毫米)", "B5 (176x250毫米)", "B6 (125x176毫米)"};
}

FVInsertEmptyPageDlg::FVInsertEmptyPageDlg(int page, FVMainWindow* mainWindow)
    : FVInsertEmptyPageDlg(page, mainWindow, Presets::Ofd)
{
}

FVInsertEmptyPageDlg::FVInsertEmptyPageDlg(int page, FVMainWindow* mainWindow, Presets presets)
    : FVDialog(mainWindow, Qt::WindowFlags()),
      ui(new Ui::FVInsertEmptyPageDlg), m_mainWindow(mainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("插入空白页"));
    setFixedSize(FVUtil_scalePixel(442), FVUtil_scalePixel(465));
    ui->verticalLayout->setContentsMargins(FVUtil_scalePixel(30), ui->verticalLayout->contentsMargins().top(),
                                           FVUtil_scalePixel(30), 0);
    ui->locDescGroupLayout->setSpacing(FVUtil_scalePixel(10));
    ui->locDescGroupLayout->setContentsMargins(0, FVUtil_scalePixel(10), 0, 0);
    ui->location->setFixedSize(FVUtil_scalePixel(180), FVUtil_scalePixel(22));
    pagedlg::applyDialogSkin(this, ui->ok, ui->cancel);
    // QStyledItemDelegate draws the popup rows by the style sheet's item rules; the combo is its
    // parent and deletes it.
    ui->sizeCombo->setItemDelegate(new QStyledItemDelegate(ui->sizeCombo));
    ui->location->setItemDelegate(new QStyledItemDelegate(ui->location));
    pagedlg::setupPosition(ui, this, page, pagedlg::activePageCount(m_mainWindow), presets == Presets::Ofd);
    // Index 0 makes getInsertPageNo answer the chosen page number itself, without adding 1.
    if (presets == Presets::Pdf)
        ui->location->setCurrentIndex(0);
    pagedlg::sideFollowsEnds(ui);
    auto* sizeValidator = new QDoubleValidator(1.0, 100000.0, 2, this);
    ui->width->setValidator(sizeValidator);
    ui->height->setValidator(sizeValidator);
    setCentralWidget(ui->contentGroup);

    const QSize mm = defaultSizeMM();
    // Without a document there is no default size; the fields and the list then stay as the form
    // defines them.
    if (!mm.isValid())
        return;
    ui->width->setText(QString::number(mm.width()));
    ui->height->setText(QString::number(mm.height()));
    // Writing the two fields above has already run their slots, which added and selected a custom
    // entry. Refilling drops it and leaves the default page size selected.
    ui->sizeCombo->clear();
    fillSizeList(mm);
}

FVInsertEmptyPageDlg::~FVInsertEmptyPageDlg()
{
    delete ui;
}

// An invalid QSize stands for "no document", and callers test it with isValid(). Sizes are rounded
// to whole millimetres: 209.97 becomes 210.
QSize FVInsertEmptyPageDlg::defaultSizeMM() const
{
    FVDocument* doc = pagedlg::activeDocument(m_mainWindow);
    if (!doc)
        return QSize();
    const QSize px = doc->getDocPhysicalSize();
    return QSize(qRound(doc->pxConvertToMM(px.width())), qRound(doc->pxConvertToMM(px.height())));
}

void FVInsertEmptyPageDlg::fillSizeList(const QSize& mm)
{
    ui->sizeCombo->addItem(tr("默认页面大小(%1x%2毫米)").arg(mm.width()).arg(mm.height()));
    for (const char* preset : kPresets)
        ui->sizeCombo->addItem(tr(preset));
}

void FVInsertEmptyPageDlg::updateSizeList()
{
    const QSize mm = defaultSizeMM();
    if (!mm.isValid())
        return;
    // Adding the first item to an emptied combo makes it current and fires its signal. Without
    // this flag that would write the default size over what the user is typing, before the custom
    // entry below is made from the fields.
    updatingSizeList = true;
    ui->sizeCombo->clear();
    fillSizeList(mm);
    ui->sizeCombo->addItem(tr("自定义(%1x%2毫米)").arg(ui->width->text(), ui->height->text()));
    updatingSizeList = false;
}

QSizeF FVInsertEmptyPageDlg::getPageSize() const
{
    return QSizeF(qreal(ui->width->text().toFloat()), qreal(ui->height->text().toFloat()));
}

// With page 3 chosen, location index 1 answers 4 and any other index answers 3.
int FVInsertEmptyPageDlg::getInsertPageNo() const
{
    const int n = pagedlg::chosenPage(ui, pagedlg::activePageCount(m_mainWindow));
    return ui->location->currentIndex() == 1 ? n + 1 : n;
}

void FVInsertEmptyPageDlg::on_ok_clicked()
{
    // A page the document cannot take or a page without area is refused here, while the
    // user can still correct it.
    if (pagedlg::positionRefused(ui, pagedlg::activePageCount(m_mainWindow))) {
        pagedlg::refusePosition(this);
        return;
    }
    const QSizeF size = getPageSize();
    // The validator lets unfinished input such as an empty field stand, and toFloat() turns that
    // into 0, so the size is checked again here. The negated comparison would refuse NaN too.
    if (!(size.width() > 0) || !(size.height() > 0)) {
        FVMessageBox::information(this, tr("错误"), tr("页面宽度和高度必须大于0！"), 0x400, 1);
        return;
    }
    accept();
}

void FVInsertEmptyPageDlg::on_cancel_clicked()
{
    reject();
}

void FVInsertEmptyPageDlg::on_width_textChanged(const QString&)
{
    updateSizeList();
    // The custom entry is last. Selecting it runs the combo's slot with the flag already down;
    // that writes the same two texts back, which changes nothing and so ends the exchange.
    if (ui->sizeCombo->count() > 0)
        ui->sizeCombo->setCurrentIndex(ui->sizeCombo->count() - 1);
}

void FVInsertEmptyPageDlg::on_height_textChanged(const QString& text)
{
    on_width_textChanged(text);
}

void FVInsertEmptyPageDlg::on_sizeCombo_currentIndexChanged(const QString& text)
{
    // clear() reports an empty text, which holds no size to read.
    if (text.isEmpty() || updatingSizeList)
        return;
    const int s = text.indexOf(QLatin1Char('('));
    const int e = text.indexOf(QStringLiteral("毫米)"));
    // For "A5 (148x210毫米)" the part between the bracket and the unit is "148x210", giving 148 and
    // 210. Both numbers are taken before the first setText, because writing a field rebuilds the
    // list.
    const QStringList parts = text.mid(s + 1, e - s - 1).split(QLatin1Char('x'));
    ui->width->setText(parts.value(0));
    ui->height->setText(parts.value(1));
}
