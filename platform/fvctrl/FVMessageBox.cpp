/*
 * Shows a message with a row of standard buttons and returns the one chosen, or 0 when the box
 * closes without one. An answer comes from service mode, from a scripted test answer or from a
 * click, in that order of precedence, and each of them passes through finishWith() and done().
 * done() records the result once per run, for the test seams and for the log. The static helpers
 * build a box on the stack and run it through doModel(), while a box shown directly gets its
 * automatic answers in setVisible().
 */
#include "FVMessageBox.h"
#include "FVCtrlLog.h"

#include "FVTestSeams.h"
#include "FVUtil.h"
#include "Log.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Shared by all boxes of the process: while it is set, they answer themselves with serviceAnswer()
// and nothing is shown.
bool g_serviceMode = false;

// Fixes the left-to-right order of the buttons, whatever order the flags were combined in. A flag
// missing from this list gets no button.
const FVMessageBox::StandardButton kOrder[] = {FVMessageBox::Ok, FVMessageBox::Yes, FVMessageBox::No,
                                               FVMessageBox::Cancel};

QString defaultText(int button)
{
    switch (button) {
    case FVMessageBox::Ok: return QStringLiteral("确定");
    case FVMessageBox::Yes: return QStringLiteral("是");
    case FVMessageBox::No: return QStringLiteral("否");
    case FVMessageBox::Cancel: return QStringLiteral("取消");
    default: return QString();
    }
}

// Gives the text a width between the box's bounds and the height its wrapped lines need.
void fitText(QLabel* label, const QString& text)
{
    // The longest unwrapped line decides the width, plus 2 pixels of slack. With the bounds scaled
    // to 240 and 420, a longest line of 300 gives 302, one of 100 gives 240 and one of 900 gives
    // 420, where it wraps.
    const QFontMetrics fm(label->font());
    int longest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        longest = qMax(longest, fm.horizontalAdvance(line));
    const int width = qBound(FVUtil_scalePixel(240), longest + 2, FVUtil_scalePixel(420));
    label->setFixedWidth(width);
    label->setMinimumHeight(label->heightForWidth(width));
}

bool isAcceptButton(int button)
{
    return button == FVMessageBox::Ok || button == FVMessageBox::Yes;
}
} // namespace

FVMessageBox::FVMessageBox(QWidget* parent)
    : FVDialog(parent)
{
    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    const int m = FVUtil_scalePixel(16);
    outer->setContentsMargins(m, m, m, FVUtil_scalePixel(12));
    outer->setSpacing(FVUtil_scalePixel(12));

    auto* body = new QHBoxLayout;
    body->setSpacing(FVUtil_scalePixel(12));
    m_iconLabel = new QLabel(central);
    m_iconLabel->setObjectName(QStringLiteral("FVMessageBoxIcon"));
    m_iconLabel->setAlignment(Qt::AlignTop);
    body->addWidget(m_iconLabel, 0, Qt::AlignTop);
    m_textLabel = new QLabel(central);
    m_textLabel->setObjectName(QStringLiteral("FVMessageBoxText"));
    m_textLabel->setWordWrap(true);
    // Plain text keeps markup characters in a message from being read as rich text.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setMinimumWidth(FVUtil_scalePixel(240));
    body->addWidget(m_textLabel, 1);
    outer->addLayout(body, 1);

    m_remember = new QCheckBox(QStringLiteral("记住此选择"), central);
    m_remember->setObjectName(QStringLiteral("FVMessageBoxRemember"));
    m_remember->hide();
    outer->addWidget(m_remember);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(FVUtil_scalePixel(8));
    m_buttonRow->addStretch(1);
    outer->addLayout(m_buttonRow);

    setCentralWidget(central);
    setIcon(Information);
    rebuildButtons();
}

FVMessageBox::~FVMessageBox() = default;

int FVMessageBox::information(QWidget* parent, const QString& title, const QString& text,
                              StandardButtons buttons, Icons icon)
{
    FVMessageBox box(parent);
    box.setText(title, text);
    box.setStandardButtons(buttons);
    box.setIcon(icon);
    return box.doModel();
}

int FVMessageBox::information(QWidget* parent, const QString& title, const QString& text, int buttons,
                              int icon)
{
    return information(parent, title, text, StandardButtons(buttons), Icons(icon));
}

int FVMessageBox::information(QWidget* parent, const QString& title, const QString& text,
                              StandardButtons buttons, int icon)
{
    return information(parent, title, text, buttons, Icons(icon));
}

int FVMessageBox::information(QWidget* parent, const QString& title, const QString& text, int buttons,
                              Icons icon)
{
    return information(parent, title, text, StandardButtons(buttons), icon);
}

