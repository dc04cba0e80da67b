#ifndef OPGPROPERTYDLG_H
#define OPGPROPERTYDLG_H

#include "FVDialog.h"

#include <QPointer>

class FVScrollCentralArea;
class FVTinyTabWidget;
#include "OPGDocument.h"
class QPushButton;

// "文档属性": the package's four property groups, one tab each. Every edit, addition and
// deletion reaches the package at once; there is nothing to cancel and OK only closes.
class OPGPropertyDlg : public FVDialog {
    Q_OBJECT
public:
    // document: the package window's document (not owned; null leaves the tabs empty);
    // parent: the package window.
    OPGPropertyDlg(OPGDocument* document, QWidget* parent);

private slots:
    void slotOkClicked();
    void editingFinishedOriginProp();
    void editingFinishedEnvProp();
    void editingFinishedBehaviourProp();
    void editingFinishedSubjectProp();
    void slotAddOriginPropClicked();
    void slotAddEnvPropClicked();
    void slotAddBehPropClicked();
    void slotAddSubjPropClicked();
    void slotDelOriginPropClicked();
    void slotDelEnvPropClicked();
    void slotDelBehPropClicked();
    void slotDelSubjPropClicked();

private:
    enum { GroupCount = 4 };

    void createWindow();
    void createOriginProp(FVScrollCentralArea* page);
    void createEnvProp(FVScrollCentralArea* page);
    void createBehaviour(FVScrollCentralArea* page);
    void createSubject(FVScrollCentralArea* page);

    // The family's shared bodies; group is 0 to 3.
    void buildGroup(int group, FVScrollCentralArea* page);
    void rebuildGroup(int group);
    void editingFinished(int group);
    void addClicked(int group);
    void delClicked(int group);

    QPointer<OPGDocument> m_doc;
    FVTinyTabWidget* m_tab = nullptr;
    QPushButton* m_okBtn = nullptr;
    FVScrollCentralArea* m_pages[GroupCount] = {};
};

#endif
