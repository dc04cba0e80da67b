#pragma once
#include "FVDialog.h"
#include "FVDocRecords.h"

#include <QString>

class FVDocument;
class FVMainWindow;
class FVPushButton;
class FVTreeWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

// Picks a rubber stamp for the page view: a library of PNG files in the data folder's
// "stamp/stamp/", previewed, added to and deleted from, or a picture from anywhere.
class FVStampDialog : public FVDialog
{
    Q_OBJECT
public:
    // Without a fixed-layout document window active the dialog stays empty.
    explicit FVStampDialog(FVMainWindow* mainWindow);
    ~FVStampDialog() override;

    // Filled on acceptance; the receiver owns `image`.
    stStampInfo m_stampInfo;

    QString currentStampPath() const { return m_curStampPath; }

public slots:
    void slotOkClicked();
    void onItemClicked(QTreeWidgetItem* item, int column);
    void onAddStamp();
    void onDeleteStamp();
    void slotScaleState(int state);
    void onDirectAddStamp();
    void slotTextChanged(const QString& text);

private:
    void createWindow();
    void initDlgData();
    void updateStampList();
    // Reads the size boxes into the record; false (and a message) when keep-ratio has a 0 size.
    bool takeSizes();
    QString libraryFolder() const;

    FVTreeWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QLabel* m_preview = nullptr;
    FVPushButton* m_add = nullptr;
    FVPushButton* m_delete = nullptr;
    QCheckBox* m_applySign = nullptr;
    QCheckBox* m_keepRatio = nullptr;
    QString m_curStampPath;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    FVDocument* m_doc = nullptr;
};
