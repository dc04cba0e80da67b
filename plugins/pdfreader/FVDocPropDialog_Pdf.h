#pragma once
#include "FVDialog.h"

class FVDocument;
class FVFixedChildFrame;
class FVListView;
class FVScrollCentralArea;
class FVTinyTabWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The properties of the PDF window's document, to look at: information, permissions and
// fonts. OK saves a modified document through the window and closes.
class FVDocPropDialog_Pdf : public FVDialog {
    Q_OBJECT
public:
    // window may be null: the pages stay empty. The window is the parent; not owned.
    explicit FVDocPropDialog_Pdf(FVFixedChildFrame* window);

    // The path text shortened to maxLen bytes of the local 8-bit encoding, keeping the file name.
    static QString GetFitWidthPath(const QString& path, const QString& fileName, int maxLen);

    FVTinyTabWidget* tabs() const { return m_tabs; }
    QLabel* fileNameLabel() const { return m_fileName; }
    QLabel* pathLabel() const { return m_path; }
    QLabel* docTypeLabel() const { return m_docType; }
    QLineEdit* keywordsEdit() const { return m_keywords; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* createdLabel() const { return m_created; }
    QLabel* modifiedLabel() const { return m_modified; }
    FVListView* fontList() const { return m_fontList; }
    // The security page's combo boxes in their row order (print, edit, copy, annotate, forms,
    // extract, assemble, sign).
    QList<QComboBox*> permissionBoxes() const { return m_perms; }

public slots:
    void slotOkClicked();

private:
    void createWindow();
    void createDocInfo(FVScrollCentralArea* page);
    void createDocSafe(FVScrollCentralArea* page);
    void createDocFont(FVScrollCentralArea* page);
    void initDlgData();

    FVTinyTabWidget* m_tabs = nullptr;
    QPushButton* m_ok = nullptr;
    FVFixedChildFrame* m_window;
    QLabel* m_fileName = nullptr;
    QLabel* m_path = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_subject = nullptr;
    QLineEdit* m_author = nullptr;
    QLabel* m_docType = nullptr;
    QLineEdit* m_keywords = nullptr;
    QLabel* m_creator = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_created = nullptr;
    QLabel* m_modified = nullptr;
    QList<QComboBox*> m_perms;
    FVListView* m_fontList = nullptr;
    FVDocument* m_doc = nullptr;
};
