#pragma once
// "预盖章": the user's library of seal moulds (picture, ID, name, size in millimetres); the chosen
// mould goes to the page view for placing.
#include "FVDialog.h"
#include "FVStampLibrary.h"

class FVMainWindow;
class FVPushButton;
class FVTreeWidget;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

struct stPreSealInfo {
    QString name;
    QString imagePath; // full path of the picture file; empty until written
    QString id;        // the mould's key
    QString widthMM;   // text as entered
    QString heightMM;
    QPixmap* image = nullptr; // not yet written; owned by the dialog
};

class FVPreSealDialog : public FVDialog {
    Q_OBJECT
public:
    explicit FVPreSealDialog(FVMainWindow* mainWindow);
    ~FVPreSealDialog() override;

    // The selected mould; sizes rounded to whole millimetres. The picture is new, caller owns.
    QPixmap* getPixmap(QString& id, QString& name, int& widthMM, int& heightMM);

public slots:
    void slotOkClicked();
    void onItemClicked(QTreeWidgetItem* item, int column);
    void onAddSeal();
    void onDeleteSeal();

private:
    void createWindow();
    void initDlgData();
    void updateSealList();
    bool save();
    void overwrite(int index, const QString& name, const QString& width, const QString& height, QPixmap* picture);

    FVMainWindow* m_mainWindow = nullptr;
    QList<stPreSealInfo> m_seals;
    QList<FVStampLibrary::Entry> m_entries; // as read, parallel to m_seals
    QStringList m_obsolete;                 // pictures to remove once the list is on disk
    int m_selected = -1;
    FVTreeWidget* m_list = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_idValue = nullptr;
    QLabel* m_widthValue = nullptr;
    QLabel* m_heightValue = nullptr;
    FVPushButton* m_addButton = nullptr;
    FVPushButton* m_deleteButton = nullptr;
    QPushButton* m_okButton = nullptr;
    FVStampLibrary m_library;
};
