// The page area's context menu of the OFD page view: built afresh for every request, its
// choices handed to the document window as numbers (rightContextMenu), except clearing print
// areas, which the view does itself.
#include "FVChildFrame.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVFixedDocViewScene.h"
#include "FVMainWindow.h"
#include "FVUtil.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSignalMapper>
#include <QVariantMap>

namespace {

// One entry: its text, the ribbon control that governs it (empty: none) and the number the
// window carries out (0: the view's own print-area clearing).
struct MenuEntry
{
    const char* text;
    const char* ribbonId;
    int number;
};

// In creation order.
const MenuEntry kEntries[] = {
    {"全屏显示", "ribbon_button_fullscreen", 9},
    {"退出全屏", "", 10},
    {"放大", "ribbon_button_bilijia", 1},
    {"缩小", "ribbon_button_bilijian", 2},
    {"单页", "page_button_single", 3},
    {"单页连续", "page_button_continuity", 4},
    {"实际大小", "ribbon_button_sjdx", 5},
    {"适合宽度", "ribbon_button_shiying", 6},
    {"顺时针旋转90°", "page_button_ssz", 7},
    {"逆时针旋转90°", "page_button_ni", 8},
    {"清空全部批注", "", 11},
    {"清空区域打印", "", 0},
    {"添加至收藏夹", "", 12},
    {"复制超链接", "", 13},
};

// The submenus and the numbers of their two entries.
const struct
{
    const char* text;
    int first, second;
} kSubmenus[] = {{"缩放", 1, 2}, {"页面显示", 3, 4}, {"页面大小", 5, 6}, {"页面旋转", 7, 8}};

const int kClearPrintArea = 0;

} // namespace

QString FVFixedDocViewScene::contextMenuStyle() const
{
    const QString tabs(7, QLatin1Char('\t'));
    const QString style =
        QStringLiteral("QMenu{background-color: rgb(245, 245, 245);border: 1px solid rgb(125, 125, 125);") + tabs
        + QStringLiteral(" border-radius:3px;padding:3px 3px;}") + tabs
        + QStringLiteral(" QMenu::item {height:%1px;color:#000000;padding-left:%2px;padding-right:%3px;}") + tabs
        + QStringLiteral(" QMenu::item:selected{color:#000000;background-color:#568FFF;}"
                         "QMenu::item:!enabled{color:grey;background-color:#E6E6E6;}");
    return tr(style.toUtf8().constData())
        .arg(FVUtil_scalePixel(30))
        .arg(FVUtil_scalePixel(20))
        .arg(FVUtil_scalePixel(10));
}

void FVFixedDocViewScene::createContextMenu()
{
    FVDocument* doc = getDoc();
    if (!doc)
        return;
    // A missing or non-map setting reads as an empty map: every entry stays enabled.
    const QVariantMap toolEnabled =
        m_mainWindow
            ? m_mainWindow->dynamicCall(QStringLiteral("getSettingValue"), {QStringLiteral("ToolEnabled")}).toMap()
            : QVariantMap();

    // The menu owns everything of this request, so that closing it leaves nothing behind.
    QMenu menu(this);
    QHash<int, QAction*> byNumber;
    for (const MenuEntry& e : kEntries) {
        auto* a = new QAction(tr(e.text), &menu);
        const QString id = QString::fromLatin1(e.ribbonId);
        if (!id.isEmpty() && toolEnabled.contains(id))
            a->setEnabled(toolEnabled.value(id).toInt() == 1);
        byNumber.insert(e.number, a);
    }
    const bool mayClear = doc->getDocProperty(QStringLiteral("PermsEdit"), -1, true).toBool()
                          && doc->getDocProperty(QStringLiteral("PermsAnnot"), -1, true).toBool();
    byNumber.value(11)->setEnabled(mayClear);

    auto* mapper = new QSignalMapper(&menu);
    for (auto it = byNumber.constBegin(); it != byNumber.constEnd(); ++it) {
        if (it.key() == kClearPrintArea)
            continue;
        connect(it.value(), &QAction::triggered, mapper, qOverload<>(&QSignalMapper::map));
        mapper->setMapping(it.value(), it.key());
    }
    connect(mapper, &QSignalMapper::mappedInt, this, &FVDocViewScene::rightContextMenu);
    connect(byNumber.value(kClearPrintArea), &QAction::triggered, this, &FVFixedDocViewScene::clearPrintArea);

    menu.setStyleSheet(contextMenuStyle());
    if (isFullScreenRead()) {
        menu.addAction(byNumber.value(10));
    } else {
        menu.addAction(byNumber.value(9));
        menu.addSeparator();
        FVChildFrame* active = m_mainWindow ? m_mainWindow->activeMdiChild() : nullptr;
        if (active && (active->titleSupportFlag() & 0x10))
            menu.addAction(byNumber.value(13));
        if (!doc->isUrl()) {
            menu.addAction(byNumber.value(12));
            menu.addSeparator();
        }
        menu.addAction(byNumber.value(11));
        menu.addAction(byNumber.value(kClearPrintArea));
        menu.addSeparator();
        for (const auto& s : kSubmenus) {
            auto* sub = new QMenu(tr(s.text), &menu);
            sub->setStyleSheet(menu.styleSheet());
            sub->addAction(byNumber.value(s.first));
            sub->addAction(byNumber.value(s.second));
            menu.addMenu(sub);
        }
    }
    FVExecMenu(&menu, QCursor::pos());
}
