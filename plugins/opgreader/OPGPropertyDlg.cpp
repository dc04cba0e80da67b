/*
 * Builds a tabbed editor for four groups of document properties and writes each change straight to
 * the document. A group number from 0 to 3 ties a tab's text, its slots, its page and the
 * document's property map together. The named slots only add that number and pass on to shared
 * bodies. Adding or deleting changes the document first and then rebuilds the page from it, so the
 * rows show what the document holds. Widgets are found again by object name, which makes those
 * names part of the logic.
 */
#include "OPGPropertyDlg.h"

#include "FVInfoLabel.h"
#include "FVScrollCentralArea.h"
#include "FVTinyTabWidget.h"
#include "FVUtil.h"
#include "OPGDocument.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Indexed by group, so the order must match kSlots and the page builders in createWindow. The
// macro only marks the texts for translation; tr() looks them up when the tabs are added.
const char* const kTabTexts[] = {
    QT_TRANSLATE_NOOP("OPGPropertyDlg", "原始属性"), QT_TRANSLATE_NOOP("OPGPropertyDlg", "环境属性"),
    QT_TRANSLATE_NOOP("OPGPropertyDlg", "行为属性"), QT_TRANSLATE_NOOP("OPGPropertyDlg", "主体属性")};

// The member slots of one group, so that its builder connects the group's own slots.
struct GroupSlots {
    // Run when a property row's edit reports editingFinished.
    const char* editing;
    // Run by the add button of the group's box.
    const char* add;
    // Run by the delete button of the group's box.
    const char* del;
};
// SLOT() turns each signature into a string, so a misspelt or renamed slot still compiles and the
// connection fails only at run time.
const GroupSlots kSlots[] = {
    {SLOT(editingFinishedOriginProp()), SLOT(slotAddOriginPropClicked()), SLOT(slotDelOriginPropClicked())},
    {SLOT(editingFinishedEnvProp()), SLOT(slotAddEnvPropClicked()), SLOT(slotDelEnvPropClicked())},
    {SLOT(editingFinishedBehaviourProp()), SLOT(slotAddBehPropClicked()), SLOT(slotDelBehPropClicked())},
    {SLOT(editingFinishedSubjectProp()), SLOT(slotAddSubjPropClicked()), SLOT(slotDelSubjPropClicked())}};

// Finds the input box on the content the page shows now. buildGroup puts exactly one QGroupBox
// into each page, so the first match is the right one. Null while the page has no content, as when
// the dialog was built without a document.
QGroupBox* editGroup(FVScrollCentralArea* page)
{
    return page && page->widget() ? page->widget()->findChild<QGroupBox*>() : nullptr;
}
} // namespace

OPGPropertyDlg::OPGPropertyDlg(OPGDocument* document, QWidget* parent)
    : FVDialog(parent, Qt::WindowFlags()), m_doc(document)
{
    createWindow();
    setFixedSize(FVUtil_scalePixel(830), FVUtil_scalePixel(664));
    setWindowTitle(tr("文档属性"));
    setTitleFontSize(FVUtil_scalePixel(22));
}

void OPGPropertyDlg::createWindow()
{
    auto* central = new QWidget;
    m_tab = new FVTinyTabWidget(nullptr, false);
    m_tab->setTabPosition(2);
    m_tab->setTabSpace(FVUtil_scalePixel(18));
    // A rebuild swaps only the widget inside a page; the pages themselves stay in the tab widget,
    // so the pointers in m_pages remain usable for later lookups.
    for (int g = 0; g < GroupCount; ++g)
        m_pages[g] = new FVScrollCentralArea;
    createOriginProp(m_pages[0]);
    createEnvProp(m_pages[1]);
    createBehaviour(m_pages[2]);
    createSubject(m_pages[3]);
    for (int g = 0; g < GroupCount; ++g)
        m_tab->addTab(m_pages[g], QPixmap(), tr(kTabTexts[g]));

    m_okBtn = new QPushButton(tr("确认"));
    m_okBtn->setObjectName(QStringLiteral("dlgOK"));
    connect(m_okBtn, &QPushButton::clicked, this, &OPGPropertyDlg::slotOkClicked);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(FVUtil_scalePixel(10));
    buttons->addStretch();
    buttons->addWidget(m_okBtn);

    auto* main = new QVBoxLayout;
    main->addWidget(m_tab);
    main->addLayout(buttons);
    main->setContentsMargins(FVUtil_scalePixel(50), FVUtil_scalePixel(10), FVUtil_scalePixel(50),
                             FVUtil_scalePixel(30));
    main->setSpacing(FVUtil_scalePixel(10));
    central->setLayout(main);
    setCentralWidget(central);
}

void OPGPropertyDlg::createOriginProp(FVScrollCentralArea* page) { buildGroup(0, page); }

void OPGPropertyDlg::createEnvProp(FVScrollCentralArea* page) { buildGroup(1, page); }

void OPGPropertyDlg::createBehaviour(FVScrollCentralArea* page) { buildGroup(2, page); }

void OPGPropertyDlg::createSubject(FVScrollCentralArea* page) { buildGroup(3, page); }

