#pragma once
// The form of the annotation properties dialog, built in code.
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

class Ui_AnnotPropSettingDlg
{
public:
    QWidget* contentGroup = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* appearanceTab = nullptr;
    QPushButton* strokeColor = nullptr;
    QLabel* strokeColorLabel = nullptr;
    QDoubleSpinBox* penWidth = nullptr;
    QLabel* penWidthLabel = nullptr;
    QLabel* fillColorLabel = nullptr;
    QPushButton* fillColor = nullptr;
    QSpinBox* alpha = nullptr;
    QLabel* alphaLabel = nullptr;
    QWidget* normalTab = nullptr;
    QLabel* creatorLabel = nullptr;
    QLabel* creator = nullptr;
    QLabel* dateLabel = nullptr;
    QLabel* date = nullptr;
    QLabel* remarkLabel = nullptr;
    QTextEdit* remark = nullptr;
    QWidget* group = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

    // Builds the objects inside `page` and connects `dlg`'s slots by object name.
    void setupUi(QWidget* dlg, QWidget* page);
    // Places every object at its scaled design position.
    void place();
};
