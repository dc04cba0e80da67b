#pragma once
#include <QWidget>

class FVMainWindow;
class QComboBox;
class QLineEdit;
class QRadioButton;

// The "插入位置" controls of the insert dialogs: start, end or a typed page, before or after,
// with the active window's page count.
class FVInsertPosition : public QWidget
{
    Q_OBJECT
public:
    // page > 0 is written into the page field and selects it.
    FVInsertPosition(int page, FVMainWindow* mainWindow, QWidget* parent);

    // 1 for the start, the page count for the end, else the typed page; +1 for "之后".
    int insertPageNo() const;
    // False when "指定页面" is chosen with an empty page field.
    bool isComplete() const;
    int pageCount() const { return m_pageCount; }

    QRadioButton* startButton() const { return m_start; }
    QRadioButton* endButton() const { return m_end; }
    QRadioButton* pageButton() const { return m_pageChoice; }
    QLineEdit* pageField() const { return m_page; }
    QComboBox* placeBox() const { return m_place; }

private:
    QRadioButton* m_start;
    QRadioButton* m_end;
    QRadioButton* m_pageChoice;
    QLineEdit* m_page;
    QComboBox* m_place;
    int m_pageCount = 0;
};

// Shows "错误" / "请指定插入位置！" when the position is incomplete; true when it is complete.
bool FVInsertPosition_check(const FVInsertPosition* position, QWidget* parent);
