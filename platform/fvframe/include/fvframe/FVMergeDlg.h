#pragma once
#include "FVDialog.h"

#include <QStringList>

class FVDocument;
class FVMainWindow;
class QLineEdit;
class QListWidget;

// The document-merge dialog: a list of OFD, PDF and image files merged, in list order, into
// one new OFD file.
class FVMergeDlg : public FVDialog
{
    Q_OBJECT
public:
    // mode 0 with an empty file: an empty list; a file is listed in advance.
    FVMergeDlg(FVMainWindow* mainWindow, int mode, const QString& file);
    ~FVMergeDlg() override;

    QStringList files() const;
    void setFiles(const QStringList& files);
    QString targetPath() const;
    void setTargetPath(const QString& path);

    // A new unsaved OFD document (held by the document manager) with the pages of the files in
    // order, their annotations and links on their pages, and each file's outline and bookmarks in
    // turn; null with the reason in *error when a file cannot be read. *dropped gets what did not
    // come along, one sentence a line (empty: nothing).
    static FVDocument* mergeIntoNew(const QStringList& files, QString* error, QString* dropped = nullptr);
    // Merges the files into the OFD file at target; false with the reason in *error. *dropped as
    // for mergeIntoNew.
    static bool merge(const QStringList& files, const QString& target, QString* error, QString* dropped = nullptr);

public slots:
    void accept() override;

private slots:
    void onAddFiles();
    void onRemove();
    void onMove(int delta);
    void onBrowse();

private:
    FVMainWindow* m_mainWindow;
    QListWidget* m_list = nullptr;
    QLineEdit* m_target = nullptr;
};
