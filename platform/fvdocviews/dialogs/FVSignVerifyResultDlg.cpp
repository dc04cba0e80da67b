/*
 * Shows the results of checking seals: a summary, a table of the signatures in batch mode, and the
 * seal, document identifier and message of one of them. initData copies the records, fills the
 * table and selects the first row; a change of the current row then calls showDetail, which parses
 * the seal and signature data of that record. Table rows and m_results share their index, so both
 * must be filled and cleared together. A single result goes through the same table, which is then
 * hidden.
 */
#include "FVSignVerifyResultDlg.h"

#include "FVDialogParts.h"
#include "FVSignTime.h"
#include "FVUtil.h"
#include "OESPluginManager.h"
#include "OESSes.h"
#include "OESUtil.h"
#include "OESVerify.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QTreeWidget>
#include <QVBoxLayout>

FVSignVerifyResultDlg::FVSignVerifyResultDlg(bool batch, QWidget* parent)
    : FVDialog(parent)
    , m_batch(batch)
{
    setWindowTitle(QStringLiteral("签章验证结果"));
    setTitleFontSize(14);
    resize(FVUtil_scalePixel(640), FVUtil_scalePixel(440));

    QVBoxLayout* root = FVDialogParts::newBody(QMargins(16, 10, 16, 12));
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("summary"));
    root->addWidget(m_summary);

    m_table = new QTreeWidget;
    m_table->setObjectName(QStringLiteral("resultTable"));
    m_table->setRootIsDecorated(false);
    m_table->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("验证结果"), QStringLiteral("签章时间"),
                              QStringLiteral("签章单位"), QStringLiteral("签章组件")});
    m_table->header()->setStretchLastSection(true);
    m_table->setVisible(batch);
    root->addWidget(m_table, 1);

    m_sealInfo = new QWidget;
    m_sealInfo->setObjectName(QStringLiteral("sealInfo"));
    auto* sealLayout = new QHBoxLayout(m_sealInfo);
    sealLayout->setContentsMargins(0, 0, 0, 0);
    m_sealImage = new QLabel;
    m_sealImage->setFixedSize(FVUtil_scalePixel(100), FVUtil_scalePixel(100));
    m_sealImage->setAlignment(Qt::AlignCenter);
    m_sealText = new QLabel;
    m_sealText->setObjectName(QStringLiteral("sealText"));
    m_sealText->setWordWrap(true);
    sealLayout->addWidget(m_sealImage);
    sealLayout->addWidget(m_sealText, 1);
    root->addWidget(m_sealInfo);

    m_docIdRow = new QWidget;
    m_docIdRow->setObjectName(QStringLiteral("docIdRow"));
    auto* docLayout = new QHBoxLayout(m_docIdRow);
    docLayout->setContentsMargins(0, 0, 0, 0);
    docLayout->addWidget(new QLabel(QStringLiteral("文档标识：")));
    m_docId = new QLabel;
    m_docId->setObjectName(QStringLiteral("docId"));
    m_docId->setTextInteractionFlags(Qt::TextSelectableByMouse);
    docLayout->addWidget(m_docId, 1);
    root->addWidget(m_docIdRow);

    m_msgRow = new QWidget;
    m_msgRow->setObjectName(QStringLiteral("signMsgRow"));
    auto* msgLayout = new QHBoxLayout(m_msgRow);
    msgLayout->setContentsMargins(0, 0, 0, 0);
    msgLayout->addWidget(new QLabel(QStringLiteral("验证信息：")));
    m_msg = new QLabel;
    m_msg->setObjectName(QStringLiteral("signMsg"));
    m_msg->setWordWrap(true);
    msgLayout->addWidget(m_msg, 1);
    root->addWidget(m_msgRow);
    FVDialogParts::endBody(this, root, false);

    // With no current item the row is -1, which makes showDetail leave the details empty.
    connect(m_table, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { showDetail(item ? m_table->indexOfTopLevelItem(item) : -1); });
}

FVSignVerifyResultDlg::~FVSignVerifyResultDlg() = default;

bool FVSignVerifyResultDlg::initData(const QVector<stVerifySignData*>& results)
{
    // The records go before the rows: clearing the table can change the current item, and
    // showDetail must then find no record.
    m_results.clear();
    m_table->clear();
    // Null entries are left out, so the numbering counts only the kept records.
    for (const stVerifySignData* r : results) {
        if (r)
            m_results.append(*r);
    }
    if (m_results.isEmpty())
        return false;
    int count[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < m_results.size(); ++i) {
        const stVerifySignData& r = m_results.at(i);
        // The state indexes count below, so a result outside this range is first turned into
        // FVSignInvalid, and is listed and counted as such.
        const int state = r.result >= FVSignInvalid && r.result <= FVSignUnverifiable ? r.result : FVSignInvalid;
        ++count[state];
        auto* item = new QTreeWidgetItem(m_table);
        item->setText(0, QString::number(i + 1));
        item->setText(1, stateText(state));
        item->setForeground(1, stateColor(state));
        item->setText(2, formatSignTime(r.text3));
        item->setText(3, r.text4);
        item->setText(4, r.text5);
        for (int c = 0; c < m_table->columnCount(); ++c)
            item->setToolTip(c, item->text(c));
    }
    // Each column as wide as its longest text; the last one takes what is left.
    for (int c = 0; c + 1 < m_table->columnCount(); ++c)
        m_table->resizeColumnToContents(c);
    // Five records with three valid, one invalid and one modified read
    // 共5个签章，3个有效，1个无效，1个签章后文档已被修改. The modified and unverifiable parts appear only when their
    // count is not zero.
    if (m_batch) {
        QString summary = tr("共%1个签章，%2个有效，%3个无效")
                              .arg(m_results.size())
                              .arg(count[FVSignValid])
                              .arg(count[FVSignInvalid]);
        if (count[FVSignModified])
            summary += tr("，%1个签章后文档已被修改").arg(count[FVSignModified]);
        if (count[FVSignUnverifiable])
            summary += tr("，%1个无法验证").arg(count[FVSignUnverifiable]);
        m_summary->setText(summary);
    } else {
        m_summary->setText(summaryText(m_results.first().result));
    }
    m_table->setCurrentItem(m_table->topLevelItem(0));
    // Called directly as well, so the details are filled even when the table reports no change of
    // the current item.
    showDetail(0);
    return true;
}

