#pragma once
// The name-stamp editor: one tab per kind of stamp (typed, imported picture, drawn), each with
// its own record and preview. It writes no file; the library takes the current tab's record.
#include "FVAffixInfo.h"
#include "FVDialog.h"

class FVDrawPicCtrl;
class FVMainWindow;
class FVTinyTabWidget;
class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class FVAddAffixDialog : public FVDialog {
    Q_OBJECT
public:
    // Builds the content only while the main window's active child is a fixed-layout window.
    explicit FVAddAffixDialog(FVMainWindow* mainWindow);
    ~FVAddAffixDialog() override;

    // A copy of the current tab's record; the drawn tab's after taking its latest strokes.
    stAffixInfo getAffixInfo();

    // The record drawn with the present date and time.
    static QPixmap getPixmapByAffix(stAffixInfo& info);
    // "无" and the present date (kind 0) or time (other kinds) in each format.
    static QStringList getDateTimeFormatList(int kind);

public slots:
    void slotOkClicked();
    void slotNameChanged(const QString& text);
    void slotDepartmentChanged(const QString& text);
    void slotSameLineChanged(int id);
    void on_selected_bold(bool checked);
    void on_selected_italic(bool checked);
    void on_selected_textColor(bool checked);
    void updateImage();
    void slotImportClicked();
    void updateImportImage();
    void slotTabClicked(int index);
    void slotClearClicked();
    void updateDrawImage();
    void on_selected_left(bool checked);
    void on_selected_center(bool checked);
    void on_selected_right(bool checked);

private:
    // Controls every tab has; one set per tab.
    struct TabControls {
        QComboBox* family = nullptr;
        QComboBox* size = nullptr;
        QComboBox* date = nullptr;
        QComboBox* time = nullptr;
        QButtonGroup* layout = nullptr;
    };

    void createWindow();
    QWidget* createInputArea();
    QWidget* createImportArea();
    QWidget* createDrawArea();
    QWidget* wrapPage(QWidget* preview, QGridLayout* settings);
    void createFontRow(QGridLayout* grid, int row, TabControls& c);
    void createDateTimeRow(QGridLayout* grid, int row, TabControls& c, bool narrowTime);
    QButtonGroup* createLayoutPair(QGridLayout* grid, int row, int column);
    void createStyleRow(QGridLayout* grid, int row, const QString& colorButtonName, bool withAlignment);
    void readCommon(const TabControls& c, stAffixInfo& info) const;
    void showPreview(QLabel* label, const stAffixInfo& info);
    stAffixInfo* currentRecord();
    QPushButton* currentColorButton() const;
    void redrawCurrent();

    FVMainWindow* m_mainWindow = nullptr;
    FVTinyTabWidget* m_tabs = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    stAffixInfo m_typed;
    stAffixInfo m_imported;
    stAffixInfo m_drawn;

    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_departmentEdit = nullptr;
    QLineEdit* m_lineSpaceEdit = nullptr;
    QLineEdit* m_fieldSpaceEdit = nullptr;
    QPushButton* m_typedColorButton = nullptr;
    QLabel* m_typedPreview = nullptr;
    TabControls m_typedControls;

    QLabel* m_importPreview = nullptr;
    QLineEdit* m_pathEdit = nullptr;
    TabControls m_importControls;

    FVDrawPicCtrl* m_drawPad = nullptr;
    TabControls m_drawControls;
};
