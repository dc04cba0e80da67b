#pragma once
#include "FVDialog.h"

class FVMainWindow;
class QComboBox;
class QLineEdit;
class QListWidget;

// Chooses what a new link annotation does: jump to a page, open a URI, play an audio or
// video resource of the document, or open one of its attachments.
class FVLinkAnnotDialog : public FVDialog
{
    Q_OBJECT
public:
    explicit FVLinkAnnotDialog(FVMainWindow* mainWindow);

    // kind 0 jump, 1 URI, 2 audio, 3 video, 4 attachment; text the page number or URI;
    // resource the chosen resource's id or the attachment's index. False when the chosen kind
    // has nothing to point at.
    bool getLinkAnnot(int& kind, QString& text, QString& resource);

    QComboBox* kindBox() const { return m_kind; }
    QLineEdit* textEdit() const { return m_text; }
    QListWidget* resourceList() const { return m_resources; }

private:
    void fillResources();

    FVMainWindow* m_mainWindow;
    QComboBox* m_kind;
    QLineEdit* m_text;
    QListWidget* m_resources;
};
