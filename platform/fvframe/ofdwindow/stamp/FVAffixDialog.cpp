/*
 * Shows the stored name stamps, previews the selected one, adds and deletes stamps, and hands out
 * the chosen one with its size and signing options. Two lists run in parallel: m_entries holds the
 * stored form of each stamp and m_affixes the decoded record, and a tree item carries the index
 * into both. Each change must therefore touch both lists at the same position before save turns
 * them back into entries. Selecting an item copies its record to m_current, from which the
 * preview, the millimetre fields and getAffiInfo are all drawn.
 */
#include "FVAffixDialog.h"

#include "FVAddAffixDialog.h"
#include "FVDocument.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPushButton.h"
#include "FVStampWidgets.h"
#include "FVThemeManager.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

int S(int n) { return FVUtil_scalePixel(n); }

// Integer attribute: text that is no integer gives 0.
int intOf(const QString& text) { return text.toInt(); }

// Any integer other than 0 counts as on. "1" and "2" give true, while "0", an empty text and
// "true" give false.
bool flagOf(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && v != 0;
}

QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

FVAffixDialog::FVAffixDialog(FVMainWindow* mainWindow)
    : FVDialog(mainWindow, Qt::WindowFlags()), m_mainWindow(mainWindow),
      m_library(QStringLiteral("stamp/affix/"), QStringLiteral("affixlist.xml"), QStringLiteral("affix"),
                tr("署名章列表文件已损坏，已备份为 affixlist.xml.bak"))
{
    FVFixedChildFrame* window = stampwidgets::prepareDialog(this, mainWindow);
    // Without a window no control is built, and getAffiInfo allows for that by testing its check
    // boxes for null.
    if (!window)
        return;
    m_doc = window->getDoc();
    // The controls must exist before initDlgData, which fills the tree and the preview.
    createWindow();
    initDlgData();
    setFixedSize(S(500), S(580));
    setWindowTitle(tr("署名章管理"));
}

FVAffixDialog::~FVAffixDialog() = default;

void FVAffixDialog::createWindow()
{
    auto* central = new QWidget;
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(S(30), S(10), S(30), S(30));
    root->setSpacing(S(10));

    m_addButton = stampwidgets::iconButton(QStringLiteral("panel/nav_add.svg"), tr("创建署名章"));
    m_deleteButton = stampwidgets::iconButton(QStringLiteral("panel/nav_delete.svg"), tr("删除署名章"));
    root->addLayout(stampwidgets::headerRow(tr("选择署名章"), m_addButton, m_deleteButton, 9));

    auto* listRow = new QHBoxLayout;
    m_list = new FVTreeWidget;
    m_list->setColumnCount(1);
    m_list->header()->hide();
    listRow->addWidget(m_list, 1);
    m_preview = stampwidgets::previewSquare(200);
    auto* previewBox = new QVBoxLayout;
    previewBox->setContentsMargins(S(30), S(30), S(30), S(30));
    previewBox->addWidget(m_preview);
    listRow->addLayout(previewBox);
    root->addLayout(listRow);

    auto* hint = new QLabel(tr("选择印章(预览日期为显示样例，实际以盖章时间为准)"));
    hint->setEnabled(false);
    root->addWidget(hint);

    auto* sizeRow = new QHBoxLayout;
    m_keepRatio = new QCheckBox(tr("等比例"));
    sizeRow->addWidget(m_keepRatio);
    sizeRow->addStretch();
    auto makeField = [this]() {
        auto* e = new QLineEdit;
        e->setStyleSheet(
            QStringLiteral("QDialog QLineEdit{background-color:white;min-width:%1px;max-width:%1px;}").arg(S(60)));
        e->setValidator(new QIntValidator(1, 209, e));
        e->setMaxLength(3);
        // Matches the unchecked ratio box; slotScaleState enables the fields when it is ticked.
        e->setEnabled(false);
        return e;
    };
    m_width = makeField();
    m_height = makeField();
    m_width->setObjectName(QStringLiteral("affixWidth"));
    m_height->setObjectName(QStringLiteral("affixHeight"));
    sizeRow->addWidget(new QLabel(tr("　宽：")));
    sizeRow->addWidget(m_width);
    sizeRow->addWidget(new QLabel(QStringLiteral(" mm")));
    sizeRow->addWidget(new QLabel(tr("　高：")));
    sizeRow->addWidget(m_height);
    sizeRow->addWidget(new QLabel(QStringLiteral(" mm")));
    root->addLayout(sizeRow);

    auto* signRow = new QHBoxLayout;
    m_applySign = new QCheckBox(tr("应用签名"));
    m_applySign->setFixedHeight(30);
    signRow->addWidget(m_applySign);
    signRow->addStretch();
    m_signModeLabel = new QLabel(tr("签名模式"));
    m_signMode = new QComboBox;
    m_signMode->addItem(tr("使用现有印章"));
    // Hidden to match the unchecked signing box; slotStateChanged shows both together.
    m_signModeLabel->hide();
    m_signMode->hide();
    signRow->addWidget(m_signModeLabel);
    signRow->addWidget(m_signMode);
    signRow->addStretch();
    root->addLayout(signRow);

    m_okButton = new QPushButton(tr("确定"));
    root->addLayout(stampwidgets::okRow(m_okButton));
    setCentralWidget(central);
    stampwidgets::settleDefaultButton(this);

    connect(m_addButton, &QPushButton::clicked, this, &FVAffixDialog::onAddAffix);
    connect(m_deleteButton, &QPushButton::clicked, this, &FVAffixDialog::onDeleteAffix);
    connect(m_applySign, &QCheckBox::stateChanged, this, &FVAffixDialog::slotStateChanged);
    connect(m_keepRatio, &QCheckBox::stateChanged, this, &FVAffixDialog::slotScaleState);
    // Only the width drives the other field. A height typed by hand leaves the width alone and
    // stands until the width changes again.
    connect(m_width, &QLineEdit::textChanged, this, &FVAffixDialog::slotTextChanged);
    connect(m_okButton, &QPushButton::clicked, this, &FVAffixDialog::slotOkClicked);
    connect(m_list, &QTreeWidget::itemClicked, this, &FVAffixDialog::onItemClicked);
}

