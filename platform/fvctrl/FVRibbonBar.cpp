/*
 * Runs a ribbon: a tab strip over a stack of pages, with a system menu and a quick access bar
 * beside the tabs. Pages are built lazily, when their tab becomes current or when a lookup needs
 * one of their controls. Property writes and hidden buttons meant for pages not yet built are
 * remembered and applied by buildPageAt(). Tab strip and stack share their indexes, so pages must
 * be added to and removed from both. A tab change drives the stack through onTabChanged().
 */
#include "FVRibbonBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "FVFileDialog.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

const char* FVRibbonSystemMenu::recentFileEntryId()
{
    return "ribbon_start_action_recentFile";
}

FVRibbonSystemMenu::FVRibbonSystemMenu(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("FVRibbonSystemMenu"));
    setFrameShape(QFrame::StyledPanel);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(FVUtil_scalePixel(4), FVUtil_scalePixel(4), FVUtil_scalePixel(4), FVUtil_scalePixel(4));
    m_layout->setSpacing(FVUtil_scalePixel(1));
}

QToolButton* FVRibbonSystemMenu::addEntry(const QString& id, const QString& text, const QIcon& icon)
{
    auto* entry = new QToolButton(this);
    // The id becomes the object name, and onEntryClicked() goes by it: an entry named
    // recentFileEntryId() opens a file list instead of acting as a plain button.
    entry->setObjectName(id);
    entry->setText(text);
    entry->setIcon(icon);
    entry->setIconSize(QSize(FVUtil_scalePixel(24), FVUtil_scalePixel(24)));
    entry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    entry->setAutoRaise(true);
    entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    entry->setMinimumWidth(FVUtil_scalePixel(160));
    m_layout->addWidget(entry);
    m_entries.append(entry);
    connect(entry, &QToolButton::clicked, this, [this, entry] { onEntryClicked(entry); });
    return entry;
}

QList<QToolButton*> FVRibbonSystemMenu::entries() const
{
    return m_entries;
}

void FVRibbonSystemMenu::setRecentFileProvider(std::function<QStringList()> provider)
{
    m_recentFiles = std::move(provider);
}

// Moved before it is shown, so it does not appear at its old place first.
void FVRibbonSystemMenu::popup(const QPoint& globalPos)
{
    move(globalPos);
    show();
}

// Emits entryEvent for a clicked entry. The recent file entry first asks the provider for the
// current list, on each click, and offers it in a submenu; with no provider or an empty list it
// acts like a plain entry and sends no arguments.
void FVRibbonSystemMenu::onEntryClicked(QToolButton* entry)
{
    // The submenu waits for the user, and the entry may be deleted meanwhile. It is a child of
    // this menu, so no member may be touched once the guard is empty.
    QPointer<QToolButton> guard(entry);
    if (entry->objectName() == QLatin1String(recentFileEntryId())) {
        const QStringList files = m_recentFiles ? m_recentFiles() : QStringList();
        if (!files.isEmpty()) {
            QMenu menu(this);
            for (const QString& f : files) {
                // An '&' in a file name is shown, not taken as a shortcut mark.
                QAction* a = menu.addAction(QFileInfo(f).fileName().replace(QLatin1Char('&'), QStringLiteral("&&")));
                // The displayed text is just the file name, so the full path goes along as data
                // and is read back from the chosen action.
                a->setObjectName(f);
                a->setToolTip(f);
                a->setData(f);
            }
            QAction* chosen = FVExecMenu(&menu, entry->mapToGlobal(QPoint(entry->width(), 0)));
            // Dismissing the submenu emits nothing and does not hide this menu.
            if (!chosen || !guard)
                return;
            hide();
            QString path = chosen->data().toString();
            // Receivers get a pointer to a local string, which is valid only while the signal is
            // being delivered; they have to copy the path if they keep it.
            emit entryEvent(entry, QStringLiteral("clicked()"), { &path });
            return;
        }
    }
    hide();
    emit entryEvent(entry, QStringLiteral("clicked()"), {});
}

