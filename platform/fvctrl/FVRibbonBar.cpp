#include "FVRibbonBar.h"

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

void FVRibbonSystemMenu::popup(const QPoint& globalPos)
{
    move(globalPos);
    show();
}

void FVRibbonSystemMenu::onEntryClicked(QToolButton* entry)
{
    QPointer<QToolButton> guard(entry);
    if (entry->objectName() == QLatin1String(recentFileEntryId())) {
        const QStringList files = m_recentFiles ? m_recentFiles() : QStringList();
        if (!files.isEmpty()) {
            QMenu menu(this);
            for (const QString& f : files) {
                // An '&' in a file name is shown, not taken as a shortcut mark.
                QAction* a = menu.addAction(QFileInfo(f).fileName().replace(QLatin1Char('&'), QStringLiteral("&&")));
                a->setObjectName(f);
                a->setToolTip(f);
                a->setData(f);
            }
            QAction* chosen = FVExecMenu(&menu, entry->mapToGlobal(QPoint(entry->width(), 0)));
            if (!chosen || !guard)
                return;
            hide();
            QString path = chosen->data().toString();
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
    m_stack->addWidget(page);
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
    m_stack->removeWidget(page);
    // Out of the bar at once (no longer found by id); deleted once the current event is done.
    page->hide();
    page->setParent(nullptr);
    page->deleteLater();
    m_tabs->removeTab(i);
}

QWidget* FVRibbonBar::getSystemMenu()
{
    return m_systemMenu;
}

QWidget* FVRibbonBar::getQuickAccessBar()
{
    return m_quickAccess;
}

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

void FVRibbonBar::onTabChanged(int index)
{
    if (index >= 0 && index < m_stack->count())
        m_stack->setCurrentIndex(index);
    // No page left: nothing current to report.
    if (index >= 0)
        emit pageIndexChanged(index);
}
