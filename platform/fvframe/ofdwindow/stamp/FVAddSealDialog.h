#pragma once
// "添加印模": one new seal mould (picture, name, ID, size in millimetres) from a picture file or
// from a seal of the installed seal component. It stores nothing itself.
#include "FVDialog.h"

class FVMainWindow;
class QLabel;
class QLineEdit;
class QPushButton;

class FVAddSealDialog : public FVDialog {
    Q_OBJECT
public:
    explicit FVAddSealDialog(FVMainWindow* mainWindow);
    ~FVAddSealDialog() override;

    // The four field texts and a new copy of the preview picture (caller owns; empty when none).
    QPixmap* getPixmap(QString& name, QString& id, QString& width, QString& height);

public slots:
    void slotOkClicked();
    void onUpdateImage(const QString& path);
    void onBtnAddSeal();
    void onBtnExportSeal();

private:
    void createWindow();
    void initDlgData();
    void setPicture(const QPixmap& picture);
    void setFieldsEditable(bool editable);

    QPushButton* m_okButton = nullptr;
    QLabel* m_preview = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_id = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
};
