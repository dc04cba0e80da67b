#include "FVTextEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>

FVTextEdit::FVTextEdit(QWidget* parent) : QTextEdit(parent) {}

FVTextEdit::FVTextEdit(const QString& text, QWidget* parent) : QTextEdit(text, parent) {}

FVTextEdit::~FVTextEdit() = default;

void FVTextEdit::timerEvent(QTimerEvent* e)
{
    Q_UNUSED(e);
}

QSize FVTextEdit::minimumSizeHint() const
{
    const QSize base = QTextEdit::minimumSizeHint();
    return QSize(base.width() - horizontalScrollBar()->sizeHint().width(),
                 base.height() - verticalScrollBar()->sizeHint().height());
}

void FVTextEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->text() == QLatin1String("\t")) {
        // Tab types four spaces (over a selection too); the page has no tab stops to honour.
        QKeyEvent spaces(e->type(), e->key(), e->modifiers(), QStringLiteral("    "), e->isAutoRepeat(),
                         ushort(e->count()));
        QTextEdit::keyPressEvent(&spaces);
        e->setAccepted(spaces.isAccepted());
        return;
    }
    QTextEdit::keyPressEvent(e);
}

void FVTextEdit::focusOutEvent(QFocusEvent* e)
{
    QTextEdit::focusOutEvent(e);
    // Keep the cursor blinking and the selection lit while a ribbon control is used.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    focusInEvent(&in);
}
