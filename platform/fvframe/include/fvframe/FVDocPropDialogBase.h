#pragma once
// What every reader window's "文档属性" dialog shares: the tab frame over the button row, the
// information rows and the font page, filled from the engine's document information. Each
// format's dialog adds its own pages and what its OK button does.
#include "FVDialog.h"

#include <QList>
#include <QPair>

class FVDocument;
class FVFixedChildFrame;
class FVListView;
class FVScrollCentralArea;
class FVTinyTabWidget;
class QLabel;
class QLineEdit;
class QPushButton;

class FVDocPropDialogBase : public FVDialog {
    Q_OBJECT
public:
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

protected:
    // window may be null (no document: the pages stay empty); it is the parent, not owned.
    explicit FVDocPropDialogBase(FVFixedChildFrame* window);
    ~FVDocPropDialogBase() override;

    // The tab widget over a button row holding the "dlgOK" button with `okText`.
    void createFrame(const QString& okText);
    void addPage(FVScrollCentralArea* page, const char* icon, const QString& title);
    // The information rows in their order; title, subject, author and keywords are line edits.
    QList<QPair<QString, QWidget*>> infoRows();
    // Captions beside values, one row each, both columns one height per row.
    static QWidget* captionedColumns(const QList<QPair<QString, QWidget*>>& rows, int spacing);
    FVScrollCentralArea* createFontPage();
    // The information rows and the font list from the document; dates as local time, the
    // version as the format's own, else the producer's.
    void fillInfo();

    FVFixedChildFrame* m_window;
    FVDocument* m_doc = nullptr;
    FVTinyTabWidget* m_tabs = nullptr;
    QPushButton* m_ok = nullptr;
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
    FVListView* m_fontList = nullptr;
};