// Decodes a stored entry into a record. Numbers that can't be read become 0, and a missing or
// unreadable picture file leaves the image null while the rest of the record is kept.
stAffixInfo FVAffixDialog::recordOf(const FVStampLibrary::Entry& e) const
{
    stAffixInfo r;
    r.name = e.value(QStringLiteral("name"));
    r.department = e.value(QStringLiteral("department"));
    r.fontfamily = e.value(QStringLiteral("fontfamily"));
    r.fontsize = intOf(e.value(QStringLiteral("fontsize")));
    r.fontcolor = QColor(e.value(QStringLiteral("fontcolor")));
    r.fontbold = flagOf(e.value(QStringLiteral("fontbold")));
    r.fontitalic = flagOf(e.value(QStringLiteral("fontitalic")));
    r.postype = intOf(e.value(QStringLiteral("postype")));
    r.linespace = intOf(e.value(QStringLiteral("linespace")));
    r.fieldspace = intOf(e.value(QStringLiteral("fieldspace")));
    r.date = e.value(QStringLiteral("date"));
    r.time = e.value(QStringLiteral("time"));
    r.boneline = flagOf(e.value(QStringLiteral("boneline")));
    r.affixtype = intOf(e.value(QStringLiteral("affixtype")));
    r.imagename = e.value(QStringLiteral("imagename"));
    const QString picture = m_library.picturePath(r.imagename);
    if (!picture.isEmpty() && QFileInfo(picture).isFile()) {
        QImageReader reader(picture);
        // The image format is judged by the file's bytes, so a wrong file extension doesn't stop
        // the picture from loading.
        reader.setDecideFormatFromContent(true);
        r.image = QPixmap::fromImage(reader.read());
    }
    return r;
}

// The reverse of recordOf, built on the stored entry at the same position; the index must be valid
// in both lists. Pixels are not part of an entry, which only carries the picture's name.
FVStampLibrary::Entry FVAffixDialog::entryOf(int index) const
{
    const stAffixInfo& r = m_affixes.at(index);
    return m_entries.at(index).rewritten({
        {QStringLiteral("name"), r.name},
        {QStringLiteral("department"), r.department},
        {QStringLiteral("fontfamily"), r.fontfamily},
        {QStringLiteral("fontsize"), QString::number(r.fontsize)},
        {QStringLiteral("fontcolor"), affix::colorText(r.fontcolor)},
        {QStringLiteral("fontbold"), flagText(r.fontbold)},
        {QStringLiteral("fontitalic"), flagText(r.fontitalic)},
        {QStringLiteral("postype"), QString::number(r.postype)},
        {QStringLiteral("linespace"), QString::number(r.linespace)},
        {QStringLiteral("fieldspace"), QString::number(r.fieldspace)},
        {QStringLiteral("date"), r.date},
        {QStringLiteral("time"), r.time},
        {QStringLiteral("boneline"), flagText(r.boneline)},
        {QStringLiteral("affixtype"), QString::number(r.affixtype)},
        {QStringLiteral("imagename"), r.imagename},
    });
}

