/*
 * Edits the separator page setting of one component. The constructor copies the stored setting
 * into the form, and OK builds a new setting from the form and hands it back to the component as a
 * whole. Closing the dialog in another way leaves the component as it was.
 */
#include "SectionSetDlg.h"
#include "ui_SectionSetDlg.h"

#include "ContentComponent.h"
#include "FVUtil.h"
#include "OPGDialogSupport.h"

#include <QStyledItemDelegate>

namespace {
// Stored page-number formats by item of "页码格式"; item 0 ("无") stores none.
const char* const kFormats[] = {"",        "decimal",       "upper-roman", "lower-roman",
                                "ordinal", "cardinal-text", "ordinal-text"};
// Items are matched to formats by position, so this table and the form's list must keep the same
// order.
const int kFormatCount = int(sizeof(kFormats) / sizeof(kFormats[0]));

// Matching ignores case, so "Decimal" gives item 1. An unknown format falls back to item 0, and
// pressing OK then stores an empty format.
int formatItem(const QString& stored)
{
    if (stored.isEmpty())
        return 0;
    for (int i = 1; i < kFormatCount; ++i) {
        if (stored.compare(QLatin1String(kFormats[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}
} // namespace

SectionSetDlg::SectionSetDlg(ContentComponent* component, QWidget* parent)
    : FVDialog(parent, Qt::WindowFlags()), ui(new Ui::SectionSetDlg), m_component(component)
{
    // This also connects the on_... slots by widget name, so renaming a widget in the form cuts
    // its slot off.
    ui->setupUi(this);
    // The lists own their delegates, so these live exactly as long as the lists.
    ui->displayFormat->setItemDelegate(new QStyledItemDelegate(ui->displayFormat));
    ui->sectionType->setItemDelegate(new QStyledItemDelegate(ui->sectionType));
    setTitleFontSize(FVUtil_scalePixel(22));
    opgdlg::placeContent(this, ui->contentGroup, 459, 372, 50, 100);
    ui->contentGroup->resize(FVUtil_scalePixel(341), FVUtil_scalePixel(231));
    ui->dlgOK->setFixedSize(FVUtil_scalePixel(94), FVUtil_scalePixel(34));
    const QString width = tr("min-width:%1px;max-width:%2px;").arg(FVUtil_scalePixel(180)).arg(FVUtil_scalePixel(180));
    for (QWidget* w : QList<QWidget*>{ui->title, ui->sectionType, ui->displayFormat, ui->startIndex})
        w->setStyleSheet(width);

    if (!m_component)
        return;
    const ContentComponent::SectionSetting s = m_component->getSectionSetting();
    // A start index of -1 means that no first number is set.
    ui->useStartIndex->setChecked(s.startIndex != -1);
    ui->title->setText(s.title);
    ui->sectionType->setCurrentIndex(s.sectionType);
    ui->displayFormat->setCurrentIndex(formatItem(s.displayFormat));
    if (s.startIndex != -1)
        ui->startIndex->setValue(s.startIndex);
    // Set by hand, because setChecked() does not emit clicked() and the slot would not run.
    ui->startIndex->setEnabled(ui->useStartIndex->isChecked());
}

SectionSetDlg::~SectionSetDlg() { delete ui; }

QString SectionSetDlg::getDisplayFormat()
{
    const int i = ui->displayFormat->currentIndex();
    // A list without a selection has index -1 and also gives an empty format.
    return i > 0 && i < kFormatCount ? QString::fromLatin1(kFormats[i]) : QString();
}

void SectionSetDlg::on_useStartIndex_clicked() { ui->startIndex->setEnabled(ui->useStartIndex->isChecked()); }

void SectionSetDlg::on_dlgOK_clicked()
{
    // Either case returns before accept(), so the dialog stays open and nothing is written.
    if (opgdlg::refuseEmptyTitle(this, ui->title->text()) || !m_component)
        return;
    ContentComponent::SectionSetting s;
    s.startIndex = ui->useStartIndex->isChecked() ? ui->startIndex->value() : -1;
    s.displayFormat = getDisplayFormat();
    s.sectionType = ui->sectionType->currentIndex();
    s.title = ui->title->text();
    m_component->setSectionSetting(s);
    accept();
}
