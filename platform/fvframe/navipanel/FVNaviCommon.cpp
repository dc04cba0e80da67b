/*
 * Shared helpers of the navigation panels: themed buttons, titles and menus, the edit permission
 * test, and tree rows that stand for document objects. Rows from addRowFor() and addObjectRow()
 * hold the object's address as a number in Qt::UserRole, which rowAddress() and selectRowFor()
 * read back. Annotation rows hold a void* there instead, read by turnToAnnotRow(). A row does not
 * own its object, so its address may be used only while the object lives.
 */
#include "FVNaviCommon.h"

#include "FVButton.h"
#include "FVDocPropText.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVMenuStyle.h"
#include "FVMessageBox.h"
#include "FVPushButton.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtMath>

namespace FVNavi {

// Empty when no theme is set; the button helpers then leave the image out.
QString themeResource(const QString& name)
{
    FVTheme* theme = FVThemeManager::instance()->theme();
    return theme ? theme->resource(name) : QString();
}

FVButton* newTabButton(int size, const QString& image, const QString& hover, Qt::Alignment alignment)
{
    auto* button = new FVButton();
    button->setButtonSize(size, size);
    button->SetBkColor(QColor(0, 0, 0, 0));
    // State 0 takes the normal image, states 3 and 1 share the hover one; a state whose file is
    // missing is skipped.
    for (const auto& state : {qMakePair(0, image), qMakePair(3, hover), qMakePair(1, hover)}) {
        const QString path = themeResource(state.second);
        if (QFile::exists(path))
            button->setImage(path, state.first);
    }
    button->setAlignment(alignment);
    return button;
}

QString menuStyle() { return FVMenu_styleSheet(20, true); }

// With a null parent the caller has to delete the menu.
QMenu* newMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setStyleSheet(menuStyle());
    return menu;
}

QAction* runMenu(QMenu* menu, const QPoint& globalPos)
{
    return FVExecMenu(menu, globalPos);
}

bool editPermitted(const FVDocument* doc)
{
    // No document counts as permitted, so callers that need one must test for it themselves.
    if (!doc)
        return true;
    return const_cast<FVDocument*>(doc)->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool();
}

void refuseEdit(QWidget* parent)
{
    FVMessageBox::information(parent, QCoreApplication::translate("FVNavi", "提示"),
                              QCoreApplication::translate("FVNavi", "当前文档不允许编辑"), 0x400, 1);
}

QLabel* newTitle(QWidget* parent, const QString& text, int maxHeight)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color:#666666;max-height:%1;max-width:100;font-size:%2px")
                             .arg(maxHeight)
                             .arg(FVUtil_scalePixel(12)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

FVPushButton* newIconButton(QWidget* parent, const QString& icon, const QString& tip)
{
    auto* button = new FVPushButton(parent);
    button->setColor(QColor(255, 255, 255, 255));
    button->setHoverColor(QColor(242, 242, 244, 255));
    const int pad = FVUtil_scalePixel(4);
    button->setPadding(pad, pad, pad, pad);
    button->setSize(12, 12);
    const QPixmap pix(themeResource(icon));
    if (!pix.isNull())
        button->setIcon(pix.scaled(button->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    button->setToolTip(tip);
    return button;
}

// Halves go up on both sides of zero: 2.5 gives 3, and -2.5 gives floor(-2.0), which is -2.
int roundHalfUp(double v)
{
    return int(qFloor(v + 0.5));
}

// 0 for a null row and for one that never got an object, such as those of addTextRow().
quint64 rowAddress(const QTreeWidgetItem* row)
{
    return row ? row->data(0, Qt::UserRole).toULongLong() : 0;
}

void setRowObject(QTreeWidgetItem* row, const void* object)
{
    row->setData(0, Qt::UserRole, QVariant(qulonglong(quintptr(object))));
}

// `row` is the reference row. LastChild puts the new row under it, or at the end of the top level
// when it is null. Before and After put it beside a nested row; for a top-level row the caller's
// newIndex decides instead. The new row becomes the current one.
QTreeWidgetItem* addRowFor(QTreeWidget* tree, QTreeWidgetItem* row, Place place, const QString& name,
                           const void* object, int newIndex)
{
    auto* item = new QTreeWidgetItem();
    item->setText(0, name);
    setRowObject(item, object);
    item->setData(0, Qt::DisplayRole, name);
    QTreeWidgetItem* parent = row ? row->parent() : nullptr;
    if (place == Place::LastChild) {
        if (row)
            row->addChild(item);
        else
            tree->addTopLevelItem(item);
    } else if (parent) {
        // With `row` at index 2, After inserts at 3, and Before inserts at 2 and moves `row` down.
        const int at = parent->indexOfChild(row) + (place == Place::After ? 1 : 0);
        parent->insertChild(at, item);
    } else {
        // With three top-level rows, an index of 7 becomes 3 and -1 becomes 0.
        tree->insertTopLevelItem(qBound(0, newIndex, tree->topLevelItemCount()), item);
    }
    tree->setCurrentItem(item);
    return item;
}

// Searches nested rows too and stops at the first match; without one the current row stays.
bool selectRowFor(QTreeWidget* tree, const void* object)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (rowAddress(*it) == quint64(quintptr(object))) {
            tree->setCurrentItem(*it);
            return true;
        }
    }
    return false;
}

void deleteRow(QTreeWidget* tree, QTreeWidgetItem* row)
{
    // The cell's widget goes first, while the row still has its place in the tree; deleting the
    // row then takes it out of the tree together with its children.
    tree->setItemWidget(row, 0, nullptr);
    delete row;
}

QTreeWidgetItem* addTextRow(QTreeWidget* tree, const QString& text, QTreeWidgetItem* parent)
{
    auto* row = new QTreeWidgetItem();
    row->setText(0, text);
    if (parent)
        parent->addChild(row);
    else
        tree->addTopLevelItem(row);
    return row;
}

QTreeWidgetItem* addObjectRow(QTreeWidgetItem* parent, const QString& name, const void* object)
{
    auto* row = new QTreeWidgetItem();
    row->setText(0, name);
    setRowObject(row, object);
    parent->addChild(row);
    return row;
}

} // namespace FVNavi

