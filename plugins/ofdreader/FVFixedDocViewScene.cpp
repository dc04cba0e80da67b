#include "FVFixedDocViewScene.h"
#include "FVDocAnnotManager.h"
#include "FVDocument.h"
#include "FVFileDialog.h"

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
    m_copyShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+C")), this);
    connect(m_copyShortcut, &QShortcut::activated, this, &FVFixedDocViewScene::copyShortCut);
    connect(m_copyShortcut, &QShortcut::activatedAmbiguously, this, &FVFixedDocViewScene::copyShortCut);
}

FVFixedDocViewScene::~FVFixedDocViewScene() = default;

void FVFixedDocViewScene::loadDoc(FVDocument* doc)
{
    FVDocViewScene::loadDoc(doc);
}

void FVFixedDocViewScene::setTool(int tool)
{
    // The base arms the tool even when it stays the same (a new seal record, a new image).
    FVDocViewScene::setTool(tool);
}

void FVFixedDocViewScene::createContextMenu()
{
    if (!getDoc())
        return;
    QMenu menu(this);
    const bool full = isFullScreenRead();
    const struct {
        const char* text;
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
    QAction* chosen = FVExecMenu(&menu, QCursor::pos());
    if (!chosen)
        return;
    const int entry = chosen->data().toInt();
    if (entry > 0) {
        emit rightContextMenu(entry);
    } else if (FVDocAnnotManager* am = getDoc() ? getDoc()->getAnnotManager() : nullptr) {
        am->clearPrintArea();
        updateView(-1);
    }
}

bool FVFixedDocViewScene::insertHandWriting(int pageNo, int x, int y, int width, int height, int sourceWidth,
                                            int sourceHeight, int penWidth, const QString& points)
{
    Q_UNUSED(penWidth) // the pen settings already carry it
    FVDocument* doc = getDoc();
    if (!doc || pageNo < 1 || pageNo > doc->getPageCount())
        return false;
    // A zero canvas with a target size would scale by infinity.
    if ((width != 0 && sourceWidth == 0) || (height != 0 && sourceHeight == 0))
        return false;
    const float sx = width == 0 ? 1.0f : float(width) / float(sourceWidth);
    const float sy = height == 0 ? 1.0f : float(height) / float(sourceHeight);
    const QRect area = getPageArea(pageNo);
    QStringList path;
    QRectF box;
    for (const QString& item : points.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList v = item.split(QLatin1Char(','));
        if (v.size() != 3)
            continue;
        bool okX = false, okY = false, okP = false;
        const int cx = v[0].trimmed().toInt(&okX), cy = v[1].trimmed().toInt(&okY);
        v[2].trimmed().toInt(&okP);
        if (!okX || !okY || !okP)
            continue;
        const QPoint vp(int(cx * sx + area.left() - horizontalScrollBar()->value() + x),
                        int(cy * sy + area.top() - verticalScrollBar()->value() + y));
        const QPointF pagePt = clientViewPosTophysicalPagePos(pageNo, QPointF(vp));
        path << QStringLiteral("%1 %2 %3").arg(path.isEmpty() ? "M" : "L").arg(pagePt.x()).arg(pagePt.y());
        box = box.isNull() ? QRectF(pagePt, QSizeF(0, 0)) : box.united(QRectF(pagePt, QSizeF(0, 0)));
    }
    FVDocAnnotManager* am = doc->getAnnotManager();
    if (path.isEmpty() || !am)
        return false;
    if (path.size() == 1)
        path << QStringLiteral("L %1 %2").arg(box.x()).arg(box.y());
    const bool ok = am->addHandWritingAnnot(path.join(QLatin1Char(' ')), box, pageNo) != 0;
    if (ok)
        updateView(pageNo);
    return ok;
}
