#pragma once
#include "FVDialog.h"

#include <QFuture>
#include <QTimer>

class FVBusyMark;
class FVFixedChildFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// What the two export dialogs share: the page range and folder rows, and a window export run as
// one pool task under a busy mark, polled every 10 ms and reported in the status bar.
class FVExportDlgBase : public FVDialog
{
    Q_OBJECT
public:
    // Checks "指定页面：" and puts `range` into its field.
    void setPageArea(const QString& range);

public slots:
    void on_selectSavePath_clicked();
    void onFutureCheckTimeout();
    // Escape and the close box do nothing while the export runs: it ends through the busy mark's
    // button, and its outcome is then shown.
    void reject() override;

protected:
    // `frame` is the window exported and the Qt parent; not owned.
    explicit FVExportDlgBase(FVFixedChildFrame* frame);
    // Builds the range rows, the folder row and the OK button below `top` (may be null).
    void buildForm(QWidget* top, int width, int height, int contentHeight);
    // "all", the current page number, or the typed range as it stands.
    QString pageRange() const;
    // The checks common to both: an empty folder, or one that is no folder, gives the error box
    // (false); no document rejects.
    bool readyToStart();
    // Where a successful export went (a file or a folder), named in its success message.
    void setWrittenTo(const QString& path) { m_writtenTo = path; }
    // Covers the dialog with the busy mark and polls `task` until it ends.
    void startTask(const QFuture<bool>& task);
    QString savePath() const;

    FVFixedChildFrame* m_frame;
    FVBusyMark* m_busy = nullptr;
    QTimer m_timer;
    QFuture<void> m_future;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QRadioButton* m_allpage = nullptr;
    QRadioButton* m_curpage = nullptr;
    QRadioButton* m_assign = nullptr;
    QLineEdit* m_assignPage = nullptr;
    QLabel* m_pageCount = nullptr;
    QLineEdit* m_savePath = nullptr;
    QPushButton* m_selectSavePath = nullptr;
    QPushButton* m_dlgOK = nullptr;
    QString m_writtenTo;
};