#include "FVDocAnnotManager.h"
#include "FVDocViewScene.h"

namespace FVNavi {

// The type is the index into kNames, so their order is fixed: 5 gives 直线 and 17, the last, gives
// 链接. A type outside the table other than ANNOT_STAMP gives an empty string, which newAnnotRow()
// allows for.
QString annotKindName(int type)
{
    // Named as the ribbon's buttons that draw them.
    static const char* const kNames[] = {
        QT_TRANSLATE_NOOP("FVNavi", "画笔"),     QT_TRANSLATE_NOOP("FVNavi", "矩形"),
        QT_TRANSLATE_NOOP("FVNavi", "打印遮盖"), QT_TRANSLATE_NOOP("FVNavi", "显示遮盖"),
        QT_TRANSLATE_NOOP("FVNavi", "椭圆"),     QT_TRANSLATE_NOOP("FVNavi", "直线"),
        QT_TRANSLATE_NOOP("FVNavi", "箭头"),     QT_TRANSLATE_NOOP("FVNavi", "文本框"),
        QT_TRANSLATE_NOOP("FVNavi", "便签"),     QT_TRANSLATE_NOOP("FVNavi", "多边形"),
        QT_TRANSLATE_NOOP("FVNavi", "折线"),     QT_TRANSLATE_NOOP("FVNavi", "手写"),
        QT_TRANSLATE_NOOP("FVNavi", "云线"),     QT_TRANSLATE_NOOP("FVNavi", "高亮"),
        QT_TRANSLATE_NOOP("FVNavi", "下划线"),   QT_TRANSLATE_NOOP("FVNavi", "波浪线"),
        QT_TRANSLATE_NOOP("FVNavi", "删除线"),   QT_TRANSLATE_NOOP("FVNavi", "链接")};
    if (type >= 0 && type < int(sizeof(kNames) / sizeof(kNames[0])))
        return QCoreApplication::translate("FVNavi", kNames[type]);
    if (type == ANNOT_STAMP)
        return QCoreApplication::translate("FVNavi", "图章");
    return QString();
}

// `type` becomes the tree item's type, while r.type picks the name. With both name and creator the
// text reads like 矩形（A）; if one is empty, the other stands alone.
QTreeWidgetItem* newAnnotRow(const stAnnotMark& r, int type)
{
    auto* row = new QTreeWidgetItem(type);
    const QString kind = annotKindName(r.type);
    // Revision marks have their own view, where the creator alone names them.
    row->setText(0, kind.isEmpty() || r.creator.isEmpty()
                        ? kind + r.creator
                        : QCoreApplication::translate("FVNavi", "%1（%2）").arg(kind, r.creator));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, r.visible ? Qt::Checked : Qt::Unchecked);
    row->setData(0, Qt::UserRole, QVariant::fromValue<void*>(r.handle));
    // Two child rows: the time of the last change, then the detail, or the note if there is no
    // detail. They carry no handle, so turnToAnnotRow() ignores them.
    for (const QString& text : {FVDocPropText::localTime(r.modifyTime), r.detail.isEmpty() ? r.note : r.detail})
        row->addChild(new QTreeWidgetItem(QStringList(text)));
    return row;
}

void turnToAnnotRow(FVDocViewScene* scene, FVDocAnnotManager* m, QTreeWidgetItem* row)
{
    void* handle = row ? row->data(0, Qt::UserRole).value<void*>() : nullptr;
    if (!scene || !m || !handle)
        return;
    // The check box decides, not the annotation's present state; a partly checked box counts as
    // visible.
    m->setAnnotVisible(handle, row->checkState(0) != Qt::Unchecked);
    const QRectF rect = m->getAnnotProperty(handle, 10).toRectF();
    const int page = m->getAnnotProperty(handle, 12).toInt();
    const QPointF p = scene->physicalPagePosToviewPagePos(page, rect.topLeft());
    scene->gotoPage(page, QPoint(roundHalfUp(p.x()), roundHalfUp(p.y())));
    scene->selectedAnnot(handle);
    scene->updateView(page);
}

} // namespace FVNavi
