/*
 * Collects the picture, name, ID and size of one seal mould. The picture comes either from an
 * image file, with the fields typed by hand, or from the seal component, which fills the fields
 * and locks them. Both ways end in the preview label, which is also where the picture is kept:
 * slotOkClicked tests it and getPixmap copies it out. getPixmap repeats none of the checks, so its
 * values are complete once slotOkClicked has accepted the dialog.
 */
#include "FVAddSealDialog.h"

#include "FVFileDialog.h"
#include "FVFixedChildFrame.h"
#include "FVGlobalManager.h"
#include "FVMainWindow.h"
#include "FVMessageBox.h"
#include "FVSignatureDlg.h"
#include "FVStampWidgets.h"
#include "FVThemeManager.h"
#include "FVUtil.h"
#include "OESPluginManager.h"
#include "OESUtil.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

int S(int n) { return FVUtil_scalePixel(n); }

QLineEdit* field(int width)
{
    auto* e = new QLineEdit;
    // Equal minimum and maximum widths fix the field at the scaled width, so the layout can't
    // stretch it.
    e->setStyleSheet(
        QStringLiteral("QDialog QLineEdit{background-color:white;min-width:%1px;max-width:%1px;}").arg(S(width)));
    return e;
}

// The label and field have no parent yet; they get one when the finished row joins the dialog's
// layout.
QHBoxLayout* fieldRow(const QString& label, QLineEdit* edit, bool withUnit)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    row->addWidget(edit);
    if (withUnit)
        row->addWidget(new QLabel(QStringLiteral(" mm")));
    row->addStretch();
    return row;
}

// A size of 0 is no size: the validator lets it through while typing.
bool noSize(const QLineEdit* e) { return e->text().trimmed().isEmpty() || e->text().toDouble() <= 0; }

} // namespace

FVAddSealDialog::FVAddSealDialog(FVMainWindow* mainWindow) : FVDialog(mainWindow, Qt::WindowFlags())
{
    // When preparation fails no control is created and the member pointers stay null, which is why
    // getPixmap tests m_preview first.
    if (!stampwidgets::prepareDialog(this, mainWindow))
        return;
    createWindow();
    initDlgData();
    setFixedSize(S(570), S(470));
    setWindowTitle(tr("添加印模"));
}

FVAddSealDialog::~FVAddSealDialog() = default;

void FVAddSealDialog::createWindow()
{
    auto* central = new QWidget;
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(S(30), S(10), S(30), S(30));
    root->setSpacing(S(10));

    auto* buttons = new QHBoxLayout;
    auto* upload = new QPushButton(tr("上传印模图片"));
    upload->setObjectName(QStringLiteral("uploadSealBtn"));
    upload->setStyleSheet(QStringLiteral("margin-left:65;width:%1;max-width:%1").arg(S(100)));
    auto* fromComponent = new QPushButton(tr("从签章组件导入"));
    fromComponent->setObjectName(QStringLiteral("importSealBtn"));
    fromComponent->setStyleSheet(QStringLiteral("margin-left:65;width:%1;max-width:%1").arg(S(110)));
    connect(upload, &QPushButton::clicked, this, &FVAddSealDialog::onBtnAddSeal);
    connect(fromComponent, &QPushButton::clicked, this, &FVAddSealDialog::onBtnExportSeal);
    buttons->addWidget(upload);
    buttons->addWidget(fromComponent);
    buttons->addStretch();
    root->addLayout(buttons);
    root->addWidget(new QLabel(tr("预览：")));

    auto* body = new QHBoxLayout;
    m_preview = stampwidgets::previewSquare(200);
    body->addWidget(m_preview);
    m_name = field(220);
    m_id = field(220);
    m_width = field(80);
    m_height = field(80);
    m_name->setObjectName(QStringLiteral("sealName"));
    m_id->setObjectName(QStringLiteral("sealId"));
    m_width->setObjectName(QStringLiteral("sealWidth"));
    m_height->setObjectName(QStringLiteral("sealHeight"));
    for (QLineEdit* e : {m_width, m_height}) {
        // The validator is a child of its field and is deleted with it.
        e->setValidator(new QIntValidator(1, 999, e));
        e->setMaxLength(3);
    }
    auto* fields = new QVBoxLayout;
    fields->addStretch();
    fields->addLayout(fieldRow(tr("名称："), m_name, false));
    fields->addStretch();
    fields->addLayout(fieldRow(tr("　ID："), m_id, false));
    fields->addStretch();
    fields->addLayout(fieldRow(tr("　宽："), m_width, true));
    fields->addStretch();
    fields->addLayout(fieldRow(tr("　高："), m_height, true));
    fields->addStretch();
    body->addLayout(fields);
    root->addLayout(body);

    m_okButton = new QPushButton(tr("添加"));
    connect(m_okButton, &QPushButton::clicked, this, &FVAddSealDialog::slotOkClicked);
    root->addLayout(stampwidgets::okRow(m_okButton));
    setCentralWidget(central);
    stampwidgets::settleDefaultButton(this);
}

void FVAddSealDialog::initDlgData() {}

