#pragma once
#include "FVPanelView.h"

class FVDocViewScene;
class FVTreeWidget;
class QLabel;
class QTreeWidgetItem;

// The documents and versions of a multi-document OFD file: the one shown is marked, a
// double click opens another through the main window.
class FVMultiDocView : public FVPanelView
{
    Q_OBJECT
public:
    FVMultiDocView(FVDocViewScene* scene, QWidget* parent);

    void onUpdateContent() override;
    FVTreeWidget* tree() const { return m_tree; }

    // The name to open document `docIndex` in `version` (-1: none named) of the file opened as
    // `fileName`: "docIndex"/"docVersion" replaced, other query items kept, nothing at all for
    // the first document in its default version `def`. A local file's own name is kept as text
    // (`localQuery` is the part after its "?"); a URL's query is read as such.
    static QString openName(const QString& fileName, bool isUrl, const QString& localQuery, int docIndex,
                            int version, int def);

public slots:
    void onItemDoubleClicked(QTreeWidgetItem* row, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void initCtrl();

    FVTreeWidget* m_tree = nullptr;
    QLabel* m_title = nullptr;
    FVDocViewScene* m_scene;
};
