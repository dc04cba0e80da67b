/*
 * Adds the compare button to a ribbon and carries out the compare command. The command asks for
 * two paths, checks and unlocks both files, clears the windows that cannot share their document,
 * and then opens the comparison window. Windows whose document the comparison took up hand it over
 * only after loading has succeeded. Failure texts are gathered in one string and shown at the end,
 * except for a window that refuses to close, which is reported on the spot.
 */
#include "FVCOMPARE.h"

#include "FVChildFrame.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVNavigationBar.h"
#include "FVRibbonBar.h"
#include "FVRibbonControl.h"
#include "FVThemeManager.h"
#include "FVTitleBar.h"
#include "InputFromFileDialog.h"
#include "TwinsDoc.h"
#include "compareChildFrame.h"

#include <QAbstractButton>
#include <QPixmap>

FVCOMPARE::FVCOMPARE(FVMainWindow* mainWindow) : FVReaderPlugin(mainWindow, {}) {}

FVCOMPARE::~FVCOMPARE() = default;

QString FVCOMPARE::icon() { return QStringLiteral("home/compare.svg"); }

QString FVCOMPARE::text() { return tr("文件对比"); }

void FVCOMPARE::createControl(const QString& id, FVRibbonBar* bar, FVChildFrame*)
{
    // Every control id other than the anchor's is ignored, so the button is added only when the
    // anchor's own id comes in.
    if (id != QLatin1String("annot_button_display_mask") || !bar)
        return;
    auto* anchor = bar->control(id);
    if (!anchor)
        return;
    FVRibbonPage* page = nullptr;
    // Climbs from the anchor to the nearest enclosing ribbon page, ending with null when no
    // ancestor is one.
    for (QObject* p = anchor->parent(); p && !page; p = p->parent())
        page = qobject_cast<FVRibbonPage*>(p);
    if (!page)
        return;
    FVRibbonGroup* group = page->addGroup(QString());
    const QPixmap pixmap(FVThemeManager::instance()->theme()->resource(QStringLiteral("compare.svg")));
    FVRibbonControl* button = group->addAction(tr("文件对比"), pixmap, Qt::ToolButtonTextUnderIcon);
    button->setObjectName(QStringLiteral("modify_button_compareofd"));
    connect(qobject_cast<QAbstractButton*>(button->contentWidget()), &QAbstractButton::clicked, this,
            &FVCOMPARE::funcBtnClicked);
}

void FVCOMPARE::funcBtnClicked()
{
    if (!mainWindow())
        return;
    auto* source = qobject_cast<FVFixedChildFrame*>(mainWindow()->activeMdiChild());
    // Only the active window is tested here; a changed document in another window goes through
    // closeWindowOf further down.
    if (source && source->getDoc() && source->getDoc()->isDocModifyed()) {
        FVMessageBox::information(mainWindow(), tr("错误"), tr("文档已修改，请先保存!"), FVMessageBox::Ok, 1);
        return;
    }
    InputFromFileDialog dialog(mainWindow());
    if (source)
        dialog.setFileName(source->currentFile());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString sourcePath = dialog.fileName();
    const QString comparedPath = dialog.saveFileName();
    // Both files are checked, and a locked one unlocked, before any window gives way to the
    // comparison: a password not given leaves every window as it was.
    QString failure;
    // The first failure ends the loop, so the user is not asked about the second file when the
    // first cannot be used.
    for (const QString& path : {sourcePath, comparedPath}) {
        const QString why = TwinsDoc::unlockForCompare(path, mainWindow());
        if (!why.isEmpty()) {
            failure = TwinsDoc::openFailureText(path, why);
            break;
        }
    }
    // Each step runs only if the one before succeeded. A refused close leaves the failure text
    // empty because closeWindowOf has already told the user, so no second box follows. A failed
    // opening without a text of its own gets the general message.
    if (failure.isEmpty() && closeWindowKeepingSharedOf(comparedPath) && closeWindowKeepingSharedOf(sourcePath)
        && !openComparison(sourcePath, comparedPath, dialog.compareType(), &failure) && failure.isEmpty())
        failure = tr("文档打开失败!");
    // Reached on success and failure alike once the files have been checked, and placed after the
    // opening so that unlocked documents are still held while it loads them.
    TwinsDoc::releaseUnlocked();
    if (!failure.isEmpty())
        FVMessageBox::information(mainWindow(), tr("错误"), failure, FVMessageBox::Ok, 1);
}

bool FVCOMPARE::closeWindowOf(const QString& path)
{
    FVChildFrame* window = mainWindow()->findChildFrame(path);
    FVNavigationBar* tabs = mainWindow()->titleBar() ? mainWindow()->titleBar()->naviBar() : nullptr;
    FVTitleBarTabItem* item = (window && tabs) ? tabs->findItem(window) : nullptr;
    // No window, no tab bar or no tab for the window counts as success, since there is nothing to
    // close; only a refused removal gives false.
    if (!item || tabs->removeTab(item))
        return true;
    FVMessageBox::information(mainWindow(), tr("错误"), tr("已打开的文档，关闭失败!"), FVMessageBox::Ok, 1);
    return false;
}

bool FVCOMPARE::closeWindowKeepingSharedOf(const QString& path)
{
    auto* window = qobject_cast<FVFixedChildFrame*>(mainWindow()->findChildFrame(path));
    FVDocument* doc = window ? window->getDoc() : nullptr;
    // The window stays only if its document is unchanged and is the very object the document
    // manager holds for this path. Otherwise it has to close before the comparison opens.
    if (doc && !doc->isDocModifyed() && doc == FVDocManager::instance()->getDoc(path.trimmed()))
        return true;
    return closeWindowOf(path);
}

void FVCOMPARE::handOverWindowsOf(compareChildFrame* comparison, const QStringList& paths)
{
    TwinsDoc* pair = comparison->twinsDoc;
    for (const QString& path : paths) {
        auto* window = qobject_cast<FVFixedChildFrame*>(mainWindow()->findChildFrame(path));
        FVDocument* doc = window ? window->getDoc() : nullptr;
        // Compares object identity, not paths: a window whose document the pair did not take up
        // keeps it.
        if (doc && pair && (doc == pair->leftDoc || doc == pair->rightDoc))
            pair->adopt(window->handOverDocument());
    }
}

bool FVCOMPARE::openComparison(const QString& source, const QString& compared, int kind, QString* failure)
{
    auto* window = new compareChildFrame(mainWindow());
    // On failure the text is fetched before the window is scheduled for deletion, and no existing
    // window has given up its document yet.
    if (!window->loadFile(source, compared, kind)) {
        *failure = window->loadFailure();
        window->deleteLater();
        return false;
    }
    // Opened without a second opening (nor password) of what a window already showed: only now
    // do those windows give way.
    handOverWindowsOf(window, {source, compared});
    mainWindow()->addChildFrame(window, true);
    return true;
}

// C linkage keeps the exported name unmangled, so that it can be looked up by name.
extern "C" Q_DECL_EXPORT FVAbstractPlugin* loadPlugin(FVMainWindow* mainWindow) { return new FVCOMPARE(mainWindow); }
