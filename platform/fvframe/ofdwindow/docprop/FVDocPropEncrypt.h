#pragma once
// "加密": sets or changes a document's permission password and what it restricts (printing,
// export, a validity period); on OK the password goes to the document and the permissions are
// written.
#include "FVDialog.h"

class FVDocument;
namespace Ui {
class FVDocPropEncrypt;
}

class FVDocPropEncrypt : public FVDialog {
    Q_OBJECT
public:
    // doc is not owned.
    FVDocPropEncrypt(QWidget* parent, FVDocument* doc);
    ~FVDocPropEncrypt() override;

private slots:
    void on_dlgOK_clicked();
    void on_openEncrypt_stateChanged(int state);
    void on_selectAll_stateChanged(int state);
    void on_printCB_stateChanged(int state);
    void on_exportCB_stateChanged(int state);
    void on_validPeriodCB_stateChanged(int state);

private:
    void styleCalendars();
    void notice(const QString& text);

    Ui::FVDocPropEncrypt* ui;
    FVDocument* m_doc;
};
