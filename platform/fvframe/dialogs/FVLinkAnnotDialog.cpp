/*
 * Asks for the action of a link annotation: a jump to a page, a URI, an audio, a video or an
 * attachment. The index in the type box is the action's type throughout, and for audio (2) and
 * video (3) also the type of the matching resources, so the order of its items must not change.
 * slotComboTypeChanged refits the input fields to the chosen type, slotOkClicked checks the link
 * text before accepting, and getLinkAnnot hands out the choice. An attachment comes out as its
 * place in the list, which attachmentIndex turns into the manager's index.
 */
#include "FVLinkAnnotDialog.h"

#include "FVDocAttachedManager.h"
#include "FVDocument_Ofd.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVThemeManager.h"
#include "FVUtil.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

int s(int n)
{
    return FVUtil_scalePixel(n);
}

// These texts also act as markers: the file box shows them translated when there is nothing to
// choose, and getLinkAnnot compares against the same translation to refuse them.
const char* const kNoAudio = "文档内没有音频文件";
const char* const kNoVideo = "文档内没有视频文件";
const char* const kNoAttachment = "文档内没有附件";

// Resources are known only for FVDocument_Ofd; another kind of document, or none, gives an empty
// list.
QList<FVResourceInfo> resourcesOf(FVDocument* doc)
{
    auto* ofd = qobject_cast<FVDocument_Ofd*>(doc);
    return ofd ? ofd->getResourceInfo() : QList<FVResourceInfo>();
}

} // namespace

FVLinkAnnotDialog::FVLinkAnnotDialog(FVMainWindow* mainWindow) : FVDialog(mainWindow)
{
    if (FVTheme* theme = FVThemeManager::instance()->theme())
        FVTool::setModelSkin(this, theme->resource(QStringLiteral("dialog/dialog.qss")));
    auto* window = mainWindow ? qobject_cast<FVFixedChildFrame*>(mainWindow->activeMdiChild()) : nullptr;
    // Without an active document window the dialog gets no widgets, and getLinkAnnot returns false
    // when m_typeBox is null.
    if (!window)
        return;
    m_doc = window->getDoc();
    createWindow();
    setFixedSize(s(340), s(280));
    setWindowTitle(tr("链接"));
}

