/*
 * Lets the user pick one seal of the current signing component and turns the choice into a
 * signature record. The constructor fills the list in the order of the component's seals, so a row
 * number is also the seal index passed to getSealImage. exec runs the dialog, accept stores the
 * row, and getSignInfo builds the record afterwards; without an accepted choice it returns null.
 */
#include "FVSignatureDlg.h"

#include "FVDialogParts.h"
#include "FVMessageBox.h"
#include "FVTestSeams.h"
#include "FVUtil.h"
#include "OESPluginManager.h"
#include "OESUtil.h"

#include <QByteArray>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

FVSignatureDlg::FVSignatureDlg(bool crossPage, QWidget* parent)
    : FVDialog(parent)
    , m_crossPage(crossPage)
{
    setWindowTitle(crossPage ? QStringLiteral("选择骑缝章") : QStringLiteral("选择印章"));
    setTitleFontSize(14);
    setFixedSize(FVUtil_scalePixel(520), FVUtil_scalePixel(380));

    QVBoxLayout* root = FVDialogParts::newBody(QMargins(20, 10, 20, 16));
    auto* body = new QHBoxLayout;
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("sealList"));
    body->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    m_image = new QLabel;
    m_image->setObjectName(QStringLiteral("sealImage"));
    m_image->setFixedSize(FVUtil_scalePixel(180), FVUtil_scalePixel(180));
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setStyleSheet(QStringLiteral("background-color:#f5f5f5;"));
    side->addWidget(m_image);
    m_info = new QLabel;
    m_info->setObjectName(QStringLiteral("sealInfo"));
    m_info->setWordWrap(true);
    side->addWidget(m_info);
    m_pages = new QLabel;
    m_pages->setObjectName(QStringLiteral("pageCount"));
    m_pages->setVisible(crossPage);
    side->addWidget(m_pages);
    side->addStretch();
    body->addLayout(side);
    root->addLayout(body, 1);

    FVDialogParts::endBody(this, root);

    // Without a current component the list stays empty and the label says there is no seal.
    if (OES::stOESInfo* component = OES::OESPluginManager::instance()->currentOES()) {
        m_funcTable = component->funcTable;
        m_providerName = component->providerName;
        for (const stSealInfo& seal : component->sealList)
            m_list->addItem(OES::util_decode_text(QByteArray::fromStdString(seal.sealName)));
    }
    // Connected before the first row is selected, so that selection already shows its seal.
    connect(m_list, &QListWidget::currentRowChanged, this, &FVSignatureDlg::showSeal);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &FVSignatureDlg::accept);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    else
        m_info->setText(QStringLiteral("没有可用的印章"));
}

FVSignatureDlg::~FVSignatureDlg() = default;

void FVSignatureDlg::setPageCount(int count)
{
    m_pageCount = count;
    m_pages->setText(QStringLiteral("文档共%1页").arg(count));
}

void FVSignatureDlg::setPosMode(int mode, bool flag)
{
    m_posMode = mode;
    m_posFlag = flag;
}

int FVSignatureDlg::exec()
{
    // doModel() takes a scripted answer and otherwise comes back here for the real run.
    if (FVTestSeams::pendingDialogResults() > 0)
        return doModel();
    // Forgets the choice of an earlier run, so a cancelled one leaves no record to build.
    m_chosen = -1;
    return QDialog::exec() == QDialog::Accepted ? 1 : 0;
}

int FVSignatureDlg::selectedIndex() const
{
    return m_list->currentRow();
}

void FVSignatureDlg::accept()
{
    const int row = m_list->currentRow();
    // With no row selected the dialog stays open.
    if (row < 0) {
        FVMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("请选择印章！"), FVMessageBox::Ok);
        return;
    }
    m_chosen = row;
    FVDialog::accept();
}

// Each successful call allocates a new record and keeps no pointer to it, so it passes to the
// caller, along with the seal loaded into it.
stSignature* FVSignatureDlg::getSignInfo()
{
    if (m_chosen < 0 || result() != QDialog::Accepted)
        return nullptr;
    // The record carries the seal itself, so a seal tool armed with it can sign.
    auto* info = new stOwnedSignature;
    info->funcTable = m_funcTable;
    info->providerName = m_providerName;
    info->sealIndex = m_chosen;
    info->signKind = m_crossPage ? 1 : 0;
    info->signatureMode = 1;
    OES::OESPluginManager::instance()->getSealImage(m_chosen, &info->seal, nullptr);
    // The seal may still be null here; the record then carries only the fields set above.
    if (info->seal)
        OES::fillFromSeal(info, info->seal);
    return info;
}

void FVSignatureDlg::showSeal(int row)
{
    m_image->clear();
    m_info->clear();
    stSeal* seal = nullptr;
    OES::OESPluginManager::instance()->getSealImage(row, &seal, nullptr);
    if (!seal)
        return;
    QPixmap picture;
    // The length is checked before the cast, as a negative value would become a huge unsigned one.
    if (seal->imageData && seal->imageLength > 0
        && picture.loadFromData(seal->imageData, uint(seal->imageLength)))
        m_image->setPixmap(picture.scaled(m_image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The g format drops trailing zeros: 40.0 reads 40 and 42.5 reads 42.5.
    m_info->setText(QStringLiteral("印章名称：%1\n印章尺寸：%2 x %3 毫米")
                        .arg(OES::util_decode_text(QByteArray::fromStdString(seal->sealName)))
                        .arg(double(seal->widthMM), 0, 'g', 6)
                        .arg(double(seal->heightMM), 0, 'g', 6));
    // This seal was fetched only for display; the picture and the texts are taken from it before
    // it is freed.
    OES::freeSeal(seal);
}
