/*
 * Shows the seal moulds of one library, lets the user add, replace and delete them, and hands out
 * the one selected. The constructor builds the widgets, then loads the list into m_seals and
 * m_entries, which share their indexes; each mould's tree row carries that index. Changes are made
 * in memory first and then written through save. A click on a mould sets m_selected and the
 * preview, slotOkClicked accepts while a preview is shown, and getPixmap returns the mould.
 */
#include "FVPreSealDialog.h"

#include "FVAddSealDialog.h"
#include "FVFixedChildFrame.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPushButton.h"
#include "FVStampWidgets.h"
#include "FVThemeManager.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

int S(int n) { return FVUtil_scalePixel(n); }

// Whole millimetres from a size text; "40.5" gives 41, text that is no number 0.
int roundedMM(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? qRound(v) : 0;
}

} // namespace

FVPreSealDialog::FVPreSealDialog(FVMainWindow* mainWindow)
    : FVDialog(mainWindow, Qt::WindowFlags()), m_mainWindow(mainWindow),
      m_library(QStringLiteral("stamp/preseal/"), QStringLiteral("seallist.xml"), QStringLiteral("preseal"),
                tr("印模列表文件已损坏，已备份为 seallist.xml.bak"))
{
    // If preparation fails, the constructor stops with the widget pointers still null and nothing
    // loaded. Otherwise createWindow has to come first, because initDlgData fills the tree and the
    // preview.
    if (!stampwidgets::prepareDialog(this, mainWindow))
        return;
    createWindow();
    initDlgData();
    setFixedSize(S(520), S(550));
    setWindowTitle(tr("预盖章"));
}

FVPreSealDialog::~FVPreSealDialog()
{
    // stPreSealInfo holds image as a plain pointer and does not free it, since copies of the
    // record share the same pixmap; pictures not yet written are released here.
    for (stPreSealInfo& s : m_seals)
        delete s.image;
}

void FVPreSealDialog::createWindow()
{
    auto* central = new QWidget;
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(S(30), S(10), S(30), S(30));
    root->setSpacing(S(10));

    m_addButton = stampwidgets::iconButton(QStringLiteral("panel/nav_add.svg"), tr("添加印模"));
    m_deleteButton = stampwidgets::iconButton(QStringLiteral("panel/nav_delete.svg"), tr("删除印模"));
    root->addLayout(stampwidgets::headerRow(tr("选择印模"), m_addButton, m_deleteButton, 7));

    auto* listRow = new QHBoxLayout;
    m_list = new FVTreeWidget;
    m_list->setColumnCount(1);
    m_list->header()->hide();
    listRow->addWidget(m_list);
    listRow->addStretch();
    m_preview = stampwidgets::previewSquare(200);
    auto* previewBox = new QVBoxLayout;
    previewBox->setContentsMargins(S(30), S(30), S(30), S(30));
    previewBox->addWidget(m_preview);
    listRow->addLayout(previewBox);
    listRow->addStretch();
    root->addLayout(listRow);

    m_idValue = new QLabel;
    m_widthValue = new QLabel;
    m_heightValue = new QLabel;
    m_idValue->setObjectName(QStringLiteral("sealIdValue"));
    m_widthValue->setObjectName(QStringLiteral("sealWidthValue"));
    m_heightValue->setObjectName(QStringLiteral("sealHeightValue"));
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(new QLabel(QStringLiteral("ID:")));
    idRow->addWidget(m_idValue);
    idRow->addStretch();
    root->addLayout(idRow);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(tr("宽:")));
    sizeRow->addWidget(m_widthValue);
    sizeRow->addStretch(1);
    sizeRow->addWidget(new QLabel(tr("高:")));
    sizeRow->addWidget(m_heightValue);
    sizeRow->addStretch(2);
    root->addLayout(sizeRow);
    root->addStretch();

    m_okButton = new QPushButton(tr("确定"));
    root->addLayout(stampwidgets::okRow(m_okButton));
    setCentralWidget(central);
    stampwidgets::settleDefaultButton(this);

    connect(m_okButton, &QPushButton::clicked, this, &FVPreSealDialog::slotOkClicked);
    connect(m_addButton, &QPushButton::clicked, this, &FVPreSealDialog::onAddSeal);
    connect(m_deleteButton, &QPushButton::clicked, this, &FVPreSealDialog::onDeleteSeal);
    connect(m_list, &QTreeWidget::itemClicked, this, &FVPreSealDialog::onItemClicked);
}

