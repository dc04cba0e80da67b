#pragma once
#include "FVDialog.h"
#include "OESRecords.h"

class QLabel;
class QListWidget;

// The seal picker over the current seal component's list (loaded with
// OESPluginManager::loadSealList beforehand).
class FVSignatureDlg : public FVDialog
{
    Q_OBJECT
public:
    // crossPage: the seal is placed across the pages' edges.
    FVSignatureDlg(bool crossPage, QWidget* parent);
    ~FVSignatureDlg() override;

    void setPageCount(int count);
    // Kept for the callers' protocol; it changes nothing here.
    void setPosMode(int mode, bool flag);

    // 1 when a seal was chosen. Scripted answers of FVTestSeams apply here as well.
    int exec() override;

    // A new record for the chosen seal (caller owns), null when none was chosen.
    stSignature* getSignInfo();
    int selectedIndex() const;

public slots:
    void accept() override;

private:
    void showSeal(int row);

    bool m_crossPage;
    int m_pageCount = 0;
    int m_posMode = 0;
    bool m_posFlag = false;
    int m_chosen = -1;
    void* m_funcTable = nullptr;
    QString m_providerName;
    QListWidget* m_list = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_info = nullptr;
    QLabel* m_pages = nullptr;
};
