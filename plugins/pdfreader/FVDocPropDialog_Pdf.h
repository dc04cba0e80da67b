#pragma once
#include "FVDocPropDialogBase.h"

class QComboBox;

// The properties of the PDF window's document, to look at: information, permissions and
// fonts. OK saves a modified document through the window and closes.
class FVDocPropDialog_Pdf : public FVDocPropDialogBase {
    Q_OBJECT
public:
    // window may be null: the pages stay empty. The window is the parent; not owned.
    explicit FVDocPropDialog_Pdf(FVFixedChildFrame* window);

    // The security page's combo boxes in their row order (print, edit, copy, annotate, forms,
    // extract, assemble, sign).
    QList<QComboBox*> permissionBoxes() const { return m_perms; }

public slots:
    void slotOkClicked();

private:
    void createWindow();
    void createDocSafe(FVScrollCentralArea* page);
    void initDlgData();

    QList<QComboBox*> m_perms;
};
