#pragma once
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QVariant>
#include <functional>

class QHBoxLayout;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class FVRibbonControl;
class FVRibbonPage;

// The application menu: a popup of entries (QToolButton, object name = entry id),
// opened by the button at the left of the tab strip.
class FVRibbonSystemMenu : public QFrame
{
    Q_OBJECT
public:
    // The entry whose recent-file list the menu offers (chosen path handed with the event).
    static const char* recentFileEntryId();

    explicit FVRibbonSystemMenu(QWidget* parent = nullptr);

    QToolButton* addEntry(const QString& id, const QString& text, const QIcon& icon);
    QList<QToolButton*> entries() const;
    // Asked for the recent files whenever the recent-file entry is clicked.
    void setRecentFileProvider(std::function<QStringList()> provider);

    void popup(const QPoint& globalPos);

signals:
    // "clicked()"; the recent-file entry passes args[0] → QString path when a file was chosen.
    // args point to values that live only during the emission.
    void entryEvent(QObject* entry, const QString& signature, QList<void*> args);

private:
    void onEntryClicked(QToolButton* entry);

    QVBoxLayout* m_layout = nullptr;
    QList<QToolButton*> m_entries;
    std::function<QStringList()> m_recentFiles;
};

// The quick-access bar at the right of the tab strip: small buttons, object name = entry id.
class FVRibbonQuickAccessBar : public QWidget
{
    Q_OBJECT
public:
    explicit FVRibbonQuickAccessBar(QWidget* parent = nullptr);

    QToolButton* addEntry(const QString& id, const QString& text, const QString& tips,
                          const QIcon& icon, bool visible);
    QList<QToolButton*> entries() const;

signals:
    // "clicked()" with empty args.
    void entryEvent(QObject* entry, const QString& signature, QList<void*> args);

private:
    QHBoxLayout* m_layout = nullptr;
    QList<QToolButton*> m_entries;
};

// The ribbon: a tab strip (with the system-menu button and the quick-access bar) over
// a stack of pages. A page may get its controls only when first needed (setPageBuilder): find
// controls with control()/controls(), which build it, never with findChild.
class FVRibbonBar : public QToolBar
{
    Q_OBJECT
public:
    explicit FVRibbonBar(QWidget* parent = nullptr);
    ~FVRibbonBar() override;

    // Appends a tab; id becomes the page's object name.
    FVRibbonPage* addPage(const QString& id, const QString& text);
    int pageCount() const;
    int currentIndex() const;
    // The page with that object name, null when absent.
    FVRibbonPage* page(const QString& tabObjectName) const;

    // Makes that page current; unknown names and indexes change nothing.
    void selectTab(const QString& tabObjectName);
    void selectTab(int index);
    // Null when out of range.
    QWidget* getPage(int index);
    // Removes the page if present. The page is deleted later, so a handler of one of its
    // own controls may remove it safely.
    void removePage(const QString& tabObjectName);
    // Shows or hides the tab of that page; the page and its controls stay.
    void setPageVisible(const QString& tabObjectName, bool visible);

    // page (one of this bar's) gets its controls from `build` when its tab is first shown or one
    // of `declared` (control id → is a button) is looked up; the current page is built at once.
    void setPageBuilder(FVRibbonPage* page, std::function<void()> build, const QHash<QString, bool>& declared);
    // Builds the page now when it is not yet: properties kept for its controls and hidden
    // buttons then apply, and pageBuilt is emitted. Unknown names do nothing.
    void buildPage(const QString& tabObjectName);
    bool isPageBuilt(const QString& tabObjectName) const;

    // The controls named id, after building the pages that declare it (every page not yet built
    // when none does: a plug-in may add it to one). The one lookup of controls by id.
    QList<FVRibbonControl*> controls(const QString& id);
    // The first of controls(id); null when there is none.
    FVRibbonControl* control(const QString& id);
    // The controls named id on the pages built so far, building none: for a refresh that the
    // window redoes on pageBuilt. Indexed (a refresh asks for hundreds of ids); the index is made
    // again after each page build, and a control made or renamed since is found by a full walk.
    QList<FVRibbonControl*> builtControls(const QString& id);
    // setWidgetProperty on every built control named id, and on those that pages built later
    // make, in the order written (a later write of the same property and target replaces an
    // earlier one). Builds nothing.
    void setControlProperty(const QString& id, const QString& prop, const QVariant& value, const QString& target);
    // Hides the buttons named in ids, then every group without a shown control and every tab
    // without a shown group; pages built later get the same.
    void hideButtons(const QStringList& ids);

    // Always exist; the menu button and the quick-access bar show once declared.
    QWidget* getSystemMenu();
    QWidget* getQuickAccessBar();
    FVRibbonSystemMenu* systemMenu() const { return m_systemMenu; }
    FVRibbonQuickAccessBar* quickAccessBar() const { return m_quickAccess; }

    // Declares the system menu: its container gets the object name id; the button shows text and icon.
    FVRibbonSystemMenu* setupSystemMenu(const QString& id, const QString& text, const QIcon& icon);
    // Declares the quick-access bar (object name id).
    FVRibbonQuickAccessBar* setupQuickAccessBar(const QString& id);

signals:
    void pageIndexChanged(int index);
    // Page tabObjectName has just got its controls (from its builder).
    void pageBuilt(const QString& tabObjectName);

private:
    struct PendingWrite {
        QString prop;
        QVariant value;
        QString target;
    };

    int indexOf(const QString& tabObjectName) const;
    void onTabChanged(int index);
    void buildPageAt(int index);
    bool hasUnbuiltPages() const;
    void applyHidden(FVRibbonPage* page);

    QHash<QString, QList<QPointer<FVRibbonControl>>> m_controlIndex; // by object name
    bool m_indexValid = false;
    QHash<QString, QList<PendingWrite>> m_pending; // by control id, for pages not built
    QSet<QString> m_hiddenButtons;
    bool m_hidesButtons = false; // hideButtons was called
    int m_buildDepth = 0;        // > 0 while a page's controls are made

    QWidget* m_body = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    QToolButton* m_menuButton = nullptr;
    FVRibbonSystemMenu* m_systemMenu = nullptr;
    FVRibbonQuickAccessBar* m_quickAccess = nullptr;
};