void FVPreSealDialog::initDlgData()
{
    bool ok = false;
    const QList<FVStampLibrary::Entry> entries = m_library.load(&ok);
    for (const FVStampLibrary::Entry& e : entries) {
        // Skipping these entries in both lists keeps the indexes equal. The whole entry is kept
        // beside the mould because save needs its other attributes.
        if (!e.element)
            continue;
        stPreSealInfo s;
        s.name = e.value(QStringLiteral("name"));
        s.id = e.value(QStringLiteral("id"));
        s.widthMM = e.value(QStringLiteral("widthMM"));
        s.heightMM = e.value(QStringLiteral("heightMM"));
        // A mould whose picture is missing stays as read; an unsafe name is never used as a path.
        s.imagePath = m_library.picturePath(e.value(QStringLiteral("image")));
        m_seals.append(s);
        m_entries.append(e);
    }
    // A damaged list still shows the moulds that could be read. If loading failed and gave none,
    // as with a missing file, the tree stays without even its heading row.
    if (ok || !m_seals.isEmpty())
        updateSealList();
}

void FVPreSealDialog::updateSealList()
{
    m_list->clear();
    auto* top = new QTreeWidgetItem(m_list, QStringList(tr("印模列表")));
    // The heading row carries -1, so onItemClicked clears the preview for it; mould rows carry
    // their index, which is why the tree is rebuilt after the list changes.
    top->setData(0, Qt::UserRole, -1);
    onItemClicked(top, 0);
    for (int i = 0; i < m_seals.size(); ++i) {
        auto* item = new QTreeWidgetItem(top, QStringList(QStringLiteral("%1").arg(m_seals.at(i).name)));
        item->setData(0, Qt::UserRole, i);
        // setCurrentItem does not emit itemClicked, so the handler is called directly to select
        // and preview the first mould.
        if (i == 0) {
            m_list->setCurrentItem(item);
            onItemClicked(item, 0);
        }
    }
    m_list->expandAll();
}

