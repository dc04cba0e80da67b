#pragma once
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <functional>

class QHBoxLayout;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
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
// a stack of pages. Controls are found with findChild<FVRibbonControl*>(id).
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

private:
    int indexOf(const QString& tabObjectName) const;
    void onTabChanged(int index);

    QWidget* m_body = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    QToolButton* m_menuButton = nullptr;
    FVRibbonSystemMenu* m_systemMenu = nullptr;
    FVRibbonQuickAccessBar* m_quickAccess = nullptr;
};
