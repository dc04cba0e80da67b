/*
 * Edits the catalogue settings of one component. The constructor copies the stored setting into
 * the form, and OK builds a new setting from the controls, hands it to the component and accepts;
 * closing in another way writes nothing.
 */
#include "CatalogueSetDlg.h"
#include "ui_CatalogueSetDlg.h"

#include "ContentComponent.h"
#include "FVUtil.h"
#include "OPGDialogSupport.h"

CatalogueSetDlg::CatalogueSetDlg(ContentComponent* component, QWidget* parent)
    : FVDialog(parent, Qt::WindowFlags()), ui(new Ui::CatalogueSetDlg), m_component(component)
{
    ui->setupUi(this);
    setTitleFontSize(FVUtil_scalePixel(22));
    opgdlg::placeContent(this, ui->contentGroup, 451, 358, 60, 100);
    ui->contentGroup->resize(FVUtil_scalePixel(331), FVUtil_scalePixel(221));
    ui->verticalLayout->setSpacing(FVUtil_scalePixel(10));
    for (QBoxLayout* l : QList<QBoxLayout*>{ui->titleGroup, ui->includeFileGroup, ui->verticalLayout_2}) {
        const QMargins m = l->contentsMargins();
        l->setContentsMargins(FVUtil_scalePixel(10), m.top(), m.right(), m.bottom());
    }
    ui->horizontalLayout->setContentsMargins(FVUtil_scalePixel(20), 0, 0, 0);
    ui->dlgOK->setFixedSize(FVUtil_scalePixel(94), FVUtil_scalePixel(34));

    if (!m_component)
        return;
    const ContentComponent::CatalogSetting s = m_component->getCatalogSetting();
    ui->title->setText(s.title);
    ui->includeFile->setChecked(s.includeFileName);
    ui->fileoutline->setChecked(s.includeFileOutline);
    // A stored depth outside 1..10 shows, and is written back, at the nearer bound.
    ui->depth->setValue(s.fileOutlineDepth);
    // setChecked does not emit clicked, so the slot that follows the tick box has not run for the
    // loaded value and the depth box is set here.
    ui->depth->setEnabled(ui->fileoutline->isChecked());
}

CatalogueSetDlg::~CatalogueSetDlg() { delete ui; }

void CatalogueSetDlg::on_fileoutline_clicked() { ui->depth->setEnabled(ui->fileoutline->isChecked()); }

void CatalogueSetDlg::on_dlgOK_clicked()
{
    // The title is tested first, so an empty one is refused even without a component. In both
    // cases the dialog stays open.
    if (opgdlg::refuseEmptyTitle(this, ui->title->text()) || !m_component)
        return;
    ContentComponent::CatalogSetting s;
    s.title = ui->title->text();
    s.includeFileName = ui->includeFile->isChecked();
    s.includeFileOutline = ui->fileoutline->isChecked();
    // A disabled box keeps its value, so the depth is stored even when outlines are off and is
    // there again when they are turned on.
    s.fileOutlineDepth = ui->depth->value();
    m_component->setCatalogSetting(s);
    accept();
}
