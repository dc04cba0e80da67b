/*
 * Holds the parts of the page dialogs that need no access to a particular form: finding the active
 * document and its page count, the common skin, the refusal notice and the choice of a source
 * file. Nothing is stored here; the active child window is looked up on each call.
 */
#include "FVPageDlgSupport.h"

#include "FVDialog.h"
#include "FVFileDialog.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QFileInfo>

namespace pagedlg {

// The count is asked by method name, so it works for any kind of child window, while
// activeDocument below accepts fixed-layout ones only. A count above 0 therefore does not promise
// a document there.
int activePageCount(FVMainWindow* mainWindow)
{
    FVChildFrame* child = mainWindow ? mainWindow->activeMdiChild() : nullptr;
    return child ? child->dynamicCall(QStringLiteral("getPageCount"), {}).toInt() : 0;
}

FVDocument* activeDocument(FVMainWindow* mainWindow)
{
    auto* frame = qobject_cast<FVFixedChildFrame*>(mainWindow ? mainWindow->activeMdiChild() : nullptr);
    return frame ? frame->getDoc() : nullptr;
}

void applyDialogSkin(FVDialog* dlg, QPushButton* ok, QPushButton* cancel)
{
    FVTool::setModelSkin(dlg, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
    // A widget's own sheet takes precedence over an ancestor's, so a height rule in the dialog
    // skin cannot override the fixed button height.
    const QString sheet = QStringLiteral("min-height:%1px;max-height:%2px;")
                              .arg(FVUtil_scalePixel(34))
                              .arg(FVUtil_scalePixel(34));
    for (QPushButton* b : {ok, cancel}) {
        b->setFixedSize(FVUtil_scalePixel(94), FVUtil_scalePixel(34));
        b->setStyleSheet(sheet);
    }
}

void refusePosition(QWidget* parent)
{
    FVMessageBox::information(parent, QObject::tr("错误"), QObject::tr("请指定插入位置！"), 0x400, 1);
}

bool offersPartialRange(const QString& path)
{
    // suffix() is the part after the last dot: "a.b.PDF" offers a range, "a.pdf.png" does not.
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("ofd"), Qt::CaseInsensitive) == 0
           || suffix.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

QString pickSourceFile(QWidget* parent)
{
    return getOpenFileName(parent, "打开文件", QString(),
                           QObject::tr("文件(*.ofd *.pdf *.jpg *.png *.tif *.tiff)"), nullptr);
}

} // namespace pagedlg
