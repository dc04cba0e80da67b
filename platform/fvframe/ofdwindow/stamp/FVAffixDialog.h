#pragma once
// The name-stamp library "署名章管理": lists the user's name stamps, previews the chosen one with
// the present date and time, and hands it out sized in millimetres or pixels for placing.
#include "FVAffixInfo.h"
#include "FVDialog.h"
#include "FVDocRecords.h"
#include "FVStampLibrary.h"

class FVDocument;
class FVMainWindow;
class FVPushButton;
class FVTreeWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

class FVAffixDialog : public FVDialog {
    Q_OBJECT
public:
    explicit FVAffixDialog(FVMainWindow* mainWindow);
    ~FVAffixDialog() override;

    // The chosen stamp drawn now; image is new and owned by the receiver.
    stStampInfo getAffiInfo();

public slots:
    void slotOkClicked();
    void onItemClicked(QTreeWidgetItem* item, int column);
    void onAddAffix();
    void onDeleteAffix();
    void slotScaleState(int state);
    void slotTextChanged(const QString& text);
    void slotStateChanged(int state);

private:
    void createWindow();
    void initDlgData();
    void updateAffixList();
    bool save(const QStringList& obsoletePictures = {});
    // The stamp's size in whole millimetres at the document's resolution.
    QSize sizeInMM(const QPixmap& image) const;
    stAffixInfo recordOf(const FVStampLibrary::Entry& entry) const;
    FVStampLibrary::Entry entryOf(int index) const;

    FVMainWindow* m_mainWindow = nullptr;
    FVTreeWidget* m_list = nullptr;
    QPushButton* m_okButton = nullptr;
    QLabel* m_preview = nullptr;
    FVPushButton* m_addButton = nullptr;
    FVPushButton* m_deleteButton = nullptr;
    QComboBox* m_signMode = nullptr;
    QLabel* m_signModeLabel = nullptr;
    QList<stAffixInfo> m_affixes;
    stAffixInfo m_current;
    QCheckBox* m_applySign = nullptr;
    QCheckBox* m_keepRatio = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    FVDocument* m_doc = nullptr;

    FVStampLibrary m_library;
    QList<FVStampLibrary::Entry> m_entries; // as read, parallel to m_affixes
};
