/*
 * Lets the user pick a stamp picture, from a folder of PNG files shown as a list or straight from
 * disk, and leaves the choice in m_stampInfo before accepting. The current file path is shared by
 * the slots: clicking a row sets it, and the preview, the computed sizes and the OK button work
 * from it. Adding or deleting a file rebuilds the whole list and makes the first stamp current
 * again. The controls must exist before the list is filled, because filling it already runs the
 * click handler.
 */
#include "FVStampDialog.h"

#include "FVDocument.h"
#include "FVFileDialog.h"
#include "FVFixedChildFrame.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVPushButton.h"
#include "FVThemeManager.h"
#include "FVTreeWidget.h"
#include "FVUtil.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

namespace {

void styleIconButton(FVPushButton* b, const QString& icon, const QString& tip)
{
    b->setSize(FVUtil_scalePixel(12), FVUtil_scalePixel(12));
    b->setColor(QColor(245, 245, 245));
    b->setHoverColor(QColor(200, 200, 200));
    const int pad = FVUtil_scalePixel(4);
    b->setPadding(pad, pad, pad, pad);
    const QPixmap pm(FVThemeManager::instance()->theme()->resource(icon));
    if (!pm.isNull())
        b->setIcon(QIcon(pm.scaled(b->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    b->setToolTip(tip);
}

} // namespace

FVStampDialog::FVStampDialog(FVMainWindow* mainWindow) : FVDialog(mainWindow, Qt::WindowFlags())
{
    FVTool::setModelSkin(this, FVThemeManager::instance()->theme()->resource(QStringLiteral("dialog/dialog.qss")));
    // The active child window has to be a fixed-layout frame. Otherwise the constructor stops here
    // and the control pointers and m_doc keep their null defaults, so the slots must not be called
    // on such a dialog.
    auto* frame = mainWindow ? qobject_cast<FVFixedChildFrame*>(mainWindow->activeMdiChild()) : nullptr;
    if (!frame)
        return;
    m_doc = frame->getDoc();
    createWindow();
    initDlgData();
    setFixedSize(FVUtil_scalePixel(500), FVUtil_scalePixel(550));
    setWindowTitle(tr("图章管理"));
}

FVStampDialog::~FVStampDialog() = default;

// Callers append file names to this path without a separator, so it has to end with a slash.
QString FVStampDialog::libraryFolder() const
{
    return FVGlobalManager::instance()->config(QStringLiteral("stamp/stamp/"));
}

void FVStampDialog::createWindow()
{
    auto* central = new QWidget(this);
    auto* col = new QVBoxLayout(central);
    col->setContentsMargins(FVUtil_scalePixel(30), FVUtil_scalePixel(10), FVUtil_scalePixel(30), FVUtil_scalePixel(30));
    col->setSpacing(FVUtil_scalePixel(10));

    m_add = new FVPushButton(this);
    m_add->setObjectName(QStringLiteral("addStamp"));
    styleIconButton(m_add, QStringLiteral("panel/nav_add.svg"), tr("添加图章"));
    m_delete = new FVPushButton(this);
    m_delete->setObjectName(QStringLiteral("deleteStamp"));
    styleIconButton(m_delete, QStringLiteral("panel/nav_delete.svg"), tr("删除图章"));
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(tr("选择图章"), central), 2);
    head->addStretch(1);
    head->addWidget(m_add);
    head->addWidget(m_delete);
    head->addStretch(9);
    col->addLayout(head);

    m_list = new FVTreeWidget(central);
    m_list->setObjectName(QStringLiteral("stampList"));
    m_list->setColumnCount(1);
    m_list->header()->hide();
    m_preview = new QLabel(central);
    m_preview->setObjectName(QStringLiteral("stampPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    // One arg() call fills every %1, which makes the label a fixed square of 200 scaled pixels.
    // onItemClicked() shrinks stamps to the same limit, so change both together.
    m_preview->setStyleSheet(QStringLiteral("QDialog QLabel{border:0px solid #A8AEC0; border-radius:3px; min-height:%1; "
                                            "max-height:%1; min-width:%1; max-width:%1; color:#333333; "
                                            "background-color:#f5f5f5; }")
                                 .arg(FVUtil_scalePixel(200)));
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_list, 1);
    auto* previewBox = new QHBoxLayout;
    const int m = FVUtil_scalePixel(30);
    previewBox->setContentsMargins(m, m, m, m);
    previewBox->addWidget(m_preview);
    listRow->addLayout(previewBox);
    listRow->addStretch();
    col->addLayout(listRow);

    m_applySign = new QCheckBox(tr("应用签名"), central);
    m_applySign->setObjectName(QStringLiteral("applySign"));
    auto* direct = new QPushButton(tr("直接选择"), central);
    direct->setObjectName(QStringLiteral("directPick"));
    direct->setStyleSheet(QStringLiteral("margin-left:65;width:%1;max-width:%1").arg(FVUtil_scalePixel(80)));
    auto* signRow = new QHBoxLayout;
    signRow->addWidget(m_applySign);
    signRow->addStretch();
    signRow->addWidget(direct);
    col->addLayout(signRow);

    m_keepRatio = new QCheckBox(tr("等比例"), central);
    m_keepRatio->setObjectName(QStringLiteral("keepRatio"));
    const auto sizeBox = [central](const char* name) {
        auto* e = new QLineEdit(central);
        e->setObjectName(QLatin1String(name));
        e->setValidator(new QIntValidator(1, 209, e));
        // The validator keeps typing to three digits; computed sizes are shown in full.
        e->setStyleSheet(QStringLiteral("QDialog QLineEdit{background-color:white;min-width:%1px;max-width:%1px;}")
                             .arg(FVUtil_scalePixel(60)));
        e->setEnabled(false);
        return e;
    };
    m_width = sizeBox("stampWidth");
    m_height = sizeBox("stampHeight");
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_keepRatio);
    sizeRow->addStretch();
    sizeRow->addWidget(new QLabel(tr("　宽："), central));
    sizeRow->addWidget(m_width);
    sizeRow->addWidget(new QLabel(QStringLiteral(" mm"), central));
    sizeRow->addWidget(new QLabel(tr("　高："), central));
    sizeRow->addWidget(m_height);
    sizeRow->addWidget(new QLabel(QStringLiteral(" mm"), central));
    col->addLayout(sizeRow);

    m_ok = new QPushButton(tr("确定"), central);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(FVUtil_scalePixel(5));
    buttons->addStretch();
    buttons->addWidget(m_ok);
    col->addLayout(buttons);
    setCentralWidget(central);

    connect(m_ok, &QPushButton::clicked, this, &FVStampDialog::slotOkClicked);
    connect(m_add, &QPushButton::clicked, this, &FVStampDialog::onAddStamp);
    connect(m_delete, &QPushButton::clicked, this, &FVStampDialog::onDeleteStamp);
    connect(direct, &QPushButton::clicked, this, &FVStampDialog::onDirectAddStamp);
    connect(m_keepRatio, &QCheckBox::stateChanged, this, &FVStampDialog::slotScaleState);
    // Only the width has a handler. Writing the height from slotTextChanged() therefore cannot
    // loop back, and a height typed by hand leaves the width alone.
    connect(m_width, &QLineEdit::textChanged, this, &FVStampDialog::slotTextChanged);
    connect(m_list, &QTreeWidget::itemClicked, this, &FVStampDialog::onItemClicked);
}

void FVStampDialog::initDlgData()
{
    auto* root = new QTreeWidgetItem(QStringList(tr("图章列表")));
    m_list->addTopLevelItem(root);
    // The root carries no path, so this clears the current path and the preview. With an empty
    // folder that is also the final state, and a stamp just deleted does not stay current.
    onItemClicked(root, 0);
    const QString folder = libraryFolder();
    // The pattern ignores case; the order is by name with case.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Readable, QDir::NoSort).filter(
        QRegularExpression(QStringLiteral("\\.png$"), QRegularExpression::CaseInsensitiveOption));
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        const QString path = folder + name;
        // A file that vanished since the listing is skipped. Numbers count the rows added so far,
        // so none is left out.
        if (!QFile::exists(path))
            continue;
        auto* child = new QTreeWidgetItem(QStringList(tr("图章 %1").arg(root->childCount() + 1)));
        child->setData(0, Qt::UserRole, path);
        root->addChild(child);
        // setCurrentItem() does not emit itemClicked, so the handler is called by hand to load the
        // first stamp.
        if (root->childCount() == 1) {
            m_list->setCurrentItem(child);
            onItemClicked(child, 0);
        }
    }
    m_list->expandAll();
}

