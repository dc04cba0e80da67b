#pragma once
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class QGridLayout;
class QHBoxLayout;
class QLabel;

// One ribbon control: a frame around a Qt widget (the content widget).
// Object name = the control's XML id.
class FVRibbonControl : public QWidget
{
    Q_OBJECT
public:
    enum Kind { Button, ComboBox, LineEdit, Label };

    // A button gets a QToolButton with the given Qt::ToolButtonStyle; the others ignore the style.
    explicit FVRibbonControl(Kind kind, QWidget* parent = nullptr, int toolButtonStyle = Qt::ToolButtonTextUnderIcon);
    ~FVRibbonControl() override;

    Kind kind() const { return m_kind; }
    // Button: QToolButton; combo box: QComboBox; line edit: QLineEdit; label: QLabel.
    QWidget* contentWidget() const;

    // target "enabled": prop is one of the enabling properties ("enabled_orgin", "enabled_perms",
    // "enabled_if", "enabled_range", "enabled_enableTool"); the control is then enabled exactly
    // when none of those set so far is false (never set counts as true). An invalid value unsets it.
    // Empty target: "checkable", "checked", "text" and "enabled" go to the content widget;
    // other names are only stored. Writes never raise controlEvent.
    void setWidgetProperty(const QString& prop, const QVariant& value, const QString& target);
    // fromTarget false: "text", "checked", "checkable", "enabled" read the content widget's state;
    // otherwise (and for other names) the stored value, invalid when never written.
    QVariant widgetProperty(const QString& prop, bool fromTarget) const;

    // Combo box only: switches the content's editing on or off. The edit's editingFinished is
    // reported from then on (a QComboBox made editable directly is noticed one event cycle later).
    void setEditable(bool editable);

    static QStringList enablingProperties();

signals:
    // A user-level event of the content widget (see UILoad::controlSignal for the table).
    // args point to values that live only during the emission.
    void controlEvent(const QString& signature, QList<void*> args);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recomputeEnabled();
    void connectLineEditOfCombo();
    void raiseEvent(const QString& signature, QList<void*> args);

    Kind m_kind;
    QWidget* m_content = nullptr;
    QHash<QString, QVariant> m_enabling;   // enabling properties that were set
    QHash<QString, QVariant> m_props;      // everything written, by name
    QPointer<QWidget> m_comboEdit;         // line edit of an editable combo already wired
    int m_writing = 0;                     // > 0 while a property write runs
};

// One group of controls on a ribbon page, with its title under the controls.
class FVRibbonGroup : public QWidget
{
    Q_OBJECT
public:
    explicit FVRibbonGroup(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    // Appends a button control whose content is a QToolButton with that style
    // (3 = text under the icon). The caller sets its object name.
    FVRibbonControl* addAction(const QString& text, const QPixmap& icon, int toolButtonStyle);
    // Places an already built control: large buttons (text under icon) take the full height,
    // other controls stack three to a column; colSpan widens a small control over more columns.
    void addControl(FVRibbonControl* control, int colSpan = 1);

private:
    QGridLayout* m_grid = nullptr;
    QLabel* m_title = nullptr;
    int m_col = 0;       // first free grid column
    int m_row = 0;       // next row in the current small-control column
    int m_colWidth = 0;  // columns used by the current small-control column
};

// One ribbon tab's page. Object name = the tab id ("ribbon_tab_...").
class FVRibbonPage : public QWidget
{
    Q_OBJECT
public:
    explicit FVRibbonPage(QWidget* parent = nullptr);

    // Appends a new group; the title may be empty.
    FVRibbonGroup* addGroup(const QString& title);
    QList<FVRibbonGroup*> groups() const;

    QSize sizeHint() const override;

    // Leaves the page's controls to be made later by `build`; `declared` names the controls it
    // will make, each true when it is a button. A page never given a builder counts as built.
    void setBuilder(std::function<void()> build, const QHash<QString, bool>& declared);
    bool isBuilt() const { return !m_builder; }
    // Runs the builder once; false when the page was already built.
    bool build();
    // The controls the builder will make (id → is a button); empty once built.
    const QHash<QString, bool>& declaredControls() const { return m_declared; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeGroups();

    std::function<void()> m_builder; // null once built
    QHash<QString, bool> m_declared;

    QWidget* m_groups = nullptr;     // holds the groups at their natural width; clipped by the page
    QHBoxLayout* m_layout = nullptr;
};
