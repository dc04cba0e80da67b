#pragma once
#include "FVDialog.h"

class FVDocAttachedManager;
class FVDocument;
class FVMainWindow;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Chooses what a new link annotation does: jump to a page of this document (0), open a URI (1),
// play an audio (2) or a video (3) resource of the document, or open one of its attachments (4).
class FVLinkAnnotDialog : public FVDialog
{
    Q_OBJECT
public:
    // Built with controls only when the main window's active window shows a fixed-layout document.
    explicit FVLinkAnnotDialog(FVMainWindow* mainWindow);

    // type the action; link the page number or URI as typed; file the chosen resource's id, or for
    // attachments the chosen name's position among the listed (named) attachments. False when the
    // choice points at nothing; a dialog without controls answers false and leaves the outputs.
    bool getLinkAnnot(int& type, QString& link, QString& file);
    void createWindow();
    void initDlgData() {}

    // The attachment manager's index of the listed attachment at `listed`; -1 when none.
    static int attachmentIndex(FVDocAttachedManager* manager, int listed);

    QComboBox* typeBox() const { return m_typeBox; }
    QLineEdit* linkEdit() const { return m_linkEdit; }
    QComboBox* fileBox() const { return m_fileBox; }
    QLabel* hintLabel() const { return m_hintLabel; }
    QPushButton* okButton() const { return m_okButton; }

public slots:
    void slotComboTypeChanged(int index);
    void slotOkClicked();

private:
    // Names of the document's media resources of one type (2 audio, 3 video), in document order.
    QStringList resourceNames(int type) const;

    QPushButton* m_okButton = nullptr;
    QLineEdit* m_linkEdit = nullptr;
    QLabel* m_hintLabel = nullptr;
    FVDocument* m_doc = nullptr;
    QComboBox* m_typeBox = nullptr;
    QComboBox* m_fileBox = nullptr;
};