// clear() deletes the row objects, so item pointers taken earlier are dead after this call.
void FVStampDialog::updateStampList()
{
    m_list->clear();
    initDlgData();
}

// Makes the row's file the current stamp. A null item or the root gives an empty path and an empty
// preview, which slotOkClicked() refuses.
void FVStampDialog::onItemClicked(QTreeWidgetItem* item, int)
{
    m_preview->clear();
    m_curStampPath = item ? item->data(0, Qt::UserRole).toString() : QString();
    QPixmap pm;
    if (!m_curStampPath.isEmpty())
        pm.load(m_curStampPath);
    const int box = FVUtil_scalePixel(200);
    // Only shrinks: with a box of 200, a 400 by 100 picture becomes 200 by 50, while a smaller one
    // keeps its own size.
    if (pm.width() > box || pm.height() > box)
        pm = pm.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!pm.isNull())
        m_preview->setPixmap(pm);
    // Runs the keep-ratio logic again so that the size boxes follow the new stamp. Any non-zero
    // state counts as checked, so 1 does the same as the 2 the check box sends.
    slotScaleState(m_keepRatio->isChecked() ? 1 : 0);
}

void FVStampDialog::slotScaleState(int state)
{
    m_width->setEnabled(state != 0);
    m_height->setEnabled(state != 0);
    if (state == 0) {
        m_width->setText(QString());
        m_height->setText(QString());
        return;
    }
    const QImage img(m_curStampPath);
    // A changed width runs slotTextChanged() at once, which writes a height too. The height is set
    // after it and so has the last word.
    m_width->setText(QString::number(int(m_doc ? m_doc->pxConvertToMM(img.width()) : 0)));
    // Set in full: the three-digit limit is the validator's, for typing only.
    m_height->setText(QString::number(int(m_doc ? m_doc->pxConvertToMM(img.height()) : 0)));
}

