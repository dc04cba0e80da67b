/*
 * Connects the OFD page view to its context menu, handwriting input and copy shortcut, and adds
 * tool handling on top of the base view. The constructor sets up the signal connections; loading
 * and tool changes go through the base class first. Menu choices either leave as a numbered
 * rightContextMenu signal or are carried out by the view itself.
 */
#include "FVFixedDocViewScene.h"
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "HWWacom.h"

#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>

FVFixedDocViewScene::FVFixedDocViewScene(FVMainWindow* mainWindow, FVFixedChildFrame* window, QWidget* parent)
    : FVDocViewScene(parent), m_mainWindow(mainWindow), m_window(window)
{
    connect(this, &FVDocViewScene::contextMenu, this, &FVFixedDocViewScene::createContextMenu);
    m_wacom = new HWWacom(this);
    connect(m_wacom, &HWWacom::wacomFinished, this, &FVFixedDocViewScene::wacomFinished);
    m_copyShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+C")), this);
    connect(m_copyShortcut, &QShortcut::activated, this, &FVFixedDocViewScene::copyShortCut);
    // When another shortcut with the same keys is active, Qt emits this signal instead of
    // activated; without the connection Ctrl+C would then do nothing.
    connect(m_copyShortcut, &QShortcut::activatedAmbiguously, this, &FVFixedDocViewScene::copyShortCut);
    createEditScene();
}

FVFixedDocViewScene::~FVFixedDocViewScene() = default;

void FVFixedDocViewScene::loadDoc(FVDocument* doc)
{
    FVDocViewScene::loadDoc(doc);
}

// Compares the tool before and after the base call rather than with the argument, so
// penToolChanged() runs just when the current tool really differs. editToolChanged() runs on every
// call, also when the same tool is armed again.
void FVFixedDocViewScene::setTool(int tool)
{
    // The base arms the tool even when it stays the same (a new seal record, a new image).
    const int old = FVDocViewScene::tool();
    FVDocViewScene::setTool(tool);
    if (old != FVDocViewScene::tool())
        penToolChanged();
    editToolChanged();
}

void FVFixedDocViewScene::createContextMenu()
{
    if (!getDoc())
        return;
    QMenu menu(this);
    const bool full = isFullScreenRead();
    const struct {
        const char* text;
        // A null text stands for a separator. Positive numbers are sent out as a signal, and -1
        // marks the entry handled in this method.
        int entry;
    } entries[] = {
        {"放大", 1}, {"缩小", 2}, {nullptr, 0}, {"单页", 3}, {"单页连续", 4}, {nullptr, 0}, {"实际大小", 5},
        {"适合宽度", 6}, {nullptr, 0}, {"顺时针旋转90°", 7}, {"逆时针旋转90°", 8}, {nullptr, 0},
        {full ? "退出全屏" : "全屏显示", full ? 10 : 9}, {nullptr, 0}, {"清空全部批注", 11}, {"清空区域打印", -1},
        {nullptr, 0}, {"添加至收藏夹", 12}, {"复制超链接", 13},
    };
    for (const auto& e : entries) {
        if (!e.text) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromUtf8(e.text));
        a->setData(e.entry);
    }
    // The menu must outlive this call's result, since the chosen action belongs to it; a menu
    // closed without a choice gives null.
    QAction* chosen = FVExecMenu(&menu, QCursor::pos());
    if (!chosen)
        return;
    const int entry = chosen->data().toInt();
    if (entry > 0) {
        emit rightContextMenu(entry);
    } else {
        clearPrintArea();
    }
}

bool FVFixedDocViewScene::insertHandWriting(int pageNo, int x, int y, int scaleXNum, int scaleYNum, int scaleXDen,
                                            int scaleYDen, int penWidth, const QString& points)
{
    // Passes the values on unchanged and in the same order; the result is false without a
    // handwriting object.
    return m_wacom && m_wacom->insertHandWriting(pageNo, x, y, scaleXNum, scaleYNum, scaleXDen, scaleYDen, penWidth,
                                                 points);
}