void FVAffixDialog::initDlgData()
{
    bool ok = false;
    m_entries = m_library.load(&ok);
    // Every entry gets a record, even one with unreadable values, so that the positions in the two
    // lists agree from the start.
    for (const FVStampLibrary::Entry& e : m_entries)
        m_affixes.append(recordOf(e));
    // A successful load of an empty list still shows the heading. A failed load that yields no
    // entries leaves the tree blank.
    if (ok || !m_entries.isEmpty())
        updateAffixList();
}

// Rebuilds the whole list from the records in their present order and passes the library the
// pictures no longer needed.
bool FVAffixDialog::save(const QStringList& obsoletePictures)
{
    QList<FVStampLibrary::Entry> out;
    for (int i = 0; i < m_affixes.size(); ++i)
        out.append(entryOf(i));
    return m_library.save(this, out, obsoletePictures);
}

void FVAffixDialog::updateAffixList()
{
    m_list->clear();
    auto* top = new QTreeWidgetItem(m_list, QStringList(tr("署名章列表")));
    // The heading is no stamp: -1 makes onItemClicked stop after clearing the preview.
    top->setData(0, Qt::UserRole, -1);
    // Clears the preview first, so that with no stamps left nothing is shown and slotOkClicked
    // refuses.
    onItemClicked(top, 0);
    for (int i = 0; i < m_affixes.size(); ++i) {
        // The number shown is the position plus one, so stamps are renumbered after a deletion:
        // with the first of three gone, the others become 1 and 2.
        auto* item = new QTreeWidgetItem(top, QStringList(tr("署名章 %1").arg(i + 1)));
        item->setData(0, Qt::UserRole, i);
        if (i == 0) {
            m_list->setCurrentItem(item);
            // Setting the current item in code doesn't emit itemClicked, so the slot is called
            // directly to show the first stamp.
            onItemClicked(item, 0);
        }
    }
    m_list->expandAll();
}

void FVAffixDialog::onItemClicked(QTreeWidgetItem* item, int)
{
    // Cleared before any return, so a heading or a stamp that draws nothing doesn't leave the
    // previous picture standing.
    m_preview->clear();
    const int index = item ? item->data(0, Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= m_affixes.size())
        return;
    m_current = m_affixes.at(index);
    QPixmap pix = FVAddAffixDialog::getPixmapByAffix(m_current);
    const int side = S(200);
    // Only shrinks: with a side of 200, a 400 by 100 stamp is shown as 200 by 50, while a 120 by
    // 40 one keeps its size. The final image isn't affected, as getAffiInfo draws the stamp again.
    if (pix.width() > side || pix.height() > side)
        pix = pix.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!pix.isNull())
        m_preview->setPixmap(pix);
    // Brings the size fields in line with the new stamp: its own size if the ratio box is ticked,
    // otherwise empty.
    slotScaleState(m_keepRatio->checkState());
}

QSize FVAffixDialog::sizeInMM(const QPixmap& image) const
{
    // Without a document, 96 pixels count as one inch. Fractions are cut off, so 96 pixels give 25
    // mm, not 25.4.
    auto mm = [this](int px) { return int(m_doc ? m_doc->pxConvertToMM(float(px)) : px * 25.4f / 96.0f); };
    return QSize(mm(image.width()), mm(image.height()));
}

// Runs both when the box changes and when another stamp is selected. Ticked, it fills in the
// stamp's natural size, replacing whatever was typed.
void FVAffixDialog::slotScaleState(int state)
{
    m_width->setEnabled(state != 0);
    m_height->setEnabled(state != 0);
    if (state != 0) {
        const QSize mm = sizeInMM(FVAddAffixDialog::getPixmapByAffix(m_current));
        stampwidgets::setFullText(m_width, QString::number(mm.width()));
        // Set after the width, so the measured height stands even if the width's change has
        // already made slotTextChanged compute one.
        stampwidgets::setFullText(m_height, QString::number(mm.height()));
    } else {
        m_width->clear();
        m_height->clear();
    }
}

