/*
 * Wraps one button, combo box, line edit or label behind string-named properties and a single
 * signal, arranges such controls in a three-row grid, and lines the resulting groups up in a page.
 * User actions travel from the inner widget through raiseEvent to controlEvent, while property
 * writes go the other way through setWidgetProperty, which mutes events until it returns. A page
 * can also hold a builder, which its first build call consumes and runs.
 */
#include "FVRibbonControl.h"

#include <QChildEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "FVUtil.h"

namespace {

// Keeps the write counter balanced on every return path.
struct WriteScope
{
    // A count rather than a flag: if a write leads to another write, events stay muted until the
    // outermost scope ends.
    explicit WriteScope(int& n) : count(n) { ++count; }
    ~WriteScope() { --count; }
    int& count;
};

// True only for a button with its text under the icon; FVRibbonGroup::addControl gives such a
// control the full height of the grid.
bool isLargeButton(const FVRibbonControl* c)
{
    if (c->kind() != FVRibbonControl::Button)
        return false;
    auto* b = qobject_cast<QToolButton*>(c->contentWidget());
    return b && b->toolButtonStyle() == Qt::ToolButtonTextUnderIcon;
}

} // namespace

QStringList FVRibbonControl::enablingProperties()
{
    return { QStringLiteral("enabled_orgin"), QStringLiteral("enabled_perms"), QStringLiteral("enabled_if"),
             QStringLiteral("enabled_range"), QStringLiteral("enabled_enableTool") };
}

// Creates exactly one inner widget for the kind and connects its signals to raiseEvent; a label
// raises no events.
FVRibbonControl::FVRibbonControl(Kind kind, QWidget* parent, int toolButtonStyle)
    : QWidget(parent), m_kind(kind)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    switch (kind) {
    case Button: {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("FVRibbonButton"));
        b->setAutoRaise(true);
        // Clamped to the range of Qt::ToolButtonStyle before the cast: -1 becomes 0 (icon only), 7
        // becomes 4 (follow the style).
        const auto style = static_cast<Qt::ToolButtonStyle>(qBound(0, toolButtonStyle, 4));
        b->setToolButtonStyle(style);
        const int icon = style == Qt::ToolButtonTextUnderIcon ? 32 : 16;
        b->setIconSize(QSize(FVUtil_scalePixel(icon), FVUtil_scalePixel(icon)));
        if (style == Qt::ToolButtonTextUnderIcon)
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        // One click raises two events, the one without arguments first, so a listener can match
        // either signature. The pointer refers to the lambda's own parameter and is valid only
        // during the emission.
        connect(b, &QToolButton::clicked, this, [this](bool checked) {
            raiseEvent(QStringLiteral("clicked()"), {});
            raiseEvent(QStringLiteral("clicked(bool)"), { &checked });
        });
        m_content = b;
        break;
    }
    case ComboBox: {
        auto* c = new QComboBox(this);
        c->setMinimumWidth(FVUtil_scalePixel(60));
        // Both signatures are raised for one change. When the selection is cleared the index is -1
        // and the text is empty.
        connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, c](int index) {
            raiseEvent(QStringLiteral("currentIndexChanged(int)"), { &index });
            QString text = c->itemText(index);
            raiseEvent(QStringLiteral("currentIndexChanged(QString)"), { &text });
        });
        // Made editable later, the combo creates its line edit then: catch it.
        c->installEventFilter(this);
        m_content = c;
        break;
    }
    case LineEdit: {
        auto* e = new QLineEdit(this);
        e->setMinimumWidth(FVUtil_scalePixel(40));
        connect(e, &QLineEdit::editingFinished, this, [this] { raiseEvent(QStringLiteral("editingFinished()"), {}); });
        m_content = e;
        break;
    }
    case Label:
        m_content = new QLabel(this);
        break;
    }
    layout->addWidget(m_content);
    setFocusProxy(m_content);
}

FVRibbonControl::~FVRibbonControl() = default;

QWidget* FVRibbonControl::contentWidget() const
{
    return m_content;
}

// Single exit for all events of the control. Since args hold pointers to locals of the callers, a
// receiver must read them during the emission and not store them or take them through a queued
// connection.
void FVRibbonControl::raiseEvent(const QString& signature, QList<void*> args)
{
    if (m_writing > 0)
        return;
    emit controlEvent(signature, args);
}

