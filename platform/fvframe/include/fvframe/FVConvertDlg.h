#pragma once
#include "FVDialog.h"

#include <QHash>
#include <QString>

class FVConvertThread;
class FVDocument;
class FVMainWindow;
class QTableWidgetItem;
namespace Ui {
class FVConvertDlg;
}

// Batch conversion between OFD, PDF, PNG and JPG. Format codes: 0 OFD, 4 PDF, 5 PNG, 6 JPG.
// The files run on a worker thread that outlives the dialog; each row shows its file's state, the
// page being converted, and after the result what the conversion could not carry. While a batch
// runs the start button cancels it.
class FVConvertDlg : public FVDialog
{
    Q_OBJECT
public:
    // Preselects the kind of the pair (the first kind when the pair is not offered); the active
    // window's saved local document of type `sourceFormat` is listed first.
    FVConvertDlg(FVMainWindow* mainWindow, int sourceFormat, int targetFormat);
    ~FVConvertDlg() override;

    int sourceFormat() const { return m_source; }
    int targetFormat() const { return m_target; }
    // The listed paths, in table order.
    QStringList files() const;
    // The status text of a row ("" before its first report).
    QString statusText(int row) const;
    // True while a batch of this dialog runs.
    bool isConverting() const;

public slots:
    void on_addButton_clicked();
    void on_deleteButton_clicked();
    void on_dlgOK_clicked();
    void on_comboBox_activated(int index);
    void on_convertTypeCombo_currentIndexChanged(int index);
    void onConverResult(QString signName, QString msg);
    void onConverProgress(QString fileName, int page, int total);
    void onConverNote(QString fileName, QString note);
    void onLinkActivated(const QString& link);
    void onitemClicked(QTableWidgetItem* item);

private:
    void appendRow(const QString& path);
    QString targetOf(const QString& source) const;
    QString linkOf(const QString& target) const;
    // Shows `text` in the status cell of every row of `source`.
    void setStatus(const QString& source, const QString& text);
    void onWorkerFinished();
    // The files a job writes for `target`.
    QStringList filesWritten(const QString& source, const QString& target) const;

    Ui::FVConvertDlg* m_ui;
    FVDocument* m_document = nullptr;
    FVConvertThread* m_worker = nullptr;
    int m_source = 0;
    int m_target = 4;
    // Each submitted source's link, fixed when its batch starts.
    QHash<QString, QString> m_links;
    // What each source's last conversion could not carry, shown under its result.
    QHash<QString, QString> m_notes;
};
