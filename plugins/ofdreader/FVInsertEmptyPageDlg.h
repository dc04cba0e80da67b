#pragma once
#include "FVDialog.h"

#include <QSizeF>

class FVInsertPosition;
class FVMainWindow;
class QComboBox;
class QLineEdit;
class QPushButton;

// "插入空白页": where to insert a blank page and its size in millimetres.
class FVInsertEmptyPageDlg : public FVDialog
{
    Q_OBJECT
public:
    // page > 0 goes into the page field; the page count comes from the active window.
    FVInsertEmptyPageDlg(int page, FVMainWindow* mainWindow);
    ~FVInsertEmptyPageDlg() override;

    int getInsertPageNo() const;
    // Width and height in millimetres from the size fields.
    QSizeF getPageSize() const;

    FVInsertPosition* position() const { return m_position; }
    QComboBox* paperBox() const { return m_paper; }
    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    QPushButton* okButton() const { return m_ok; }

private slots:
    void onPaperChanged(int index);
    void onOk();

private:
    FVInsertPosition* m_position;
    QComboBox* m_paper;
    QLineEdit* m_width;
    QLineEdit* m_height;
    QPushButton* m_ok;
};