bool FVRibbonControl::eventFilter(QObject* watched, QEvent* event)
{
    // The combo creates its line edit before it takes it as its own: look once that is done.
    if (watched == m_content && event->type() == QEvent::ChildAdded)
        QMetaObject::invokeMethod(this, [this] { connectLineEditOfCombo(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void FVRibbonControl::setEditable(bool editable)
{
    if (auto* c = qobject_cast<QComboBox*>(m_content)) {
        c->setEditable(editable);
        connectLineEditOfCombo();
    }
}

// Reached both directly from setEditable and queued from eventFilter, so it must tolerate repeats:
// m_comboEdit remembers the line edit already connected, and without that check editingFinished
// would be raised twice.
void FVRibbonControl::connectLineEditOfCombo()
{
    auto* c = qobject_cast<QComboBox*>(m_content);
    if (!c || !c->lineEdit() || c->lineEdit() == m_comboEdit)
        return;
    m_comboEdit = c->lineEdit();
    // What is typed is a value for the command ("20" is 20 %), never a prefix of an item, and
    // never joins the described list.
    c->setCompleter(nullptr);
    c->setInsertPolicy(QComboBox::NoInsert);
    connect(c->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { raiseEvent(QStringLiteral("editingFinished()"), {}); });
}

// The control is enabled only if all stored conditions are true; with none stored it is enabled.
// With enabled_perms false and enabled_if true it is off, and removing enabled_perms turns it on
// again.
void FVRibbonControl::recomputeEnabled()
{
    bool on = true;
    for (auto it = m_enabling.cbegin(); it != m_enabling.cend(); ++it)
        on = on && it.value().toBool();
    m_content->setEnabled(on);
}

// Stores the value and applies it to the inner widget. Properties without a branch here are just
// kept for widgetProperty to return.
void FVRibbonControl::setWidgetProperty(const QString& prop, const QVariant& value, const QString& target)
{
    // Must come before any change to the widget: setChecked, setCurrentText and the like can emit
    // signals that would otherwise be reported as user actions.
    WriteScope scope(m_writing);

    if (target == QLatin1String("enabled")) {
        // Only the listed names take part in the enabled state. An invalid value withdraws the
        // condition altogether, whereas a stored invalid value would convert to false and disable
        // the control.
        if (enablingProperties().contains(prop)) {
            if (value.isValid())
                m_enabling.insert(prop, value);
            else
                m_enabling.remove(prop);
        }
        if (value.isValid())
            m_props.insert(prop, value);
        else
            m_props.remove(prop);
        recomputeEnabled();
        return;
    }
    if (!target.isEmpty()) {
        // Only the "enabled" target exists; keep the value readable.
        m_props.insert(prop, value);
        return;
    }

    m_props.insert(prop, value);
    auto* button = qobject_cast<QAbstractButton*>(m_content);
    if (prop == QLatin1String("enabled")) {
        // Direct switch; the next enabling write recomputes.
        m_content->setEnabled(value.toBool());
    } else if (prop == QLatin1String("checkable")) {
        if (button)
            button->setCheckable(value.toBool());
    } else if (prop == QLatin1String("checked")) {
        if (button)
            button->setChecked(value.toBool());
    } else if (prop == QLatin1String("text")) {
        const QString text = value.toString();
        if (button)
            button->setText(text);
        else if (auto* e = qobject_cast<QLineEdit*>(m_content))
            e->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(m_content))
            l->setText(text);
        else if (auto* c = qobject_cast<QComboBox*>(m_content))
            c->setCurrentText(text);
    }
}

// Reads the live widget where the user or a parent may have changed the state since the last
// write, and falls back to the stored value. With fromTarget set, only the stored value counts; a
// name never written gives an invalid QVariant.
QVariant FVRibbonControl::widgetProperty(const QString& prop, bool fromTarget) const
{
    if (!fromTarget) {
        auto* button = qobject_cast<QAbstractButton*>(m_content);
        if (prop == QLatin1String("text")) {
            if (button)
                return button->text();
            if (auto* e = qobject_cast<QLineEdit*>(m_content))
                return e->text();
            if (auto* l = qobject_cast<QLabel*>(m_content))
                return l->text();
            if (auto* c = qobject_cast<QComboBox*>(m_content))
                return c->currentText();
        } else if (prop == QLatin1String("enabled")) {
            // The effective state: also false while an ancestor is disabled, whatever was last
            // written.
            return m_content->isEnabled();
        } else if (prop == QLatin1String("checked")) {
            return button ? button->isChecked() : false;
        } else if (prop == QLatin1String("checkable")) {
            return button ? button->isCheckable() : false;
        }
    }
    return m_props.value(prop);
}

// ---------------------------------------------------------------------------

FVRibbonGroup::FVRibbonGroup(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(FVUtil_scalePixel(4), FVUtil_scalePixel(2), FVUtil_scalePixel(4), FVUtil_scalePixel(2));
    column->setSpacing(FVUtil_scalePixel(2));
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(FVUtil_scalePixel(2));
    m_grid->setVerticalSpacing(FVUtil_scalePixel(1));
    // The stretch gives spare height to the grid, which keeps the title at the bottom edge.
    column->addLayout(m_grid, 1);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("FVRibbonGroupTitle"));
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_title->setVisible(!title.isEmpty());
    column->addWidget(m_title);
    outer->addLayout(column);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("FVRibbonGroupSeparator"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    outer->addWidget(line);
}

QString FVRibbonGroup::title() const
{
    return m_title->text();
}

FVRibbonControl* FVRibbonGroup::addAction(const QString& text, const QPixmap& icon, int toolButtonStyle)
{
    // The style has to be passed at construction, because addControl reads it from the button to
    // choose the placement. The cast below relies on the Button kind having a QToolButton inside.
    auto* control = new FVRibbonControl(FVRibbonControl::Button, this, toolButtonStyle);
    auto* button = static_cast<QToolButton*>(control->contentWidget());
    button->setText(text);
    if (!icon.isNull())
        button->setIcon(QIcon(icon));
    addControl(control);
    return control;
}

// Fills the grid column by column, three small controls to a column. From an empty grid, two small
// ones take rows 0 and 1 of column 0; a large one then closes that column and spans rows 0 to 2 of
// column 1, and the next control starts at column 2. A large button ignores colSpan.
void FVRibbonGroup::addControl(FVRibbonControl* control, int colSpan)
{
    constexpr int rows = 3;
    control->setParent(this);
    if (isLargeButton(control)) {
        if (m_row > 0) {
            m_col += m_colWidth;
            m_row = 0;
            m_colWidth = 0;
        }
        m_grid->addWidget(control, 0, m_col, rows, 1);
        ++m_col;
        return;
    }
    const int span = qMax(1, colSpan);
    m_grid->addWidget(control, m_row, m_col, 1, span, Qt::AlignLeft | Qt::AlignVCenter);
    // The widest span decides where the next column starts: spans 1, 2 and 1 starting at column 0
    // move m_col to 2, so later controls do not overlap the wide one.
    m_colWidth = qMax(m_colWidth, span);
    if (++m_row == rows) {
        m_col += m_colWidth;
        m_row = 0;
        m_colWidth = 0;
    }
}

// ---------------------------------------------------------------------------

FVRibbonPage::FVRibbonPage(QWidget* parent)
    : QWidget(parent)
{
    // A wide page is clipped at the right instead of holding the window wide or squeezing the groups.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Deliberately not placed in a layout of the page: placeGroups sets its geometry by hand, so
    // it may be wider than the page.
    m_groups = new QWidget(this);
    m_groups->setObjectName(QStringLiteral("FVRibbonPageGroups"));
    m_layout = new QHBoxLayout(m_groups);
    m_layout->setContentsMargins(FVUtil_scalePixel(2), 0, FVUtil_scalePixel(2), 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    m_groups->installEventFilter(this);
}

FVRibbonGroup* FVRibbonPage::addGroup(const QString& title)
{
    auto* group = new FVRibbonGroup(title, m_groups);
    // Inserted before the trailing stretch, which must stay last to keep the groups packed at the
    // left.
    m_layout->insertWidget(m_layout->count() - 1, group);
    placeGroups();
    return group;
}

QList<FVRibbonGroup*> FVRibbonPage::groups() const
{
    return m_groups->findChildren<FVRibbonGroup*>(QString(), Qt::FindDirectChildrenOnly);
}

// Defers creation of the controls until build is called. The declared map is kept only while a
// builder is pending; an empty builder clears it.
void FVRibbonPage::setBuilder(std::function<void()> build, const QHash<QString, bool>& declared)
{
    m_builder = std::move(build);
    m_declared = m_builder ? declared : QHash<QString, bool>();
}

// Runs the builder at most once per setBuilder call and returns whether it ran.
bool FVRibbonPage::build()
{
    if (!m_builder)
        return false;
    // Cleared first: a lookup made while the controls are made finds the page built.
    const std::function<void()> builder = std::move(m_builder);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. The local
    // copy keeps the running builder alive even if it sets a new one.
    m_builder = nullptr;
    m_declared.clear();
    builder();
    return true;
}

// The page itself has no layout to supply a hint, so it hands on that of the inner one.
QSize FVRibbonPage::sizeHint() const
{
    return m_layout->sizeHint();
}

void FVRibbonPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeGroups();
}

bool FVRibbonPage::eventFilter(QObject* watched, QEvent* event)
{
    // The inner layout posts this request when its contents change size; without a layout on the
    // page, nothing else would widen the container.
    if (watched == m_groups && event->type() == QEvent::LayoutRequest)
        placeGroups();
    return QWidget::eventFilter(watched, event);
}

void FVRibbonPage::placeGroups()
{
    // Never narrower than the groups need: a page of 500 with groups needing 800 gets a container
    // of 800, cut off at the right, while a page of 1000 gets 1000.
    const int w = qMax(width(), m_layout->minimumSize().width());
    const QRect r(0, 0, w, height());
    if (m_groups->geometry() != r)
        m_groups->setGeometry(r);
}
