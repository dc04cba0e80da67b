// The view's context menu, the window's other context menus, the document link and the basic
// tool switches.
#include "FVEditPicture.h"
#include "FVDocAnnotManager.h"
#include "FVDocObjectManager_Ofd.h"
#include "FVDocViewScene.h"
#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVMenuStyle.h"
#include "FVGlobalManager.h"
#include "FVMessageBox.h"
#include "FVUtil.h"
#include "Log.h"
#include "OfdChildFrame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPixmap>
#include <QUrl>
#include <cmath>

// Clears annotations, builds the window's context menus and switches between the move, select,
// text and picture tools. A tool switch keeps two numbers in step, the view's tool and the
// window's m_toolMode, then refreshes the buttons and resets the annotation mask. Placing a
// picture takes several steps: triggeredObject checks the chosen file and arms the placing tool,
// onAddImageObject puts the picture into the document, and onObjectFinished goes back to text
// editing.
void OfdChildFrame::triggeredClearAnnot()
{
    const int answer = FVMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("您确定删除所有批注吗？"),
                                                 FVMessageBox::Yes | FVMessageBox::No, FVMessageBox::Information);
    // Both tests come before the first change, so any answer but Yes leaves annotations, view and
    // log as they were.
    if (answer != FVMessageBox::Yes || !m_document)
        return;
    if (FVDocAnnotManager* am = m_document->getAnnotManager())
        am->removeAllAnnots(0);
    if (m_viewScene) {
        m_viewScene->setMaskAnnotVisible(ANNOT_NONE, false);
        m_viewScene->updateView(-1);
    }
    Log::instance()->info(13, QStringLiteral("清空所有批注"));
}

// Builds the four menus and keeps them in members. Menus and actions are children of the window
// and are destroyed with it.
void OfdChildFrame::createRightMenu()
{
    // The action's parent is the window and not the menu, so one action can sit in several menus.
    // An invalid QVariant as data leaves the action without any.
    auto addAction = [this](QMenu* menu, const QString& text, const QVariant& data, void (OfdChildFrame::*slot)()) {
        auto* a = new QAction(text, this);
        if (data.isValid())
            a->setData(data);
        connect(a, &QAction::triggered, this, slot);
        menu->addAction(a);
        return a;
    };
    m_signMenu = new QMenu(this);
    // The three signature entries share one slot and differ only in their data, 1, 2 and 3, so
    // these numbers must stay distinct.
    addAction(m_signMenu, QStringLiteral("签章验证"), 1, &OfdChildFrame::onRightSignMenuEvent);
    addAction(m_signMenu, QStringLiteral("在线验证"), 2, &OfdChildFrame::onRightSignMenuEvent);
    m_revokeSignAction = addAction(m_signMenu, QStringLiteral("撤销签章"), 3, &OfdChildFrame::onRightSignMenuEvent);

    m_annotCtxMenu = new QMenu(this);
    addAction(m_annotCtxMenu, QStringLiteral("属性设置"), QVariant(), &OfdChildFrame::onAnnotPropSettingMenuEvent);
    // This one action is put into three menus, so a change to its text or enabled state shows in
    // all of them.
    QAction* del = addAction(m_annotCtxMenu, QStringLiteral("删除"), 1, &OfdChildFrame::onDelAnnotMenuEvent);
    m_deleteAnnotMenu = new QMenu(this);
    m_deleteAnnotMenu->addAction(del);

    m_applySignMenu = new QMenu(this);
    addAction(m_applySignMenu, QStringLiteral("应用签名"), 1, &OfdChildFrame::onUsedSignMenuEvent);
    m_applySignMenu->addAction(del);

    const QString style = FVMenu_styleSheet(30, false);
    for (QMenu* m : {m_signMenu, m_annotCtxMenu, m_deleteAnnotMenu, m_applySignMenu})
        m->setStyleSheet(style);
}

// ---------------------------------------------------------------- tools

// Makes `tool` the view's tool and `mode` the window's tool mode, and refreshes the tool buttons.
void OfdChildFrame::setTool(int tool, int mode)
{
    if (m_viewScene)
        m_viewScene->setTool(tool);
    // The mode is stored even when there is no view, and before the buttons are refreshed.
    m_toolMode = mode;
    updateMouseBtn();
    if (m_viewScene)
        m_viewScene->setMaskAnnotVisible(ANNOT_NONE, false);
}

void OfdChildFrame::onMoveaction()
{
    setTool(0, 0);
    if (m_viewScene)
        m_viewScene->updateView(-1);
}

// Tool 35 goes back to the move tool, 0 with mode 0; any other tool, or no view, leads to 35 with
// mode 36.
void OfdChildFrame::toggleEditText()
{
    if (m_viewScene && m_viewScene->tool() == 35)
        onMoveaction();
    else
        setTool(35, 36);
}

void OfdChildFrame::onSelectaction()
{
    setTool(3, 1);
    if (m_viewScene)
        m_viewScene->updateView(-1);
}

void OfdChildFrame::onObjectFinished()
{
    setTool(35, 36);
    if (m_viewScene)
        m_viewScene->updateView(-1);
}

// The kind is not the tool number: 35 sets tool 36 with mode 37, 36 sets tool 37 with mode 38, and
// 37 returns to tool 35 with mode 36. Other kinds only refresh the buttons and the mask.
void OfdChildFrame::triggeredObject(int kind)
{
    if (kind == 35) {
        if (m_viewScene)
            m_viewScene->setTool(36);
        m_toolMode = 37;
    } else if (kind == 36) {
        const QString path = getOpenFileName(this, "选择图片", FVGlobalManager::instance()->lastOpenFilePath(),
                                             QStringLiteral("图片(*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"));
        // A picture refused from its header never reaches the placing tool.
        if (!path.isEmpty() && m_viewScene && FVEditPicture::acceptOrTell(this, path)) {
            // Tool and mode change only once a picture is accepted; a cancelled dialog keeps the
            // former tool.
            m_viewScene->setImageObjectPath(path);
            m_viewScene->setTool(37);
            m_toolMode = 38;
        }
    } else if (kind == 37) {
        if (m_viewScene)
            m_viewScene->setTool(35);
        m_toolMode = 36;
    }
    updateMouseBtn();
    if (m_viewScene)
        m_viewScene->setMaskAnnotVisible(ANNOT_NONE, false);
}

// The busy mark is left alone: it covers a remote download, not this command.
void OfdChildFrame::onAddImageObject(QPointF pos, int page, QPixmap* image, QString path)
{
    if (m_document) {
        // Rounds to whole units with halves going up: 10.5 becomes 11 and -2.5 becomes -2.
        const QPointF at(std::floor(pos.x() + 0.5), std::floor(pos.y() + 0.5));
        // The cast gives null for another kind of object manager, and then nothing is added.
        if (auto* objects = qobject_cast<FVDocObjectManager_Ofd*>(m_document->getObjectManager()))
            objects->addImageObject(page, at, path);
        if (m_viewScene)
            m_viewScene->updateView(page);
    }
    // This method owns the pixmap and frees it on every path, even without a document. The picture
    // itself is added from path, so a caller must not use image afterwards.
    delete image;
}
