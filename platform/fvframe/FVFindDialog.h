#pragma once
#include <QDialog>
#include <QList>
#include <QPointer>

class FVDocViewScene;
class FVDocument;
class FVMainWindow;
class QLabel;
class QLineEdit;
struct FVTextInfo;

// The text-find dialog over the main window's active document window: next and previous
// match, each shown on its page and selected in the view. Not modal; one per window, kept.
class FVFindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FVFindDialog(FVMainWindow* mainWindow);
    ~FVFindDialog() override;

    void setText(const QString& text);
    QString text() const;
    // 1-based index of the match shown, 0 when none; the number of matches of the last search.
    int currentMatch() const { return m_current + 1; }
    int matchCount() const { return m_matches.size(); }

public slots:
    // False when the text is not found (the status line says so).
    bool findNext();
    bool findPrevious();

private:
    bool step(int delta);
    void refreshMatches(FVDocument* doc);
    void dropMatches();
    void showMatch();
    void unmarkMatch();

    FVMainWindow* m_mainWindow;
    QLineEdit* m_edit = nullptr;
    QLabel* m_status = nullptr;
    QPointer<FVDocument> m_doc;
    QString m_searched;
    QList<FVTextInfo*> m_matches;   // owned chains
    QPointer<FVDocViewScene> m_shownIn; // the view the match was last marked in
    int m_current = -1;
};