// ---------------------------------------------------------------------------

FVRibbonQuickAccessBar::FVRibbonQuickAccessBar(QWidget* parent)
    : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(FVUtil_scalePixel(1));
}

QToolButton* FVRibbonQuickAccessBar::addEntry(const QString& id, const QString& text, const QString& tips,
                                              const QIcon& icon, bool visible)
{
    auto* entry = new QToolButton(this);
    entry->setObjectName(id);
    entry->setText(text);
    // With the icon-only style the text is not visible, so it serves as the tooltip when no tip
    // was given.
    entry->setToolTip(tips.isEmpty() ? text : tips);
    entry->setIcon(icon);
    entry->setIconSize(QSize(FVUtil_scalePixel(16), FVUtil_scalePixel(16)));
    entry->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    entry->setAutoRaise(true);
    entry->setVisible(visible);
    m_layout->addWidget(entry);
    m_entries.append(entry);
    connect(entry, &QToolButton::clicked, this,
            [this, entry] { emit entryEvent(entry, QStringLiteral("clicked()"), {}); });
    return entry;
}

QList<QToolButton*> FVRibbonQuickAccessBar::entries() const
{
    return m_entries;
}

// ---------------------------------------------------------------------------

FVRibbonBar::FVRibbonBar(QWidget* parent)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("FVRibbonBar"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Keeps the ribbon out of menus that list toolbars to switch on and off.
    toggleViewAction()->setVisible(false);
    layout()->setContentsMargins(0, 0, 0, 0);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("FVRibbonBody"));
    m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, FVUtil_scalePixel(4), 0);
    top->setSpacing(FVUtil_scalePixel(4));
    m_menuButton = new QToolButton(m_body);
    m_menuButton->setObjectName(QStringLiteral("FVRibbonSystemMenuButton"));
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_menuButton->setIconSize(QSize(FVUtil_scalePixel(16), FVUtil_scalePixel(16)));
    // Hidden until setupSystemMenu() gives it a text and an icon.
    m_menuButton->setVisible(false);
    top->addWidget(m_menuButton);

    m_tabs = new QTabBar(m_body);
    m_tabs->setObjectName(QStringLiteral("FVRibbonTabStrip"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    top->addWidget(m_tabs);
    top->addStretch(1);

    m_quickAccess = new FVRibbonQuickAccessBar(m_body);
    m_quickAccess->setVisible(false);
    top->addWidget(m_quickAccess);
    column->addLayout(top);

    m_stack = new QStackedWidget(m_body);
    m_stack->setObjectName(QStringLiteral("FVRibbonPages"));
    column->addWidget(m_stack, 1);
    addWidget(m_body);

    m_systemMenu = new FVRibbonSystemMenu(this);
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        m_systemMenu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    connect(m_tabs, &QTabBar::currentChanged, this, &FVRibbonBar::onTabChanged);

    if (FVTheme* theme = FVThemeManager::instance()->theme())
        FVTool::setModelSkin(this, theme->resource(QStringLiteral("ribbon/ribbon.qss")));
}

FVRibbonBar::~FVRibbonBar() = default;

FVRibbonPage* FVRibbonBar::addPage(const QString& id, const QString& text)
{
    auto* page = new FVRibbonPage(m_stack);
    page->setObjectName(id);
    // The page goes into the stack before its tab is added, because adding the first tab calls
    // onTabChanged() at once and that looks up the page by index.
    m_stack->addWidget(page);
    m_indexValid = false;
    m_tabs->addTab(text);   // the first tab becomes current and reports it
    return page;
}

int FVRibbonBar::pageCount() const
{
    return m_stack->count();
}

int FVRibbonBar::currentIndex() const
{
    return m_tabs->currentIndex();
}

// The first page with this name wins. An empty name finds nothing, so it cannot match a page that
// was left unnamed.
int FVRibbonBar::indexOf(const QString& tabObjectName) const
{
    if (tabObjectName.isEmpty())
        return -1;
    for (int i = 0; i < m_stack->count(); ++i) {
        if (m_stack->widget(i)->objectName() == tabObjectName)
            return i;
    }
    return -1;
}

void FVRibbonBar::setPageBuilder(FVRibbonPage* page, std::function<void()> build, const QHash<QString, bool>& declared)
{
    const int i = page ? m_stack->indexOf(page) : -1;
    if (i < 0)
        return;
    page->setBuilder(std::move(build), declared);
    // The tab change for the current page has already happened, so nothing else would trigger its
    // build.
    if (i == currentIndex())
        buildPageAt(i);
}

void FVRibbonBar::buildPage(const QString& tabObjectName) { buildPageAt(indexOf(tabObjectName)); }

bool FVRibbonBar::isPageBuilt(const QString& tabObjectName) const
{
    const FVRibbonPage* p = page(tabObjectName);
    return p && p->isBuilt();
}

bool FVRibbonBar::hasUnbuiltPages() const
{
    for (int i = 0; i < m_stack->count(); ++i) {
        auto* p = qobject_cast<FVRibbonPage*>(m_stack->widget(i));
        if (p && !p->isBuilt())
            return true;
    }
    return false;
}

// Builds a page once, then brings it up to date: remembered property writes are replayed on its
// controls, hidden buttons are applied, and pageBuilt is emitted last. An index of -1, an unknown
// page or one already built is ignored.
void FVRibbonBar::buildPageAt(int index)
{
    auto* p = qobject_cast<FVRibbonPage*>(index < 0 ? nullptr : m_stack->widget(index));
    if (!p || p->isBuilt())
        return;
    // A plug-in offered a control may look up others, and so build more pages, meanwhile.
    ++m_buildDepth;
    p->build();
    // Cleared after build(), since the new controls are not in the index yet.
    m_indexValid = false;
    for (FVRibbonControl* c : p->findChildren<FVRibbonControl*>()) {
        const auto it = m_pending.constFind(c->objectName());
        if (it == m_pending.constEnd())
            continue;
        // Replayed in stored order, so the control ends up as if it had existed when the writes
        // were made.
        for (const PendingWrite& w : *it)
            c->setWidgetProperty(w.prop, w.value, w.target);
    }
    if (m_hidesButtons)
        applyHidden(p);
    --m_buildDepth;
    // With nested builds, an outer page can already count as built while its writes are still to
    // be replayed, so the list is dropped only at the outermost level, once no page is left to
    // build.
    if (m_buildDepth == 0 && !hasUnbuiltPages())
        m_pending.clear();
    emit pageBuilt(p->objectName());
}

// Finds controls on built pages by object name without building anything. The index holds guarded
// pointers and is made anew after addPage(), removePage() or buildPageAt() clears m_indexValid;
// code that adds controls by another way has to clear it too.
QList<FVRibbonControl*> FVRibbonBar::builtControls(const QString& id)
{
    // Controls come one by one while a page is built: no index then.
    if (m_buildDepth > 0)
        return findChildren<FVRibbonControl*>(id);
    if (!m_indexValid) {
        m_controlIndex.clear();
        for (FVRibbonControl* c : findChildren<FVRibbonControl*>())
            m_controlIndex[c->objectName()].append(c);
        m_indexValid = true;
    }
    QList<FVRibbonControl*> found;
    const auto it = m_controlIndex.constFind(id);
    if (it != m_controlIndex.constEnd()) {
        for (const QPointer<FVRibbonControl>& c : *it)
            if (c && c->objectName() == id && isAncestorOf(c))
                found.append(c);
        // An entry counts only if each of its controls is still alive, still has this name and
        // still sits in the bar. If one of two was deleted, 1 differs from 2 and the full walk
        // below runs.
        if (found.size() == it->size())
            return found;
    }
    // Made or renamed since the index was made: one full walk, then indexed.
    found = findChildren<FVRibbonControl*>(id);
    // An id without a match gets an empty entry, so asking for it again costs no walk until the
    // index is next made anew.
    QList<QPointer<FVRibbonControl>>& entry = m_controlIndex[id];
    entry.clear();
    for (FVRibbonControl* c : found)
        entry.append(c);
    return found;
}

// Returns all controls with this id, first building each page that declares it. If no unbuilt page
// declares it and no built page has it, all remaining pages are built, since a plug-in may bring
// it. With page A built and B and C not, an id declared by B builds B alone; an undeclared id
// found in A builds nothing, and one found nowhere builds B and C.
QList<FVRibbonControl*> FVRibbonBar::controls(const QString& id)
{
    if (id.isEmpty())
        return {};
    QList<int> declaring;
    QList<int> unbuilt;
    for (int i = 0; i < m_stack->count(); ++i) {
        auto* p = qobject_cast<FVRibbonPage*>(m_stack->widget(i));
        if (!p || p->isBuilt())
            continue;
        unbuilt << i;
        if (p->declaredControls().contains(id))
            declaring << i;
    }
    if (declaring.isEmpty() && !unbuilt.isEmpty() && builtControls(id).isEmpty())
        declaring = unbuilt;
    // The indexes are collected before any build; a page that was built meanwhile by a nested
    // lookup is skipped in buildPageAt().
    for (int i : declaring)
        buildPageAt(i);
    return builtControls(id);
}

// Can build pages just as controls() does, so it is not a cheap test for whether a control exists.
FVRibbonControl* FVRibbonBar::control(const QString& id)
{
    const QList<FVRibbonControl*> found = controls(id);
    return found.isEmpty() ? nullptr : found.first();
}

// Sets a property without building any page: controls that exist get it now, and it is stored for
// those that come with a later page.
void FVRibbonBar::setControlProperty(const QString& id, const QString& prop, const QVariant& value,
                                     const QString& target)
{
    if (id.isEmpty())
        return;
    const QList<FVRibbonControl*> built = builtControls(id);
    for (FVRibbonControl* c : built)
        c->setWidgetProperty(prop, value, target);
    if (!hasUnbuiltPages())
        return;
    bool declared = false;
    for (int i = 0; i < m_stack->count() && !declared; ++i) {
        auto* p = qobject_cast<FVRibbonPage*>(m_stack->widget(i));
        declared = p && p->declaredControls().contains(id);
    }
    // A control no page declares may still come with a page from a plug-in.
    if (!declared && !built.isEmpty())
        return;
    QList<PendingWrite>& writes = m_pending[id];
    // A newer write replaces the older one for the same property and target and moves to the end.
    // Text A, an icon, then text B leaves the icon followed by text B, so replaying gives the same
    // final state.
    for (int i = writes.size() - 1; i >= 0; --i)
        if (writes.at(i).prop == prop && writes.at(i).target == target)
            writes.removeAt(i);
    writes.append({prop, value, target});
}

// Ids add up over calls and are never taken back. Built pages are changed at once; for the others
// just the tab is decided here, and buildPageAt() hides the buttons later.
void FVRibbonBar::hideButtons(const QStringList& ids)
{
    m_hidesButtons = true;
    for (const QString& id : ids)
        m_hiddenButtons.insert(id);
    for (int i = 0; i < m_stack->count(); ++i) {
        auto* p = qobject_cast<FVRibbonPage*>(m_stack->widget(i));
        if (p && p->isBuilt()) {
            applyHidden(p);
            continue;
        }
        if (!p)
            continue;
        // Not built: its tab shows when it declares a control that stays.
        bool shown = false;
        const QHash<QString, bool>& declared = p->declaredControls();
        // The flag in the declared map tells whether a control can be hidden this way. With a
        // marked true and b marked false, hiding both ids still leaves b, so the tab shows. A page
        // that declares nothing loses its tab.
        for (auto it = declared.constBegin(); it != declared.constEnd() && !shown; ++it)
            shown = !(it.value() && m_hiddenButtons.contains(it.key()));
        m_tabs->setTabVisible(i, shown);
    }
}

// Hides the listed buttons of a built page, then works upwards: a group shows if one of its
// controls does, and the tab shows if one of its groups does. This overrides any visibility set
// earlier on the groups and the tab.
void FVRibbonBar::applyHidden(FVRibbonPage* page)
{
    // Listed controls whose content is not a button, such as an input field, stay visible.
    for (FVRibbonControl* c : page->findChildren<FVRibbonControl*>())
        if (m_hiddenButtons.contains(c->objectName()) && qobject_cast<QAbstractButton*>(c->contentWidget()))
            c->setVisible(false);
    bool pageShown = false;
    for (FVRibbonGroup* group : page->groups()) {
        bool groupShown = false;
        // isHidden() looks at the control's own setting; isVisible() would be false for all
        // controls on a page that is not in front.
        for (FVRibbonControl* c : group->findChildren<FVRibbonControl*>())
            groupShown = groupShown || !c->isHidden();
        group->setVisible(groupShown);
        pageShown = pageShown || groupShown;
    }
    setPageVisible(page->objectName(), pageShown);
}

void FVRibbonBar::setPageVisible(const QString& tabObjectName, bool visible)
{
    const int i = indexOf(tabObjectName);
    if (i >= 0)
        m_tabs->setTabVisible(i, visible);
}

FVRibbonPage* FVRibbonBar::page(const QString& tabObjectName) const
{
    const int i = indexOf(tabObjectName);
    return i < 0 ? nullptr : qobject_cast<FVRibbonPage*>(m_stack->widget(i));
}

void FVRibbonBar::selectTab(const QString& tabObjectName)
{
    selectTab(indexOf(tabObjectName));
}

void FVRibbonBar::selectTab(int index)
{
    if (index < 0 || index >= m_stack->count())
        return;
    // Changing the tab is enough, since onTabChanged() builds the page and switches the stack.
    m_tabs->setCurrentIndex(index);
}

QWidget* FVRibbonBar::getPage(int index)
{
    if (index < 0 || index >= m_stack->count())
        return nullptr;
    return m_stack->widget(index);
}

void FVRibbonBar::removePage(const QString& tabObjectName)
{
    const int i = indexOf(tabObjectName);
    if (i < 0)
        return;
    QWidget* page = m_stack->widget(i);
    // Taken out of the stack before the tab goes, because removeTab() may report a new current
    // index, and onTabChanged() applies it to the already shortened stack.
    m_stack->removeWidget(page);
    // Out of the bar at once (no longer found by id); deleted once the current event is done.
    page->hide();
    page->setParent(nullptr);
    // Not deleted directly, as the call may come from one of the page's own controls.
    page->deleteLater();
    m_indexValid = false;
    m_tabs->removeTab(i);
}

// The menu exists from construction on, so this is valid even before setupSystemMenu() shows its
// button.
QWidget* FVRibbonBar::getSystemMenu()
{
    return m_systemMenu;
}

QWidget* FVRibbonBar::getQuickAccessBar()
{
    return m_quickAccess;
}

// Names the existing menu and reveals its button; the returned menu still belongs to the bar. An
// empty id keeps the default object name.
FVRibbonSystemMenu* FVRibbonBar::setupSystemMenu(const QString& id, const QString& text, const QIcon& icon)
{
    if (!id.isEmpty())
        m_systemMenu->setObjectName(id);
    m_menuButton->setText(text);
    m_menuButton->setIcon(icon);
    m_menuButton->setVisible(true);
    return m_systemMenu;
}

FVRibbonQuickAccessBar* FVRibbonBar::setupQuickAccessBar(const QString& id)
{
    if (!id.isEmpty())
        m_quickAccess->setObjectName(id);
    m_quickAccess->setVisible(true);
    return m_quickAccess;
}

// Receives -1 when the last tab is removed; buildPageAt() and both tests below let that pass
// without effect.
void FVRibbonBar::onTabChanged(int index)
{
    // Built before it shows, so it never shows empty.
    buildPageAt(index);
    if (index >= 0 && index < m_stack->count())
        m_stack->setCurrentIndex(index);
    // No page left: nothing current to report.
    if (index >= 0)
        emit pageIndexChanged(index);
}