// Fills the page from the document's current properties: the input box on top, then one row per
// property. It serves both the first build and each rebuild, so it must not rely on the page being
// empty. Without a document the page is left as it is.
void OPGPropertyDlg::buildGroup(int group, FVScrollCentralArea* page)
{
    if (!page || !m_doc)
        return;
    auto* content = new QWidget(page);
    auto* layout = new QVBoxLayout(content);

    auto* box = new QGroupBox(tr("编辑属性"), content);
    auto* boxLayout = new QVBoxLayout(box);
    auto* input = new QHBoxLayout;
    input->setSpacing(FVUtil_scalePixel(5));
    auto* name = new QLineEdit(box);
    // addClicked and delClicked look up "prop" and "propValue" inside the group box only. A
    // property whose key is itself "prop" gets a row edit of the same name, but that edit sits
    // outside the box and is not mistaken for the input.
    name->setObjectName(QStringLiteral("prop"));
    auto* value = new QLineEdit(box);
    value->setObjectName(QStringLiteral("propValue"));
    input->addWidget(new FVInfoLabel(tr("属性名"), nullptr));
    input->addWidget(name);
    input->addWidget(new FVInfoLabel(tr("属性值"), nullptr));
    input->addWidget(value);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(FVUtil_scalePixel(10));
    buttons->addStretch();
    auto* add = new QPushButton(tr("   添加   "), box);
    add->setObjectName(QStringLiteral("addBtn"));
    auto* del = new QPushButton(tr("  删除  "), box);
    del->setObjectName(QStringLiteral("delBtn"));
    buttons->addWidget(add);
    buttons->addWidget(del);
    boxLayout->addLayout(input);
    boxLayout->addLayout(buttons);
    // String-based connections, because the slot is picked from a table by group number at run
    // time.
    connect(add, SIGNAL(clicked()), this, kSlots[group].add);
    connect(del, SIGNAL(clicked()), this, kSlots[group].del);
    layout->addWidget(box);

    const QMap<QString, QString> props = m_doc->getProperty(group);
    // QMap iterates in key order, so a newly added property can appear in the middle of the rows
    // instead of at the end.
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        auto* label = new FVInfoLabel(it.key(), nullptr);
        label->setFixedWidth(FVUtil_scalePixel(150));
        auto* edit = new QLineEdit(it.value(), content);
        // The object name carries the property key; editingFinished reads it back to know which
        // property to write.
        edit->setObjectName(it.key());
        row->addWidget(label);
        row->addWidget(edit);
        layout->addLayout(row);
        connect(edit, SIGNAL(editingFinished()), this, kSlots[group].editing);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    layout->addStretch();

    // The old content may hold the button whose click is being handled: released later.
    if (QWidget* old = page->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    page->setWidget(content);
}

void OPGPropertyDlg::rebuildGroup(int group)
{
    // The default branch stands for group 3; callers pass 0 to 3.
    switch (group) {
    case 0: createOriginProp(m_pages[0]); break;
    case 1: createEnvProp(m_pages[1]); break;
    case 2: createBehaviour(m_pages[2]); break;
    default: createSubject(m_pages[3]); break;
    }
}

// Relies on sender(), so it must be reached from a slot that a row's edit triggered; called in
// another way it finds no edit and does nothing. The page is not rebuilt, because the row already
// shows the new text and the user may be moving on to the next one.
void OPGPropertyDlg::editingFinished(int group)
{
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit || !m_doc)
        return;
    m_doc->setProperty(group, edit->objectName(), edit->text());
}

void OPGPropertyDlg::addClicked(int group)
{
    QGroupBox* box = editGroup(m_pages[group]);
    auto* name = box ? box->findChild<QLineEdit*>(QStringLiteral("prop")) : nullptr;
    auto* value = box ? box->findChild<QLineEdit*>(QStringLiteral("propValue")) : nullptr;
    // A name is required, but an empty value is accepted and stored as such.
    if (!name || name->text().isEmpty() || !value || !m_doc)
        return;
    m_doc->setProperty(group, name->text(), value->text());
    // The rebuild also replaces the two input fields, so they are empty again for the next entry.
    rebuildGroup(group);
}

// Deletes the property whose name is typed in the input box; there is no row selection, and the
// value field plays no part.
void OPGPropertyDlg::delClicked(int group)
{
    QGroupBox* box = editGroup(m_pages[group]);
    auto* name = box ? box->findChild<QLineEdit*>(QStringLiteral("prop")) : nullptr;
    if (!name || name->text().isEmpty() || !m_doc)
        return;
    m_doc->delProperty(group, name->text());
    rebuildGroup(group);
}

void OPGPropertyDlg::slotOkClicked() { accept(); }

void OPGPropertyDlg::editingFinishedOriginProp() { editingFinished(0); }

void OPGPropertyDlg::editingFinishedEnvProp() { editingFinished(1); }

void OPGPropertyDlg::editingFinishedBehaviourProp() { editingFinished(2); }

void OPGPropertyDlg::editingFinishedSubjectProp() { editingFinished(3); }

void OPGPropertyDlg::slotAddOriginPropClicked() { addClicked(0); }

void OPGPropertyDlg::slotAddEnvPropClicked() { addClicked(1); }

void OPGPropertyDlg::slotAddBehPropClicked() { addClicked(2); }

void OPGPropertyDlg::slotAddSubjPropClicked() { addClicked(3); }

void OPGPropertyDlg::slotDelOriginPropClicked() { delClicked(0); }

void OPGPropertyDlg::slotDelEnvPropClicked() { delClicked(1); }

void OPGPropertyDlg::slotDelBehPropClicked() { delClicked(2); }

void OPGPropertyDlg::slotDelSubjPropClicked() { delClicked(3); }