// The caller's remember value is both input and output: it presets the check box and afterwards
// takes its final state, also when the box was closed without a button.
int FVMessageBox::informationByRemember(QWidget* parent, const QString& title, const QString& text,
                                        bool& remember, StandardButtons buttons, Icons icon)
{
    FVMessageBox box(parent);
    box.setText(title, text);
    box.setStandardButtons(buttons);
    box.setIcon(icon);
    box.setRememberVisible(true);
    box.setRememberChecked(remember);
    const int answer = box.doModel();
    remember = box.isRememberChecked();
    return answer;
}

int FVMessageBox::informationByRemember(QWidget* parent, const QString& title, const QString& text,
                                        bool& remember, int buttons, int icon)
{
    return informationByRemember(parent, title, text, remember, StandardButtons(buttons), Icons(icon));
}

int FVMessageBox::informationByRemember(QWidget* parent, const QString& title, const QString& text,
                                        bool& remember, StandardButtons buttons, int icon)
{
    return informationByRemember(parent, title, text, remember, buttons, Icons(icon));
}

int FVMessageBox::informationByRemember(QWidget* parent, const QString& title, const QString& text,
                                        bool& remember, int buttons, Icons icon)
{
    return informationByRemember(parent, title, text, remember, StandardButtons(buttons), icon);
}

void FVMessageBox::setServiceMode(bool on) { g_serviceMode = on; }

bool FVMessageBox::serviceMode() { return g_serviceMode; }

// Picks the answer that stands in for a user: Ok if offered or if nothing is offered, then No,
// then Cancel. Yes is therefore given only when none of these is there to choose.
int FVMessageBox::serviceAnswer(StandardButtons buttons)
{
    const int b = int(buttons);
    if (b == 0 || (b & Ok))
        return Ok;
    if (b & No)
        return No;
    if (b & Cancel)
        return Cancel;
    // Keeps the lowest set bit alone: for binary 1100 the result is 0100.
    return b & -b; // lowest offered button
}

void FVMessageBox::setStandardButtons(StandardButtons buttons)
{
    m_buttons = buttons;
    rebuildButtons();
}

// The text is stored as well as applied, so it may be set before the button exists and survives a
// later rebuildButtons().
void FVMessageBox::setButtonText(StandardButton button, const QString& text)
{
    m_buttonTexts.insert(button, text);
    if (QPushButton* b = m_buttonWidgets.value(button))
        b->setText(text);
}

QString FVMessageBox::buttonText(StandardButton button) const
{
    return m_buttonTexts.value(button, defaultText(button));
}

void FVMessageBox::setText(const QString& title, const QString& text)
{
    setWindowTitle(title);
    m_text = text;
    m_textLabel->setText(text);
}

void FVMessageBox::setIcon(Icons icon)
{
    m_icon = icon;
    if (icon & Information) {
        const int side = FVUtil_scalePixel(32);
        m_iconLabel->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(side, side));
        m_iconLabel->show();
    } else {
        // An icon value without the Information bit leaves no gap: the label is hidden, so the
        // text takes its place.
        m_iconLabel->clear();
        m_iconLabel->hide();
    }
}

void FVMessageBox::setRememberVisible(bool on) { m_remember->setVisible(on); }

void FVMessageBox::setRememberChecked(bool on) { m_remember->setChecked(on); }

bool FVMessageBox::isRememberChecked() const { return m_remember->isChecked(); }

FVMessageBox::StandardButtons FVMessageBox::effectiveButtons() const
{
    // A box always offers a way out.
    return m_buttons ? m_buttons : StandardButtons(Ok);
}

// Replaces the whole row from effectiveButtons() and the stored texts. The leading stretch added
// in the constructor stays, which keeps the buttons at the right.
void FVMessageBox::rebuildButtons()
{
    qDeleteAll(m_buttonWidgets);
    m_buttonWidgets.clear();
    const StandardButtons offered = effectiveButtons();
    QPushButton* def = nullptr;
    for (StandardButton sb : kOrder) {
        if (!(offered & sb))
            continue;
        auto* b = new QPushButton(buttonText(sb));
        // The flag travels with the widget, so a single slot can serve all buttons and read back
        // which one was clicked.
        b->setProperty("fvStandardButton", int(sb));
        b->setObjectName(QStringLiteral("FVMessageBoxButton%1").arg(int(sb)));
        connect(b, &QPushButton::clicked, this, &FVMessageBox::onButtonClicked);
        m_buttonRow->addWidget(b);
        m_buttonWidgets.insert(sb, b);
        // The first accepting button in display order becomes the default, so Ok wins over Yes.
        if (!def && isAcceptButton(sb))
            def = b;
    }
    // Reached when the offer holds neither Ok nor Yes, for example No with Cancel.
    if (!def && !m_buttonWidgets.isEmpty())
        def = m_buttonWidgets.first();
    if (def)
        def->setDefault(true);
}

