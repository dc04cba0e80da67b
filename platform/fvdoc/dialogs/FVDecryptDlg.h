#pragma once
#include "FVDialog.h"

class FVDocument;
class QLineEdit;

// Asks for a protected document's password and unlocks the document with it.
// doModel() is 1 only when the document was unlocked.
class FVDecryptDlg : public FVDialog
{
    Q_OBJECT
public:
    FVDecryptDlg(QWidget* parent, FVDocument* doc);
    ~FVDecryptDlg() override;

public slots:
    // Unlocks before closing; a wrong password keeps the dialog open.
    void accept() override;

private:
    FVDocument* m_doc;
    QLineEdit* m_password = nullptr;
};
