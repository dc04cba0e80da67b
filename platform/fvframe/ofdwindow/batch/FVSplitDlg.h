#pragma once
#include "FVDialog.h"
#include "FVSplitThread.h"

#include <QList>
#include <QPair>

class FVDocument;
class FVMainWindow;
namespace Ui {
class FVSplitDlg;
}

// Batch split: each listed document cut into parts of N pages or into one document of a page
// range, on a worker thread that outlives the dialog; each row shows its document's state.
class FVSplitDlg : public FVDialog
{
    Q_OBJECT
public:
    // formatCode 0 OFD, 4 PDF, 5 PNG, 6 JPG chooses the add-file filter; the active window's
    // saved local document is listed first.
    FVSplitDlg(FVMainWindow* mainWindow, int formatCode);
    ~FVSplitDlg() override;

    // Rebuilds every row from the file list with default choices and empty states.
    void updateList();
    // The listed entries, in row order.
    const QList<splitInfo>& fileList() const { return m_files; }
    // The status text of a row ("" before its first report).
    QString statusText(int row) const;
    bool isSplitting() const;

public slots:
    void on_addButton_clicked();
    void on_deleteButton_clicked();
    void changeSplitType(int index);
    void on_comboBox_activated(int index);
    void on_dlgOK_clicked();
    void onSplitResult(int index, QString msg);
    void onLinkActivated(const QString& link);

private:
    void addRow(int r, const splitInfo& info);
    int rowOf(const QString& source) const;
    // Why row r's boxes cannot be split as they stand (numbers outside the row's pages, a range
    // that names no page); empty when they can.
    QString rowProblem(int r, const splitInfo& info) const;
    template <typename T> T* rowWidget(const char* name, int r) const;

    Ui::FVSplitDlg* m_ui;
    FVDocument* m_document = nullptr;
    FVSplitThread* m_worker = nullptr;
    int m_format;
    QList<splitInfo> m_files;
    // Per job of the running batch: its source and output folder, fixed when it was submitted.
    QList<QPair<QString, QString>> m_jobs;
};
