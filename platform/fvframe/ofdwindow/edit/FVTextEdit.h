#pragma once
// The rich-text editor laid over a page while its text is edited in place: a tab types four
// spaces, the cursor and selection stay lit while the ribbon holds the focus, it never
// scrolls by itself and it can be sized below a scroll area's usual minimum.
#include <QTextEdit>

class FVTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit FVTextEdit(QWidget* parent = nullptr);
    FVTextEdit(const QString& text, QWidget* parent = nullptr);
    ~FVTextEdit() override;

protected:
    // Drag and selection auto-scroll timers are dropped: the editor is sized to its text.
    void timerEvent(QTimerEvent* e) override;
    // The scroll area's hint without the scroll bars' lengths (pixels).
    QSize minimumSizeHint() const override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};