void FVAddSealDialog::onUpdateImage(const QString&) {}

void FVAddSealDialog::setPicture(const QPixmap& picture)
{
    // The picture is fitted into the square with its proportions kept, and small ones are
    // enlarged: with a side of 160, a 400 by 200 picture becomes 160 by 80, and so does a 40 by 20
    // one. The label holds this scaled version, and getPixmap returns that.
    const int side = S(160);
    m_preview->setPixmap(picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void FVAddSealDialog::setFieldsEditable(bool editable)
{
    for (QLineEdit* e : {m_id, m_width, m_height, m_name})
        e->setEnabled(editable);
}

void FVAddSealDialog::onBtnAddSeal()
{
    const QString path = getOpenFileName(this, "选择图片", FVGlobalManager::instance()->lastOpenFilePath(),
                                         tr("图片(*.jpg *.png)"), nullptr);
    const QPixmap picture(path);
    // A cancelled choice or a file that can't be read as an image leaves the earlier picture and
    // fields as they were.
    if (path.isEmpty() || picture.isNull())
        return;
    setPicture(picture);
    // The old texts belong to the previous picture, so they must not stay beside the new one.
    for (QLineEdit* e : {m_id, m_width, m_height, m_name})
        e->clear();
    // An earlier import from the component may have locked the fields.
    setFieldsEditable(true);
}

void FVAddSealDialog::onBtnExportSeal()
{
    OES::OESPluginManager* manager = OES::OESPluginManager::instance();
    // Any result but 0 means the component can't be used, and the user is told. The later early
    // returns are silent, and all of them leave the dialog unchanged.
    if (manager->loadOES() != 0) {
        FVMessageBox::information(this, tr("提示"), tr("签章插件没有安装或安装失败！"), FVMessageBox::Ok,
                                  FVMessageBox::Information);
        return;
    }
    if (manager->loadSealList(nullptr) == 0)
        return;
    FVSignatureDlg picker(false, this);
    if (picker.exec() != 1)
        return;
    // The unique_ptr deletes the picked record on every way out of this method.
    std::unique_ptr<stSignature> chosen(picker.getSignInfo());
    if (!chosen)
        return;
    // Starts as null so that a call that delivers no seal can be told apart below.
    stSeal* seal = nullptr;
    manager->getSealImage(chosen->sealIndex, &seal, nullptr);
    if (!seal)
        return;
    m_name->setText(OES::util_decode_text(QByteArray::fromStdString(seal->sealName)));
    m_id->setText(OES::util_decode_text(QByteArray::fromStdString(seal->sealId)));
    // The 'g' format drops trailing zeros, so a size of 42.0 is written as 42.
    m_width->setText(QStringLiteral("%1").arg(double(seal->widthMM), 0, 'g', 6));
    m_height->setText(QStringLiteral("%1").arg(double(seal->heightMM), 0, 'g', 6));
    QPixmap picture;
    // Without a picture that decodes, the preview is emptied, so the previous seal's picture can't
    // pass for this one; slotOkClicked then asks for a picture.
    if (seal->imageData && seal->imageLength > 0 && picture.loadFromData(seal->imageData, uint(seal->imageLength)))
        setPicture(picture);
    else
        m_preview->clear();
    // Name, ID and size belong to the component's seal and can't be edited until a picture file is
    // chosen.
    setFieldsEditable(false);
    // Must come last: the texts and image bytes above are read out of the seal. The preview has
    // its own decoded picture by now.
    OES::freeSeal(seal);
}

void FVAddSealDialog::slotOkClicked()
{
    // A label without a picture returns a null pixmap here, so the preview itself tells whether a
    // picture was chosen.
    const QPixmap shown = m_preview->pixmap(Qt::ReturnByValue);
    QString problem;
    // The first failed check decides the message, so the user sees one problem at a time, in the
    // order of the controls.
    if (shown.isNull())
        problem = tr("请添加印模图片");
    else if (m_name->text().isEmpty())
        problem = tr("印模名称不能为空！");
    else if (m_id->text().isEmpty())
        problem = tr("印模ID不能为空！");
    else if (noSize(m_width))
        problem = tr("印模宽度不能为空！");
    else if (noSize(m_height))
        problem = tr("印模高度不能为空！");
    if (!problem.isEmpty()) {
        FVMessageBox::information(this, tr("提示"), problem, FVMessageBox::Ok, FVMessageBox::Information);
        return;
    }
    // Called other than by the OK button's signal, the slot only runs the checks and leaves the
    // dialog open.
    if (sender() == m_okButton)
        accept();
}

QPixmap* FVAddSealDialog::getPixmap(QString& name, QString& id, QString& width, QString& height)
{
    // The controls don't exist if the constructor stopped early; the caller then gets an empty
    // pixmap and its four strings stay untouched.
    if (!m_preview)
        return new QPixmap;
    name = m_name->text();
    id = m_id->text();
    width = m_width->text();
    height = m_height->text();
    const QPixmap shown = m_preview->pixmap(Qt::ReturnByValue);
    return new QPixmap(shown);
}
