#pragma once
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

// QList<void*> is a metatype through Qt's container support; UILoad registers it by name
// for string-based connections. Connect controlSignal directly: the pointers die with the emission.

class FVRibbonBar;
class FVRibbonControl;

// Builds an FVRibbonBar from a ribbon XML description.
//
// Vocabulary: root FVRibbonBar (name, imagePath) > FVRibbonTabBar > SystemMenu (id, name, text,
// image) > FVRibbonSystemAction (id, text, image); FVRibbonQuickAccessBar (id, name, image) >
// QuickAccessAction (id, text, tips, image, visible); FVRibbonTab (id, name, text) >
// FVRibbonControlGroup (text) > FVRibbonControlButton (id, text, image, btnStyle, checkable),
// FVRibbonControlComboBox (id, colSpan, items, editable), FVRibbonControlLineEdit (id, text, align),
// FVRibbonControlLabel (id, text, align).
// - "image" is relative to the root's imagePath and looked up as a theme resource, else used as
//   given (":/..." works); a missing image means no icon.
// - "items" of a combo box are separated by ';' (empty parts are kept as empty items).
// - "btnStyle" is a Qt::ToolButtonStyle number (default 3, text under the icon).
// - Boolean attributes: "true"/"1" (case-insensitive) are true.
// - "align": "left", "right", "center" (default left).
// Every node, at every depth, is built through the virtual loadChildNode, so an override that
// does not pass a node on leaves out its whole subtree; leavesOut says which nodes are left out.
// With setTabsBuiltWhenNeeded, a tab's controls are built when the bar first needs them (see
// FVRibbonBar::setPageBuilder); createControl then comes at that time.
class UILoad : public QObject
{
    Q_OBJECT
public:
    explicit UILoad(QObject* parent = nullptr);
    ~UILoad() override;

    // Builds the control of node under parent, then each child through loadChildNode(child, built).
    virtual void loadChildNode(QDomElement& node, QObject* parent);

    // From xml when not empty, else from the file at path. On failure bar() stays null and
    // errorString() tells why (the path is named).
    void loadRibbonXml(const QByteArray& xml, const QString& path);
    void loadRibbonXml(const QString& path);

    // Null while nothing is built or when the description yields no bar. A bar still without
    // a parent when the loader is destroyed (or rebuilds) is deleted with it.
    FVRibbonBar* bar() const;

    // Adds the one FVRibbonTab of the file (root FVRibbonBar or FVRibbonTab) as a new page of bar().
    // A page with the same id is replaced.
    void addRibbonTabXml(const QString& path);

    // On: loadRibbonXml gives each tab its title at once and its controls when the bar first
    // shows the tab or looks one of them up. Off by default; addRibbonTabXml always builds.
    void setTabsBuiltWhenNeeded(bool on);

    // The last failure of loadRibbonXml / addRibbonTabXml; empty after a success.
    QString errorString() const;

    // The host's "ToolEnabled" map: control id → 1 enabled, 0 disabled, 2 removed, with "all" as
    // the default for ids without an entry. A node whose id has the value 2 is not built, nor its
    // subtree; nodes without an id always are. An empty map removes nothing.
    void setToolEnabled(const QVariantMap& map);
    QVariantMap toolEnabled() const;
    // A node's value: its own entry, else "all", else 0; a value that is not a number counts as 0.
    static int toolEnabledValue(const QVariantMap& map, const QString& id);

signals:
    // Once per control built (controls, system-menu and quick-access entries), in document order.
    void createControl(const QString& id, const QString& kind);
    // Button: "clicked()" (no args), then "clicked(bool)" (args[0] → bool checked).
    // Combo box: "currentIndexChanged(int)" (→ int), then "currentIndexChanged(QString)" (→ QString);
    // editable combo also "editingFinished()". Line edit: "editingFinished()".
    // System-menu and quick-access entries: "clicked()"; the recent-file entry passes
    // args[0] → QString path. The pointers are valid only during the emission.
    void controlSignal(QObject* control, const QString& signature, QList<void*> args);

protected:
    // The icon of an "image" attribute; null when the file is missing.
    QIcon loadIcon(const QString& image) const;
    // True when node and its subtree are not built: here when the "ToolEnabled" map removes its id.
    virtual bool leavesOut(const QDomElement& node) const;

private:
    bool readDocument(const QByteArray& xml, const QString& path, QDomDocument& doc);
    void fail(const QString& message);
    void wireControl(FVRibbonControl* control);
    // Adds the page of tab node with its controls left to the bar's first need of them.
    void addDeferredTab(const QDomElement& node, FVRibbonBar* bar);
    void declareControls(const QDomElement& node, QHash<QString, bool>* declared) const;
    void buildTabContent(QDomElement tab, QObject* page, const QString& imagePath);

    QPointer<FVRibbonBar> m_bar;
    QString m_imagePath;
    QString m_error;
    QVariantMap m_toolEnabled;
    bool m_loadingTab = false;   // addRibbonTabXml runs: tabs may come without a tab bar
    bool m_deferTabs = false;
    QDomDocument m_doc; // the description being loaded
};