// Derives the height from the typed width and the stamp's size in whole millimetres. For a 40 by
// 30 mm stamp, typing 25 gives 25 * 30 / 40 = 18, the fraction dropped. Multiplying first matters,
// since 25 / 40 is 0 in integers.
void FVStampDialog::slotTextChanged(const QString& text)
{
    if (text.isEmpty() || !m_doc)
        return;
    const QImage img(m_curStampPath);
    // Kept at 1 or more because it is the divisor: a picture narrower than a millimetre would
    // truncate to 0.
    const int stampWidth = qMax(1, int(m_doc->pxConvertToMM(img.width())));
    const int stampHeight = int(m_doc->pxConvertToMM(img.height()));
    m_height->setText(QString::number(text.toInt() * stampHeight / stampWidth));
}

void FVStampDialog::onAddStamp()
{
    const QString file = getOpenFileName(this, "选择图片", FVGlobalManager::instance()->lastOpenFilePath(),
                                         tr("图片(*.jpg *.png)"));
    const QImage img = file.isEmpty() ? QImage() : QImage(file);
    if (img.isNull())
        return;
    // A fresh UUID keeps the copy from overwriting another stamp, and saving as PNG lets a JPEG
    // pass the list's .png filter. The list sorts by file name, so the new stamp can land anywhere
    // in it.
    const QString target = libraryFolder() + QUuid::createUuid().toString() + QStringLiteral(".png");
    if (img.save(target, "PNG"))
        updateStampList();
}

void FVStampDialog::onDeleteStamp()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        FVMessageBox::information(this, tr("提示"), tr("请选择要删除的图章！"), FVMessageBox::Ok, 1);
        return;
    }
    if (FVMessageBox::information(this, tr("提示"), tr("是否要删除该图章？"), FVMessageBox::Yes | FVMessageBox::No, 1)
        != FVMessageBox::Yes)
        return;
    // The path is copied out before updateStampList() destroys the row. The root row has no path,
    // so nothing is removed for it.
    const QString path = selected.first()->data(0, Qt::UserRole).toString();
    if (!path.isEmpty() && QFile::remove(path))
        updateStampList();
}

bool FVStampDialog::takeSizes()
{
    m_stampInfo.keepRatio = m_keepRatio->isChecked();
    // With keep-ratio off the width and height in the record are left as they were, so they count
    // only when keepRatio is set.
    if (!m_stampInfo.keepRatio)
        return true;
    m_stampInfo.width = m_width->text().toInt();
    m_stampInfo.height = m_height->text().toInt();
    if (m_stampInfo.width == 0 || m_stampInfo.height == 0) {
        FVMessageBox::information(this, tr("提示"), tr("等比缩放的高度和宽度不能为0！"), FVMessageBox::Ok, 1);
        return false;
    }
    return true;
}

void FVStampDialog::slotOkClicked()
{
    // Only tells whether a stamp is shown. The label may hold a shrunken copy, so the picture
    // handed on is loaded again from its file at full size.
    const QPixmap shown = m_preview->pixmap(Qt::ReturnByValue);
    if (shown.isNull()) {
        FVMessageBox::information(this, tr("提示"), tr("请选择动态章！"), FVMessageBox::Ok, 1);
        return;
    }
    // Sizes are checked before the pixmap is allocated, so a refusal leaves no new image behind.
    if (!takeSizes())
        return;
    m_stampInfo.image = new QPixmap(m_curStampPath);
    m_stampInfo.signMode = 0;
    m_stampInfo.applySign = m_applySign->isChecked();
    accept();
}

// Takes a picture from disk without adding it to the library: the list and m_curStampPath stay as
// they are, and no stamp has to be shown in the preview.
void FVStampDialog::onDirectAddStamp()
{
    const QString file = getOpenFileName(this, "选择图片", FVGlobalManager::instance()->lastOpenFilePath(),
                                         tr("图片(*.jpg *.png)"));
    if (file.isEmpty())
        return;
    if (!takeSizes())
        return;
    // An unreadable picture is not taken: the dialog stays open.
    QPixmap picked(file);
    if (picked.isNull())
        return;
    m_stampInfo.image = new QPixmap(picked);
    m_stampInfo.signMode = 0;
    m_stampInfo.applySign = m_applySign->isChecked();
    accept();
}
