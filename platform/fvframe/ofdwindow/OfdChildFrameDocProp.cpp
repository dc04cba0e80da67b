// The properties command of the OFD window: the document properties dialog, then the validity
// period checked again, since the dialog may have changed it.
#include "FVDocPropDialog.h"
#include "FVDocument.h"
#include "OfdChildFrame.h"

#include <QDate>

void OfdChildFrame::on_appmenu_docproperty_clicked()
{
    FVDocument* doc = getDoc();
    if (!doc)
        return;
    FVDocPropDialog dlg(this);
    if (!dlg.doModel())
        return;
    const QDate start = doc->getDocProperty(QStringLiteral("PermsValidPriodStart"), -1, true).toDate();
    const QDate end = doc->getDocProperty(QStringLiteral("PermsValidPriodEnd"), -1, true).toDate();
    const QDate today = QDateTime::currentDateTime().date();
    if ((start.isValid() && start > today) || (end.isValid() && end < today))
        showValidityNotice(start, end);
}