void FVLinkAnnotDialog::createWindow()
{
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(s(30), 0, s(30), s(30));
    layout->setSpacing(s(10));
    auto* gridRow = new QHBoxLayout;
    auto* grid = new QGridLayout;
    // Only columns 1 and 2 hold widgets; the others are empty and take their share of the width as
    // margins.
    const int stretches[] = {1, 2, 4, 1, 2, 1};
    for (int c = 0; c < 6; ++c)
        grid->setColumnStretch(c, stretches[c]);

    m_typeBox = new QComboBox(central);
    m_typeBox->addItems({tr("本文档内跳转"), tr("打开或者访问一个URI链接"), tr("播放一段音频"), tr("播放一段视频"),
                         tr("打开本文档附件")});
    m_linkEdit = new QLineEdit(central);
    // The design's width is wider than the dialog; it may shrink to fit.
    m_linkEdit->setMaximumWidth(s(407));
    m_hintLabel = new QLabel(central);
    m_fileBox = new QComboBox(central);
    m_fileBox->setEnabled(false);
    const QString boxStyle =
        QStringLiteral("QDialog QComboBox{min-width:%1;max-width:%2;}QComboBox QAbstractItemView::item{height:25px;}")
            .arg(s(222))
            .arg(s(222));
    for (QComboBox* box : {m_typeBox, m_fileBox}) {
        box->setStyleSheet(boxStyle);
        // A QStyledItemDelegate lets the popup follow the item height set in the style sheet; the
        // box owns it.
        box->setItemDelegate(new QStyledItemDelegate(box));
    }
    grid->addWidget(new QLabel(tr("动作"), central), 0, 1);
    grid->addWidget(m_typeBox, 0, 2);
    grid->addWidget(new QLabel(tr("链接"), central), 1, 1);
    grid->addWidget(m_linkEdit, 1, 2);
    grid->addWidget(m_hintLabel, 2, 2);
    grid->addWidget(new QLabel(tr("文件"), central), 3, 1);
    grid->addWidget(m_fileBox, 3, 2);
    gridRow->addLayout(grid);
    layout->addLayout(gridRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(s(5));
    buttons->addStretch();
    m_okButton = new QPushButton(tr("确定"), central);
    m_okButton->setObjectName(QStringLiteral("dlgOK"));
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    setCentralWidget(central);

    connect(m_okButton, &QPushButton::clicked, this, &FVLinkAnnotDialog::slotOkClicked);
    connect(m_typeBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FVLinkAnnotDialog::slotComboTypeChanged);
    // Adding the items made index 0 current before the signal was connected, so the first setup
    // has to be called by hand.
    slotComboTypeChanged(0);
}

// Names of the resources of one type, in the document's order. Equal names are all listed.
QStringList FVLinkAnnotDialog::resourceNames(int type) const
{
    QStringList names;
    for (const FVResourceInfo& r : resourcesOf(m_doc))
        if (r.type == type)
            names << r.name;
    return names;
}

void FVLinkAnnotDialog::slotComboTypeChanged(int index)
{
    QString hint;
    // Emptied for each type, so a page or URI action leaves no file name behind in the box.
    m_fileBox->clear();
    switch (index) {
    case 0: {
        const int count = m_doc ? m_doc->getPageCount() : 0;
        hint = tr("（请输入1-%1范围内文档页码）").arg(count);
        // setValidator does not delete the validator it replaces; without this, one more would
        // stay with the line edit at each change of type.
        delete m_linkEdit->validator();
        // For a document of 12 pages this accepts 1 to 12; "0" can be typed but does not count as
        // acceptable input.
        m_linkEdit->setValidator(new QIntValidator(1, count, m_linkEdit));
        m_linkEdit->setEnabled(true);
        m_fileBox->setEnabled(false);
        break;
    }
    case 1:
        hint = tr("（请输入网址）");
        delete m_linkEdit->validator();
        // The page validator would let only digits through, so a URI needs it gone.
        m_linkEdit->setValidator(nullptr);
        m_linkEdit->setEnabled(true);
        m_fileBox->setEnabled(false);
        break;
    case 2:
    case 3: {
        m_linkEdit->setEnabled(false);
        m_fileBox->setEnabled(true);
        const QStringList names = resourceNames(index);
        if (names.isEmpty())
            m_fileBox->addItem(tr(index == 2 ? kNoAudio : kNoVideo));
        else
            m_fileBox->addItems(names);
        break;
    }
    case 4: {
        m_linkEdit->setEnabled(false);
        m_fileBox->setEnabled(true);
        FVDocAttachedManager* am = m_doc ? m_doc->getAttachedManager() : nullptr;
        const int count = am ? am->attachmentCount() : 0;
        for (int i = 0; i < count; ++i) {
            const QString name = am->attachmentInfo(i).fileName;
            // Attachments without a name are left out, so a place in the box can differ from the
            // manager's index; attachmentIndex repeats this rule and must change with it.
            if (!name.isEmpty())
                m_fileBox->addItem(name);
        }
        if (m_fileBox->count() == 0)
            m_fileBox->addItem(tr(kNoAttachment));
        break;
    }
    default:
        break;
    }
    m_hintLabel->setText(hint);
    // Text typed for one type does not carry over: a page number would otherwise turn up as a URI.
    m_linkEdit->clear();
}

// Returns whether the choice is usable. The arguments may have been written even when it returns
// false. For audio and video, `file` gets the resource's id, or keeps the caller's value when
// nothing matches; for an attachment it gets the position in the box, counted from 0.
bool FVLinkAnnotDialog::getLinkAnnot(int& type, QString& link, QString& file)
{
    if (!m_typeBox)
        return false;
    link = m_linkEdit->text();
    type = m_typeBox->currentIndex();
    if (type == 4) {
        file = QString::number(m_fileBox->currentIndex());
    } else {
        // An audio and a video may share a name: the chosen action's kind decides.
        const QString name = m_fileBox->currentText();
        for (const FVResourceInfo& r : resourcesOf(m_doc))
            if (r.name == name && r.type == type) {
                file = QString::number(r.id);
                // The first of several resources with the same name and type wins.
                break;
            }
    }
    const QString current = m_fileBox->currentText();
    switch (type) {
    case 0:
    case 1:
        return !link.isEmpty();
    case 2:
    case 3:
        return current != tr(kNoVideo) && current != tr(kNoAudio);
    case 4:
        return current != tr(kNoAttachment);
    default:
        return true;
    }
}

// The file box is not checked here: a dialog showing one of the "nothing found" texts can be
// accepted, and getLinkAnnot then returns false.
void FVLinkAnnotDialog::slotOkClicked()
{
    const int type = m_typeBox->currentIndex();
    if ((type == 0 || type == 1) && m_linkEdit->text().isEmpty()) {
        FVMessageBox::information(this, tr("提示"), tr("URI或者跳转页码不能为空！"), 0x400, 1);
        return;
    }
    // Text set from outside bypasses the validator; a link to no page is refused as well.
    if (type == 0 && !m_linkEdit->hasAcceptableInput()) {
        // Fetched again only for the message; the test itself uses the validator's range from the
        // last change of type.
        const int count = m_doc ? m_doc->getPageCount() : 0;
        FVMessageBox::information(this, tr("提示"), tr("请输入1-%1范围内文档页码！").arg(count), 0x400, 1);
        return;
    }
    // Called in any other way than by the button's click, the slot runs the checks but leaves the
    // dialog open.
    if (sender() == m_okButton)
        accept();
}

// Turns a position in the file box into the manager's index by counting only named attachments.
// With the names "a", "" and "b", position 1 skips the unnamed one and gives index 2. The result
// is -1 for a negative or too large position and for a null manager.
int FVLinkAnnotDialog::attachmentIndex(FVDocAttachedManager* manager, int listed)
{
    const int count = manager ? manager->attachmentCount() : 0;
    for (int i = 0, seen = 0; i < count && listed >= 0; ++i) {
        if (manager->attachmentInfo(i).fileName.isEmpty())
            continue;
        if (seen++ == listed)
            return i;
    }
    return -1;
}
