#pragma once
#include "FVDialog.h"

#include <QStringList>

class FVMainWindow;
class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;

// Base of the batch dialogs: a list of source files, an output folder, and a run over the
// list that reports the files that failed.
class FVBatchFileDlg : public FVDialog
{
    Q_OBJECT
public:
    FVBatchFileDlg(FVMainWindow* mainWindow, const QString& title);

    QStringList files() const;
    void setFiles(const QStringList& files);
    QString outputFolder() const;
    void setOutputFolder(const QString& folder);
    // The picker's filter for added files.
    void setFileFilter(const QString& filter) { m_filter = filter; }
    QString fileFilter() const { return m_filter; }

public slots:
    void accept() override;

protected:
    // Lists the active window's saved local document when its type code is `type`.
    void listActiveDocument(int type);
    // Where the subclass puts its own options, above the output folder.
    QVBoxLayout* optionsLayout() const { return m_options; }
    // Works on one file; false with the reason in *error.
    virtual bool runOn(const QString& file, QString* error) = 0;

    FVMainWindow* m_mainWindow;

private:
    void onAddFiles();
    void onBrowse();

    QListWidget* m_list = nullptr;
    QLineEdit* m_folder = nullptr;
    QVBoxLayout* m_options = nullptr;
    QString m_filter;
};
