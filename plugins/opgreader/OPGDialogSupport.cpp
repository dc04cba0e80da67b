#include "OPGDialogSupport.h"

#include "FVDialog.h"
#include "FVMessageBox.h"
#include "FVUtil.h"

#include <QCoreApplication>

namespace opgdlg {

void placeContent(FVDialog* dlg, QWidget* content, int width, int height, int x, int y)
{
    dlg->resize(FVUtil_scalePixel(width), FVUtil_scalePixel(height));
    // The title bar takes the top of the dialog's own layout; the form sits in the area below.
    auto* area = new QWidget;
    content->setParent(area);
    const int titleHeight = dlg->titleBar() ? dlg->titleBar()->height() : 0;
    content->move(FVUtil_scalePixel(x), qMax(0, FVUtil_scalePixel(y) - titleHeight));
    dlg->setCentralWidget(area);
}

bool refuseEmptyTitle(QWidget* parent, const QString& title)
{
    if (!title.isEmpty())
        return false;
    FVMessageBox::information(parent, QCoreApplication::translate("OPGDialogs", "提示"),
                              QCoreApplication::translate("OPGDialogs", "请输入标题！"), 1024, 1);
    return true;
}

} // namespace opgdlg
