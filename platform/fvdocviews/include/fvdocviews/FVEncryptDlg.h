#pragma once
#include "FVDialog.h"

class FVDocument;
class QLabel;
class QLineEdit;
class QRadioButton;

// The encryption choice for a document: protect with a password, bind to this
// machine, or remove the protection. The caller applies it.
class FVEncryptDlg : public FVDialog
{
    Q_OBJECT
public:
    enum EncryptType { None = 0, Password = 1, BindMachine = 2, Remove = 3 };

    FVEncryptDlg(QWidget* parent, FVDocument* doc);
    ~FVEncryptDlg() override;

    // After acceptance: 1 with the password, 2 with this machine's binding text,
    // 3 with an empty text. Otherwise 0 and an empty text.
    void getEncryptType(int& type, QString& text);

public slots:
    void accept() override;

private:
    void updateFields();

    FVDocument* m_doc;
    QRadioButton* m_byPassword = nullptr;
    QRadioButton* m_byMachine = nullptr;
    QRadioButton* m_remove = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QLineEdit* m_machineCode = nullptr;
    int m_type = None;
    QString m_text;
};
