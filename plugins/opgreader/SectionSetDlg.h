#ifndef SECTIONSETDLG_H
#define SECTIONSETDLG_H

#include "FVDialog.h"

class ContentComponent;
namespace Ui {
class SectionSetDlg;
}

// "分隔页设置": the separator page that governs one component (title, how the component's
// pages follow it, page-number format and first number). Writes only on OK with a title.
class SectionSetDlg : public FVDialog {
    Q_OBJECT
public:
    // component: not owned, may be null (the form keeps its design values, OK does nothing).
    SectionSetDlg(ContentComponent* component, QWidget* parent);
    ~SectionSetDlg() override;

    // The stored page-number format of the selected "页码格式" item; empty for "无" or none.
    QString getDisplayFormat();

private slots:
    void on_dlgOK_clicked();
    void on_useStartIndex_clicked();

private:
    Ui::SectionSetDlg* ui;
    ContentComponent* m_component;
};

#endif