void FVMessageBox::onButtonClicked()
{
    if (auto* b = qobject_cast<QPushButton*>(sender()))
        finishWith(b->property("fvStandardButton").toInt());
}

void FVMessageBox::finishWith(int button)
{
    // Stored before done(), which records m_clicked as the answer.
    m_clicked = button;
    done(isAcceptButton(button) ? QDialog::Accepted : QDialog::Rejected);
}

// Takes the next scripted answer, if there is one, and returns whether it did. An answer that is
// not among the offered buttons becomes 0, the same as closing the box without a click. A remember
// value of -1 leaves the check box as it is.
bool FVMessageBox::scriptedAnswer(int* answer)
{
    int remember = -1;
    if (!FVTestSeams::detail::takeMessageBoxAnswer(answer, &remember))
        return false;
    if (*answer != 0 && !(effectiveButtons() & StandardButton(*answer))) {
        qCWarning(lcFvctrl, "FVMessageBox: scripted answer 0x%x is not offered by \"%s\"; closing without a button",
                 *answer, qPrintable(m_text));
        *answer = 0;
    }
    if (remember >= 0)
        m_remember->setChecked(remember != 0);
    return true;
}

// Clears the previous result first, so the same box can be run again. An automatic answer goes
// through finishWith() without showing the box; otherwise exec() blocks until done() and m_clicked
// holds the button, or 0.
int FVMessageBox::doModel()
{
    m_clicked = 0;
    m_recorded = false;
    int answer = 0;
    if (g_serviceMode) {
        finishWith(serviceAnswer(effectiveButtons()));
        return m_clicked;
    }
    if (scriptedAnswer(&answer)) {
        finishWith(answer);
        return m_clicked;
    }
    exec();
    return m_clicked;
}

void FVMessageBox::setVisible(bool visible)
{
    // Tested on the change from hidden to shown, so a repeated show of a visible box neither takes
    // a second scripted answer nor resets the result.
    if (visible && !isVisible() && !m_scriptPending) {
        int answer = 0;
        bool answered = false;
        if (g_serviceMode) {
            answer = serviceAnswer(effectiveButtons());
            answered = true;
        } else {
            answered = scriptedAnswer(&answer);
        }
        if (answered) {
            // Nothing is shown; the box answers on the next event-loop turn, as a click would.
            m_clicked = 0;
            m_recorded = false;
            m_scriptPending = true;
            QPointer<FVMessageBox> self(this);
            // Deferred, so the code that called show() or open() can finish its setup before the
            // result signals arrive.
            QTimer::singleShot(0, this, [self, answer]() {
                if (!self)
                    return;
                self->m_scriptPending = false;
                self->finishWith(answer);
            });
            return;
        }
        m_clicked = 0;
        m_recorded = false;
    }
    if (visible) {
        // A dialog window does not ask a wrapped label for its height: set it before showing.
        ensurePolished();
        // Comes after ensurePolished(), since the style may change the font that the text is
        // measured with, and before adjustSize(), which relies on the new label size.
        fitText(m_textLabel, m_text);
        adjustSize();
    }
    FVDialog::setVisible(visible);
}



void FVMessageBox::done(int r)
{
    // Closing without a button gets here with m_clicked still 0, and that is what gets recorded.
    // The flag keeps a second done() from recording the same run twice.
    if (!m_recorded)
        record(m_clicked);
    FVDialog::done(r);
}

void FVMessageBox::record(int answer)
{
    m_recorded = true;
    FVTestSeams::MessageBoxRecord rec;
    rec.title = windowTitle();
    rec.text = m_text;
    rec.buttons = int(effectiveButtons());
    rec.answer = answer;
    // isHidden() reads the box's own show or hide setting. isVisible() would be false for a box
    // that was answered without being shown.
    rec.withRemember = !m_remember->isHidden();
    rec.remember = m_remember->isChecked();
    rec.serviceMode = g_serviceMode;
    FVTestSeams::detail::recordMessageBox(rec);
    // The three texts go in through one arg() call, so a percent sign followed by a digit in the
    // title or message is not taken for a placeholder.
    Log::instance()->info(1, QStringLiteral("[FVMessageBox]%1: %2 -> 0x%3")
                                 .arg(rec.title, rec.text, QString::number(answer, 16)));
}
