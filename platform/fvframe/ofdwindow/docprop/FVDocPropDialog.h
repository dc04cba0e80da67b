#pragma once
// "文档属性": the information, security, fonts, metadata and official-metadata tabs of one OFD
// window's document. Edits reach the document when a field is left; "保存" saves the file.
#include "FVDocPropDialogBase.h"

#include <QStringList>

class FVDocument_Ofd;
class FVFixedChildFrame;
class FVPushButton;
class FVScrollCentralArea;
class QComboBox;
class QLabel;
class QLineEdit;
class QSignalMapper;
class QTableWidget;

class FVDocPropDialog : public FVDocPropDialogBase {
    Q_OBJECT
public:
    // frame may be null (no document: nothing is read or written). The frame is the parent.
    explicit FVDocPropDialog(FVFixedChildFrame* frame);
    ~FVDocPropDialog() override;

    // The path shown for a document name: "docIndex" and "docVersion" dropped from a URL.
    static QString displayPath(const QString& fileName);
    // Four digits, "-" or "/", two digits, "-" or "/", two digits.
    static bool checkDateRight(const QString& text);

signals:
    void signalSignOpeChanged(int);
    void signalWatermarkOpeChanged(int);
    void signalPrintOpeChanged(int);
    void signalDocEditOpeChanged(int);
    void signalExportOpeChanged(int);
    void signalAnnotOpe(int);

public slots:
    void slotOkClicked();
    void slotDocTitleChanged();
    void slotDocThemeChanged();
    void slotDocAuthorChanged();
    void slotDocTypeChanged();
    void slotDocAbstractChanged();
    void slotDocKeywordChanged();
    void slotSignOpeChanged(int index);
    void slotWatermarkOpeChanged(int index);
    void slotPrintOpeChanged(int index);
    void slotDocEditOpeChanged(int index);
    void slotExportOpeChanged(int index);
    void slotAnnotOpe(int index);
    bool slotEncryClicked();
    void slotEncryptTypeChanged(int index);
    void slotAddDocMetaData();
    void slotRemoveDocMetaData();
    void slotSyncDocMetaData();
    void slotDocMetaDataChanged(int id);

private:
    void createWindow();
    void createDocInfo(FVScrollCentralArea* page);
    void createDocSafe(FVScrollCentralArea* page);
    void createDocMeta(FVScrollCentralArea* page);
    void createDocOfficialMeta(FVScrollCentralArea* page);
    void initDlgData();
    void createConnects();
    void updatePrems();
    void updateMetaDataView();
    void updateOfficialMetaDataView();
    bool checkDataExist(const QString& name) const;
    void writeInfo(const char* key, QLineEdit* edit);
    void writePermission(QLabel* summary, const char* key, const QVariant& value);
    bool hasPermissionPassword() const;
    bool unlocked() const;
    void markTab(bool protectedMark);
    FVDocument_Ofd* ofd() const;

    QLabel* m_docId = nullptr;
    QLineEdit* m_abstract = nullptr;
    QLabel* m_signValue = nullptr;
    QLabel* m_watermarkValue = nullptr;
    QLabel* m_printValue = nullptr;
    QLabel* m_editValue = nullptr;
    QLabel* m_exportValue = nullptr;
    QLabel* m_annotValue = nullptr;
    QLabel* m_validValue = nullptr;
    QLabel* m_infoEditValue = nullptr;
    QLabel* m_metaEditValue = nullptr;
    QLabel* m_officialEditValue = nullptr;
    QComboBox* m_securityMode = nullptr;
    FVPushButton* m_changeButton = nullptr;
    QComboBox* m_metaName = nullptr;
    QComboBox* m_metaType = nullptr;
    QLineEdit* m_metaValue = nullptr;
    FVPushButton* m_addMeta = nullptr;
    FVPushButton* m_removeMeta = nullptr;
    FVPushButton* m_syncMeta = nullptr;
    QTableWidget* m_metaTable = nullptr;
    FVScrollCentralArea* m_metaPage = nullptr;
    FVScrollCentralArea* m_infoPage = nullptr;
    FVScrollCentralArea* m_officialPage = nullptr;
    QList<QLineEdit*> m_officialEdits; // ids 1..18 at 0..17
    QSignalMapper* m_mapper = nullptr;
    QStringList m_officialNames;
    QStringList m_metaTypes;
};