void FVPreSealDialog::onItemClicked(QTreeWidgetItem* item, int)
{
    m_preview->clear();
    m_idValue->clear();
    m_widthValue->clear();
    m_heightValue->clear();
    const int index = item ? item->data(0, Qt::UserRole).toInt() : -1;
    // A row without a mould leaves m_selected as it was; slotOkClicked still refuses, because the
    // preview has just been cleared.
    if (index < 0 || index >= m_seals.size())
        return;
    m_selected = index;
    const stPreSealInfo& s = m_seals.at(index);
    // The picture in memory comes first: after an overwrite, imagePath still names the old file
    // until save has written the new one.
    if (s.image) {
        m_preview->setPixmap(*s.image);
    } else {
        const QPixmap picture(s.imagePath);
        if (!picture.isNull())
            m_preview->setPixmap(picture.scaled(S(160), S(160), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    m_idValue->setText(s.id);
    m_widthValue->setText(s.widthMM + QStringLiteral(" mm"));
    m_heightValue->setText(s.heightMM + QStringLiteral(" mm"));
}

// Replaces a mould under the same ID and takes ownership of picture. Its entry in m_entries stays,
// so attributes unknown to this dialog survive the replacement.
void FVPreSealDialog::overwrite(int index, const QString& name, const QString& width, const QString& height,
                                QPixmap* picture)
{
    stPreSealInfo& s = m_seals[index];
    // The old picture goes only once the list naming the new one is on disk.
    if (!s.imagePath.isEmpty())
        m_obsolete << s.imagePath;
    s.heightMM = height;
    s.widthMM = width;
    delete s.image;
    s.image = picture;
    s.name = name;
}

// Declining to overwrite opens the dialog again; an accepted mould or a cancel ends the loop. The
// picture from getPixmap belongs to this method until it is stored in m_seals, so a declined one
// is deleted.
void FVPreSealDialog::onAddSeal()
{
    FVAddSealDialog add(m_mainWindow);
    bool changed = false;
    while (add.doModel()) {
        QString name, id, width, height;
        QPixmap* picture = add.getPixmap(name, id, width, height);
        int found = -1;
        for (int i = 0; i < m_seals.size() && found < 0; ++i) {
            if (m_seals.at(i).id == id)
                found = i;
        }
        if (found < 0) {
            stPreSealInfo s;
            s.name = name;
            s.id = id;
            s.widthMM = width;
            s.heightMM = height;
            s.image = picture;
            m_seals.append(s);
            // An empty entry keeps m_entries parallel to m_seals; save supplies its attributes.
            m_entries.append(FVStampLibrary::Entry());
            changed = true;
            break;
        }
        if (FVMessageBox::information(this, tr("提示"), tr("此印模ID已存在,是否覆盖？"),
                                      FVMessageBox::Yes | FVMessageBox::No, FVMessageBox::Information)
            == FVMessageBox::Yes) {
            overwrite(found, name, width, height, picture);
            changed = true;
            break;
        }
        delete picture;
    }
    updateSealList();
    if (changed)
        save();
}

void FVPreSealDialog::onDeleteSeal()
{
    const int index = stampwidgets::confirmDelete(this, m_list, tr("请选择要删除的印章！"), tr("是否要删除该印模？"));
    if (index == -2)
        return;
    if (index >= 0 && index < m_seals.size()) {
        if (!m_seals.at(index).imagePath.isEmpty())
            m_obsolete << m_seals.at(index).imagePath;
        delete m_seals.at(index).image;
        m_seals.removeAt(index);
        m_entries.removeAt(index);
        save();
    }
    updateSealList();
}

// Pictures are written first under new names, then the list, and replaced files are removed last,
// so a failed write of the list leaves the files named by the old one in place.
bool FVPreSealDialog::save()
{
    QList<FVStampLibrary::Entry> out;
    for (int i = 0; i < m_seals.size(); ++i) {
        stPreSealInfo& s = m_seals[i];
        // A mould without a usable path writes back the image attribute as it was read, so saving
        // does not lose it.
        QString picture =
            s.imagePath.isEmpty() ? m_entries.at(i).value(QStringLiteral("image")) : QFileInfo(s.imagePath).fileName();
        if (s.image) {
            const QString name = FVStampLibrary::newPictureName();
            const QString path = m_library.picturePath(name);
            if (path.isEmpty() || !s.image->save(path, "PNG"))
                continue; // kept in memory; the next write tries again
            // From here the file stands in for the pixmap; if writing the list fails, the next
            // save reuses this file instead of making another.
            s.imagePath = path;
            delete s.image;
            s.image = nullptr;
            picture = name;
        }
        out << m_entries.at(i).rewritten({{QStringLiteral("name"), s.name},
                                          {QStringLiteral("id"), s.id},
                                          {QStringLiteral("widthMM"), s.widthMM},
                                          {QStringLiteral("heightMM"), s.heightMM},
                                          {QStringLiteral("image"), picture}});
    }
    // m_obsolete is kept on failure, so its files are removed by a later save that succeeds.
    if (!m_library.save(this, out, m_obsolete))
        return false;
    m_obsolete.clear();
    return true;
}

void FVPreSealDialog::slotOkClicked()
{
    // The preview is the test for a choice: it is empty when the heading row was clicked and when
    // the picture file cannot be read.
    const QPixmap shown = m_preview->pixmap(Qt::ReturnByValue);
    if (shown.isNull()) {
        FVMessageBox::information(this, tr("提示"), tr("请选择印章！"), FVMessageBox::Ok, FVMessageBox::Information);
        return;
    }
    if (sender() == m_okButton)
        accept();
}

QPixmap* FVPreSealDialog::getPixmap(QString& id, QString& name, int& widthMM, int& heightMM)
{
    // With no valid selection a blank record gives empty texts, sizes of 0 and a null pixmap, yet
    // still a new object that the caller has to delete. The record shares image with the list, so
    // the pixmap is copied, not handed over.
    const stPreSealInfo s = (m_selected >= 0 && m_selected < m_seals.size()) ? m_seals.at(m_selected) : stPreSealInfo();
    id = s.id;
    name = s.name;
    widthMM = roundedMM(s.widthMM);
    heightMM = roundedMM(s.heightMM);
    if (s.image)
        return new QPixmap(*s.image);
    return new QPixmap(s.imagePath);
}