void FVSignVerifyResultDlg::showDetail(int row)
{
    // Cleared first, so that nothing of the previous record stays when the row is out of range or
    // a part is absent.
    m_sealImage->clear();
    m_sealText->clear();
    m_docId->clear();
    m_msg->clear();
    if (row < 0 || row >= m_results.size())
        return;
    // text1 is shown as the seal's name, text2 as the signer, text3 as the time, text4 as the unit
    // and text5 as the component; text6 is the message.
    const stVerifySignData& r = m_results.at(row);
    OES::Ses::Seal seal;
    bool haveSeal = r.sealData && OES::Ses::parseSeal(r.sealData, r.sealDataLen, seal);
    OES::Ses::Signature signature;
    const bool haveSignature = r.signData && OES::Ses::parseSignature(r.signData, r.signDataLen, signature);
    // A record without a readable seal of its own falls back on the one inside its signature, so
    // name, code and picture can still be shown.
    if (!haveSeal && haveSignature) {
        seal = signature.seal;
        haveSeal = true;
    }
    QString provider = r.text5;
    // The default component stands in only when the record names none and useDefaultOES has turned
    // this on; the null check covers having no default.
    if (provider.isEmpty() && m_useDefault) {
        if (OES::stOESInfo* c = OES::OESPluginManager::instance()->getDefaultOES())
            provider = c->providerName;
    }
    QStringList lines;
    QString sealName = r.text1;
    if (haveSeal) {
        if (sealName.isEmpty())
            sealName = OES::util_decode_text(seal.nameUtf8);
        QPixmap picture;
        // Bytes that do not load as a picture leave the image empty; the scaling keeps the seal's
        // proportions.
        if (picture.loadFromData(seal.picture))
            m_sealImage->setPixmap(
                picture.scaled(m_sealImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    lines << QStringLiteral("印章名称：%1").arg(sealName);
    if (haveSeal)
        lines << QStringLiteral("印章编码：%1").arg(OES::util_decode_text(seal.esId));
    if (!r.text2.isEmpty())
        lines << QStringLiteral("签章人：%1").arg(r.text2);
    lines << QStringLiteral("签章时间：%1").arg(formatSignTime(r.text3));
    // What the time check compared, when the signed time is written otherwise.
    if (haveSignature && OES::timesDiffer(r.text3.toUtf8(), signature))
        lines << tr("签名时间：%1").arg(OES::signedTimeText(signature));
    lines << QStringLiteral("签章单位：%1").arg(r.text4);
    lines << QStringLiteral("签章组件：%1").arg(provider);
    m_sealText->setText(lines.join(QLatin1Char('\n')));
    // The signed document property names the document.
    m_docId->setText(haveSignature ? OES::util_decode_text(signature.propertyInfo) : QString());
    // The record's own message goes first. Without one, a valid result gets a fuller sentence than
    // summaryText gives, and other results use summaryText.
    m_msg->setText(!r.text6.isEmpty() ? r.text6
                                      : (r.result == FVSignValid ? tr("签章有效，文档未被修改")
                                                                 : summaryText(r.result)));
}

QString FVSignVerifyResultDlg::stateText(int state)
{
    switch (state) {
    case FVSignValid: return tr("有效");
    case FVSignModified: return tr("文档已被修改");
    case FVSignUnverifiable: return tr("无法验证");
    case FVSignUnknown: return tr("未验证");
    }
    // FVSignInvalid and values without a case end here; stateColor and summaryText fall back the
    // same way, so text and colour agree.
    return tr("无效");
}

QColor FVSignVerifyResultDlg::stateColor(int state)
{
    switch (state) {
    case FVSignValid: return QColor(0, 128, 0);
    case FVSignModified: return QColor(200, 110, 0);
    case FVSignUnverifiable:
    case FVSignUnknown: return QColor(96, 96, 96);
    }
    return QColor(224, 0, 0);
}

QString FVSignVerifyResultDlg::summaryText(int state)
{
    switch (state) {
    case FVSignValid: return tr("签章有效");
    case FVSignModified: return tr("签章有效，但签章后文档已被修改");
    case FVSignUnverifiable: return tr("无法验证签章");
    case FVSignUnknown: return tr("签章未验证");
    }
    return tr("签章无效");
}

// Hides the caption with the text, since both sit in the row widget; showDetail goes on filling a
// hidden row.
void FVSignVerifyResultDlg::setSignMsgVisible(bool visible)
{
    m_msgRow->setVisible(visible);
}

void FVSignVerifyResultDlg::setSealInfoVisible(bool visible)
{
    m_sealInfo->setVisible(visible);
}

void FVSignVerifyResultDlg::setDocIdVisible(bool visible)
{
    m_docIdRow->setVisible(visible);
}

void FVSignVerifyResultDlg::useDefaultOES(bool on)
{
    m_useDefault = on;
    // Refreshes results already shown. indexOfTopLevelItem gives -1 when there is no current item,
    // which qMax turns into the first row.
    if (!m_results.isEmpty())
        showDetail(qMax(0, m_table->indexOfTopLevelItem(m_table->currentItem())));
}
