#ifndef CATALOGUESETDLG_H
#define CATALOGUESETDLG_H

#include "FVDialog.h"

class ContentComponent;
namespace Ui {
class CatalogueSetDlg;
}

// "目录设置": the catalogue that governs one component (title, file names and outlines as
// entries, outline depth). Writes only on OK with a title.
class CatalogueSetDlg : public FVDialog {
    Q_OBJECT
public:
    // component: not owned, may be null (the form keeps its design values, OK does nothing).
    CatalogueSetDlg(ContentComponent* component, QWidget* parent);
    ~CatalogueSetDlg() override;

private slots:
    void on_dlgOK_clicked();
    void on_fileoutline_clicked();

private:
    Ui::CatalogueSetDlg* ui;
    ContentComponent* m_component;
};

#endif
