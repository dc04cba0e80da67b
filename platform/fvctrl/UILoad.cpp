/*
 * Turns an XML ribbon description into live ribbon widgets. Each load parses a document, checks
 * its root and walks the elements recursively, handing every child the object built for its parent
 * element; tag and parent type together decide what is made. Controls are announced through
 * createControl as they are built, and their events are forwarded through controlSignal. A tab can
 * instead be added as a titled page whose content is built later by a stored builder. The image
 * path, the tool map and the tab-loading flag are members that the recursion reads, so they must
 * be set before it starts.
 */
#include "UILoad.h"

#include <QDir>
#include <QRegularExpression>

#include <QComboBox>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "FVCtrlLog.h"
#include "FVDeferredIcon.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "Log.h"

namespace {

// A tab's title: its text, else its name.
QString tabTitle(const QDomElement& tab)
{
    const QString text = tab.attribute(QStringLiteral("text"));
    return text.isEmpty() ? tab.attribute(QStringLiteral("name")) : text;
}

// Element names are compared exactly: a child tag that differs only in case counts as unexpected
// and is left out with everything below it.
const QString kBar = QStringLiteral("FVRibbonBar");
const QString kTabBar = QStringLiteral("FVRibbonTabBar");
const QString kSystemMenu = QStringLiteral("SystemMenu");
const QString kSystemAction = QStringLiteral("FVRibbonSystemAction");
const QString kQuickBar = QStringLiteral("FVRibbonQuickAccessBar");
const QString kQuickAction = QStringLiteral("QuickAccessAction");
const QString kTab = QStringLiteral("FVRibbonTab");
const QString kGroup = QStringLiteral("FVRibbonControlGroup");
const QString kButton = QStringLiteral("FVRibbonControlButton");
const QString kCombo = QStringLiteral("FVRibbonControlComboBox");
const QString kLineEdit = QStringLiteral("FVRibbonControlLineEdit");
const QString kLabel = QStringLiteral("FVRibbonControlLabel");

bool boolAttr(const QDomElement& e, const QString& name, bool fallback)
{
    // The fallback serves only a missing attribute. One that is present but neither "true" nor "1"
    // reads as false, so visible="yes" hides an entry whose fallback is true.
    if (!e.hasAttribute(name))
        return fallback;
    const QString v = e.attribute(name).trimmed().toLower();
    return v == QLatin1String("true") || v == QLatin1String("1");
}

int intAttr(const QDomElement& e, const QString& name, int fallback)
{
    bool ok = false;
    // A missing attribute reads as an empty string, which toInt rejects, so absent and non-numeric
    // values both end in the fallback.
    const int v = e.attribute(name).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

Qt::Alignment alignAttr(const QDomElement& e)
{
    const QString v = e.attribute(QStringLiteral("align")).trimmed().toLower();
    bool ok = false;
    const int n = v.toInt(&ok);
    // A number is taken as raw Qt alignment flags: "130" is 0x82, AlignRight (0x02) with
    // AlignVCenter (0x80), the same as "right".
    if (ok)
        return Qt::Alignment(n);
    if (v == QLatin1String("right"))
        return Qt::AlignRight | Qt::AlignVCenter;
    if (v == QLatin1String("center") || v == QLatin1String("centre"))
        return Qt::AlignCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QString where(const QDomElement& e)
{
    return QStringLiteral("<%1> at line %2").arg(e.tagName()).arg(e.lineNumber());
}

// An icon read from its file when first drawn or measured: a ribbon holds hundreds of icons,
// most on tabs the user may never open, and Qt's file icons decode every one when made.
QIcon fileIcon(const QString& file)
{
    // The path is captured by value because the lambda runs long after this call has returned.
    return FVDeferredIcon([file] {
        QIcon icon;
        // Drawings keep Qt's own engine, which draws them sharp at any size.
        if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
            icon = QIcon(file);
        else if (const QImage image = FVUtil_readImage(file); !image.isNull())
            icon = QIcon(QPixmap::fromImage(image));
        if (icon.isNull())
            qCWarning(lcFvctrl, "cannot read icon %s", qPrintable(file));
        return icon;
    });
}

// One icon per file for every window. Qt caches an icon's pixmaps under its own engine, so
// icons made anew for each window leave their pixmaps in the process-wide pixmap cache after the
// window is gone, up to that cache's limit; a shared icon finds its pixmaps again. GUI thread only.
QIcon sharedIcon(const QString& file)
{
    // Keyed by absolute path, so different relative spellings of one file share an entry. Entries
    // are not removed here, so the table grows with the number of distinct files.
    static QHash<QString, QIcon> icons;
    auto it = icons.find(file);
    if (it == icons.end())
        it = icons.insert(file, fileIcon(file));
    return it.value();
}

} // namespace

UILoad::UILoad(QObject* parent)
    : QObject(parent)
{
    // Qt needs the type registered by name before a queued connection can carry these argument
    // lists.
    qRegisterMetaType<QList<void*>>("QList<void*>");
}

UILoad::~UILoad()
{
    // A bar nobody adopted is still ours.
    if (m_bar && !m_bar->parent())
        delete m_bar.data();
}

// Null until a load has made a bar. The caller takes ownership by giving the bar a parent; without
// one it is deleted with the loader or when a later load replaces it.
FVRibbonBar* UILoad::bar() const
{
    return m_bar.data();
}

// Concerns the last load only, since each load clears it first. Elements that were skipped are
// logged but leave it empty.
QString UILoad::errorString() const
{
    return m_error;
}

void UILoad::fail(const QString& message)
{
    m_error = message;
    Log::instance()->info(0, QStringLiteral("UILoad: ") + message);
}

// Non-empty text wins over the path, which is then not opened; empty text means the file is read.
// On false the reason is already recorded through fail, so callers just return.
bool UILoad::readDocument(const QByteArray& xml, const QString& path, QDomDocument& doc)
{
    QByteArray data = xml;
    QString source = QStringLiteral("(given text)");
    if (data.isEmpty()) {
        if (path.isEmpty()) {
            fail(QStringLiteral("no ribbon description given"));
            return false;
        }
        source = path;
        QFile f(path);
        if (!f.exists()) {
            fail(QStringLiteral("ribbon file not found: %1").arg(path));
            return false;
        }
        if (!f.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read ribbon file %1: %2").arg(path, f.errorString()));
            return false;
        }
        data = f.readAll();
    }
    QString msg;
    int line = 0;
    int column = 0;
    if (!doc.setContent(data, &msg, &line, &column)) {
        fail(QStringLiteral("ribbon XML %1 is malformed at line %2, column %3: %4").arg(source).arg(line).arg(column).arg(msg));
        return false;
    }
    if (doc.documentElement().isNull()) {
        fail(QStringLiteral("ribbon XML %1 has no root element").arg(source));
        return false;
    }
    return true;
}

void UILoad::loadRibbonXml(const QString& path)
{
    loadRibbonXml(QByteArray(), path);
}

void UILoad::loadRibbonXml(const QByteArray& xml, const QString& path)
{
    m_error.clear();
    QDomDocument doc;
    // Until the document has been read and its root accepted, the earlier bar stays as it was: a
    // failed reload does not take the ribbon away.
    if (!readDocument(xml, path, doc))
        return;
    QDomElement root = doc.documentElement();
    if (root.tagName() != kBar) {
        fail(QStringLiteral("ribbon XML %1: root element is <%2>, expected <%3>")
                 .arg(xml.isEmpty() ? path : QStringLiteral("(given text)"), root.tagName(), kBar));
        return;
    }
    // A rebuild replaces the previous bar; one nobody adopted goes away.
    if (m_bar) {
        if (!m_bar->parent())
            delete m_bar.data();
        // An adopted bar is left to its parent and only forgotten here. The pointer must be null
        // before the walk, or loadChildNode would take the new root for a nested bar and ignore
        // it.
        m_bar = nullptr;
    }
    m_imagePath = root.attribute(QStringLiteral("imagePath"));
    // Deferred tabs read their part of the document later: it stays with their builders.
    m_doc = doc;
    loadChildNode(root, this);
    // Drops the loader's own handle; from here the document lives only as long as some deferred
    // tab's builder holds a copy.
    m_doc = QDomDocument();
}

// Adds a single tab to the existing bar: the root itself if it is a tab, else the first tab found
// in the tab bars, else the first one directly under the root. Further tabs in the file are
// ignored.
void UILoad::addRibbonTabXml(const QString& path)
{
    m_error.clear();
    if (!m_bar) {
        fail(QStringLiteral("no ribbon bar to add the tab of %1 to").arg(path));
        return;
    }
    QDomDocument doc;
    if (!readDocument(QByteArray(), path, doc))
        return;
    const QDomElement root = doc.documentElement();
    QDomElement tab;
    if (root.tagName() == kTab) {
        tab = root;
    } else if (root.tagName() == kBar) {
        for (QDomElement tabBar = root.firstChildElement(kTabBar); !tabBar.isNull() && tab.isNull();
             tabBar = tabBar.nextSiblingElement(kTabBar))
            tab = tabBar.firstChildElement(kTab);
        if (tab.isNull())
            tab = root.firstChildElement(kTab);
    } else {
        fail(QStringLiteral("ribbon XML %1: root element is <%2>, expected <%3> or <%4>").arg(path, root.tagName(), kBar, kTab));
        return;
    }
    if (tab.isNull()) {
        fail(QStringLiteral("ribbon XML %1 holds no <%2>").arg(path, kTab));
        return;
    }
    // The file's own image path applies to this tab only. The bar's path is put back afterwards,
    // for whatever is loaded next.
    const QString savedImagePath = m_imagePath;
    if (root.hasAttribute(QStringLiteral("imagePath")))
        m_imagePath = root.attribute(QStringLiteral("imagePath"));
    // Makes loadChildNode build the tab at once even when tabs are deferred. A deferred builder
    // would keep m_doc alive, not the local document that this tab's nodes belong to.
    m_loadingTab = true;
    loadChildNode(tab, m_bar.data());
    m_loadingTab = false;
    m_imagePath = savedImagePath;
}

QIcon UILoad::loadIcon(const QString& image) const
{
    if (image.isEmpty())
        return QIcon();
    // For example, "resources\theme\default\ribbon" and "open.png" become
    // "resources/theme/default/ribbon/open.png", then "ribbon/open.png" once the theme folder is
    // cut off, which the current theme resolves first.
    QString rel = m_imagePath.isEmpty() ? image : m_imagePath + QLatin1Char('/') + image;
    // Descriptions may name their folder Windows-style below the program's theme folder
    // ("resources\theme\default\ribbon"): that is the current theme's own folder.
    rel = QDir::cleanPath(QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/')));
    static const QRegularExpression themeFolder(QStringLiteral("^resources/themes?/[^/]+/"));
    rel.remove(themeFolder);
    QStringList candidates;
    if (FVTheme* theme = FVThemeManager::instance()->theme())
        candidates << theme->resource(rel);
    // The name as written is tried before the shortened path, so an absolute image path still
    // works although joining it to the image path spoils rel.
    candidates << image << rel;
    for (const QString& c : candidates) {
        if (QFileInfo(c).isFile())
            return sharedIcon(QFileInfo(c).absoluteFilePath());
    }
    return QIcon();
}

void UILoad::wireControl(FVRibbonControl* control)
{
    // The direct connection forwards the event inside the control's own emit, so the raw pointers
    // in args are handed on before the sender's call returns.
    connect(control, &FVRibbonControl::controlEvent, this,
            [this, control](const QString& signature, QList<void*> args) { emit controlSignal(control, signature, args); },
            Qt::DirectConnection);
}

// Set this before loading. A deferred tab consults the map twice, for its declared ids at load and
// for its controls when built, so keep it unchanged in between.
void UILoad::setToolEnabled(const QVariantMap& map) { m_toolEnabled = map; }

void UILoad::setTabsBuiltWhenNeeded(bool on) { m_deferTabs = on; }

// A value of 2 drops the element and its whole subtree. Elements without an id are not dropped by
// this test, not even by an "all" entry.
bool UILoad::leavesOut(const QDomElement& node) const
{
    const QString id = node.attribute(QStringLiteral("id"));
    return !m_toolEnabled.isEmpty() && !id.isEmpty() && toolEnabledValue(m_toolEnabled, id) == 2;
}

// Collects the control ids below a tab without building anything; the value is true for buttons
// and false for the other kinds. Subtrees that leavesOut rejects are skipped, as they are during
// the build.
void UILoad::declareControls(const QDomElement& node, QHash<QString, bool>* declared) const
{
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (leavesOut(child))
            continue;
        const QString tag = child.tagName();
        const QString id = child.attribute(QStringLiteral("id"));
        if (!id.isEmpty() && (tag == kButton || tag == kCombo || tag == kLineEdit || tag == kLabel))
            declared->insert(id, tag == kButton);
        declareControls(child, declared);
    }
}

// The page and its title exist at once, while the content waits for the builder. The declared ids
// tell the bar which controls the unbuilt page will hold.
void UILoad::addDeferredTab(const QDomElement& node, FVRibbonBar* bar)
{
    const QString id = node.attribute(QStringLiteral("id"));
    FVRibbonPage* page = bar->addPage(id, tabTitle(node));
    QHash<QString, bool> declared;
    declareControls(node, &declared);
    QPointer<UILoad> self(this);
    QPointer<FVRibbonPage> target(page);
    // Node handles do not keep their document's tree alive, so the builder holds the document as
    // well, although it never reads it.
    const QDomDocument keep = m_doc;
    // Copied because m_imagePath may belong to another description by the time the builder runs.
    const QString imagePath = m_imagePath;
    bar->setPageBuilder(
        page,
        [self, target, node, keep, imagePath] {
            Q_UNUSED(keep)
            if (self && target)
                self->buildTabContent(node, target, imagePath);
        },
        declared);
}

void UILoad::buildTabContent(QDomElement tab, QObject* page, const QString& imagePath)
{
    const QString saved = m_imagePath;
    const bool savedLoadingTab = m_loadingTab;
    // Loads the children under the path that was current when the tab was declared, then restores
    // the loader's state for any load already in progress.
    m_imagePath = imagePath;
    m_loadingTab = false;
    for (QDomElement child = tab.firstChildElement(); !child.isNull();) {
        QDomElement next = child.nextSiblingElement();
        loadChildNode(child, page);
        child = next;
    }
    m_imagePath = saved;
    m_loadingTab = savedLoadingTab;
}

QVariantMap UILoad::toolEnabled() const { return m_toolEnabled; }

// Looks up the id, then the "all" entry, else gives 0. With all=2 and save=1, "save" gives 1 and
// other ids give 2. An id whose value is not a number gives 0 without falling back to "all".
int UILoad::toolEnabledValue(const QVariantMap& map, const QString& id)
{
    auto it = map.constFind(id);
    if (it == map.constEnd())
        it = map.constFind(QStringLiteral("all"));
    if (it == map.constEnd())
        return 0;
    bool ok = false;
    const int v = it.value().toInt(&ok);
    return ok ? v : 0;
}

// Builds one element under parent, then its children under the result. The qobject_cast in each
// condition checks the parent's type, which is what makes the static_cast in that branch valid.
void UILoad::loadChildNode(QDomElement& node, QObject* parent)
{
    const QString tag = node.tagName();
    const QString id = node.attribute(QStringLiteral("id"));
    if (leavesOut(node))
        return;
    QObject* built = nullptr;

    auto* barParent = qobject_cast<FVRibbonBar*>(parent);
    if (tag == kBar) {
        if (m_bar) {
            Log::instance()->info(0, QStringLiteral("UILoad: nested %1 ignored").arg(where(node)));
            return;
        }
        auto* bar = new FVRibbonBar;
        if (!node.attribute(QStringLiteral("name")).isEmpty())
            bar->setObjectName(node.attribute(QStringLiteral("name")));
        // Both signals are connected once, before any child is loaded, so entries added later need
        // no wiring of their own.
        connect(bar->systemMenu(), &FVRibbonSystemMenu::entryEvent, this, &UILoad::controlSignal, Qt::DirectConnection);
        connect(bar->quickAccessBar(), &FVRibbonQuickAccessBar::entryEvent, this, &UILoad::controlSignal, Qt::DirectConnection);
        m_bar = bar;
        built = bar;
    } else if (tag == kTabBar && barParent) {
        // The tab bar element makes no object: its tabs get the bar itself as parent, just like
        // tabs written directly under the root.
        built = barParent;
    } else if (tag == kSystemMenu && barParent) {
        built = barParent->setupSystemMenu(id, node.attribute(QStringLiteral("text")), loadIcon(node.attribute(QStringLiteral("image"))));
    } else if (tag == kSystemAction && qobject_cast<FVRibbonSystemMenu*>(parent)) {
        auto* menu = static_cast<FVRibbonSystemMenu*>(parent);
        built = menu->addEntry(id, node.attribute(QStringLiteral("text")), loadIcon(node.attribute(QStringLiteral("image"))));
        emit createControl(id, tag);
    } else if (tag == kQuickBar && barParent) {
        built = barParent->setupQuickAccessBar(id);
    } else if (tag == kQuickAction && qobject_cast<FVRibbonQuickAccessBar*>(parent)) {
        auto* quick = static_cast<FVRibbonQuickAccessBar*>(parent);
        built = quick->addEntry(id, node.attribute(QStringLiteral("text")), node.attribute(QStringLiteral("tips")),
                                loadIcon(node.attribute(QStringLiteral("image"))),
                                boolAttr(node, QStringLiteral("visible"), true));
        emit createControl(id, tag);
    } else if (tag == kTab && barParent && m_deferTabs && !m_loadingTab) {
        addDeferredTab(node, barParent);
        return;
    } else if (tag == kTab && barParent) {
        // An editing tab added again replaces the earlier one, so lookups by id find the live controls.
        if (m_loadingTab)
            barParent->removePage(id);
        built = barParent->addPage(id, tabTitle(node));
    } else if (tag == kGroup && qobject_cast<FVRibbonPage*>(parent)) {
        // A group's id is not passed on; it serves only the leavesOut test above, which can drop
        // the group with all its controls.
        built = static_cast<FVRibbonPage*>(parent)->addGroup(node.attribute(QStringLiteral("text")));
    } else if ((tag == kButton || tag == kCombo || tag == kLineEdit || tag == kLabel)
               && qobject_cast<FVRibbonGroup*>(parent)) {
        auto* group = static_cast<FVRibbonGroup*>(parent);
        FVRibbonControl* control = nullptr;
        int colSpan = 1;
        if (tag == kButton) {
            control = new FVRibbonControl(FVRibbonControl::Button, group,
                                          intAttr(node, QStringLiteral("btnStyle"), Qt::ToolButtonTextUnderIcon));
            // The casts in these branches rely on contentWidget matching the kind given to the
            // constructor, so change the two together.
            auto* b = static_cast<QToolButton*>(control->contentWidget());
            b->setText(node.attribute(QStringLiteral("text")));
            b->setToolTip(node.attribute(QStringLiteral("text")));
            b->setIcon(loadIcon(node.attribute(QStringLiteral("image"))));
            b->setCheckable(boolAttr(node, QStringLiteral("checkable"), false));
        } else if (tag == kCombo) {
            control = new FVRibbonControl(FVRibbonControl::ComboBox, group);
            auto* c = static_cast<QComboBox*>(control->contentWidget());
            control->setEditable(boolAttr(node, QStringLiteral("editable"), false));
            // Descriptions separate their items with ';' or ','.
            if (node.hasAttribute(QStringLiteral("items")))
                c->addItems(node.attribute(QStringLiteral("items")).split(QRegularExpression(QStringLiteral("[;,]"))));
            // At least 1, so a zero or negative span cannot collapse the width. A minimum width of
            // 80 with a span of 3 becomes 240.
            colSpan = qMax(1, intAttr(node, QStringLiteral("colSpan"), 1));
            c->setMinimumWidth(c->minimumWidth() * colSpan);
        } else if (tag == kLineEdit) {
            control = new FVRibbonControl(FVRibbonControl::LineEdit, group);
            auto* e = static_cast<QLineEdit*>(control->contentWidget());
            e->setText(node.attribute(QStringLiteral("text")));
            e->setAlignment(alignAttr(node));
        } else {
            control = new FVRibbonControl(FVRibbonControl::Label, group);
            auto* l = static_cast<QLabel*>(control->contentWidget());
            l->setText(node.attribute(QStringLiteral("text")));
            l->setAlignment(alignAttr(node));
        }
        // Name, place in the group and event forwarding are all set before createControl is
        // emitted, so a directly connected slot finds the control ready for use.
        control->setObjectName(id);
        group->addControl(control, colSpan);
        wireControl(control);
        built = control;
        emit createControl(id, tag);
    } else {
        // A misplaced or unknown element costs only its own subtree; the load goes on with its
        // siblings and no error is set.
        Log::instance()->info(0, QStringLiteral("UILoad: %1 is not expected here, left out").arg(where(node)));
        return;
    }

    for (QDomElement child = node.firstChildElement(); !child.isNull();) {
        QDomElement next = child.nextSiblingElement();
        loadChildNode(child, built);
        child = next;
    }
}
