#pragma once
#include "FVDialog.h"

class QLineEdit;
class QListWidget;
class QPushButton;

// Picks one of the two installed custom-tag templates; getImportName() is its file name.
class FVCustomTagImportDialog : public FVDialog
{
    Q_OBJECT
public:
    explicit FVCustomTagImportDialog(QWidget* parent);

    QString getImportName() const { return m_importName; }
    QListWidget* templateList() const { return m_list; }
    QPushButton* okButton() const { return m_ok; }

public slots:
    void slotItemClicked();
    void slotOkClicked();

private:
    void createWindow();
    void initDlgData() {}
    void createConnects();

    QPushButton* m_ok = nullptr;
    QListWidget* m_list = nullptr;
    QString m_importName;
};

// Asks for a node name; with checkName, a name that starts with an ASCII digit or holds a
// space is refused and the dialog stays open.
class FVCustomTagInputDialog : public FVDialog
{
    Q_OBJECT
public:
    FVCustomTagInputDialog(bool checkName, QWidget* parent);

    QString getInputName() const { return m_name; }
    QLineEdit* nameField() const { return m_field; }
    QPushButton* okButton() const { return m_ok; }

public slots:
    void slotNameChanged(const QString& text);
    void slotOkClicked();

private:
    void createWindow();
    void initDlgData();
    void createConnects();

    bool m_checkName;
    QLineEdit* m_field = nullptr;
    QPushButton* m_ok = nullptr;
    QString m_name;
};
