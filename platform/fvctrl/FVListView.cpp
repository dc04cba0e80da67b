/*
 * A one-column tree filled from XML and coloured through a generated style sheet. The colour and
 * line setters store their values and have updateSkin rebuild the whole sheet, so they can be
 * called in any order. Loading replaces the rows with up to two levels of nodes, and applyInfo
 * sets their tooltips according to the flag kept by setInfoVisible.
 */
#include "FVListView.h"
#include "FVCtrlLog.h"

#include "FVUtil.h"

#include <QDomDocument>
#include <QHeaderView>

namespace {
// Spells out the alpha channel, from 0 to 255, so translucent colours survive in the sheet:
// half-transparent red becomes rgba(255,0,0,128).
QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
} // namespace

FVListView::FVListView(QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("FVListView"));
    setColumnCount(1);
    header()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setTextElideMode(Qt::ElideRight);
}

void FVListView::setIconBgcVisible(bool visible)
{
    // What this switches is the expand arrows beside the top-level rows.
    setRootIsDecorated(visible);
}

void FVListView::setLineColor(const QColor& color)
{
    m_line = color;
    updateSkin();
}

void FVListView::setBackColor(const QColor& normal, const QColor& hover, const QColor& selected)
{
    m_back[0] = normal;
    m_back[1] = hover;
    m_back[2] = selected;
    updateSkin();
}

void FVListView::setTextColor(const QColor& normal, const QColor& hover, const QColor& selected)
{
    m_text[0] = normal;
    m_text[1] = hover;
    m_text[2] = selected;
    updateSkin();
}

void FVListView::setInfoVisible(bool visible)
{
    // The flag is stored as well as applied, so rows loaded later follow it too.
    m_info = visible;
    for (int i = 0; i < topLevelItemCount(); ++i)
        applyInfo(topLevelItem(i));
}

void FVListView::setLineVisible(bool visible)
{
    m_lineVisible = visible;
    updateSkin();
}

void FVListView::applyInfo(QTreeWidgetItem* item)
{
    // The tooltip repeats the full label, which may be elided in the row; an empty string removes
    // it.
    item->setToolTip(0, m_info ? item->text(0) : QString());
    for (int i = 0; i < item->childCount(); ++i)
        applyInfo(item->child(i));
}

void FVListView::updateSkin()
{
    // An invalid colour contributes no rule, which leaves that property to the style or an outer
    // sheet.
    QString item;
    if (m_back[0].isValid())
        item += QStringLiteral("background-color: %1;").arg(rgba(m_back[0]));
    if (m_text[0].isValid())
        item += QStringLiteral("color: %1;").arg(rgba(m_text[0]));
    if (m_lineVisible && m_line.isValid())
        item += QStringLiteral("border-bottom: 1px solid %1;").arg(rgba(m_line));
    item += QStringLiteral("min-height: %1px;").arg(FVUtil_scalePixel(24));
    QString sheet = QStringLiteral("QTreeView::item { %1 }").arg(item);
    auto state = [](const QColor& back, const QColor& text) {
        QString s;
        if (back.isValid())
            s += QStringLiteral("background-color: %1;").arg(rgba(back));
        if (text.isValid())
            s += QStringLiteral("color: %1;").arg(rgba(text));
        return s;
    };
    const QString hover = state(m_back[1], m_text[1]);
    if (!hover.isEmpty())
        sheet += QStringLiteral(" QTreeView::item:hover { %1 }").arg(hover);
    // Placed after the hover rule because, at equal weight, the later rule wins: a selected row
    // under the mouse keeps its selected colours.
    const QString selected = state(m_back[2], m_text[2]);
    if (!selected.isEmpty())
        sheet += QStringLiteral(" QTreeView::item:selected { %1 }").arg(selected);
    // Gives the empty area below the last row the same background as the rows.
    if (m_back[0].isValid())
        sheet += QStringLiteral(" QTreeView { background-color: %1; }").arg(rgba(m_back[0]));
    setStyleSheet(sheet);
}

bool FVListView::readDataString(const QString& xml)
{
    // Cleared before parsing, so unreadable data leaves an empty list, not the old rows, along
    // with the false result.
    clear();
    QDomDocument doc;
    QString error;
    int line = 0;
    if (!doc.setContent(xml, &error, &line)) {
        qCWarning(lcFvctrl, "FVListView: unreadable list data at line %d: %s", line, qPrintable(error));
        return false;
    }
    const QDomElement layout = doc.documentElement().firstChildElement(QStringLiteral("layout"));
    if (doc.documentElement().tagName() != QLatin1String("root") || layout.isNull()) {
        qCWarning(lcFvctrl, "FVListView: list data without <root><layout>");
        return false;
    }
    // Only two levels are read: Node elements under layout and those directly inside them. Deeper
    // ones are ignored.
    for (QDomElement node = layout.firstChildElement(QStringLiteral("Node")); !node.isNull();
         node = node.nextSiblingElement(QStringLiteral("Node"))) {
        auto* top = new QTreeWidgetItem(QStringList(node.attribute(QStringLiteral("label"))));
        for (QDomElement child = node.firstChildElement(QStringLiteral("Node")); !child.isNull();
             child = child.nextSiblingElement(QStringLiteral("Node")))
            new QTreeWidgetItem(top, QStringList(child.attribute(QStringLiteral("label"))));
        addTopLevelItem(top);
        // Expansion only takes once the item is in the tree.
        top->setExpanded(node.attribute(QStringLiteral("collapse")) != QLatin1String("1"));
        // Runs after the children are attached, so the recursion reaches them as well.
        applyInfo(top);
    }
    return true;
}
