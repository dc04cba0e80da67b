#include "FVPDFDocViewScene.h"
#include "FVChildFrame.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVMainWindow.h"
#include "FVUtil.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace {
// One entry: its text, the ribbon control that governs it (empty: none) and its number.
struct MenuEntry
{
    const char* text;
    const char* ribbonId;
    int number;
};

const MenuEntry kEntries[] = {
    {"放大", "ribbon_button_bilijia", 1},
    {"缩小", "ribbon_button_bilijian", 2},
    {"单页", "page_button_single", 3},
    {"单页连续", "page_button_continuity", 4},
    {"实际大小", "ribbon_button_sjdx", 5},
    {"适合宽度", "ribbon_button_shiying", 6},
    {"顺时针旋转90°", "page_button_ssz", 7},
    {"逆时针旋转90°", "page_button_ni", 8},
    {"添加至收藏夹", "", 12},
    {"复制超链接", "", 13},
};
} // namespace

FVPDFDocViewScene::FVPDFDocViewScene(FVMainWindow* mainWindow, QWidget* parent)
    : FVDocViewScene(parent), m_mainWindow(mainWindow)
{
    // A right click beside every signature and annotation asks for the page menu.
    connect(this, &FVDocViewScene::contextMenu, this, [this] { createContextMenu(); });
}

void FVPDFDocViewScene::setBgColor(const QColor& color)
{
    if (!color.isValid())
        return;
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
}

void FVPDFDocViewScene::updateToolEnabled(const QMap<QString, QVariant>& toolEnabled)
{
    m_toolEnabled = toolEnabled;
}

bool FVPDFDocViewScene::saveWithDispMask(const QString& path)
{
    FVDocument* doc = getDoc();
    return doc && !path.isEmpty() && doc->saveAs(path, true);
}

QMenu* FVPDFDocViewScene::buildContextMenu(QWidget* owner)
{
    auto* menu = new QMenu(owner);
    auto add = [this, menu](const MenuEntry& e) {
        auto* a = menu->addAction(tr(e.text));
        const QString id = QString::fromLatin1(e.ribbonId);
        if (!id.isEmpty() && m_toolEnabled.contains(id))
            a->setEnabled(m_toolEnabled.value(id).toInt() == 1);
        const int number = e.number;
        connect(a, &QAction::triggered, this, [this, number] { emit rightContextMenu(number); });
    };
    if (isFullScreenRead()) {
        auto* a = menu->addAction(tr("退出全屏"));
        connect(a, &QAction::triggered, this, [this] { emit rightContextMenu(10); });
        return menu;
    }
    auto* full = menu->addAction(tr("全屏显示"));
    if (m_toolEnabled.contains(QStringLiteral("ribbon_button_fullscreen")))
        full->setEnabled(m_toolEnabled.value(QStringLiteral("ribbon_button_fullscreen")).toInt() == 1);
    connect(full, &QAction::triggered, this, [this] { emit rightContextMenu(9); });
    menu->addSeparator();
    for (const MenuEntry& e : kEntries)
        add(e);
    menu->setStyleSheet(menuStyle());
    return menu;
}

QString FVPDFDocViewScene::menuStyle()
{
    return tr("QMenu{background-color: rgb(245, 245, 245);border: 1px solid rgb(125, 125, 125);"
              "border-radius:3px;padding:3px 3px;}"
              "QMenu::item {height:%1px;color:#000000;padding-left:%2px;padding-right:%3px;}"
              "QMenu::item:selected{color:#000000;background-color:#568FFF;}")
        .arg(FVUtil_scalePixel(30))
        .arg(FVUtil_scalePixel(20))
        .arg(FVUtil_scalePixel(30));
}

void FVPDFDocViewScene::createContextMenu()
{
    if (!getDoc())
        return;
    QMenu* menu = buildContextMenu(this);
    FVExecMenu(menu, QCursor::pos());
    delete menu;
}
