/*
 * A frameless dialog with its own title bar, close button and edge, which the user drags by the
 * title. The constructor puts the bar at the top of a vertical layout, and setCentralWidget places
 * the one content widget below it. Mouse events of the bar and its label pass through eventFilter,
 * which moves the window. Both exec and doModel first look for a queued answer and start the modal
 * loop only when there is none.
 */
#include "FVDialog.h"

#include "FVTestSeams.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

FVDialog::FVDialog(QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f | Qt::Dialog | Qt::FramelessWindowHint)
{
    m_layout = new QVBoxLayout(this);
    // Room for the edge that paintEvent draws.
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("FVDialogTitleBar"));
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    // Height before scaling; a theme value of zero or less leaves it at 32.
    int titleHeight = 32;
    if (FVTheme* theme = FVThemeManager::instance()->theme()) {
        if (theme->findInt(QStringLiteral("FVDialog.TitleHeight")) > 0)
            titleHeight = theme->findInt(QStringLiteral("FVDialog.TitleHeight"));
    }
    m_titleBar->setFixedHeight(FVUtil_scalePixel(titleHeight));

    auto* titleLayout = new QHBoxLayout(m_titleBar);
    titleLayout->setContentsMargins(0, 0, FVUtil_scalePixel(4), 0);
    titleLayout->setSpacing(0);
    m_titleLabel = new QLabel(m_titleBar);
    m_titleLabel->setObjectName(QStringLiteral("FVDialogTitle"));
    titleLayout->addWidget(m_titleLabel, 1);
    m_closeButton = new QToolButton(m_titleBar);
    m_closeButton->setObjectName(QStringLiteral("FVDialogClose"));
    m_closeButton->setText(QStringLiteral("\u00D7"));
    m_closeButton->setAutoRaise(true);
    // Keeps keyboard focus on the dialog's content when the cross is clicked or the user tabs
    // through.
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setFixedSize(FVUtil_scalePixel(24), FVUtil_scalePixel(24));
    titleLayout->addWidget(m_closeButton);
    connect(m_closeButton, &QToolButton::clicked, this, &QDialog::reject);

    m_layout->addWidget(m_titleBar);
    m_titleBar->installEventFilter(this);
    m_titleLabel->installEventFilter(this);

    if (FVTheme* theme = FVThemeManager::instance()->theme())
        FVTool::setModelSkin(this, theme->resource(QStringLiteral("dialog/dialog.qss")));
    updateTitle();
}

FVDialog::~FVDialog() = default;

void FVDialog::setCentralWidget(QWidget* w)
{
    // Without this check, setting the same widget again would delete it below and then add the
    // dead pointer.
    if (w == m_central)
        return;
    if (m_central) {
        // The dialog owns its content: the old widget is deleted at once, so callers must not use
        // it afterwards. Passing null just empties the dialog.
        m_layout->removeWidget(m_central);
        delete m_central;
    }
    m_central = w;
    if (!w)
        return;
    w->setParent(this);
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("FVDialogCentral"));
    m_layout->addWidget(w, 1);
    // Reparenting hides a widget, so it has to be shown again explicitly.
    w->show();
}

void FVDialog::setTitleFontSize(int px)
{
    // The label's own sheet wins over the dialog's skin.
    m_titleLabel->setStyleSheet(QStringLiteral("font-size: %1px;").arg(FVUtil_scalePixel(px)));
}

// A queued answer closes the dialog as a click would; true when one was taken.
bool FVDialog::takeScriptedAnswer()
{
    int scripted = 0;
    if (!FVTestSeams::detail::takeDialogResult(&scripted))
        return false;
    FVTestSeams::detail::recordDialog(windowTitle());
    FVTestSeams::detail::runDialogHook(this);
    // Nonzero accepts and zero rejects through the virtual slots, so a subclass's own check still
    // runs. The callers then read result(), not the scripted number.
    if (scripted)
        accept();
    else
        reject();
    return true;
}

int FVDialog::doModel()
{
    if (takeScriptedAnswer())
        return result() == QDialog::Accepted ? 1 : 0;
    // Any code but Accepted becomes 0 here: a dialog closed with done(2) gives 0, while exec()
    // returns the 2.
    return exec() == QDialog::Accepted ? 1 : 0;
}

int FVDialog::exec()
{
    if (takeScriptedAnswer())
        return result();
    return QDialog::exec();
}

bool FVDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_titleBar || watched == m_titleLabel) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                m_dragging = true;
                // The distance from the window's corner to the cursor stays fixed while dragging.
                // A press at (510,310) on a dialog at (500,300) stores (10,10); moving the cursor
                // to (600,400) then puts the dialog at (590,390).
                m_dragOffset = me->globalPos() - frameGeometry().topLeft();
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Testing the held button as well keeps the window from following the cursor if the
            // release never came through this filter.
            if (m_dragging && (me->buttons() & Qt::LeftButton)) {
                move(me->globalPos() - m_dragOffset);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FVDialog::changeEvent(QEvent* event)
{
    // Keeps the label in step with setWindowTitle, since a frameless window has no system title to
    // show it.
    if (event->type() == QEvent::WindowTitleChange)
        updateTitle();
    QDialog::changeEvent(event);
}

QColor FVDialog::edgeColor() { return QColor(0x8c, 0x8c, 0x8c); }

void FVDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // Frameless and as white as a page, the dialog would seem to wipe out the strokes and
    // glyphs it covers on the page beneath: its edge shows where it ends.
    QPainter p(this);
    p.setPen(edgeColor());
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so the
    // rectangle is shrunk by one: at 100 pixels wide, the right line falls on column 99, within
    // the layout's margin.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void FVDialog::updateTitle()
{
    m_titleLabel->setText(windowTitle());
}
