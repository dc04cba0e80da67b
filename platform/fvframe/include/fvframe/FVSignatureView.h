#pragma once
#include "FVPanelView.h"

#include <QStringList>

struct FVSignatureInfo;
class FVDocSignatureManager;
class FVDocViewScene;
class FVTreeWidget;
class QLabel;
class QTreeWidgetItem;

// The document's signatures, verified again with the default seal component on every
// rebuild: vendor, result, signer, time and pages; a click turns to the signature.
class FVSignatureView : public FVPanelView
{
    Q_OBJECT
public:
    FVSignatureView(FVDocViewScene* scene, QWidget* parent);

    void onUpdateContent() override;
    FVTreeWidget* tree() const { return m_tree; }
    // The result line's text for a verdict (an FVSignVerifyState).
    static QString verdictText(int state);

signals:
    void documentSave();

public slots:
    virtual void onItemClicked(QTreeWidgetItem* item, int column);
    // The list covers the whole document: a page change leaves it as it is (so the scene's
    // page signal is not connected here).
    void onCurrentPageChanged() {}
    // Verifies every signature again and lists them.
    virtual void updateSign();

protected:
    FVDocViewScene* scene() const { return m_scene; }
    // Clears the list and verifies every signature again with the default seal component; the
    // manager, or null without a document. Not owned.
    FVDocSignatureManager* clearAndVerify();
    // The row of the manager's signature `index`, its lines as child rows; null leaves it out.
    virtual QTreeWidgetItem* signatureRow(int index, const FVSignatureInfo& s);
    // A row showing `head` above one child row per line. Owned by the caller.
    static QTreeWidgetItem* newSignRow(const QString& head, const QStringList& lines);
    // Set while the list is built: verification signals that ask for a refresh then change nothing.
    bool m_building = false;
    void resizeEvent(QResizeEvent* event) override;
    // A row the panel's width cuts shows its whole text as tool tip.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initCtrl();

    FVTreeWidget* m_tree = nullptr;
    QLabel* m_title = nullptr;
    FVDocViewScene* m_scene;
};
