#pragma once
#include "FVDialog.h"

class Ui_InputFromFileDialog;

// Asks for the source document, the compared document and the kind of comparison.
class InputFromFileDialog : public FVDialog {
    Q_OBJECT
public:
    explicit InputFromFileDialog(QWidget* parent);
    ~InputFromFileDialog() override;

    // Path of the source document (left side).
    QString fileName() const;
    // Path of the compared document (right side).
    QString saveFileName() const;
    // 1 layout comparison, 2 text comparison.
    int compareType() const;
    // Presets the source document's path.
    void setFileName(const QString& path);

public slots:
    // Ends the dialog accepted only with both paths given; otherwise tells the user and stays open.
    void accept() override;

private slots:
    void on_selectFile_clicked();
    void on_saveFile_clicked();
    void on_dlgOK_clicked();

private:
    // Asks for an OFD or PDF file; empty when cancelled.
    QString askForFile();

    Ui_InputFromFileDialog* ui;
};
