#pragma once
// "权限已加密": asks for a document's permission password; accepts once the document confirms it.
#include "FVDialog.h"

class FVDocument;
namespace Ui {
class FVDocPropDecrypt;
}

class FVDocPropDecrypt : public FVDialog {
    Q_OBJECT
public:
    // doc is not owned; without one the dialog accepts unchecked.
    FVDocPropDecrypt(QWidget* parent, FVDocument* doc);
    ~FVDocPropDecrypt() override;

private slots:
    void on_dlgOK_clicked();
    void passwordChanged(const QString& text);

private:
    Ui::FVDocPropDecrypt* ui;
    FVDocument* m_doc;
};
