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

    // Unlocks a document the document manager handed back locked (open status 5): a machine-bound
    // one with this machine's key (telling the user when that fails), any other by asking for its
    // password (not in the message boxes' service mode, where nobody answers). True when the
    // document is open for reading; on false the caller closes it.
    static bool unlockOpened(QWidget* parent, FVDocument* doc, const QString& path);

public slots:
    // Unlocks before closing; a wrong password keeps the dialog open.
    void accept() override;

private:
    FVDocument* m_doc;
    QLineEdit* m_password = nullptr;
};
