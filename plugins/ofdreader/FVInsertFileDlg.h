#pragma once
#include "FVDialog.h"

class FVInsertPosition;
class FVMainWindow;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "插入文件": the source file, its pages ("全部页面" or a range) and where they go.
class FVInsertFileDlg : public FVDialog
{
    Q_OBJECT
public:
    FVInsertFileDlg(int page, const QString& fileName, FVMainWindow* mainWindow);
    ~FVInsertFileDlg() override;

    QString fileName() const;
    // "*" for every page, else the typed range.
    QString getPageDesc() const;
    int getInsertPageNo() const;

    FVInsertPosition* position() const { return m_position; }
    QRadioButton* allPagesButton() const { return m_all; }
    QRadioButton* somePagesButton() const { return m_some; }
    QLineEdit* rangeField() const { return m_range; }
    QPushButton* okButton() const { return m_ok; }

private slots:
    void onOk();

private:
    QLineEdit* m_file;
    QRadioButton* m_all;
    QRadioButton* m_some;
    QLineEdit* m_range;
    FVInsertPosition* m_position;
    QPushButton* m_ok;
};
