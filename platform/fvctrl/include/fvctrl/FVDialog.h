#pragma once
#include <QColor>
#include <QDialog>
#include <QPoint>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Frameless dialog with its own title bar (the window title, drag to move, close box).
class FVDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FVDialog(QWidget* parent, Qt::WindowFlags f = Qt::WindowFlags());
    ~FVDialog() override;

    // Hosts w below the title bar; the dialog takes ownership and deletes any previous one.
    void setCentralWidget(QWidget* w);
    QWidget* centralWidget() const { return m_central; }

    void setTitleFontSize(int px);

    // Modal run: 1 when accepted, 0 otherwise. With a result queued in FVTestSeams the dialog
    // is not shown: the hook sees it, then accept() or reject() closes it as a click would.
    virtual int doModel();
    // QDialog::exec with the same scripted answer as doModel.
    int exec() override;

    QWidget* titleBar() const { return m_titleBar; }
    // The colour of the one-pixel edge drawn around the dialog.
    static QColor edgeColor();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTitle();
    bool takeScriptedAnswer();

    QWidget* m_titleBar = nullptr;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_closeButton = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_central = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