void FVAffixDialog::slotTextChanged(const QString& text)
{
    // Clearing the width, by hand or from slotScaleState, leaves the height field alone.
    if (text.isEmpty())
        return;
    const QSize mm = sizeInMM(FVAddAffixDialog::getPixmapByAffix(m_current));
    // Keeps the division below valid for a stamp that is empty or narrower than 1 mm. For a stamp
    // of 40 by 20 mm, a typed width of 60 gives 60 * 20 / 40 = 30; the division drops any
    // fraction.
    const int w = qMax(1, mm.width());
    // The computed height is set in full; the length limit is for typing.
    stampwidgets::setFullText(m_height, QString::number(text.toInt() * mm.height() / w));
}

void FVAffixDialog::slotStateChanged(int state)
{
    m_signModeLabel->setVisible(state != 0);
    m_signMode->setVisible(state != 0);
}

void FVAffixDialog::slotOkClicked()
{
    const QPixmap shown = m_preview->pixmap(Qt::ReturnByValue);
    // The preview stands for the selection: it is empty on the heading and for a stamp that draws
    // nothing.
    if (shown.isNull()) {
        FVMessageBox::information(this, tr("提示"), tr("请选择动态章！"), FVMessageBox::Ok, FVMessageBox::Information);
        return;
    }
    // Without the ratio box the fields are empty by rule and aren't tested. With it, a computed
    // height can still be 0: a 40 by 20 mm stamp at width 1 gives 1 * 20 / 40 = 0.
    if (m_keepRatio->isChecked() && (m_width->text().toInt() == 0 || m_height->text().toInt() == 0)) {
        FVMessageBox::information(this, tr("提示"), tr("等比缩放的高度和宽度不能为0！"), FVMessageBox::Ok,
                                  FVMessageBox::Information);
        return;
    }
    if (sender() == m_okButton)
        accept();
}

stStampInfo FVAffixDialog::getAffiInfo()
{
    stStampInfo info;
    // Drawn anew rather than taken from the preview, so it has full size and the date and time of
    // this call.
    const QPixmap pix = FVAddAffixDialog::getPixmapByAffix(m_current);
    info.width = pix.width();
    info.height = pix.height();
    info.keepRatio = m_keepRatio && m_keepRatio->isChecked();
    // The unit depends on keepRatio: width and height are the typed millimetres when it is set,
    // and the drawn stamp's pixels when it isn't. Readers of the record must test it first.
    if (info.keepRatio) {
        info.width = m_width->text().toInt();
        info.height = m_height->text().toInt();
    }
    info.applySign = m_applySign && m_applySign->isChecked();
    if (info.applySign)
        info.signMode = m_signMode->currentIndex();
    // The dialog keeps no pointer to this new pixmap; it goes out with the record.
    info.image = new QPixmap(pix);
    return info;
}

void FVAffixDialog::onAddAffix()
{
    FVAddAffixDialog editor(m_mainWindow);
    if (!editor.doModel())
        return; // nothing changed, nothing written
    stAffixInfo record = editor.getAffixInfo();
    // Records of these types get a picture file of their own in the library. The new name is
    // entered only once the file has been written, so the list doesn't point to a file that was
    // not saved.
    if (record.affixtype >= 2) {
        const QString name = FVStampLibrary::newPictureName();
        const QString path = m_library.picturePath(name);
        if (!path.isEmpty() && record.image.save(path, "PNG"))
            record.imagename = name;
    }
    m_affixes.append(record);
    // An empty entry keeps the two lists the same length; entryOf fills in its attributes when the
    // list is saved.
    m_entries.append(FVStampLibrary::Entry());
    // Rebuilding the tree selects the first stamp, not the one just added.
    updateAffixList();
    save();
}

void FVAffixDialog::onDeleteAffix()
{
    const int index =
        stampwidgets::confirmDelete(this, m_list, tr("请选择要删除的署名章！"), tr("是否要删除该署名章？"));
    // This value ends the deletion with nothing changed. Another index outside the list, such as
    // the heading's -1, removes nothing but still rebuilds the tree.
    if (index == -2)
        return;
    if (index >= 0 && index < m_affixes.size()) {
        // Must be read before the removal, after which the same index means the next stamp or
        // none.
        const QString picture = m_library.picturePath(m_affixes.at(index).imagename);
        m_affixes.removeAt(index);
        m_entries.removeAt(index);
        save({picture});
    }
    // Comes after both removals, since the tree items carry positions that have now shifted.
    updateAffixList();
}
