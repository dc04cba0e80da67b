/*
 * Builds a dialog's body column and its closing row of buttons. Call newBody first, fill the
 * returned layout, and pass it to endBody last, which adds the buttons and installs the body in
 * the dialog.
 */
#include "FVDialogParts.h"

#include "FVDialog.h"
#include "FVUtil.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMargins>
#include <QPushButton>
#include <QVBoxLayout>

QVBoxLayout* FVDialogParts::newBody(const QMargins& margins)
{
    // The layout belongs to a new widget without a parent; the dialog takes that widget over only
    // in endBody.
    auto* column = new QVBoxLayout(new QWidget);
    column->setContentsMargins(FVUtil_scalePixel(margins.left()), FVUtil_scalePixel(margins.top()),
                               FVUtil_scalePixel(margins.right()), FVUtil_scalePixel(margins.bottom()));
    return column;
}

QPushButton* FVDialogParts::endBody(FVDialog* dlg, QVBoxLayout* body, bool withCancel)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QCoreApplication::translate("FVDialogParts", "确定"));
    ok->setObjectName(QStringLiteral("dlgOK"));
    buttons->addWidget(ok);
    // Through QDialog's virtual accept(): a dialog's own check runs first.
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    if (withCancel) {
        auto* cancel = new QPushButton(QCoreApplication::translate("FVDialogParts", "取消"));
        cancel->setObjectName(QStringLiteral("dlgCancel"));
        buttons->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    }
    body->addLayout(buttons);
    // Fetches the widget made in newBody, so the layout must sit directly on a widget. A central
    // widget set earlier is deleted by this call.
    dlg->setCentralWidget(body->parentWidget());
    return ok;
}
